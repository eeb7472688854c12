#include "vornseed/seed_key_values.h"

#include <functional>

namespace vorn::seed {

// The slot holding `value`, or the free slot where its probe ends. The
// table is never full: rebuild keeps it at most half used.
size_t KeyValueIndex::slot_of(std::string_view v) const {
  const size_t mask = slots_.size() - 1;
  size_t slot = std::hash<std::string_view>{}(v) & mask;
  while (slots_[slot] != 0 && value(slots_[slot] - 1) != v) slot = (slot + 1) & mask;
  return slot;
}

size_t KeyValueIndex::find(std::string_view v) const {
  if (slots_.empty() || v.size() != width_) return npos;
  const size_t entry = slots_[slot_of(v)];
  return entry == 0 ? npos : records_[entry - 1];
}

void KeyValueIndex::add(std::string_view v, size_t record) {
  // The table grows by doubling; the values and records as their
  // containers grow.
  if ((records_.size() + 1) * 2 > slots_.size()) rebuild(slots_.empty() ? 16 : slots_.size() * 2);
  values_.append(v.data(), width_);
  records_.push_back(record);
  slots_[slot_of(v)] = records_.size();
}

void KeyValueIndex::reserve(size_t more) {
  const size_t wanted = records_.size() + more;
  values_.reserve(wanted * width_);
  records_.reserve(wanted);
  if (wanted * 2 <= slots_.size()) return;
  size_t count = slots_.empty() ? 16 : slots_.size();
  while (count < wanted * 2) count *= 2;
  rebuild(count);
}

void KeyValueIndex::rebuild(size_t slot_count) {
  slots_.assign(slot_count, 0);
  for (size_t entry = 0; entry < records_.size(); ++entry) slots_[slot_of(value(entry))] = entry + 1;
}

}  // namespace vorn::seed
