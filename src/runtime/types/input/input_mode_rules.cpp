// The mode rules of the Input process: the modes a normal run starts in
// (init_mode), the mode keys (slct_mode) and whether a completed frame goes
// on to the next record by itself (ip_want_next).
#include <cstring>

#include "core/error_report.h"
#include "files/front/record_operations.h"
#include "interpreter/file_control_area.h"
#include "interpreter/file_statements.h"
#include "runtime/frames/frame_records.h"
#include "runtime/types/input/input_modes.h"
#include "runtime/types/input/input_process.h"
#include "runtime/types/input/input_windows.h"
#include "runtime/process/message_files.h"
#include "runtime/files/primary_records.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

constexpr uint32_t kMsgNotAllowed = 200460;
constexpr uint8_t kOrgSequential = 1, kOrgKeyed = 3;
// Request byte 124: set by init_mode while an Input process runs.
constexpr size_t kSingleRecordAt = kInvocReq.field("read_only").offset;
// Without a file, init_mode treats this value like 0 and starts in inquire.
constexpr uint8_t kNoDefaultMode = 0xFF;

// What the process's PCF is, as far as the mode rules ask.
struct PcfFacts {
  bool present = false;  // a file slot with a file behind it (storage kind not 0)
  uint8_t org = 0;
  bool variable_length = false;
};

// When the slot or its file information cannot be had, the defaults stay: not present, and an
// organisation of 0, which is neither sequential nor keyed. The organisation is filled even for
// storage kind 0, so it can count in init_mode although present is false.
PcfFacts pcf_facts(const ProcessControl& p) {
  PcfFacts facts;
  uint8_t* slot = p.pcf_slot ? p.area(p.pcf_slot) : nullptr;
  CfiRecord cfi{};
  if (!slot || !pi_get_cfi(&p, FileControl(slot).file_number(), cfi)) return facts;
  facts.present = cfi[cfi_fdb_field("kind").offset] != 0;
  facts.org = cfi[cfi_fdb_field("org").offset];
  facts.variable_length = cfi[cfi_fdb_field("var_len").offset] != 0;
  return facts;
}

// Counting starts at 1 because frame number 0 means no frame. Entries with an empty record are
// skipped, as there is nothing for a FrameView to look at.
bool has_input_frame(const ProcessControl& p) {
  for (size_t n = 1; n < p.tables.frames.size(); ++n) {
    const FrameEntry& f = p.tables.frames[n];
    if (!f.record.empty() && FrameView{f.record.data()}.input_frame()) return true;
  }
  return false;
}

uint8_t default_mode(const ProcessControl& p) {
  const uint8_t* area = system_area(p, sysarea::kDefaultMode, 1);
  return area ? area[0] : 0;
}

void set_modes(ProcessControl& p, uint8_t selected, uint8_t current) {
  set_selected_mode(p, selected);
  set_current_mode(p, current);
}

// The selected mode the design and the user's rights allow of the default
// mode; inquire when the default is not allowed.
uint8_t allowed_start_mode(ProcessControl& p, const InputDesign& d, const PcfFacts& pcf, uint8_t mode) {
  // The order of the tests matters. An add the design forbids may turn into change here, and the
  // change test further down then checks that mode as well. An add the design allows but the user
  // has no right to goes straight to inquire, without trying change.
  if (mode == input_mode::kAdd) {
    if (!d.add_allowed) mode = d.change_allowed ? input_mode::kChange : input_mode::kInquire;
    else if (!has_mode_right(p, input_mode::kAdd)) mode = input_mode::kInquire;
  }
  // Delete needs three things at once: the design's permission, a keyed file and the user's right.
  if (mode == input_mode::kDelete &&
      !(d.delete_allowed && pcf.org == kOrgKeyed && has_mode_right(p, input_mode::kDelete)))
    mode = input_mode::kInquire;
  // A keyed file may be changed whatever its record length, any other only when its records have a
  // fixed length.
  if (mode == input_mode::kChange &&
      !(d.change_allowed && (pcf.org == kOrgKeyed || !pcf.variable_length) &&
        has_mode_right(p, input_mode::kChange)))
    mode = input_mode::kInquire;
  // Catches a default mode byte that is no selectable mode. It relies on add being the lowest and
  // change the highest of the mode numbers.
  if (mode < input_mode::kAdd || mode > input_mode::kChange) mode = input_mode::kInquire;
  return mode;
}

