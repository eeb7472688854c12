// A file's key section built the way the physical file block builds it, for
// the key, comparison and scope tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/file_description.h"
#include "core/pool_memory.h"
#include "files/keys/key_structures.h"
#include "support/test_env.h"

namespace vorn::test {

struct KeyDef {
  uint8_t key_no = 0;
  uint8_t order = '+';
  uint8_t flags = 0;
  std::vector<key_seg> segs;
  // Zero means no length is declared, and the builder then uses the sum of the segments.
  uint8_t declared_len = 0;
};

inline key_seg seg(uint16_t offset, uint16_t length, uint8_t type = kSegChars, uint8_t order = '+',
                   uint16_t fld_no = 0) {
  key_seg s;
  kd_set_seg(s, fld_no, offset, length, type, order);
  return s;
}

inline Pool* fm_test_pool() { return mm_get_pool(" FM        ", 0); }

// The key section of a file with the given keys, in an area of its own.
class KeyedFile {
 public:
  explicit KeyedFile(std::vector<KeyDef> defs, uint8_t org = kOrgKeyed) : defs_(std::move(defs)) {
    // Sized before any addresses are taken. The descriptions are built from pointers into defs_
    // and kdbs_, so neither may be resized later, and copying the object is ruled out.
    kdbs_.resize(defs_.size());
    for (size_t i = 0; i < defs_.size(); ++i) {
      KeyDef& s = defs_[i];
      kd_init(kdbs_[i], s.key_no, s.order, s.flags, s.segs.data(), static_cast<uint8_t>(s.segs.size()));
      // Set after kd_init so that the test's value stands, even a wrong one.
      kdbs_[i].key_len = s.declared_len;
    }
    fd_init(fd_, kDiskFile, 200, 0, kdbs_.data(), static_cast<uint8_t>(kdbs_.size()));
    fd_.org = org;
    // Rounds up to whole 8-byte words, with a spare one for exact multiples: 20 bytes give 3
    // words. A size of 0 still gives 1 word, so the area pointer is not null.
    area_.resize(key_section_size(fd_) / sizeof(uint64_t) + 1);
    status_ = fm_bld_key_section(fd_, area_.data(), area_.size() * sizeof(uint64_t), fm_test_pool(), keys_);
  }
  // Frees only the part lists, which come from the pool; the section itself lies in area_. This
  // also runs after a refused build.
  ~KeyedFile() { fm_free_key_parts(keys_); }
  KeyedFile(const KeyedFile&) = delete;
  KeyedFile& operator=(const KeyedFile&) = delete;

  uint32_t status() const { return status_; }
  const PfbKeys& keys() const { return keys_; }
  const fdb& description() const { return fd_; }
  // A missing key records a failure but still returns a default FileKey, so parts() must only be
  // asked for keys that exist.
  FileKey key(uint8_t key_no) const {
    FileKey k;
    EXPECT_TRUE(find_file_key(keys_, key_no, k)) << "key " << int(key_no);
    return k;
  }
  std::vector<CompareSegment> parts(uint8_t key_no) const {
    const FileKey k = key(key_no);
    return {k.parts->parts, k.parts->parts + k.parts->count};
  }

 private:
  std::vector<KeyDef> defs_;
  std::vector<kdb> kdbs_;
  fdb fd_;
  std::vector<uint64_t> area_;
  PfbKeys keys_;
  uint32_t status_ = 0;
};

inline std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace vorn::test

namespace vorn {
// Declared in the namespace of CompareSegment so that argument-dependent lookup finds both
// operators from inside std::vector and GoogleTest.
inline bool operator==(const CompareSegment& a, const CompareSegment& b) {
  return a.offset == b.offset && a.length == b.length && a.type == b.type && a.order == b.order;
}
inline std::ostream& operator<<(std::ostream& os, const CompareSegment& s) {
  return os << "{" << s.offset << "," << s.length << ",t" << int(s.type) << ",'" << char(s.order) << "'}";
}
}  // namespace vorn
