/*
 * Reads a whole data file into memory and checks it in three passes, filling a report as it goes.
 * The first walks the records from byte 512 to the stated end and indexes them by position. The
 * second follows the block chain and each block's slot chains through that index, so a link can
 * only land on a record's start. The last looks for records the chains should have reached but did
 * not. The first broken rule ends the check, leaving in the report what was gathered so far.
 */
#include "data_file_checker.h"

#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace vorn::test {

// A file that can't be opened gives an empty vector, which check_data_file reports as "no header
// block".
std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// Data length of a free-record block for a record length (0: variable).
uint32_t block_length(uint32_t rl) {
  if (rl == 0) return 496;
  if (rl >= 496) return rl;
  return (511 / (rl + 16)) * (rl + 16) + rl;
}

std::string at(uint32_t seek) { return " at " + std::to_string(seek); }

}  // namespace

DataFileReport check_data_file(const std::string& dat_path) {
  DataFileReport r;
  const std::vector<uint8_t> f = read_bytes(dat_path);
  // Must come before the header reads: le16 and le32 don't check bounds.
  if (f.size() < 512) {
    r.error = "no header block";
    return r;
  }
  r.flags = le16(f, 0);
  r.version = le16(f, 2);
  r.record_length = le32(f, 4);
  r.free_list = le32(f, 8);
  r.end_of_file = le32(f, 12);
  for (size_t i = 16; i < 512; ++i)
    if (f[i] != 0) {
      r.error = "header tail not zero";
      return r;
    }
  if (!(r.flags & 2) || r.version != 2) r.error = "not a version 2 header";
  else if (((r.flags & 1) != 0) != (r.record_length != 0)) r.error = "fixed flag and record length disagree";
  else if (r.end_of_file > f.size() || r.end_of_file < 512) r.error = "end of file outside the file";
  if (!r.error.empty()) return r;

  const uint32_t rl = r.record_length;
  std::map<uint32_t, size_t> by_seek;  // seek -> index in all
  uint32_t seek = 512;
  uint32_t expected_recno = 0;
  while (seek < r.end_of_file) {
    if (seek + 16 > r.end_of_file) return r.error = "record header past the end" + at(seek), r;
    DataRecord rec{seek, le32(f, seek + 8), f[seek], f[seek + 1], {}};
    const uint32_t len = le16(f, seek + 2);
    if (len == 0 || seek + 16 + len > r.end_of_file) return r.error = "bad length" + at(seek), r;
    // The length is repeated after the data; 12 bytes before it and these 4 make the 16 added per
    // record.
    if (le32(f, seek + 12 + len) != len) return r.error = "trailer differs" + at(seek), r;
    if (rec.recno != expected_recno) return r.error = "record number " + std::to_string(rec.recno) + at(seek), r;
    // Only live records hold their own position here; in deleted ones the field links to the next
    // of the chain.
    if (rec.flags == 0 && le32(f, seek + 4) != seek) return r.error = "live record's seek field" + at(seek), r;
    const uint32_t places = rl ? (len + 16) / (rl + 16) : 1;
    if (rl && (len + 16) % (rl + 16) != 0) return r.error = "not a whole number of places" + at(seek), r;
    rec.data.assign(f.begin() + seek + 12, f.begin() + seek + 12 + len);
    by_seek[seek] = r.all.size();
    r.all.push_back(rec);
    if (rec.flags == 0) r.live.push_back(r.all.back());
    // A record spanning several places uses up as many numbers.
    expected_recno += places;
    seek += 16 + len;
  }
  if (seek != r.end_of_file) return r.error = "records overrun the end of file", r;

  // The blocks and their chains.
  std::set<uint32_t> on_chain, block_set;
  for (uint32_t b = r.free_list; b != 0;) {
    auto it = by_seek.find(b);
    if (it == by_seek.end()) return r.error = "free list names no record" + at(b), r;
    const DataRecord& block = r.all[it->second];
    if (block.flags != 2 || block.data.size() != block_length(rl)) return r.error = "bad free-record block" + at(b), r;
    // Without this a cycle would loop forever.
    if (!block_set.insert(b).second) return r.error = "cycle in the block chain" + at(b), r;
    r.blocks.push_back(b);
    const std::vector<uint8_t>& d = block.data;
    for (uint32_t s = 0; s < 82; ++s) {
      // Block data: next block at 0, 82 chain heads from 4, 82 lengths from 332, ending at 496.
      const uint16_t slot_len = le16(d, 332 + 2 * s);
      for (uint32_t c = le32(d, 4 + 4 * s); c != 0;) {
        auto ct = by_seek.find(c);
        if (ct == by_seek.end()) return r.error = "chain names no record" + at(c), r;
        const DataRecord& del = r.all[ct->second];
        if (!(del.flags & 1) || le16(f, c + 2) != slot_len) return r.error = "chain holds a wrong record" + at(c), r;
        // One set serves all slots and blocks, so it catches both faults.
        if (!on_chain.insert(c).second) return r.error = "record on two chains, or a cycle" + at(c), r;
        c = le32(f, c + 4);
      }
    }
    b = le32(d, 0);
  }
  for (const DataRecord& rec : r.all) {
    if ((rec.flags & 1) && !on_chain.count(rec.seek)) return r.error = "deleted record on no chain" + at(rec.seek), r;
    if (rec.flags == 2 && !block_set.count(rec.seek)) return r.error = "half-added record" + at(rec.seek), r;
  }
  r.deleted = on_chain.size();
  return r;
}

}  // namespace vorn::test
