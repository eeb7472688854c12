// The values a seeded file holds on one key that allows no duplicates.
//
// A seed checks every record of a source against the ones before it; at
// hundreds of thousands of records a node and a string a value cost more
// than the check itself. All values of one key have the same width (the
// key's segments), so they are kept end to end in one buffer and found
// through an open-addressed table of their places.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::seed {

class KeyValueIndex {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  // Values of `width` bytes each (the sum of the key's segment lengths).
  explicit KeyValueIndex(size_t width = 0) : width_(width) {}

  // The record that holds `value`, or npos.
  size_t find(std::string_view value) const;
  // Records `value` as held by `record`; the caller has found it absent.
  void add(std::string_view value, size_t record);
  // Room for `more` values beyond those held, so that adding them does not
  // rebuild the table.
  void reserve(size_t more);
  size_t size() const { return records_.size(); }

 private:
  std::string_view value(size_t entry) const { return {values_.data() + entry * width_, width_}; }
  size_t slot_of(std::string_view value) const;
  void rebuild(size_t slot_count);

  size_t width_;
  std::string values_;          // each value held, width_ bytes, in the order added
  std::vector<size_t> records_;  // the record of each value held
  std::vector<size_t> slots_;    // entry + 1 of the value whose probe ends here; 0 when free
};

}  // namespace vorn::seed
