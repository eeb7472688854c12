// Both packings: the documented cases, round trips of awkward inputs, and
// packed forms from a peer that would write past the plane they are for.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/bytes.h"
#include "net/buffer_pool.h"
#include "net/run_length.h"

namespace vorn {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes its input by value because tmnet_pack works in place: the first n bytes are the plane, and
// the packed form replaces them. The final resize trims the buffer to the length the packer
// returned.
Bytes pack(Bytes in) {
  const size_t n = in.size();
  // The packed form can be longer than the plane, as 130 bytes without a run become 132, so the
  // vector must grow before packing.
  in.resize(packed_room(n));
  in.resize(tmnet_pack(in.data(), n));
  return in;
}

// The result is cut to what was produced, so a form that unpacks short shows up as a size
// mismatch. EXPECT is used because ASSERT cannot stand in a function that returns a value.
Bytes unpack(const Bytes& packed, size_t room) {
  Bytes out(room);
  size_t produced = 0;
  EXPECT_TRUE(tmnet_unpack(packed.data(), packed.size(), out.data(), room, &produced));
  out.resize(produced);
  return out;
}

Bytes pack16(std::vector<uint16_t> words) {
  const size_t n = words.size();
  words.resize(packed_room(n));
  // n and packed_room(n) count words, but the returned length counts bytes. The words already hold
  // wire order afterwards, so they are copied out bytewise.
  const size_t len = tmnet_pack16(words.data(), n);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(words.data());
  return Bytes(p, p + len);
}

// Neighbours always differ, even where the count wraps from 250 to 0, so no repeat can form.
Bytes distinct(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i % 251);
  return b;
}

