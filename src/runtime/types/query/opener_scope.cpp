/*
 * Copies the one scope of an opener's chain that a query has to respect and rebuilds it as an scb
 * for the query's own file access. The constructor skips query scopes and hands the first other
 * scope to the routine for its type, which copies the bytes, points the scb at the copies and
 * builds an identity to compare by. append_scope then links the scb behind the query's scopes. The
 * object must outlive any chain its scb is linked into.
 */
#include "runtime/types/query/opener_scope.h"

#include <cstring>

namespace vorn {

namespace {

void add_bytes(std::vector<uint8_t>& to, const void* from, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(from);
  if (length) to.insert(to.end(), bytes, bytes + length);
}

}  // namespace

OpenerScope::OpenerScope(const fscb* chain) {
  while (chain && chain->type == kFscbQuery) chain = chain->next;
  // With no scope left, or one of another type, present_ stays false and get() gives null.
  if (!chain) return;
  if (chain->type == kFscbKeyRange) take_key_range(chain->range);
  else if (chain->type == kFscbConstFields) take_const_fields(chain->fixed);
}

// A key range keeps its bounds in key form, which is what a raw range
// takes.
void OpenerScope::take_key_range(const ScopeKeyRange& range) {
  // Lengths are later taken from the copies, so a null bound counts as length 0 whatever the range
  // says.
  if (range.low) low_.assign(range.low, range.low + range.low_length);
  if (range.high) high_.assign(range.high, range.high + range.high_length);
  scope_.type = kScbKeyRange;
  scope_.key_number = range.key_number;
  scope_.flags = range.flags;
  scope_.high_flags = range.high_flags;
  scope_.low_length = static_cast<uint16_t>(low_.size());
  scope_.low = low_.empty() ? nullptr : low_.data();
  scope_.high_length = static_cast<uint16_t>(high_.size());
  scope_.high = high_.empty() ? nullptr : high_.data();
  // The low bound's length is part of the identity because the bounds follow each other without a
  // separator: "AB" with "C" and "A" with "BC" would otherwise both end in "ABC".
  const uint8_t head[] = {kScbKeyRange, range.key_number, range.flags, range.high_flags,
                          static_cast<uint8_t>(low_.size() >> 8), static_cast<uint8_t>(low_.size())};
  add_bytes(identity_, head, sizeof head);
  add_bytes(identity_, low_.data(), low_.size());
  add_bytes(identity_, high_.data(), high_.size());
  present_ = true;
}

void OpenerScope::take_const_fields(const ScopeConstFields& fixed) {
  if (fixed.values) values_.assign(fixed.values, fixed.values + fixed.const_length);
  if (fixed.fields) fields_.assign(fixed.fields, fixed.fields + fixed.field_count);
  scope_.type = kScbConstFields;
  scope_.const_length = static_cast<uint16_t>(values_.size());
  scope_.consts = values_.empty() ? nullptr : values_.data();
  scope_.field_count = static_cast<uint16_t>(fields_.size());
  scope_.fields = fields_.empty() ? nullptr : fields_.data();
  identity_.push_back(kScbConstFields);
  for (const ScopeField& f : fields_) {
    const uint16_t words[] = {f.field_number, f.offset, f.length};
    add_bytes(identity_, words, sizeof words);
  }
  add_bytes(identity_, values_.data(), values_.size());
  present_ = true;
}

// The scope must not be in the chain already, or it would become its own successor and a walk
// would not end.
scb* append_scope(scb* chain, scb* scope) {
  if (!chain) return scope;
  scb* last = chain;
  while (last->next) last = last->next;
  last->next = scope;
  return chain;
}

}  // namespace vorn
