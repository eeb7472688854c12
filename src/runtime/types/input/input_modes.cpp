/*
 * Maps mode-key statuses to selected modes and selected to current modes, and decodes the Input
 * design from the compiled process's control bytes, which has_mode_right does afresh on each call
 * to find the bit it tests.
 */
#include "runtime/types/input/input_modes.h"

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "runtime/frames/frame_records.h"
#include "runtime/process/request_resolution.h"

namespace vorn {

uint8_t current_of_selected(uint8_t selected) {
  switch (selected) {
    case input_mode::kAdd: return input_mode::kAdd;
    case input_mode::kDelete: return input_mode::kDelete;
    case input_mode::kChange: return input_mode::kCurrentChange;
    default: return input_mode::kInquire;
  }
}

uint8_t selected_of_status(uint32_t status) {
  switch (status) {
    case frame_status::kAdd: return input_mode::kAdd;
    case frame_status::kDelete: return input_mode::kDelete;
    case frame_status::kChange: return input_mode::kChange;
    default: return input_mode::kInquire;
  }
}

// Goes through the selected mode, so the two mappings cannot drift apart: kChange gives selected
// 4, then current 7.
uint8_t current_of_status(uint32_t status) { return current_of_selected(selected_of_status(status)); }

InputDesign input_design(const ProcessControl& p) {
  InputDesign d;
  // Without a compiled process the defaults stand: no default mode, nothing allowed, bits -1.
  if (!p.em) return d;
  const uint8_t* em = p.em->control;
  const char digit = static_cast<char>(em[kEmControl.field("process_byte_109").offset]);
  // '4' becomes 4; a blank or '7' leaves 0.
  if (digit >= '1' && digit <= '4') d.default_mode = static_cast<uint8_t>(digit - '0');
  const size_t sw = kEmControl.field("switches_106").offset;
  // Three adjacent bytes in the order add, delete, change; any nonzero value means on.
  d.add_allowed = em[sw] != 0;
  d.delete_allowed = em[sw + 1] != 0;
  d.change_allowed = em[sw + 2] != 0;
  d.add_bit = get_i32(em, kEmControl.field("number_94").offset);
  d.delete_bit = get_i32(em, kEmControl.field("number_98").offset);
  d.change_bit = get_i32(em, kEmControl.field("number_102").offset);
  // A view into the control bytes, not a copy: it must not outlive them.
  d.print_prefix = {reinterpret_cast<const char*>(em) + kEmControl.field("print_prefix").offset, 8};
  return d;
}

// Tests the security bit alone; the design's allowed switches are not consulted here.
bool has_mode_right(ProcessControl& p, uint8_t selected) {
  const InputDesign d = input_design(p);
  switch (selected) {
    case input_mode::kAdd: return secr_bit(d.add_bit, &p);
    case input_mode::kDelete: return secr_bit(d.delete_bit, &p);
    case input_mode::kChange: return secr_bit(d.change_bit, &p);
    default: return true;
  }
}

}  // namespace vorn
