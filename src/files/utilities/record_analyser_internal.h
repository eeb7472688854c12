// The analyser's view of one data file and its index file, read byte for
// byte (not for callers).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/btree/btree_format.h"
#include "files/record_file/record_file.h"
#include "files/record_file/record_file_format.h"

namespace vorn::analyser {

class Analyser {
 public:
  // interactive: every finding is printed; else only the final verdict.
  Analyser(brf_file* file, bool interactive);

  uint16_t data_version() const;
  // Bytes in the data file, -1 when it cannot be told.
  int64_t data_size() const;
  int index_count() const;

  // Active records (and, interactive, the count line), or -1.
  int scan();
  // Keys of index found from its root, or -1 (verify mode: at the first
  // key that fails its check).
  int verify_index(int index);

  // The chains of free space lead only through free space: the data file's
  // free-record blocks and the index file's free pages, each met once.
  // Otherwise the reason, naming the seek where the chain breaks.
  std::string broken_free_chain();

  void dump_header();
  void dump_index(int index, int seek);
  void dump_record(int seek);
  void dump_free();
  void verify_key(int index);

 private:
  struct Record {
    uint8_t flags = 0;
    uint8_t age = 0;
    uint16_t length = 0;
    std::vector<uint8_t> data;
  };
  struct IndexDef {
    uint32_t root = 0;
    int number = 0;
    int key_length = 0;
    int segment_count = 0;
    const uint8_t* segments = nullptr;
  };

  bool read_data(int64_t seek, void* buffer, size_t length) const;
  bool read_index(int64_t seek, void* buffer, size_t length) const;
  void load_headers();
  IndexDef index_def(int index) const;
  bool check_record(uint32_t seek, const uint8_t* key, const IndexDef& def);
  // Keys of the subtree at seek, whose parent pointer must be parent; -1
  // when verify finds damage.
  int verify_page(uint32_t seek, uint32_t parent, const IndexDef& def, int depth);
  void finding(const char* format, int64_t value);

  brf_file* file_;
  bool interactive_;
  uint8_t data_header_[datafile::kHeaderUsed] = {};
  uint8_t key_header_[keyfile::kHeaderUsed] = {};
  bool have_key_header_ = false;
};

// "-vr=": repairs the file (brf_repair) and reports what was done; true
// when the repair succeeded (the caller verifies afterwards).
bool repair_file(const std::string& base);

}  // namespace vorn::analyser