// kHeld is a record that another user holds or has locked, and its message is already queued.
// kNothing stands for any other failure and for a process without an access block; no message is
// queued for it.
enum class AutoRead { kFound, kHeld, kNothing };

bool held_elsewhere(uint32_t status) { return status == kFmHeldByOther || status == kFmLocked; }

// The first record of the PCF, read by itself; the current mode is the row
// fill mode meanwhile when the process has a scrolling frame. A record
// another user holds is shown as it was read, with the status.
AutoRead auto_read(ProcessControl& p) {
  if (!p.pcf_access) return AutoRead::kNothing;
  // The caller's mode is put back straight after the read, before the result is looked at, so that
  // no outcome leaves the row fill mode behind.
  const uint8_t current = current_mode(p);
  if (p.tables.has_scroll) set_current_mode(p, input_mode::kRowFill);
  const bool found = pi_read(p, arb_mode::kFirst);
  set_current_mode(p, current);
  if (found) return AutoRead::kFound;
  if (held_elsewhere(p.pcf_access->status)) {
    queue_message(p, p.pcf_access->status);
    return AutoRead::kHeld;
  }
  return AutoRead::kNothing;
}

bool may_add(ProcessControl& p, const InputDesign& d) {
  return d.add_allowed && has_mode_right(p, input_mode::kAdd);
}

// Step 4: the current mode of the checked selected mode.
void start_in(ProcessControl& p, const InputDesign& d, uint8_t selected) {
  const bool single = single_record(p);
  const bool auto_first = option_byte(p, input_option::kAutoRead) == '1';
  // Both modes are set before any read, so that auto_read runs in the mode that belongs to the
  // selection. The cases below then replace them according to what was read.
  set_modes(p, selected, current_of_selected(selected));
  switch (selected) {
    case input_mode::kAdd: {
      if (!single) return set_current_mode(p, input_mode::kAdd);
      // A single-record process looks for an existing record before it adds one. With change
      // allowed and nothing to read, the selected mode goes from add to change and back to add;
      // with a record found it stays change.
      const bool change = d.change_allowed && has_mode_right(p, input_mode::kChange);
      const uint8_t mode = change ? input_mode::kChange : input_mode::kInquire;
      set_modes(p, mode, current_of_selected(mode));
      switch (auto_read(p)) {
        case AutoRead::kFound: return;
        case AutoRead::kHeld: return set_modes(p, input_mode::kInquire, input_mode::kInquire);
        case AutoRead::kNothing: return set_modes(p, input_mode::kAdd, input_mode::kAdd);
      }
      return;
    }
    case input_mode::kDelete:
      // Without auto read the user has to select the record first, so the file is not touched
      // here.
      if (!auto_first) return set_current_mode(p, input_mode::kSelect);
      switch (auto_read(p)) {
        case AutoRead::kFound: return set_current_mode(p, input_mode::kDelete);
        case AutoRead::kHeld: return set_modes(p, input_mode::kInquire, input_mode::kInquire);
        case AutoRead::kNothing: return set_current_mode(p, input_mode::kSelect);
      }
      return;
    case input_mode::kInquire:
      // The read is made only when one of the two flags is set; otherwise the file is left alone.
      if ((single || auto_first) && auto_read(p) == AutoRead::kFound)
        return set_current_mode(p, input_mode::kInquire);
      if (single && may_add(p, d)) return set_modes(p, input_mode::kAdd, input_mode::kAdd);
      return set_current_mode(p, input_mode::kSelect);
    case input_mode::kChange:
      if (!single && !auto_first) return set_current_mode(p, input_mode::kSelect);
      switch (auto_read(p)) {
        case AutoRead::kFound: return set_current_mode(p, input_mode::kCurrentChange);
        case AutoRead::kHeld: return set_modes(p, input_mode::kInquire, input_mode::kInquire);
        case AutoRead::kNothing:
          if (single || may_add(p, d)) return set_modes(p, input_mode::kAdd, input_mode::kAdd);
          return set_current_mode(p, input_mode::kSelect);
      }
      return;
    default: sys_err("IP", __LINE__, "init_mode() - unexpected case switch");
  }
}

}  // namespace

