// Verify's checks of what the engine relies on beyond each record and key
// holding together: the record numbers, the chains of deleted records and
// the shape of every index tree. A file that fails one would be read
// wrongly (a record found by the wrong number, a live record handed out
// again, a key not found) even where every record reads.
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "core/bytes.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/utilities/record_analyser_internal.h"
#include "platform/file_io.h"

namespace vorn::analyser {

namespace {

using namespace datafile;

std::string at(const char* what, int64_t seek) {
  char text[160];
  std::snprintf(text, sizeof text, "%s at seek %jd", what, static_cast<intmax_t>(seek));
  return text;
}

bool all_zero(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// The records as verify's walk found them.
struct RecordMap {
  std::map<int64_t, uint16_t> deleted;  // seek -> length
  std::set<int64_t> not_live;           // flags 2: free-record blocks, or adds never completed
};

}  // namespace

// The header block, the record numbers (0, 1, 2 ... in file order; a
// fixed-length file's free-record block takes as many numbers as it fills
// record places), and every deleted record on exactly one chain of a slot
// that collects its length; a record marked not live only as a block on
// the chain of blocks.
std::string Analyser::data_structure_fault() {
  load_headers();
  uint8_t block[kHeaderBlock];
  if (!read_data(0, block, sizeof block)) return "the header block is cut short";
  if (!all_zero(block + kHeaderUsed, kHeaderBlock - kHeaderUsed)) return "the header block's unused bytes are not zero";
  const uint16_t flags = get_u16(block, kHdrFlags);
  const uint32_t record_length = get_u32(block, kHdrRecordLength);
  if ((flags & ~(kHdrFlagsWritten | kHdrFlagKeyedBefore)) != 0 || ((flags & kHdrFlagFixed) != 0) != (record_length != 0))
    return "the header's flags and record length disagree";
  const uint32_t fixed = (flags & kHdrFlagFixed) ? record_length : 0;
  const int64_t end = get_u32(block, kHdrEndOfFile);
  RecordMap records;
  uint32_t number = 0;
  for (int64_t seek = kHeaderBlock; seek < end;) {
    uint8_t head[kRecordHeaderLen];
    if (!read_data(seek, head, sizeof head)) return at("a record header is cut short", seek);
    const uint16_t length = get_u16(head, kRecLength);
    if (get_u32(head, kRecNumber) != number) return at("a record has the wrong record number", seek);
    const uint32_t places = fixed ? (length + kRecordOverhead) / (fixed + kRecordOverhead) : 1;
    if (fixed && (length + kRecordOverhead) % (fixed + kRecordOverhead) != 0)
      return at("a record does not fill whole record places", seek);
    const uint8_t record_flags = get_u8(head, kRecFlags);
    if (record_flags & kRecDeleted) records.deleted[seek] = length;
    else if (record_flags & kRecNotLive) records.not_live.insert(seek);
    number += places;
    seek += kRecordOverhead + length;
  }
  return free_space_fault(fixed, records.deleted, records.not_live);
}

// Follows every slot's chain of every free-record block (the chain of
// blocks itself was followed by broken_free_chain).
std::string Analyser::free_space_fault(uint32_t fixed, const std::map<int64_t, uint16_t>& deleted,
                                       const std::set<int64_t>& not_live) {
  std::set<int64_t> blocks, chained;
  std::vector<uint8_t> data(kFreeBlock.size);
  for (uint32_t b = get_u32(data_header_, kHdrFreeList); b != 0 && blocks.insert(b).second;) {
    uint8_t head[kRecordHeaderLen];
    if (!read_data(b, head, sizeof head) || get_u16(head, kRecLength) != free_block_length(fixed) ||
        !not_live.count(b) || !read_data(b + kRecordHeaderLen, data.data(), data.size()))
      return at("a free-record block is not one", b);
    for (uint32_t slot = 0; slot < kFreeSlots; ++slot) {
      const uint16_t length = get_u16(data.data(), block_length_offset(slot));
      for (uint32_t c = get_u32(data.data(), block_head_offset(slot)); c != 0;) {
        const auto it = deleted.find(c);
        if (it == deleted.end() || it->second != length) return at("a free-record slot names a wrong record", c);
        if (!chained.insert(c).second) return at("a deleted record is on a chain twice", c);
        uint8_t next[4];
        if (!read_data(c + kRecSeek, next, sizeof next)) return at("a deleted record is cut short", c);
        c = get_u32(next, 0);
      }
    }
    b = get_u32(data.data(), kBlockNext);
  }
  for (const auto& [seek, length] : deleted)
    if (!chained.count(seek)) return at("a deleted record is on no chain", seek);
  for (int64_t seek : not_live)
    if (!blocks.count(seek)) return at("a record is still marked as being added", seek);
  return "";
}

// The index file's header as the engine takes it, and every tree: pages
// inside the file, each reached once, parent pointers, counts, leaves at
// one depth, keys ascending within their parents' bounds, and every page
// either in a tree or on the free list.
std::string Analyser::index_structure_fault() {
  load_headers();
  if (!file_->index) return "";
  uint8_t block[keyfile::kHeaderBlock];
  if (!read_index(0, block, sizeof block)) return "the index file's header is cut short";
  if (get_u16(block, keyfile::kHdrVersion) != keyfile::kVersion ||
      get_u16(block, keyfile::kHdrPageSize) != keyfile::kPageSize || get_u8(block, keyfile::kHdrIndexCount) > keyfile::kMaxIndexes ||
      get_u8(block, keyfile::kHdrIndexCount + 1) != 0 ||
      !all_zero(block + keyfile::kHeaderUsed, keyfile::kHeaderBlock - keyfile::kHeaderUsed))
    return "the index file's header is damaged";
  FileInfo info;
  const uint32_t eof = get_u32(block, keyfile::kHdrEndOfFile);
  if (fd_info(file_->index->slot, &info) != 0 || info.size != eof) return "the index file's end is not its size";
  std::set<uint32_t> pages;
  for (uint32_t at_page = get_u32(block, keyfile::kHdrFreeList); at_page != 0;) {
    uint8_t page[keyfile::kPageHeaderLen];
    if (!keyfile::is_page_seek(at_page, eof) || !pages.insert(at_page).second || !read_index(at_page, page, sizeof page))
      return at("the list of free index pages is broken", at_page);
    at_page = get_u32(page, keyfile::kFreeNext);
  }
  for (int i = 0; i < index_count(); ++i) {
    const IndexDef d = index_def(i);
    int sum = 0;
    for (int s = 0; s < d.segment_count; ++s) sum += get_u8(d.segments + keyfile::kSegment.size * s, keyfile::kSegLength);
    if (d.number != i || d.segment_count < 1 || sum != d.key_length || sum < 1)
      return "index " + std::to_string(i) + "'s definition is damaged";
    TreeWalk walk{d, i, eof, &pages};
    if (std::string fault = tree_fault(walk, d.root, 0, 0, nullptr, nullptr); !fault.empty())
      return "index " + std::to_string(i) + ": " + fault;
  }
  if (pages.size() != (eof - keyfile::kHeaderBlock) / keyfile::kPageSize)
    return "index pages are neither in a tree nor free";
  return "";
}

std::string Analyser::tree_fault(TreeWalk& walk, uint32_t seek, uint32_t parent, int depth, const uint8_t* low,
                                 const uint8_t* high) {
  if (!keyfile::is_page_seek(seek, walk.eof) || depth > kMaxTreeDepth) return at("a down pointer names no page", seek);
  if (!walk.pages->insert(seek).second) return at("an index page is reached twice", seek);
  std::vector<uint8_t> page(keyfile::kPageSize);
  if (!read_index(seek, page.data(), page.size())) return at("an index page is cut short", seek);
  const int key_length = walk.def.key_length;
  const int count = get_u16(page.data(), keyfile::kPageCount);
  const bool leaf = get_u32(page.data(), keyfile::kPageDown0) == 0;
  if (get_u32(page.data(), keyfile::kPageParent) != parent) return at("an index page names a wrong parent", seek);
  if (count > keyfile::max_keys(key_length) - 1 || (parent != 0 && count < 1) || (parent == 0 && count == 0 && !leaf))
    return at("an index page holds a wrong number of keys", seek);
  auto key = [&](int i) { return page.data() + keyfile::entry_offset(key_length, i) + 4; };
  auto down = [&](int i) { return get_u32(page.data(), keyfile::down_offset(key_length, i)); };
  for (int i = 0; i < count; ++i) {
    const uint8_t* left = i == 0 ? low : key(i - 1);
    const uint8_t* right = i == count - 1 ? high : nullptr;
    if ((left && bkeycmp(file_->index, walk.index, left, key(i), walk.def.segment_count) >= 0) ||
        (right && bkeycmp(file_->index, walk.index, key(i), right, walk.def.segment_count) >= 0))
      return at("the keys of an index page are out of order", seek);
  }
  if (leaf) {
    for (int i = 0; i <= count; ++i)
      if (down(i) != 0) return at("a leaf page has a down pointer", seek);
    if (walk.leaf_depth < 0) walk.leaf_depth = depth;
    return walk.leaf_depth == depth ? "" : at("index leaves lie at different depths", seek);
  }
  for (int i = 0; i <= count; ++i) {
    std::string fault = tree_fault(walk, down(i), seek, depth + 1, i == 0 ? low : key(i - 1), i == count ? high : key(i));
    if (!fault.empty()) return fault;
  }
  return "";
}

}  // namespace vorn::analyser
