// One-record reads and writes for the core's own readers of data files
// (messages, tokens, system parameters): the caller's buffers are lent to
// the access block for the call and its own record buffer, length and key
// are put back afterwards.
#pragma once

#include <cstdint>

namespace vorn {

struct arb;

// Reads the record whose key `key_number` equals the key bytes into out.
// False with the file's status in the arb; *length (when given) receives
// the record's length.
bool read_by_key_into(arb* file, uint8_t key_number, const uint8_t* key, uint16_t key_length, uint8_t* out,
                      uint16_t out_size, uint16_t* length = nullptr);

// Writes one record of the given length from record.
bool write_record_from(arb* file, const uint8_t* record, uint16_t length);

}  // namespace vorn
