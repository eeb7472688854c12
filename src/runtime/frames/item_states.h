// The input states and characteristic bits of an image's items at image
// start.
//
// Every item gets, by the process type and Input mode, the entry group
// the user has reached, the fields the invoker passed, the protection of
// the record and the user's security bits: an input state, a display
// source, a refresh-pending byte and the bits of its characteristic
// records (compiled_item.h says where the compiled item keeps what is read
// here).
//
// The characteristic records are the compiled process's ("CR", key 1
// {image id, item row, item column}). Applying bits first clears
// chr::kClearedBeforeApply of each record; a record that then has both
// input bits gets the item's run-time bits and opens the item for input.
//
// Modes are those of the process area: 1 add, 6 select, 7 change.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

// Input states and characteristics of the items of image (an image-table
// index).
void fp_prep_itms(ProcessControl& p, uint32_t image);

// True when the item's field is one the invoker passed (the CDB work file
// holds its field number); false without a field number or without the
// file.
bool fp_fld_state(const ProcessControl& p, const ItemEntry& entry);

// Decides whether the item's characteristic records keep their own bits
// (the database control byte, the item's protection exemption, the
// record's protection, the user's security bits) and applies bits.
void fp_upd_chrs(ProcessControl& p, ItemEntry& entry, uint32_t bits, bool passed);

// Applies bits to the item's characteristic records (or, with keep, only
// decides from them whether the item opens); true when a record of the
// item ends with both cursor bits. "upd_chr() - can't find cchr" when the
// characteristic file cannot be started.
bool upd_cchr(ProcessControl& p, ItemEntry& entry, uint32_t bits, bool keep, bool open_allowed);

// Every item of the image applies its characteristic records unmasked
// again.
void fp_reset_occ(ProcessControl& p, uint32_t image);

// The compiled process's characteristic file, or null.
arb* characteristic_file(const ProcessControl& p);

}  // namespace vorn
