// The translation map of an ordinary data file, built from the elements of
// the structure the file was created with (its STRUCT file).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/file_description.h"
#include "dictionary/port/translation_map.h"

namespace vorn {

struct arb;

// One entry per occurrence of each element of class 1 (groups, headers,
// substrings and synonyms only rename bytes that other elements cover), in
// element number order; dates get their compiled masks. Nothing when the
// STRUCT file cannot be read (logged in the caller's two-level log).
std::optional<TranslationMap> fill_tme_fi(std::span<const uint8_t, kFdbIdentitySize> identity, arb* msg1,
                                          arb* msg2);

// The same from ELEMENT records the caller holds, in element number order.
TranslationMap map_from_elements(std::span<const uint8_t* const> elements);

}  // namespace vorn
