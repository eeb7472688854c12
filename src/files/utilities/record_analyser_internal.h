// The analyser's view of one data file and its index file, read byte for
// byte (not for callers).
#pragma once

#include <cstdint>
#include <map>
#include <set>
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
  // Of the active records the last scan met, those whose key the index
  // leaves out (its null key; brf_key_is_null).
  int null_records(int index) const;
  // Keys of index found from its root, or -1 (verify mode: at the first
  // key that fails its check).
  int verify_index(int index);

  // The chains of free space lead only through free space: the data file's
  // free-record blocks and the index file's free pages, each met once.
  // Otherwise the reason, naming the seek where the chain breaks.
  std::string broken_free_chain();

  // What makes the file one the engine would read wrongly although each
  // record and key holds together (record numbers, the chains of deleted
  // records, the shape of the index trees); empty when nothing.
  std::string data_structure_fault();
  std::string index_structure_fault();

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

  // One index tree's walk: the pages met (of every tree and the free list)
  // and the depth of its leaves (-1 before the first).
  struct TreeWalk {
    IndexDef def;
    int index = 0;
    uint32_t eof = 0;
    std::set<uint32_t>* pages = nullptr;
    int leaf_depth = -1;
  };
  static constexpr int kMaxTreeDepth = 64;  // deeper than any sound index

  std::string free_space_fault(uint32_t fixed, const std::map<int64_t, uint16_t>& deleted,
                               const std::set<int64_t>& not_live);
  // The subtree at seek, whose keys lie strictly between low and high
  // (null: open).
  std::string tree_fault(TreeWalk& walk, uint32_t seek, uint32_t parent, int depth, const uint8_t* low,
                         const uint8_t* high);
  bool read_data(int64_t seek, void* buffer, size_t length) const;
  bool read_index(int64_t seek, void* buffer, size_t length) const;
  void load_headers();
  IndexDef index_def(int index) const;
  bool check_record(uint32_t seek, const uint8_t* key, const IndexDef& def);
  // Keys of the subtree at seek, whose parent pointer must be parent; -1
  // when verify finds damage.
  int verify_page(uint32_t seek, uint32_t parent, const IndexDef& def, int depth);
  void finding(const char* format, int64_t value);
  void count_active(const std::vector<uint8_t>& data, int* active);

  brf_file* file_;
  bool interactive_;
  uint8_t data_header_[datafile::kHeaderUsed] = {};
  uint8_t key_header_[keyfile::kHeaderUsed] = {};
  bool have_key_header_ = false;
  std::vector<int> null_records_;
};

// Whether a file opened without its index file had one: its header says
// so, or its change page does.
bool had_index(const brf_file* file);

// "-vr=": repairs the file (brf_repair), after a salvage when it has
// damaged records, and reports what was done; true when the repair
// succeeded (the caller verifies afterwards). *lost counts the damaged
// records the salvage could not keep in the file.
bool repair_file(const std::string& base, int* lost);

// What a salvage did.
struct SalvageCount {
  int saved = 0;       // records copied into the file made again
  int lost = 0;        // damaged records left out (their bytes kept)
  int unfinished = 0;  // records whose add never completed, left out
};

// Whether reading the file in file order meets a damaged record.
bool has_damaged_records(brf_file* file, const std::string& base);

// Makes the data file of base again from the records of file that can be
// read, in file order (deleted records and free space left behind; the
// records are numbered afresh), under the writer lock. The damaged bytes
// go to "<base>.dat.damaged", each stretch as a line "seek S, N bytes: why"
// followed by its N bytes and a line feed (added to a side file there
// already). The new file takes the old one's place only when every sound
// record was copied and the damaged bytes kept; otherwise nothing is
// changed. The indexes are left to be made again. False, reported, on
// failure.
bool salvage_records(brf_file* file, const std::string& base, SalvageCount* count);

}  // namespace vorn::analyser
