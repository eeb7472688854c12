// The query sort: selected entries (sort key + record position) in, the
// pointer file out, in key order with the break levels between records.
//
// Entries gather in a run of VORN_RUN_MEM bytes (65280 by default; a run
// holds at least two entries whatever the setting, and a setting that is
// not a decimal byte count counts as unset). A result smaller than one run
// is written straight from memory and never touches the disk. Otherwise the
// runs go to five of six merge files in the cascade pattern (targets 1,1,1,
// 1,1, then 5,4,3,2,1, then 15,14,12,9,5, ...; the shortfall counts as
// empty dummy runs) and cascade merge passes bring them down to one run on
// each of five files, whose final merge writes the pointer file.
//
// Merge file record (the entry length, at least 12 bytes): a run begins with
// a header record (u32 entries in the run, u32 run number, u32 start-of-run
// mark 0x1BADB0B, zero padding), the run's entries follow, each key then
// position, zero padded. Work files are named "%08X" after the query id: the
// pointer file by the id, merge file n by id + 1 + n; all of them are removed
// when the sort ends or fails, except the pointer file it hands over.
//
// Break level between two neighbours: the level of the first key byte in
// which they differ; number of levels + 1 when they are equal or differ only
// in the sequence element (which keeps equal keys in selection order).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/types/query/pointer_file.h"
#include "runtime/types/query/sort_key_order.h"
#include "runtime/types/query/work_file.h"

namespace vorn {

constexpr size_t kDefaultRunMemory = 65280;
constexpr uint32_t kRunMark = 0x1BADB0B;
constexpr int kMergeFiles = 6;

// VORN_RUN_MEM, or the default when unset or not a byte count.
size_t query_run_memory();

struct SortShape {
  uint32_t key_length = 0;
  uint32_t position_length = 0;
  uint8_t levels = 0;               // number of break levels
  std::vector<uint8_t> byte_levels;  // per key byte: the break level, 0 for the sequence element
};

// The break level between two neighbouring keys of the shape: the level of
// the first byte in which they differ; levels + 1 when they are equal or
// differ only in the sequence element.
uint16_t sort_break_level(const SortShape& shape, const uint8_t* previous, const uint8_t* current);

// Where the sort's work files go and how they are named.
struct SortFiles {
  std::string directory;
  uint32_t query_id = 0;
  std::string name(uint32_t number) const;  // directory + "/%08X"
};

class QuerySort {
 public:
  QuerySort(SortShape shape, size_t run_memory, SortFiles files);
  ~QuerySort();

  // Adds one selected record's entry. False on a work-file failure (error()).
  bool add(const uint8_t* key, const uint8_t* position);
  // Ends the input and writes the pointer file.
  std::unique_ptr<PointerFile> finish();

  size_t capacity() const { return capacity_; }
  uint32_t entry_length() const { return entry_length_; }
  bool went_to_disk() const { return external_; }
  const std::string& error() const { return error_; }

 private:
  struct MergeFile;
  // The entries of one run being merged, read one at a time where they lie
  // in the merge file's buffer.
  struct RunReader {
    MergeFile* source = nullptr;
    uint32_t left = 0;
    uint32_t rank = 0;  // the file's place among the open runs: the order of equal keys
    const uint8_t* entry = nullptr;
    std::vector<uint8_t> spare;  // an entry that straddled the buffer's end
    uint64_t prefix = 0;  // of the entry's key
    bool next(QuerySort& sort);  // reads the run's next entry
  };
  // An entry of the current run with its key's prefix, as the run's sort
  // orders them.
  struct RankedEntry {
    uint64_t prefix;
    uint32_t entry;
  };

  bool fail(const std::string& what);
  void sort_run();
  void radix_sort_run();
  bool start_external();
  bool distribute_run();
  void raise_targets();
  int next_file() const;
  bool merge_runs(PointerFile& out);
  bool merge_pass(int& output);
  bool merge_phy(int output);
  bool open_runs(std::vector<RunReader>& readers);
  bool reader_before(const RunReader& a, const RunReader& b) const;
  void place_reader(std::vector<RunReader*>& queue, size_t from) const;
  template <typename Emit>
  bool merge_entries(std::vector<RunReader>& readers, Emit emit);
  bool merge_final(PointerFile& out);
  bool take_run(MergeFile& file, uint32_t* entries);
  uint16_t break_level(const uint8_t* previous, const uint8_t* current) const;
  bool write_pointers_from_run(PointerFile& out);
  void remove_merge_files();

  SortShape shape_;
  SortKeyOrder order_;
  SortFiles files_;
  uint32_t entry_length_;
  uint32_t record_length_;  // on the merge files
  size_t capacity_;
  std::vector<uint8_t> run_;          // entries of the current run
  std::vector<RankedEntry> run_order_;  // their sorted order
  std::vector<RankedEntry> spare_order_;  // the radix sort's other half
  std::vector<uint8_t> run_records_;   // the sorted run as merge-file records
  size_t run_count_ = 0;              // entries in the current run
  bool external_ = false;
  std::vector<std::unique_ptr<MergeFile>> merge_;
  std::array<uint32_t, kMergeFiles> targets_{};
  int current_file_ = 0;
  std::unique_ptr<PointerFile> pointers_;
  std::string error_;
};

}  // namespace vorn
