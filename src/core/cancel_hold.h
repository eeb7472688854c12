// Holding a CANCEL while work that must not stop half-way runs.
//
// Work that must be finished or undone once begun (a file replaced by its
// converted copy) holds a CANCEL given in the error window at its own level:
// the report returns as after ENTER, the work goes on to its end, and
// release() then leaves the level with code 3 as the CANCEL asked. A deeper
// level (a process run from inside the work) is cancelled as usual. A hold
// destroyed without release (an exception on its way out) drops the held
// cancel: the level is being left anyway.
#pragma once

#include <cstdint>

namespace vorn {

class CancelHold {
 public:
  CancelHold();
  ~CancelHold();
  CancelHold(const CancelHold&) = delete;
  CancelHold& operator=(const CancelHold&) = delete;
  // Ends the hold; leaves the level when a CANCEL came meanwhile (an outer
  // hold of the same level takes it over instead).
  void release();
  bool cancel_held() const;

 private:
  void restore_outer();
  uint32_t outer_level_;
  bool outer_held_;
  bool active_ = true;
};

// For the error window's CANCEL: true when a hold of the current level
// keeps it (it is then remembered for the hold's release).
bool cancel_taken_by_hold();
// Forgets every hold (tests start from a fresh state).
void reset_cancel_holds();

}  // namespace vorn
