// The parts of the item step (pcitm, frame_steps.h): the statements it
// generates for an item (its dictionary constraints and its accumulation),
// its lookups of other files, and the character records of its chunks.
//
// Generated statements are STMT records in the build's two memory statement
// files ("PC"/"ST"): the constraints of one item at a time, compiled as
// event point 'R' at once; the TOTAL statements of accumulating items, kept
// until every item is compiled and then compiled image by image as event
// point 45.
//
// A lookup makes the run time read another file by the value of one item,
// or of several items that together give a group key. While its items are
// compiled a lookup is a work record ("PC"/"DL", kTdlu) keyed by the file's
// number; once its key is complete it becomes a compiled lookup ("DL",
// kCdlu) and the work record goes.
//
// Character records of an item: the item is cut into chunks (parts of its
// rectangle with their own attributes: the literal parts of its mask) and
// each chunk merged into the image's character records, splitting the
// characteristics it covers.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "compiler/context/compile_context.h"
#include "compiler/instructions/compiled_element.h"
#include "conversions/conversion_block.h"

namespace vorn {

// STMT verbs and the event point of the generated statements.
constexpr uint16_t kVerbIfCode = 38;
constexpr uint16_t kVerbAndCode = 3;
constexpr uint16_t kVerbTotalCode = 78;
constexpr uint8_t kEventPointConstraints = 'R';
constexpr uint8_t kEventPointTotals = 45;

using ItemRecord = std::array<uint8_t, kCitm.size>;

// Writes constraint `which` (1 to 4: domain low and high, field low and
// high) of the item's field as an IF (the first written) or AND statement
// of event point 'R' into file; false when the field has no such
// constraint. counter numbers the statements and moves on.
bool write_stmt(pc& p, arb* file, const uint8_t* item, const celem& e, uint16_t occurrence, uint32_t& counter,
                int which);
// Writes the TOTAL statement of an accumulating item into file (event point
// 45 of its image).
void pc_itm_cnst(pc& p, arb* file, const uint8_t* item, uint16_t occurrence, uint32_t& counter);

// The lookup work record of a file (by its file number) for lookup kind 1
// (a new lookup; an open one of the file is completed first) or 2 (the open
// one continued). False with a compile error when kind 2 finds none.
struct LookupStart {
  uint16_t file_no = 0;
  const std::array<uint8_t, kCfi.size>* cfi = nullptr;
  const uint8_t* design_item = nullptr;  // the ITEM record, for a compile error
};
bool pc_get_tdlu(pc& p, const LookupStart& file, uint8_t kind, std::array<uint8_t, kTdlu.size>& out);
// Adds the item's part of the key to the lookup (the item record is
// changed: lookup number, key reference, completeness); completes the
// lookup when the key is whole. False after a compile error.
bool pc_itm_lookup(pc& p, ItemRecord& item, std::array<uint8_t, kTdlu.size>& lookup, const uint8_t* design_item,
                   std::string_view lookup_appl);
// Writes the compiled lookup of a work record and removes the record.
void pc_put_cdlu(pc& p, const std::array<uint8_t, kTdlu.size>& lookup);

// Attribute and presence bits of an item's chunks.
struct ChunkBits {
  uint32_t attributes = 0;
  uint32_t presence = 0;
};
// Cuts the item into chunks by its data type and mask and merges each into
// the character file.
void pc_itm(const ItemRecord& item, arb* characters, ChunkBits literal, ChunkBits input);
// Merges one chunk (a kCchr record) into the image's character records;
// false when it meets another item's.
bool subdiv_cchr(const std::array<uint8_t, kCchr.size>& chunk, arb* characters, uint32_t presence);

}  // namespace vorn
