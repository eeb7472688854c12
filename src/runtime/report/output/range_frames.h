// The frames a report's ranges run when a group starts (subheading) and
// ends (subtotal). A range the process designed a frame for runs that
// frame; a range that asks for a subheading or subtotal without one gets a
// pseudo frame: a frame built in memory, numbered after the process's own,
// whose only option is a pseudo child running "STANDARD SUBHEADING" or
// "STANDARD SUBTOTAL" of "0LA" as a subprocess (the frame processor runs
// the child of a frame number beyond the process's own). Pseudo frames and
// children sit in the frame and child tables after the process's entries
// and live until the range list changes or the report ends.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

namespace range_kind {
constexpr uint8_t kSubheading = 1, kSubtotal = 2;
}  // namespace range_kind

// The frame number range `level` runs for `kind`: a design frame, else a
// new pseudo frame when the range asks for one; 0 none.
uint32_t load_rng_frm_no(ProcessControl& p, uint16_t level, uint8_t kind);

// A design frame of type `kind` for the range field of `level` (for a
// process without ranges, the one without a field); 0 none.
uint32_t design_range_frame(const ProcessControl& p, uint8_t kind, uint16_t level);

// Makes the per-range frame numbers anew (`always`), or only when the range
// list differs from the one they were made for; the old pseudo frames go
// first.
void build_range_frames(ProcessControl& p, bool always);

// The frame number found for range `level`; 0 none.
uint32_t range_frame_no(const ProcessControl& p, uint16_t level, uint8_t kind);

// Whether frame `n` is one of the process's pseudo frames.
bool is_pseudo_frame(const ProcessControl& p, uint32_t n);

// The process's own frame count (its pseudo frames not counted).
uint32_t own_frame_count(const ProcessControl& p);

// Takes the pseudo frames and children out of the tables and forgets the
// per-range frame numbers.
void release_range_frames(ProcessControl& p);

}  // namespace vorn
