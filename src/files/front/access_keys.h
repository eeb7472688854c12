// The key routines and scope checks on a real access block.
//
// fm_key_cmp, fm_cmprs, fm_uncmprs (files/keys/key_compare.h) and
// verify_pos_req, chk_pos, bld_range_key (files/keys/scope_checks.h) work on
// a KeyAccess: the fields of an access block, its slave block, its current
// stream and the stream's physical file that they read. These overloads fill
// one from the arb and copy back what the routines change (key buffer and
// length, the stream's state, the status).
#pragma once

#include <cstdint>

#include "files/driver_interface/access_block.h"
#include "files/keys/key_compare.h"
#include "files/keys/scope_checks.h"

namespace vorn {

// The KeyAccess of an arb; file_keys is null when it has no current stream.
KeyAccess key_access_of(const arb* access);
// Copies the fields the routines may change back into the arb and its stream.
void copy_back(const KeyAccess& view, arb* access);

// The length of key key_number of the file the access block reads (the sum
// of its segments, without what an index adds to it); 0 when the block has
// no current stream or the file no such key.
uint16_t full_key_length(const arb* access, uint8_t key_number);

int32_t fm_key_cmp(arb* access);
uint32_t fm_cmprs(arb* access);
void fm_uncmprs(arb* access);
uint8_t verify_pos_req(arb* access, fscb* scope);
uint8_t chk_pos(arb* access, uint8_t read_next);
uint32_t bld_range_key(arb* access, fscb* scope, RangeKey& result, uint8_t key_number);

}  // namespace vorn
