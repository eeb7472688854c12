// The compiled elements as the restructure reads them: a field of an
// ELEMENT record by name, and an old element found for a new one, by its
// name or, when the field was renamed, by the identity it kept.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/design_records.h"

namespace vorn {

// Element classes and the key kind of an element that is no key.
constexpr uint64_t kClassField = 1, kClassGroup = 2, kClassHeader = 3, kClassSubstring = 4, kClassSynonym = 5;
constexpr uint64_t kNotAKey = 255;

inline const FieldLayout& E(const char* name) { return kDelem.field(name); }
inline uint64_t elem_value(const uint8_t* e, const char* name) {
  const FieldLayout& f = E(name);
  return f.kind == FieldKind::text ? e[f.offset] : get_uint(e, f);
}
inline std::string_view elem_text(const uint8_t* e, const char* name) {
  const FieldLayout& f = E(name);
  return {reinterpret_cast<const char*>(e) + f.offset, f.length};
}

// The elements of the old definition.
class OldElements {
 public:
  explicit OldElements(std::vector<std::vector<uint8_t>> records) : records_(std::move(records)) {}
  // The old element of e: by name, else by identity (by_identity set).
  // Null when it has neither.
  const uint8_t* find(const uint8_t* e, bool* by_identity) const;
  const uint8_t* by_name(std::string_view name) const;

 private:
  std::vector<std::vector<uint8_t>> records_;
};

}  // namespace vorn
