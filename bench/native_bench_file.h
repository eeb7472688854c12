// The native record file the native-driver benchmarks work on, called
// through the driver's vector as the file manager calls it: 100-byte
// records with an 8-character key at offset 0 (the record's number, "%08d")
// and the number again as a u32 at offset 8. Also the benchmarks' work
// directories and their clock.
#pragma once

#include <stdlib.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/file_description.h"
#include "core/pool_memory.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/status/file_status.h"
#include "files/keys/key_structures.h"
#include "files/native/native_driver.h"

namespace vorn::bench {

constexpr int kRecordLength = 100;
constexpr int kKeyLength = 8;

// The key of record n (below 100,000,000) with its terminating zero: its
// eight decimal digits, made by hand (snprintf took about 900 instructions,
// a sixth of a native keyed read, which every engine would have paid).
inline void key_text(int n, char (&out)[kKeyLength + 1]) {
  unsigned v = static_cast<unsigned>(n) % 100000000u;
  for (int i = kKeyLength - 1; i >= 0; --i, v /= 10) out[i] = static_cast<char>('0' + v % 10);
  out[kKeyLength] = '\0';
}

inline void make_record(int n, uint8_t* r, uint8_t fill) {
  char key[kKeyLength + 1];
  key_text(n, key);
  std::memcpy(r, key, kKeyLength);
  std::memset(r + kKeyLength, fill, kRecordLength - kKeyLength);
  put_u32(r, kKeyLength, static_cast<uint32_t>(n));
}

inline std::vector<int> shuffled(unsigned seed, int n) {
  std::vector<int> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = i;
  std::shuffle(v.begin(), v.end(), std::mt19937(seed));
  return v;
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A fresh directory under the temporary directory, deleted with the object.
class WorkDir {
 public:
  WorkDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~WorkDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Reads every record of the stream in key order with a hold and rewrites
// it with the fill byte as it goes, through the driver vector given (the
// access block's record buffer holds each record); the records rewritten.
inline int read_and_rewrite_pass(const fms_vector& vector, arb* a, STRM* stream, uint8_t fill) {
  a->mode = arb_mode::kFirst;
  a->key_number = 0;
  if (!vector.fms_start(a, stream)) return 0;
  int done = 0;
  for (a->mode = arb_mode::kHold; vector.fms_rdnxt(a, stream); a->mode = arb_mode::kHold) {
    make_record(static_cast<int>(get_u32(a->record, kKeyLength)), a->record, fill);
    a->mode = 0;
    if (!vector.fms_rewrite(a, stream)) return done;
    ++done;
  }
  return done;
}

// One stream on the benchmark file in a data root; the engine is started
// (control block, pools, native driver) by the first one of the process.
class NativeBenchFile {
 public:
  enum class Mode { kCreate, kOpen };

  NativeBenchFile(const std::string& root, Mode mode) {
    start_engine();
    put_text(lfn_, kLfnRecord.field("application"), "BEN");
    put_text(lfn_, kLfnRecord.field("version"), "00");
    put_text(lfn_, kLfnRecord.field("file_name"), "RECORDS");
    put_text(lfn_, kLfnRecord.field("database"), "DB1");
    put_text(lfn_, kLfnRecord.field("target_application"), "   ");
    put_text(lfn_, kLfnRecord.field("target_version"), "00");
    put_uint(lfn_, kLfnRecord.field("directory_kind"), kDirData);
    kd_init(key_, 0, '+', 0, &segment_, 1);
    fdb fd;
    fd_init(fd, kDiskFile, kRecordLength, 0, &key_, 1);
    key_area_.assign(key_section_size(fd) / 8 + 1, 0);
    fm_bld_key_section(fd, key_area_.data(), key_area_.size() * 8, mm_system_pool(), physical_.key_section);
    physical_.vector = &u_vector;
    physical_.record_length = kRecordLength;
    physical_.organisation = fd.org;
    logical_.physical = &physical_;
    logical_.lfn = lfn_;
    logical_.options = mode == Mode::kCreate ? kOptionOpenAfterCreate : 0;
    const txt_desc text_root{static_cast<uint16_t>(root.size()), root.c_str()};
    u_vector.fms_alloc_fi(&logical_, nullptr, &text_root, nullptr, nullptr);
    u_vector.fms_bind(&logical_, nullptr, nullptr);
    owner_.access = a_;
    owner_.current = &stream_;
    a_->owner = &owner_;
    a_->record = buffer;
    a_->buffer_size = a_->record_length = kRecordLength;
    a_->lock_wait = 0xFFFFFFFF;  // wait for records other processes hold
    stream_.owner = &owner_;
    stream_.file = &logical_;
    logical_.master = a_;
    u_vector.fms_attach(a_, &stream_);
    const bool ok = mode == Mode::kCreate ? u_vector.fms_create(a_, &stream_) : u_vector.fms_open(a_, &stream_);
    if (!ok) {
      std::fprintf(stderr, "native file: %s failed (status %u)\n", mode == Mode::kCreate ? "create" : "open",
                   a_->status);
      std::exit(1);
    }
  }
  ~NativeBenchFile() {
    a_->mode = 0;
    u_vector.fms_close(a_, &stream_);
    u_vector.fms_detach(a_, &stream_);
    u_vector.fms_unbind(&logical_);
    u_vector.fms_free_id(&physical_);
    fm_free_key_parts(physical_.key_section);
    fd_cache_shutdown();
  }
  NativeBenchFile(const NativeBenchFile&) = delete;
  NativeBenchFile& operator=(const NativeBenchFile&) = delete;

  bool write(int n, uint8_t fill) {
    make_record(n, buffer, fill);
    a_->mode = 0;
    return u_vector.fms_write(a_, &stream_);
  }
  // A keyed read of record n into buffer (held with hold); false unless it
  // is that record.
  bool read(int n, bool hold = false) {
    key_text(n, key_buffer_);
    a_->key = reinterpret_cast<uint8_t*>(key_buffer_);
    a_->key_length = kKeyLength;
    a_->key_number = 0;
    a_->mode = static_cast<uint16_t>((hold ? arb_mode::kHold : 0) | arb_mode::kKeyFromBuffer | arb_mode::kKeyEqual);
    return u_vector.fms_read(a_, &stream_) && get_u32(buffer, kKeyLength) == static_cast<uint32_t>(n);
  }
  bool rewrite(int n, uint8_t fill) {
    if (!read(n, true)) return false;
    make_record(n, buffer, fill);
    a_->mode = 0;
    return u_vector.fms_rewrite(a_, &stream_);
  }
  bool remove(int n) {
    if (!read(n, true)) return false;
    a_->mode = 0;
    return u_vector.fms_del(a_, &stream_);
  }
  // Starts at the first key not below record n's (at the first record for
  // n < 0) and reads up to count records in key order; the number read.
  int scan(int n, int count) {
    if (n < 0) {
      a_->mode = arb_mode::kFirst;
    } else {
      key_text(n, key_buffer_);
      a_->key = reinterpret_cast<uint8_t*>(key_buffer_);
      a_->key_length = kKeyLength;
      a_->mode = arb_mode::kKeyFromBuffer;
    }
    a_->key_number = 0;
    if (!u_vector.fms_start(a_, &stream_)) return 0;
    int seen = 0;
    a_->mode = 0;
    while (seen < count && u_vector.fms_rdnxt(a_, &stream_)) ++seen;
    return seen;
  }

  // Reads every record in key order with a hold and rewrites it with the
  // fill byte as it goes (a read-and-rewrite pass); the records rewritten.
  int pass(uint8_t fill) { return read_and_rewrite_pass(u_vector, a_, &stream_, fill); }

  uint8_t buffer[kRecordLength] = {};

 private:
  static void start_engine() {
    static bool started = false;
    if (started) return;
    started = true;
    ctl_fill_defaults();
    mm_init();
    u_init();
  }

  key_seg segment_{0, 0, kKeyLength, kSegChars, ' '};
  kdb key_{};
  std::vector<uint64_t> key_area_;
  uint8_t lfn_[40] = {};
  pfb physical_;
  lfb logical_;
  sarb owner_;
  STRM stream_;
  char key_buffer_[kKeyLength + 1] = {};
  arb* a_ = &owner_.embedded;
};

constexpr int kWorkPhases = 5;
inline const char* const kWorkPhaseNames[kWorkPhases] = {"insert", "random keyed read", "scan in key order",
                                                         "random rewrite", "random delete"};

// A count from the command line (argument index), else from the variable,
// else fallback.
inline int bench_setting(int argc, char** argv, int index, const char* variable, int fallback) {
  const char* text = argc > index ? argv[index] : std::getenv(variable);
  const int v = text ? std::atoi(text) : 0;
  return v > 0 ? v : fallback;
}

// The benchmark's work orders: records are inserted, read, rewritten and
// deleted in shuffled orders of fixed seeds, so every engine and every run
// does the same work.
struct WorkOrders {
  int records;
  std::vector<int> insert_order, read_order, rewrite_order, delete_order;
  explicit WorkOrders(int n)
      : records(n), insert_order(shuffled(1, n)), read_order(shuffled(2, n)), rewrite_order(shuffled(3, n)),
        delete_order(shuffled(4, n)) {
    rewrite_order.resize(static_cast<size_t>(n / 2));
    delete_order.resize(static_cast<size_t>(n / 2));
  }
  // Operations in phase p: insert, keyed read, scan, rewrite, delete.
  int phase_count(int phase) const { return phase < 3 ? records : records / 2; }
};

}  // namespace vorn::bench
