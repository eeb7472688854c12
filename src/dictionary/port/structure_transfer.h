// The stored structure of a data file (its STRUCT file, described in
// files/front/structure_files.cpp) as it travels in a PORT file: written
// after the PORT header on export, and on import reloaded, skipped, or
// used to rewrite the INITIAL copies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/file_description.h"
#include "dictionary/port/translation_map.h"

namespace vorn {

struct arb;

// Export: the file's STRUCT file as text after the header. data is the
// data file's map, whose columns the INITIAL images use.
bool mu_struct_to_port(std::span<const uint8_t, kFdbIdentitySize> identity, arb* port, const TranslationMap& data,
                       arb* msg1, arb* msg2);

// The stored structure as it travels, read and converted whole before
// anything is written: the FILE copy, the number of INITIAL copies (their
// images follow the data map; mu_port_to_struct writes them after the
// data) and the ELEMENT copies, each a STRUCT record.
struct TravellingStructure {
  std::vector<uint8_t> file_copy;
  uint32_t initial_copies = 0;
  std::vector<std::vector<uint8_t>> elements;
};

// Reads the structure that follows the PORT header. Nothing when a record
// is missing, cut short or does not convert, or the counts are past what a
// STRUCT file holds: the caller refuses such a text, and says so, before
// the file it would replace is touched.
std::optional<TravellingStructure> mu_read_struct(arb* port, uint32_t data_text_len);

// The map of the data records a travelling structure describes, as
// fill_tme_fi would build it from the STRUCT file it becomes.
TranslationMap travelling_map(const TravellingStructure& s);

// Import of a file re-created from the PORT file: the STRUCT file made
// anew from the travelling structure, its INITIAL copies as placeholders
// that mu_port_to_struct fills once the data map is known.
bool mu_write_struct(std::span<const uint8_t, kFdbIdentitySize> identity, const TravellingStructure& s);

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
