// The hold decision of the PCF reads (pi_read, pi_readnext): whether a
// read takes a record lock and how it waits for one.
//
//   1. A PCF whose compiled access allows change (4) or delete (8) is read
//      with both hold bits (0xC0) by every process but an Input process
//      that is not in change (current mode 7) or delete (2) mode.
//   2. A read-next of a cascade run (subtype not 0) or of an Action,
//      Update or Output process decides again: an Inquiry process holds
//      only when its own code rewrites or deletes PCF records; a normal run
//      whose code does not, does not hold; all others hold. Holding waits
//      for a lock as long as it takes (lock-wait word all ones); not
//      holding clears the hold bits and the wait.
//   3. A read by key of an Inquiry process holds exactly when its code
//      rewrites or deletes PCF records; any other process in a cascade run
//      holds and waits as long as it takes.
#pragma once

#include <cstdint>

namespace vorn {

struct HoldInputs {
  uint8_t process_type = 0;
  uint8_t subtype = 0;
  uint8_t current_mode = 0;  // an Input process's current mode
  uint8_t access = 0;        // the PCF's compiled access byte
  bool code_updates = false; // the process's statements rewrite or delete PCF records
};

struct HoldDecision {
  uint16_t mode = 0;
  uint32_t lock_wait = 0;
};

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// The access-block mode and lock-wait word a read goes with, from the
// caller's mode and the access block's present lock-wait word.
HoldDecision pcf_hold_decision(const HoldInputs& in, uint16_t mode, uint32_t lock_wait, bool read_next);

}  // namespace vorn
