// A temporary index file with one open access, for the index-layer tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/btree/btree.h"
#include "files/descriptors/descriptor_cache.h"
#include "support/test_env.h"

namespace vorn::test {

class KeyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_engine();
    fd_cache_shutdown();
    bt_init();
    path_ = root_.path() + "/t.key";
  }
  void TearDown() override {
    close();
    fd_cache_shutdown();
  }

  // Opens (creating) the file and an access.
  uint16_t open(int flags = kBtCreate) {
    uint16_t st = 0;
    file_ = bt_open(&st, path_.c_str(), flags);
    if (file_) {
      uint16_t ast = 0;
      access_ = baccess(&ast, file_, 0);
    }
    return st;
  }
  void close() {
    if (access_) bt_free_access(access_);
    if (file_) bt_close(file_);
    access_ = nullptr;
    file_ = nullptr;
  }

  static bt_keydef keydef(std::initializer_list<bt_segment> segments) {
    bt_keydef k;
    for (const bt_segment& s : segments) k.segments[k.segment_count++] = s;
    return k;
  }

  std::vector<uint8_t> file_bytes() const;

  TempDataRoot root_;
  std::string path_;
  bt_file* file_ = nullptr;
  bt_access* access_ = nullptr;
};

// A 20-byte key: 16 bytes ascending at record offset 0, then a 4-byte signed
// integer at offset 16. m = 72. The record is its key.
bt_keydef twenty_byte_key();
std::vector<uint8_t> twenty_byte_record(uint32_t n);

// A new file with one index of twenty_byte_key; record n lies at 512 + n.
class TwentyByteIndex : public KeyFileTest {
 protected:
  void SetUp() override {
    KeyFileTest::SetUp();
    open();
    bt_keydef k = twenty_byte_key();
    ASSERT_EQ(bt_add_keydef(access_, &k, true), kBtNewIndex);
  }
  static uint16_t add(bt_access* a, uint32_t n) { return bt_add(a, twenty_byte_record(n).data(), 512 + n); }
  static uint16_t del(bt_access* a, uint32_t n) { return bt_del(a, twenty_byte_record(n).data(), 512 + n); }
  uint16_t add(uint32_t n) { return add(access_, n); }
  uint16_t del(uint32_t n) { return del(access_, n); }
};

// Opens path and its twenty_byte_key index afresh (in a second process);
// null when that fails.
bt_access* open_twenty_byte_index(const std::string& path);

}  // namespace vorn::test
