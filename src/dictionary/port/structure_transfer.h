// The stored structure of a data file (its STRUCT file, described in
// files/front/structure_files.cpp) as it travels in a PORT file: written
// after the PORT header on export, and on import reloaded, skipped, or
// used to rewrite the INITIAL copies.
#pragma once

#include <cstdint>
#include <span>

#include "core/file_description.h"
#include "dictionary/port/translation_map.h"

namespace vorn {

struct arb;

// The most INITIAL and ELEMENT copies a STRUCT file can hold: two images of
// at most 32767 bytes in pieces of 1000, and one element per field slot.
constexpr uint32_t kMaxInitialCopies = 66;
constexpr uint32_t kMaxElementCopies = 32767;

// Export: the file's STRUCT file as text after the header. data is the
// data file's map, whose columns the INITIAL images use.
bool mu_struct_to_port(std::span<const uint8_t, kFdbIdentitySize> identity, arb* port, const TranslationMap& data,
                       arb* msg1, arb* msg2);

// Import of a file re-created from the PORT file: the STRUCT file made
// anew from the travelling structure, its INITIAL copies as placeholders
// that mu_port_to_struct fills once the data map is known.
bool mu_load_struct(std::span<const uint8_t, kFdbIdentitySize> identity, arb* port, uint32_t data_text_len);

// Import into the file as it is: the travelling structure read past.
bool mu_rdnxt_struct(arb* port, uint32_t data_text_len);

// After the data: the INITIAL copies of the file's STRUCT file rewritten
// from the PORT file.
bool mu_port_to_struct(std::span<const uint8_t, kFdbIdentitySize> identity, const TranslationMap& data, arb* msg1,
                       arb* msg2);

// The map of one INITIAL copy: the INITIAL header's columns, then the
// entries of the data map that lie in the image piece piece_no (from 1).
TranslationMap initial_work_map(const TranslationMap& data, uint32_t piece_no);

}  // namespace vorn
