/*
 * Finds the old element for a new one by a linear search that passes over records shorter than an
 * ELEMENT record. The pointers returned point into the records held, so they last no longer than
 * the OldElements.
 */
#include "dictionary/restructure/restructure_elements.h"

#include <cstring>

namespace vorn {

const uint8_t* OldElements::by_name(std::string_view name) const {
  for (const auto& r : records_)
    if (r.size() >= kElement.size && elem_text(r.data(), "name") == name) return r.data();
  return nullptr;
}

const uint8_t* OldElements::find(const uint8_t* e, bool* by_identity) const {
  *by_identity = false;
  // The name wins even when another old element carries the same identity.
  if (const uint8_t* o = by_name(elem_text(e, "name"))) return o;
  const size_t identity = E("identity").offset;
  // An element without an identity (all zero) is found by its name only.
  static constexpr uint8_t kNone[8] = {};
  if (std::memcmp(e + identity, kNone, 8) == 0) return nullptr;
  for (const auto& r : records_)
    if (r.size() >= kElement.size && std::memcmp(r.data() + identity, e + identity, 8) == 0) {
      *by_identity = true;
      return r.data();
    }
  return nullptr;
}

}  // namespace vorn
