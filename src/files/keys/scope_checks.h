// Record scope checks: whether a request or a record lies inside the scopes
// of an access block (files/keys/record_scopes.h).
//
// verify_pos_req judges a keyed request before it is made and may move it to
// the start of the range; chk_pos judges the record just read; bld_range_key
// turns a constant-field scope into the leading part of a key. They decide
// whether reading stops, goes on or moves; they read no records themselves.
//
// Bounds and range keys are in key form, the record in record form; every
// comparison goes through fm_cmp with the compare segments of the key.
#pragma once

#include <cstdint>

#include "files/keys/key_compare.h"
#include "files/keys/record_scopes.h"

namespace vorn {

// Verdicts.
constexpr uint8_t kScopeOutside = 0;  // stop, or refuse the request
constexpr uint8_t kScopeInside = 1;   // take it
constexpr uint8_t kScopePassOver = 2;  // read on; for a request: moved to the range's start

// Statuses the checks leave.
constexpr uint32_t kStatusNoFurther = kFmNotFound;  // no further record in the scope
constexpr uint32_t kStatusNotFound = kFmKeyNotFound;
constexpr uint32_t kStatusNoStream = kFmNoStream;

// A range key: length and where its bytes are.
struct RangeKey {
  uint16_t length = 0;
  uint8_t* key = nullptr;
};

// Judges the request of the access block (the key buffer with mode bit
// 0x0002, else the key gathered from the record) against a key range on its
// key or a constant-field scope. Outside: the status is set (and for a key
// range the stream becomes unpositioned). Pass over: the key buffer and key
// length now name the key to read at.
uint8_t verify_pos_req(KeyAccess& access, fscb* scope);

// Judges the record in the record buffer against every scope of the chain;
// read_next is 1 when called for a read-next, 0 for a read.
uint8_t chk_pos(KeyAccess& access, uint8_t read_next);

// The leading part of key key_number that the constant-field scope fixes;
// fills result and returns its length (0: none). Remembered per scope for
// the key it was last built for.
uint32_t bld_range_key(KeyAccess& access, fscb* scope, RangeKey& result, uint8_t key_number);

}  // namespace vorn
