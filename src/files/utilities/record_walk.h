// The walk over a data file's record headers in file order that goes beside
// the reads of the unload ("-e=") and the salvage of the repair ("-vr="),
// to name what those reads pass over or stop at.
//
// Reading in file order passes over deleted records and free-record blocks,
// which belong there, and over a record still marked as being added, which
// does not: an add that never completed, or a damaged flags byte. That
// record is named and left out. A damaged record is named with its seek,
// the bytes left out and what is wrong with it, and the reads go on with the
// next sound record (brf_next_sound_record): a record whose header does not
// hold together although the reads took it, and one the reads stopped at.
// The names go to the error output, each line beginning with the base name
// in quotes.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "files/record_file/record_file.h"

namespace vorn {

// Bytes of the data file left out as damaged.
struct DamagedStretch {
  int64_t seek = 0;
  int64_t bytes = 0;
  std::string why;
};

class RecordWalk {
 public:
  // loud: names what it finds on the error output; else only counts it.
  RecordWalk(const brf_file* file, const std::string& base, bool loud = true);

  // The record at seek was just read: names the records being added or
  // damaged before it. False when its own header does not hold together
  // (named; the record is to be left out).
  bool read_at(int64_t seek);
  // The reads came to the end: names the records being added behind the
  // last one.
  void at_end();
  // The reads stopped at a damaged record and go on at resume: names it.
  void skipped(int64_t resume);
  // The reads failed with status, not for damage: says where.
  void failed(uint16_t status) const;

  const std::vector<DamagedStretch>& damaged() const { return damaged_; }
  // Records left out as being added.
  int unfinished() const { return unfinished_; }

 private:
  datafile::RecordHeadFault read_head(int64_t seek, uint8_t* head) const;
  void pass_to(int64_t limit, bool stop_at_live);
  bool being_added(int64_t seek, const uint8_t* head) const;
  void report_damage(int64_t seek, int64_t bytes, const char* what);

  const brf_file* file_;
  std::string base_;
  uint32_t fixed_;
  int64_t next_ = datafile::kHeaderBlock;
  std::set<int64_t> free_blocks_;
  bool chain_known_ = false;
  bool loud_;
  std::vector<DamagedStretch> damaged_;
  int unfinished_ = 0;
};

}  // namespace vorn