TEST(RunLength, DocumentedBytePackings) {
  struct Case {
    const char* what;
    Bytes in;
    Bytes packed;
  };
  // A control byte c below 128 announces c + 1 literal bytes. 130 bytes therefore need 127 with
  // 128 bytes, then 1 with the last 2.
  Bytes literal130 = {127};
  const Bytes d130 = distinct(130);
  literal130.insert(literal130.end(), d130.begin(), d130.begin() + 128);
  literal130.push_back(1);
  literal130.insert(literal130.end(), d130.begin() + 128, d130.end());
  // A control byte c from 128 up means c - 127 copies of the next byte: 300 equal bytes are 128 +
  // 128 + 44, and 44 is written as 171. Runs of two stay literal, so the shortest repeat here is
  // 130.
  const Case cases[] = {
      {"300 equal bytes", Bytes(300, 'b'), {255, 'b', 255, 'b', 171, 'b'}},
      {"abc", {'a', 'b', 'c'}, {2, 'a', 'b', 'c'}},
      {"one byte", {'x'}, {0, 'x'}},
      {"two bytes", {'x', 'x'}, {1, 'x', 'x'}},
      {"empty", {}, {}},
      {"130 without three equal", d130, literal130},
      {"two equal stay literal", {'a', 'a', 'b', 'a', 'a'}, {4, 'a', 'a', 'b', 'a', 'a'}},
      {"literal, repeat, literal", {'a', 'b', 'c', 'c', 'c', 'd'}, {1, 'a', 'b', 130, 'c', 0, 'd'}},
      {"exactly 128 equal", Bytes(128, 0), {255, 0}},
      {"129 equal: a repeat and a literal", Bytes(129, 0), {255, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pack(c.in), c.packed) << c.what;
    // The room is exactly the plane's size, so a form that fills its plane to the last byte must
    // be accepted.
    EXPECT_EQ(unpack(c.packed, c.in.size()), c.in) << c.what;
  }
}

// Controls 128 and 129 mean one and two copies. The packer leaves such short runs literal, but a
// peer may send them.
TEST(RunLength, UnpackerTakesShortRepeats) {
  EXPECT_EQ(unpack({128, 'q', 129, 'r'}, 3), (Bytes{'q', 'r', 'r'}));
}

TEST(RunLength, RandomPlanesRoundTripWithinTheWorstCase) {
  // A fixed seed gives the same planes on each run, so a failing round can be repeated.
  std::mt19937 rng(36);
  for (int round = 0; round < 200; ++round) {
    const size_t n = rng() % 2000;
    Bytes plane(n);
    // Mostly unchanged cells with stretches of changes, like a change plane.
    for (auto& b : plane) b = rng() % 4 == 0 ? static_cast<uint8_t>(rng() % 3) : 0;
    const Bytes packed = pack(plane);
    ASSERT_LE(packed.size(), packed_room(n));
    ASSERT_EQ(unpack(packed, n), plane);
  }
  // No pool buffer may still be held after the 200 rounds.
  EXPECT_EQ(tmnet_buffers_in_use(), 0);
}

// The control is a whole word here: 255 gives 128 copies and 199 gives 72, together the 200 equal
// words.
TEST(RunLength, WordPackingIsBigEndianWords) {
  // 0xFFFF x 200 then 0x0120 0x0103: one repeat of 128, one of 72, a literal of 2.
  std::vector<uint16_t> words(200, 0xFFFF);
  words.push_back(0x0120);
  words.push_back(0x0103);
  EXPECT_EQ(pack16(words),
            (Bytes{0, 255, 0xFF, 0xFF, 0, 199, 0xFF, 0xFF, 0, 1, 0x01, 0x20, 0x01, 0x03}));
  std::vector<uint16_t> out(words.size());
  size_t produced = 0;
  const Bytes packed = pack16(words);
  ASSERT_TRUE(tmnet_unpack16(packed.data(), packed.size(), out.data(), out.size(), &produced));
  EXPECT_EQ(produced, words.size());
  EXPECT_EQ(out, words);
}

TEST(RunLength, WordPackingRoundTripsRandomAttributePlanes) {
  std::mt19937 rng(37);
  for (int round = 0; round < 100; ++round) {
    const size_t n = rng() % 2000;
    std::vector<uint16_t> plane(n);
    for (auto& w : plane) w = rng() % 3 == 0 ? static_cast<uint16_t>(rng() % 0x300) : 0xFFFF;
    const Bytes packed = pack16(plane);
    // packed_room counts cells and the packed size counts bytes, hence the factor of two.
    ASSERT_LE(packed.size(), 2 * packed_room(n));
    std::vector<uint16_t> out(n);
    size_t produced = 0;
    ASSERT_TRUE(tmnet_unpack16(packed.data(), packed.size(), out.data(), n, &produced));
    ASSERT_EQ(out, plane);
  }
}

// A single byte holds no control word. That counts as success, but produced must still be reset
// from 9 to 0.
TEST(RunLength, WordUnpackingOfLessThanOneWordDoesNothing) {
  const uint8_t one = 7;
  uint16_t out[2] = {1, 2};
  size_t produced = 9;
  EXPECT_TRUE(tmnet_unpack16(&one, 1, out, 2, &produced));
  EXPECT_EQ(produced, 0u);
  EXPECT_EQ(out[0], 1);
}

// A peer's packed form never writes outside the plane it is meant for, and
// a form that ends inside a run is refused too.
TEST(RunLength, MalformedOrOversizePackedFormsAreRefused) {
  struct Case {
    const char* what;
    Bytes packed;
    size_t room;
    size_t written;  // cells filled before the refusal
  };
  // A run is checked as a whole before it counts: with room for 5, the first three copies are
  // kept, and the next three would reach 6, so produced stays at 3.
  const Case cases[] = {
      {"repeat beyond the plane", {255, 'x'}, 100, 0},
      {"second run beyond the plane", {130, 'x', 130, 'y'}, 5, 3},
      {"literal beyond the plane", {4, 1, 2, 3, 4, 5}, 4, 0},
      {"literal cut short", {4, 1, 2}, 100, 0},
      {"repeat without its byte", {0, 'a', 200}, 100, 1},
  };
  for (const Case& c : cases) {
    Bytes out(c.room + 8, 0xEE);  // guard bytes after the plane
    size_t produced = 99;
    EXPECT_FALSE(tmnet_unpack(c.packed.data(), c.packed.size(), out.data(), c.room, &produced)) << c.what;
    EXPECT_EQ(produced, c.written) << c.what;
    for (size_t i = c.room; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << c.what;
  }

  const Bytes word_form = {0, 200, 0x12, 0x34};  // 73 copies into 10 words
  // Two words more than the room of 10 passed below, so that a write past the plane would be seen.
  std::vector<uint16_t> words(12, 0xEEEE);
  size_t produced = 0;
  EXPECT_FALSE(tmnet_unpack16(word_form.data(), word_form.size(), words.data(), 10, &produced));
  EXPECT_EQ(words[10], 0xEEEE);
  const Bytes big_control = {0x12, 0x34, 0, 1};  // control 0x1234: 0x11B5 copies
  EXPECT_FALSE(tmnet_unpack16(big_control.data(), big_control.size(), words.data(), 10, &produced));
}

}  // namespace
}  // namespace vorn
