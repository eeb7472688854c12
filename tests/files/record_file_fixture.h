// A temporary data file (and index file) with one open access, for the
// record-file tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data_file_checker.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/record_file/record_file.h"
#include "files/record_file/rollback_journal.h"
#include "support/test_env.h"

namespace vorn::test {

class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_engine();
    fd_cache_shutdown();
    unsetenv("VORN_PRELOAD_MAX");
    brf_init();
    path_ = root_.path() + "/t";
  }
  void TearDown() override {
    close();
    fd_cache_shutdown();
  }

  // Opens (creating) the files and an access; the first header is written.
  uint16_t open(int flags, uint32_t record_length) {
    uint16_t st = 0;
    file_ = brf_open(&st, path_.c_str(), flags | kBrfCreate, record_length);
    if (!file_) return st;
    uint16_t ast = 0;
    access_ = brfaccess(&ast, file_, 0);
    if (st == kBrfNoFile) {
      EXPECT_EQ(brf_convert(access_), kBrfOk);
    }
    return st;
  }
  void close() {
    if (access_) brf_free_access(access_);
    if (file_) { EXPECT_TRUE(brf_close(file_)); }
    access_ = nullptr;
    file_ = nullptr;
  }

  static std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }
  // "N000042/" and a tail of n mod 17 dashes: a record of number n whose
  // first 7 bytes are its key.
  static std::vector<uint8_t> numbered(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "N%06d/%.*s", n, n % 17, "-----------------");
    return bytes(text);
  }
  uint16_t add(const std::string& text) { return brf_add(access_, bytes(text).data(), uint32_t(text.size())); }
  uint16_t add(brf_access* a, const std::vector<uint8_t>& r) { return brf_add(a, r.data(), uint32_t(r.size())); }

  // Reads the record of number n (past any index); the text read, or
  // "#<status>".
  std::string read_number(int32_t n, brf_access* a = nullptr) {
    a = a ? a : access_;
    return by_number(a, n, [&](uint8_t* buf, uint32_t size, uint32_t* len) { return brf_read(a, buf, size, len); });
  }
  // Runs read as a read by record number n (the index set aside meanwhile).
  template <typename Read>
  static std::string by_number(brf_access* a, int32_t n, Read read) {
    a->cur_recno = n;
    const int saved = a->index ? a->index->index : -1;
    if (a->index) a->index->index = -1;
    std::vector<uint8_t> buf(70000);
    uint32_t len = 0;
    const uint16_t st = read(buf.data(), uint32_t(buf.size()), &len);
    if (a->index) a->index->index = saved;
    return st ? "#" + std::to_string(st) : std::string(buf.begin(), buf.begin() + len);
  }
  // Every record in file order (or key order with an index selected).
  std::vector<std::string> read_all(brf_access* a = nullptr, uint16_t* end_status = nullptr) {
    a = a ? a : access_;
    std::vector<std::string> out;
    std::vector<uint8_t> buf(70000);
    uint32_t len = 0;
    uint16_t st = brf_read_first(a, buf.data(), uint32_t(buf.size()), &len);
    while (st == kBrfOk) {
      out.emplace_back(buf.begin(), buf.begin() + len);
      st = brf_read_next(a, buf.data(), uint32_t(buf.size()), &len);
    }
    if (end_status) *end_status = st;
    return out;
  }
  // Reads the record with key (a whole-record image of the key's fields).
  uint16_t find(int index, const std::vector<uint8_t>& key_record, std::string* found = nullptr,
                brf_access* a = nullptr) {
    a = a ? a : access_;
    brf_slct_key(a, index);
    std::vector<uint8_t> buf(70000);
    uint32_t len = 0;
    const uint16_t st = brf_read_key(a, kBrfOpEqual, key_record.data(), int(key_record.size()), buf.data(),
                                     uint32_t(buf.size()), &len);
    if (found) *found = std::string(buf.begin(), buf.begin() + len);
    return st;
  }
  // Reads the record of number n with a lock, as the driver does before a
  // rewrite or delete.
  uint16_t hold(int32_t n, std::string* text = nullptr) {
    access_->flags |= kBrfLockNext | kBrfWait;
    uint16_t st = 0;
    const std::string got = by_number(access_, n, [&](uint8_t* buf, uint32_t size, uint32_t* len) {
      return st = brf_read(access_, buf, size, len);
    });
    if (text) *text = got;
    return st;
  }

  // Runs step (damage done through the index layer behind the record
  // layer's back) as a change of the file's journal, as every write to the
  // files is; its result.
  template <typename Step>
  auto in_change(Step step) {
    brf_writer_lock(file_, true);
    journal_begin(file_->journal);
    const auto result = step();
    journal_end(file_->journal, true);
    brf_writer_lock(file_, false);
    return result;
  }

  std::string dat() const { return path_ + ".dat"; }
  std::string key() const { return path_ + ".key"; }

  TempDataRoot root_;
  std::string path_;
  brf_file* file_ = nullptr;
  brf_access* access_ = nullptr;
};

// A key description of byte segments {offset, length}.
bt_keydef byte_key(std::initializer_list<std::pair<uint16_t, uint8_t>> segments);

}  // namespace vorn::test
