// The opener's scope over a query: the first scope of the opener's chain
// that is not a query scope (a key range, or the fields its invoker passed
// it). The query's primary file is attached with it behind the query's own
// scopes, so that the query selects, sorts and counts only the records its
// opener may read; filtering the result afterwards would end a key-ordered
// scope at the first record the sort put out of key order.
#pragma once

#include <cstdint>
#include <vector>

#include "files/keys/record_scopes.h"

namespace vorn {

class OpenerScope {
 public:
  // Takes a copy of the first non-query scope of chain (null: none).
  explicit OpenerScope(const fscb* chain);
  OpenerScope(const OpenerScope&) = delete;
  OpenerScope& operator=(const OpenerScope&) = delete;

  // The scope as an scb pointing into this object; null when the opener
  // has none.
  scb* get() { return present_ ? &scope_ : nullptr; }
  // What the scope admits, to tell a query built under another scope.
  const std::vector<uint8_t>& identity() const { return identity_; }

 private:
  void take_key_range(const ScopeKeyRange& range);
  void take_const_fields(const ScopeConstFields& fixed);

  bool present_ = false;
  scb scope_{};
  std::vector<uint8_t> low_, high_, values_;
  std::vector<ScopeField> fields_;
  std::vector<uint8_t> identity_;
};

// Appends scope (null: nothing) to the end of chain; the chain's new head.
scb* append_scope(scb* chain, scb* scope);

}  // namespace vorn
