// Key comparison and the moving of keys between record form and key form.
//
// A key is a list of compare segments. In record form each segment lies at
// its own offset in a record; in key form the segments lie one after the
// other (key buffers, saved keys, scope bounds). A partial length counts
// leading key bytes: segments wholly beyond it do not take part, and a
// packed or byte segment cut by it is compared over the bytes that remain.
#pragma once

#include <cstdint>

#include "files/key_shape.h"

namespace vorn {

// Compare and transfer block. For a transfer, first is the destination.
struct CompareBlock {
  uint8_t* first = nullptr;
  const uint8_t* second = nullptr;
  uint8_t first_is_key = 0;
  uint8_t second_is_key = 0;
  uint8_t partial_length = 0;  // 0: the whole key
  uint8_t segment_count = 0;
  const CompareSegment* segments = nullptr;
};

// -1, 0 or 1: the first buffer's key against the second's.
int32_t fm_cmp(const CompareBlock* block);

// Copies the key's segments from second to first; returns what is left of
// the partial length (0 for a whole key).
uint32_t fm_xfer_segs(const CompareBlock* block);

// Number of key bytes up to and including the key byte that holds
// record_byte; the full key length when the byte lies in no segment; 0 for
// no segments.
uint32_t fm_key_pos(const uint8_t* record, const uint8_t* record_byte, uint8_t segment_count,
                    const CompareSegment* segments);

}  // namespace vorn
