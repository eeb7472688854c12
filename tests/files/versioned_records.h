// Records whose every byte follows from a key number and a version, for the
// tests that let several processes (or a killed one) change one file: a
// record read is either exactly versioned_record(k, v) for the k and v it
// names, or it is torn or another record.
//
// Layout: bytes 0-7 "K%07d"; 8-15 "%08d" version; 16-115 a tag that follows
// from the key alone ("T%07d" of 9999999 - k, then the key's letter), which
// index 1 covers so that its order is the reverse of index 0's and its pages
// (100-byte keys, 18 a page) split and merge after a few records; then a
// filler whose length and letter follow from key and version, so that a
// rewrite changes the record's length and often moves it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "record_file_fixture.h"

namespace vorn::test {

constexpr uint16_t kTagOffset = 16;
constexpr uint8_t kTagLength = 100;

inline std::vector<uint8_t> versioned_record(int key, int version) {
  char head[32];
  std::snprintf(head, sizeof head, "K%07d%08d", key, version);
  std::string r = head;
  char tag[16];
  std::snprintf(tag, sizeof tag, "T%07d", 9999999 - key);
  r += tag;
  r += std::string(kTagLength - 8, char('A' + key % 26));
  r += std::string(size_t(1 + (key * 7 + version * 13) % 50), char('a' + (key + version) % 26));
  return {r.begin(), r.end()};
}

// The key and version a record names; false when it is not exactly the
// record of that key and version. (A rewrite that shortens a record pads it
// to its stored length with zeros, which reads give back.)
inline bool parse_versioned(const uint8_t* data, uint32_t length, int* key, int* version) {
  if (length < 16 || data[0] != 'K') return false;
  const std::string head(reinterpret_cast<const char*>(data), 16);
  if (std::sscanf(head.c_str(), "K%7d%8d", key, version) != 2) return false;
  const std::vector<uint8_t> expected = versioned_record(*key, *version);
  if (expected.size() > length || std::memcmp(expected.data(), data, expected.size()) != 0) return false;
  for (uint32_t i = uint32_t(expected.size()); i < length; ++i)
    if (data[i] != 0) return false;
  return true;
}

// Index 0 on the key, index 1 on the tag.
inline bt_keydef versioned_index(int index) {
  return index == 0 ? byte_key({{0, 8}}) : byte_key({{kTagOffset, kTagLength}});
}

// Opens the file's two indexes on an access (creating them with create).
inline uint16_t attach_versioned_indexes(brf_access* a, bool create) {
  for (int i = 0; i < 2; ++i) {
    bt_keydef k = versioned_index(i);
    const uint16_t st = brf_add_key(a, &k, create, false, nullptr, 0);
    if (st != kBrfOk && st != kBrfNewIndex) return st;
  }
  return brf_slct_key(a, 0);
}

// A small generator of the tests' own, the same in every build.
struct Dice {
  uint64_t state;
  int roll(int n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return int((state >> 33) % uint64_t(n));
  }
};

// One open of the file with its two indexes, index 0 selected (access null
// when that failed).
struct OpenedFile {
  brf_file* file = nullptr;
  brf_access* access = nullptr;
  explicit OpenedFile(const std::string& path) {
    uint16_t st = 0;
    file = brf_open(&st, path.c_str(), 0, 0);
    if (file) access = brfaccess(&st, file, 0);
    if (access && attach_versioned_indexes(access, false) != kBrfOk) {
      brf_free_access(access);
      access = nullptr;
    }
  }
  ~OpenedFile() {
    if (access) brf_free_access(access);
    if (file) { EXPECT_TRUE(brf_close(file)); }
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
};

// Reads key k through index 0 (held, waiting for the hold, with hold): 0
// with the record's version; 0xFFFF when what was read is not exactly a
// record of key k; else the read's status (9 when absent).
inline uint16_t read_versioned(brf_access* a, int k, bool hold, int* version) {
  a->flags = hold ? (a->flags | kBrfLockNext | kBrfWait) : (a->flags & ~(kBrfLockNext | kBrfWait));
  brf_slct_key(a, 0);
  const std::vector<uint8_t> key = versioned_record(k, 0);
  std::vector<uint8_t> buf(400);
  uint32_t len = 0;
  const uint16_t st = brf_read_key(a, kBrfOpEqual, key.data(), 8, buf.data(), uint32_t(buf.size()), &len);
  if (st != kBrfOk) return st;
  int got = -1;
  if (!parse_versioned(buf.data(), len, &got, version) || got != k) return 0xFFFF;
  return kBrfOk;
}

}  // namespace vorn::test
