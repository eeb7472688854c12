// One-record helpers on an access block, for code that reads and writes
// whole records of its own files: the front's system files, the message
// layer, the option tokens, the system parameters and the seed tool
// (front_records.cpp). Each lends the caller's buffers to the arb for the
// call and puts the arb's record, key and mode fields back afterwards; the
// record length is left as the call set it.
#pragma once

#include <cstdint>

#include "files/driver_interface/access_block.h"

namespace vorn {

// Reads by key number and key (key form), mode bits added to key-equal.
bool read_by_key(arb* access, uint8_t key_number, const uint8_t* key, uint16_t key_length, uint8_t* out,
                 uint16_t out_size, uint16_t extra_mode = 0);
// Reads by key number with the key taken from the fields of the record
// image in record (the rest is overwritten), mode bits added to key-equal.
bool read_by_record_key(arb* access, uint8_t key_number, uint8_t* record, uint16_t size, uint16_t extra_mode = 0);
// Starts on a key (partial key of key_length bytes), or at the first record
// when key is null. The access block keeps key_number, so reads next
// follow that key.
bool start_at(arb* access, uint8_t key_number, const uint8_t* key, uint16_t key_length);
// The next record into out (whose size bounds it); false at the end.
bool read_next_into(arb* access, uint8_t* out, uint16_t out_size, uint16_t* length, uint16_t extra_mode = 0);
// The next record where the file holds it (locate mode), its length in
// length; null at the end. It stays valid until the next call on the file.
// A caller that copies the record out pays neither the copy into a buffer
// nor the padding of a short record up to the file's record length.
const uint8_t* read_next_in_place(arb* access, uint16_t* length);
bool write_from(arb* access, const uint8_t* record, uint16_t length);
bool rewrite_from(arb* access, const uint8_t* record, uint16_t length);
bool release_held(arb* access);
// Every record of source, from its first in the order of its current key,
// written to dest. False when a read or a write failed, reported with
// failure under module and the failing side's status.
bool copy_all_records(arb* source, arb* dest, const char* failure, const char* module);

}  // namespace vorn
