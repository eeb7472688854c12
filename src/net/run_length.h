// The two run-length codings of the wire: change planes and keymap tables
// cross the connection packed, so that an unchanged screen costs nothing.
//
// A packed form is a sequence of runs:
//   literal  control C from 0 to 127, then C + 1 items as they stand
//   repeat   control C from 128 to 255, then one item standing for C - 127
//            copies of itself
// Byte packing has byte controls and byte items; word packing has 16-bit
// big-endian controls and items, and its length is counted in bytes.
//
// The packer emits a repeat for three or more equal items (at most 128 per
// run) and literals of at most 128 items; the unpacker also takes repeats
// of one and two. Unpacking never writes past the area it is given: a
// packed form that would expand beyond it, or ends inside a run, is refused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

// The room a packed form of n items can need, in items.
constexpr size_t packed_room(size_t n) { return n + (n + 127) / 128; }

// Packs n bytes in place; the area must hold packed_room(n) bytes. Returns
// the packed length.
size_t tmnet_pack(uint8_t* bytes, size_t n);

// Packs n host-order words in place into the big-endian word form; the area
// must hold packed_room(n) words. Returns the packed length in bytes.
size_t tmnet_pack16(uint16_t* words, size_t n);

// Unpacks packed_len bytes into out (room for out_size bytes). True with the
// bytes written in *produced; false when the input would write past out or
// ends inside a run (what was written before stays).
bool tmnet_unpack(const uint8_t* packed, size_t packed_len, uint8_t* out, size_t out_size, size_t* produced);

// The same for the word form: host-order words, out_size and *produced in
// words. A length below 2 unpacks nothing; a last odd byte is ignored.
bool tmnet_unpack16(const uint8_t* packed, size_t packed_len, uint16_t* out, size_t out_size, size_t* produced);

}  // namespace vorn