bool single_record(const ProcessControl& p) { return p.request[kSingleRecordAt] != 0; }

// A process without the options area gives a blank, which ip_want_next takes as an option left
// unset.
char option_byte(const ProcessControl& p, size_t index) {
  const uint8_t* area = system_area(p, sysarea::kOptions, index + 1);
  return area ? static_cast<char>(area[index]) : ' ';
}

// Does nothing when the process has no options area.
void set_option_byte(ProcessControl& p, size_t index, char value) {
  if (uint8_t* area = system_area(p, sysarea::kOptions, index + 1)) area[index] = static_cast<uint8_t>(value);
}

void init_mode(ProcessControl& p) {
  const PcfFacts pcf = pcf_facts(p);
  // One reason is enough: no file slot, a sequential file, or no input frame among the process's
  // frames.
  const bool single = !p.pcf_slot || pcf.org == kOrgSequential || !has_input_frame(p);
  // Must be stored before start_in, which reads it back through single_record.
  p.request[kSingleRecordAt] = single ? 1 : 0;
  uint8_t mode = default_mode(p);
  // With no file there is no record to read and neither design nor rights are asked: the default
  // mode is taken as it stands, except that 0 and 0xFF become inquire.
  if (!pcf.present) {
    if (mode == 0 || mode == kNoDefaultMode) mode = input_mode::kInquire;
    return set_modes(p, mode, current_of_selected(mode));
  }
  const InputDesign d = input_design(p);
  start_in(p, d, allowed_start_mode(p, d, pcf, mode));
  // Comes after start_in, whose auto_read may already have read a record. A failed start is
  // reported, but the modes chosen above stay.
  if (p.tables.has_scroll && p.pcf_access) {
    p.pcf_access->mode = arb_mode::kFirst;
    if (!fm_start(p.pcf_access)) err_report(p.pcf_access->status, "init_mode() - fm_start failed", "IP", __LINE__);
  }
}

// A process with a scrolling frame leaves the whole key to scroll_slct_mode, the rights test
// included. Otherwise a missing right queues a message and both modes stay as they were.
void slct_mode(ProcessControl& p, uint32_t status) {
  if (p.tables.has_scroll) return scroll_slct_mode(p, status);
  const uint8_t selected = selected_of_status(status);
  if (!has_mode_right(p, selected)) return queue_message(p, kMsgNotAllowed);
  // Unlike start_in, a mode key reads nothing by itself: every mode but add waits in select for
  // the user to choose a record.
  set_modes(p, selected, selected == input_mode::kAdd ? input_mode::kAdd : input_mode::kSelect);
}

bool ip_want_next(const ProcessControl& p) {
  const uint8_t selected = selected_mode(p), current = current_mode(p);
  if (selected == input_mode::kAdd) return false;
  // Only these current modes go on to another record; in select, for example, the answer is no.
  if (current != input_mode::kCurrentChange && current != input_mode::kDelete && current != input_mode::kInquire)
    return false;
  const char automatic = option_byte(p, input_option::kAutoRead);
  // '1' goes on in each mode that got this far, a blank in all but delete, and any other character
  // in none. With delete selected, a blank therefore stops after the record while '1' continues.
  return automatic == '1' || (automatic == ' ' && selected != input_mode::kDelete);
}

}  // namespace vorn
