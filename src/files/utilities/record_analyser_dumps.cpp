// The analyser's reading of a data file and its index file: the record
// count, index verification and the dumps.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/bytes.h"
#include "core/text_utils.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/utilities/record_analyser_internal.h"
#include "platform/file_io.h"

namespace vorn::analyser {

namespace {

using namespace datafile;

// Only dump_record applies this limit. The length field has 16 bits, so a header can name up to
// 65535 bytes; anything from 32768 up is taken there as a bad length and not shown.
constexpr uint32_t kMaxShownLength = 32767;
// verify_page counts its depth from 0 at the root and refuses a page at depth 64, so down pointers
// that form a loop end in a finding instead of endless recursion.
constexpr int kMaxDepth = 64;  // deeper than any sound index

// All or nothing: a read that comes back short, as at the end of the file, counts as a failure
// just like a negative seek or a slot without a handle. Callers thus never work on a partly filled
// buffer.
bool read_slot(int slot, int64_t seek, void* buffer, size_t length) {
  if (seek < 0) return false;
  const int fd = fd_handle(slot);
  if (fd < 0) return false;
  return file_pread_full(fd, buffer, length, seek) == static_cast<ByteCount>(length);
}

// The -1 keeps a failed query apart from a file of 0 bytes, which brf_anal reports as empty.
int64_t slot_size(int slot) {
  FileInfo info;
  return fd_info(slot, &info) == 0 ? info.size : -1;
}

// The record length of a fixed-length file, else 0, from its header.
uint32_t fixed_record_length(const uint8_t* header) {
  // The flag decides, not the length field: whatever a variable-length file holds there is
  // ignored, and 0 tells the record checks that lengths may differ.
  return (get_u16(header, kHdrFlags) & kHdrFlagFixed) ? get_u32(header, kHdrRecordLength) : 0;
}

}  // namespace

// The headers are loaded at once because brf_anal asks for data_version() before it runs any
// command. The file is neither copied nor closed here, so it must stay open as long as the
// analyser is used.
Analyser::Analyser(brf_file* file, bool interactive) : file_(file), interactive_(interactive) { load_headers(); }

bool Analyser::read_data(int64_t seek, void* buffer, size_t length) const {
  return read_slot(file_->slot, seek, buffer, length);
}

// Fails when the file was opened without its index, so callers need no test of their own before
// reading a page.
bool Analyser::read_index(int64_t seek, void* buffer, size_t length) const {
  return file_->index && read_slot(file_->index->slot, seek, buffer, length);
}

// Called again at the start of most operations, so that each works on the headers as they now
// stand on disk. When the data header cannot be read whole, one is made up that carries the
// current flag and kVersionNew; brf_anal then tells an empty file from a cut one by data_size().
void Analyser::load_headers() {
  if (!read_data(0, data_header_, sizeof data_header_)) {
    std::memset(data_header_, 0, sizeof data_header_);
    put_u16(data_header_, kHdrFlags, kHdrFlagCurrent);
    put_u16(data_header_, kHdrVersion, kVersionNew);
  }
  // A missing or short index header is zeroed and remembered as absent, which makes index_count()
  // 0 and so keeps the index commands from using it.
  have_key_header_ = read_index(0, key_header_, sizeof key_header_);
  if (!have_key_header_) std::memset(key_header_, 0, sizeof key_header_);
}

// Without the current flag the version field is not looked at: such a file is of version zero
// whatever the field holds. This is why the header made up by load_headers sets the flag too.
uint16_t Analyser::data_version() const {
  if (!(get_u16(data_header_, kHdrFlags) & kHdrFlagCurrent)) return kVersionZero;
  return get_u16(data_header_, kHdrVersion);
}

int64_t Analyser::data_size() const { return slot_size(file_->slot); }

int Analyser::index_count() const {
  // The count comes from the file and may be damaged; the limit keeps loops over the indexes from
  // running past the definitions a header can hold.
  return have_key_header_ ? std::min<int>(get_u8(key_header_, keyfile::kHdrIndexCount), keyfile::kMaxIndexes) : 0;
}

// The index must be below index_count(); it is not checked here. The segments member points into
// key_header_ rather than to a copy, so a definition should be fetched after load_headers, which
// overwrites that buffer.
Analyser::IndexDef Analyser::index_def(int index) const {
  const uint8_t* def = key_header_ + keyfile::index_def_offset(index);
  IndexDef d;
  d.root = get_u32(def, keyfile::kDefRoot);
  d.number = get_u8(def, keyfile::kDefNumber);
  // Segment count and key length are cut to the format's maximum, so that a damaged definition
  // cannot send the segment loops or the entry arithmetic out of bounds.
  d.segment_count = std::min<int>(get_u8(def, keyfile::kDefSegmentCount), keyfile::kMaxSegments);
  d.key_length = std::min<int>(get_u16(def, keyfile::kDefKeyLength), keyfile::kMaxKeyLen);
  d.segments = def + keyfile::kDefSegments;
  return d;
}

// Silent in verify mode, where the caller learns of a fault from the return value and prints its
// own message. The format must take exactly one %d, since the value is passed as an int.
void Analyser::finding(const char* format, int64_t value) {
  if (interactive_) std::fprintf(stderr, format, static_cast<int>(value));
}

// Beside the total, counts for each index the records whose key in it is null. Verify mode
// subtracts them: with 10 active records of which 3 have a null key in index 1, that index must
// hold 7 keys.
void Analyser::count_active(const std::vector<uint8_t>& data, int* active) {
  ++*active;
  for (size_t i = 0; i < null_records_.size(); ++i)
    if (brf_key_is_null(file_, static_cast<int>(i), data.data(), static_cast<uint32_t>(data.size()))) ++null_records_[i];
}

// An index outside the table counts as having no null records, which is also the answer before the
// first scan.
int Analyser::null_records(int index) const {
  return index >= 0 && static_cast<size_t>(index) < null_records_.size() ? null_records_[static_cast<size_t>(index)] : 0;
}

// Walks the records in file order and returns the number of active ones, or -1 at the first fault.
// It cannot go on after a fault, because the position of the next record is known only from the
// length of this one.
int Analyser::scan() {
  load_headers();
  const uint32_t fixed = fixed_record_length(data_header_);
  if (slot_size(file_->slot) < kHeaderBlock) {
    if (interactive_) std::fputs("  Empty File\n", stdout);
    return 0;
  }
  const int64_t end = get_u32(data_header_, kHdrEndOfFile);
  // The file may be longer than the header's end of file, and the bytes beyond are not read; a
  // shorter file has lost records.
  if (end < kHeaderBlock || slot_size(file_->slot) < end) {
    finding("Bad end-of-file seek (%d)\n", end);
    return -1;
  }
  int active = 0, deleted = 0;
  // Set back to zero on every scan, so that a repeated COUNT REC does not add to the previous
  // counts.
  null_records_.assign(static_cast<size_t>(index_count()), 0);
  std::vector<uint8_t> data;
  for (int64_t seek = kHeaderBlock; seek < end;) {
    uint8_t head[kRecordHeaderLen];
    if (!read_data(seek, head, sizeof head)) {
      finding("Incomplete record header at seek position %d\n", seek);
      return -1;
    }
    // Must come before the length is used: the buffer size, the trailer's position and the next
    // seek all follow from it.
    if (!sound_record_head(head, seek, end, fixed)) {
      finding("Bad record header at seek position %d\n", seek);
      return -1;
    }
    const uint16_t length = get_u16(head, kRecLength);
    data.resize(length);
    if (!read_data(seek + kRecordHeaderLen, data.data(), length)) {
      finding("Can't read record at seek position %d\n", seek);
      return -1;
    }
    uint8_t trailer[kTrailerLen];
    if (!read_data(seek + kRecordHeaderLen + length, trailer, sizeof trailer)) {
      finding("Can't read trailer related to header at seek position %d\n", seek);
      return -1;
    }
    if (get_u32(trailer, 0) != length) {
      finding("Trailer does not match the header at seek position %d\n", seek);
      return -1;
    }
    const uint8_t flags = get_u8(head, kRecFlags);
    // Blocks that are not live belong to neither count, but the walk still steps over them by
    // their length.
    if (!(flags & kRecNotLive)) {
      if (flags & kRecDeleted) ++deleted;
      else count_active(data, &active);
    }
    seek += length + kRecordOverhead;
  }
  if (interactive_) std::printf("  %d active records; %d deleted records\n", active, deleted);
  return active;
}

// A chain that comes round again, or leads into a live record or page,
// would hand live data out to the next add.
std::string Analyser::broken_free_chain() {
  // Checks two separate lists, the free-record blocks of the data file and then the free pages of
  // the index file. An empty string means both are sound.
  load_headers();
  const int64_t end = get_u32(data_header_, kHdrEndOfFile);
  char why[120];
  std::set<uint32_t> seen;
  for (uint32_t at = get_u32(data_header_, kHdrFreeList); at != 0;) {
    uint8_t head[kRecordHeaderLen + 4];
    // The failed insert of a seek already seen is what ends a chain that loops. The flags must
    // equal kRecNotLive exactly, so a block with a further flag set breaks the chain as well.
    if (!seen.insert(at).second || at < kHeaderBlock || at >= end || !read_data(at, head, sizeof head) ||
        get_u8(head, kRecFlags) != kRecNotLive) {
      std::snprintf(why, sizeof why, "the chain of free-record blocks is broken at seek %u", at);
      return why;
    }
    at = get_u32(head, kRecordHeaderLen + kBlockNext);
  }
  if (!have_key_header_) return "";
  const int64_t key_end = get_u32(key_header_, keyfile::kHdrEndOfFile);
  // The seeks that follow belong to the index file; one equal to a data file seek is no
  // repetition.
  seen.clear();
  for (uint32_t at = get_u32(key_header_, keyfile::kHdrFreeList); at != 0;) {
    uint8_t page[keyfile::kPageHeaderLen];
    // Pages lie one after another behind the header block, so a seek between two page boundaries
    // cannot be a page. A free page must also hold no keys.
    if (!seen.insert(at).second || at < keyfile::kHeaderBlock || at >= key_end ||
        (at - keyfile::kHeaderBlock) % keyfile::kPageSize != 0 || !read_index(at, page, sizeof page) ||
        get_u16(page, keyfile::kPageCount) != 0) {
      std::snprintf(why, sizeof why, "the list of free index pages is broken at seek %u", at);
      return why;
    }
    at = get_u32(page, keyfile::kFreeNext);
  }
  return "";
}

// Rebuilds the key from the record's own bytes, segment by segment, and compares it with the key
// in the index entry. True only when the record is live, readable to its trailer and yields the
// same key.
bool Analyser::check_record(uint32_t seek, const uint8_t* key, const IndexDef& def) {
  const int64_t end = get_u32(data_header_, kHdrEndOfFile);
  if (seek >= end) {
    finding("Invalid data pointer (%d)\n", seek);
    return false;
  }
  uint8_t head[kRecordHeaderLen];
  if (!read_data(seek, head, sizeof head)) {
    finding("Can't read record header at %d\n", seek);
    return false;
  }
  const uint16_t length = get_u16(head, kRecLength);
  std::vector<uint8_t> data(length);
  if (!read_data(seek + kRecordHeaderLen, data.data(), length)) {
    finding("Can't read record at %d\n", seek);
    return false;
  }
  bool ok = true;
  uint8_t trailer[kTrailerLen];
  if (!read_data(seek + kRecordHeaderLen + length, trailer, sizeof trailer)) {
    finding("Can't read record trailer at %d\n", seek);
    // An unreadable trailer does not end the check, so that the analyser can still report a
    // deleted record or a wrong key at this seek.
    ok = false;
  }
  if (get_u8(head, kRecFlags) & kRecDeleted) {
    finding("Index points to a deleted record at %d\n", seek);
    return false;
  }
  if (get_u8(head, kRecFlags) & kRecNotLive) {
    finding("Index points to a record never completed at %d\n", seek);
    return false;
  }
  // Position in the key, where the segments lie end to end whatever their place in the record.
  // With segments of 4 bytes at offset 10 and 2 bytes at offset 0, key bytes 0 to 3 are compared
  // with record bytes 10 to 13, then key bytes 4 and 5 with record bytes 0 and 1.
  int at = 0;
  for (int i = 0; i < def.segment_count; ++i) {
    const uint8_t* seg = def.segments + keyfile::kSegment.size * i;
    const int len = get_u8(seg, keyfile::kSegLength);
    const int offset = get_u16(seg, keyfile::kSegOffset);
    // A record shorter than the key reaches has its key made as if padded
    // with zero bytes.
    if (static_cast<size_t>(offset + len) > data.size()) data.resize(static_cast<size_t>(offset + len), 0);
    // The length test comes first, so that segments adding up to more than the key length fail
    // before the comparison reads beyond the key.
    if (at + len > def.key_length || std::memcmp(key + at, data.data() + offset, len) != 0) {
      finding("Index points to wrong record at %d\n", seek);
      return false;
    }
    at += len;
  }
  return ok;
}

// Returns the number of keys in the page and all pages below it. In verify mode the first fault
// gives -1, which is passed up through every level; the analyser reports the fault, counts an
// unreadable page as 0 keys and goes on. A seek of 0 means there is no page, as below a leaf.
int Analyser::verify_page(uint32_t seek, uint32_t parent, const IndexDef& def, int depth) {
  if (seek == 0) return 0;
  // Besides the key an entry has a 4-byte record seek before it and a 4-byte down pointer: a key
  // length of 10 makes entries 18 bytes apart.
  const int entry = def.key_length + 8;
  // Each level needs a page buffer of its own, since the loop goes on reading this page after the
  // pages below have been visited.
  uint8_t page[keyfile::kPageSize];
  // The key count is checked along with the position, because it bounds the entry loop below: a
  // larger one would read past the page buffer.
  const bool valid = depth < kMaxDepth && seek >= keyfile::kHeaderBlock &&
                     (seek - keyfile::kHeaderBlock) % keyfile::kPageSize == 0 && read_index(seek, page, sizeof page) &&
                     get_u16(page, keyfile::kPageCount) <= keyfile::max_keys(def.key_length);
  if (!valid) {
    finding("Can't read index page at %d\n", seek);
    return interactive_ ? 0 : -1;
  }
  if (get_u32(page, keyfile::kPageParent) != parent) {
    // A page that names another parent (itself, a sibling) than the page
    // that leads to it breaks every walk up the tree.
    finding("Wrong parent pointer in index page at %d\n", seek);
    if (!interactive_) return -1;
  }
  const int count = get_u16(page, keyfile::kPageCount);
  int total = 0;
  // A page of n keys has n + 1 down pointers, the last one read after the loop. With 2 keys and
  // pages below holding 3, 4 and 5 keys, the sum is (3 + 1) + (4 + 1) + 5 = 14.
  for (int i = 0; i < count; ++i) {
    const uint8_t* at = page + keyfile::kPageEntries + i * entry;
    if (!check_record(get_u32(at, 0), at + 4, def)) {
      if (!interactive_) return -1;
      std::fprintf(stderr, "Invalid key in page %d, slot %d\n", static_cast<int>(seek), i);
    }
    const int below = verify_page(get_u32(page, keyfile::kPageDown0 + i * entry), seek, def, depth + 1);
    if (below < 0) return -1;
    total += below + 1;
  }
  const int last = verify_page(get_u32(page, keyfile::kPageDown0 + count * entry), seek, def, depth + 1);
  return last < 0 ? -1 : total + last;
}

// The root is expected to name 0 as its parent. The index is not checked, so callers must keep it
// below index_count().
int Analyser::verify_index(int index) {
  load_headers();
  return verify_page(index_def(index).root, 0, index_def(index), 0);
}

void Analyser::verify_key(int index) {
  load_headers();
  const int count = index_count();
  // The value -1 is how the command loop passes ALL; smaller numbers are refused.
  if (index >= count || index < -1 || count == 0) {
    std::fputs("  Sorry, bad key number - use DUMP HEADER\n", stdout);
    return;
  }
  if (index >= 0) {
    std::printf("  Total number of key values:  %d\n", verify_index(index));
    return;
  }
  // The key count of index 0 is the yardstick for the others.
  const int first = verify_index(0);
  for (int i = 0; i < count; ++i) {
    std::printf("Verifying key #%d\n", i);
    if (verify_index(i) != first) std::printf("  Invalid key count on key %d\n", i);
  }
}

void Analyser::dump_header() {
  load_headers();
  const uint16_t flags = get_u16(data_header_, kHdrFlags);
  std::printf("BRF File Header\n\n");
  std::printf("  Version: %d\n", data_version());
  std::printf("  Flags: 0x%x (%s", flags, (flags & kHdrFlagFixed) ? " FIXED LENGTH )\n" : " VARIABLE LENGTH )\n");
  std::printf("  Record length: %d\n", static_cast<int>(get_u32(data_header_, kHdrRecordLength)));
  std::printf("  freelist(%d)  eofseek(%d)\n", static_cast<int>(get_u32(data_header_, kHdrFreeList)),
              static_cast<int>(get_u32(data_header_, kHdrEndOfFile)));
  // Asks whether an index file is open, not whether its header could be read: an unreadable one is
  // shown as zeros with no index listed.
  if (!file_->index) return;
  std::printf("Btree file header\n");
  std::printf("  Version: %d  Page size: %d  Free Page header: %d\n", get_u16(key_header_, keyfile::kHdrVersion),
              get_u16(key_header_, keyfile::kHdrPageSize), static_cast<int>(get_u32(key_header_, keyfile::kHdrFreeList)));
  std::printf("  Eofseek: %d  Key Count: %d\n", static_cast<int>(get_u32(key_header_, keyfile::kHdrEndOfFile)),
              get_u8(key_header_, keyfile::kHdrIndexCount));
  for (int i = 0; i < index_count(); ++i) {
    const IndexDef d = index_def(i);
    std::printf("    %02d) Key #%d root (%d) length (%d) segments (%d)\n", i, d.number, static_cast<int>(d.root),
                d.key_length, d.segment_count);
    for (int s = 0; s < d.segment_count; ++s) {
      const uint8_t* seg = d.segments + keyfile::kSegment.size * s;
      std::printf("           %d) type (%d) poffs (%d) len (%d)\n", s, get_u8(seg, keyfile::kSegType),
                  get_u16(seg, keyfile::kSegOffset), get_u8(seg, keyfile::kSegLength));
    }
  }
}

void Analyser::dump_index(int index, int seek) {
  // In the index a seek of 0 stands for no page, and it is also the argument AGAIN uses before any
  // number was given.
  if (seek == 0) return;
  load_headers();
  if (index < 0 || index >= index_count()) {
    std::fputs("  Sorry, bad key number - use DUMP HEADER\n", stdout);
    return;
  }
  // The entries are laid out by the key length of the chosen index, so a page of another index
  // with a different key length is shown wrongly split.
  const IndexDef d = index_def(index);
  uint8_t page[keyfile::kPageSize];
  if (!read_index(seek, page, sizeof page)) {
    std::fprintf(stderr, "can't read index page at %d\n", seek);
    return;
  }
  // Limited to what a page can hold, so that a damaged count does not read past the buffer.
  const int count = std::min<int>(get_u16(page, keyfile::kPageCount), keyfile::max_keys(d.key_length));
  std::printf("\n------- PAGE_HDR(%d): %08d parent = %08d - %d keys (age %d)\n", index, seek,
              static_cast<int>(get_u32(page, keyfile::kPageParent)), count, get_u16(page, keyfile::kPageAge));
  for (int i = 0; i < count; ++i) {
    const uint8_t* at = page + keyfile::kPageEntries + i * (d.key_length + 8);
    std::printf("  %03d: DOWN(%08d) - DSEEK(%08d)\n", i,
                static_cast<int>(get_u32(page, keyfile::kPageDown0 + i * (d.key_length + 8))),
                static_cast<int>(get_u32(at, 0)));
    ut_hex_dump(nullptr, at + 4, d.key_length, stdout);
  }
}

void Analyser::dump_record(int seek) {
  // The header block holds no record: read as one, its flags would show it
  // as a free-record block.
  if (seek < static_cast<int>(kHeaderBlock)) {
    std::fprintf(stderr, "no record at %d: the records begin at %u\n", seek, kHeaderBlock);
    return;
  }
  uint8_t head[kRecordHeaderLen];
  if (!read_data(seek, head, sizeof head)) {
    std::fprintf(stderr, "can't read record header at %d\n", seek);
    return;
  }
  const uint16_t length = get_u16(head, kRecLength);
  if (length > kMaxShownLength) {
    std::fprintf(stderr, "bad record length at %d\n", seek);
    return;
  }
  // Never smaller than a free-record block, and filled with zeros: the branch for such blocks
  // reads fields at fixed offsets even when the length in the header is shorter.
  std::vector<uint8_t> data(std::max<size_t>(length, kFreeBlock.size));
  if (!read_data(seek + kRecordHeaderLen, data.data(), length)) {
    std::fprintf(stderr, "can't read record at %d\n", seek);
    return;
  }
  uint8_t trailer[kTrailerLen];
  if (!read_data(seek + kRecordHeaderLen + length, trailer, sizeof trailer)) {
    std::fprintf(stderr, "can't read trailer at %d\n", seek);
    return;
  }
  const uint8_t flags = get_u8(head, kRecFlags);
  load_headers();
  // A record still marked as being added (an add that never completed, or a
  // damaged flags byte) is shown as the record it is, not as a free block.
  const bool being_added = record_being_added(head, fixed_record_length(data_header_));
  if ((flags & kRecNotLive) && !being_added) {
    std::printf("FREE_BLOCK ( seek = %d, len = %d, next = %d )\n", seek, length,
                static_cast<int>(get_u32(data.data(), kBlockNext)));
    for (uint32_t slot = 0; slot < kFreeSlots; ++slot)
      std::printf("    (%02d) len = %d, seek = %08d\n", slot, get_u16(data.data(), block_length_offset(slot)),
                  static_cast<int>(get_u32(data.data(), block_head_offset(slot))));
    return;
  }
  std::printf("Seek (%d)\tLen (%d)  Age (%d)\n", seek, length, get_u8(head, kRecAge));
  if (flags & kRecDeleted) std::printf("    *** DELETED **** \n\n");
  if (being_added) std::printf("    *** BEING ADDED **** \n\n");
  // Sixteen bytes to a line, the last one padded so that the text column stays aligned: a record
  // of 20 bytes gives a second line of 4 bytes and 12 blanks.
  for (int line = 0; line < length; line += 16) {
    std::printf("           ");
    for (int i = 0; i < 16; ++i) {
      if (line + i < length) std::printf("%02x ", data[line + i]);
      else std::printf("   ");
    }
    std::printf(" |");
    for (int i = 0; i < 16; ++i) {
      const uint8_t c = line + i < length ? data[line + i] : ' ';
      // Bytes outside 32 to 125 appear as a dot, so a tilde (126) does too.
      std::putchar(c < 32 || c > 125 ? '.' : c);
    }
    std::printf("|\n");
  }
}

void Analyser::dump_free() {
  load_headers();
  const int64_t end = get_u32(data_header_, kHdrEndOfFile);
  std::set<uint32_t> seen;
  // A block met a second time ends the listing without a message; broken_free_chain is what
  // reports a loop.
  for (uint32_t at = get_u32(data_header_, kHdrFreeList); at != 0 && seen.insert(at).second;) {
    if (at >= end) {
      std::fprintf(stderr, "Invalid free block pointer (%010d)\n", static_cast<int>(at));
      return;
    }
    uint8_t block[kFreeBlock.size];
    if (!read_data(at + kRecordHeaderLen, block, sizeof block)) {
      std::fprintf(stderr, "Can't read frb at %010d\n", static_cast<int>(at));
      return;
    }
    const uint32_t next = get_u32(block, kBlockNext);
    std::printf("This FRB is at %010d, next one at %010d\n", static_cast<int>(at), static_cast<int>(next));
    std::printf("\t ## - Length Seek\n");
    for (uint32_t slot = 0; slot < kFreeSlots; ++slot) {
      const uint16_t length = get_u16(block, block_length_offset(slot));
      // A length of 0 marks a slot not in use.
      if (length == 0) continue;
      const uint32_t head = get_u32(block, block_head_offset(slot));
      std::printf("\t %02d - %06d %010d\n", slot, length, static_cast<int>(head));
      if (head >= end) {
        // Standard output is flushed first so that the message appears after the slot line it
        // refers to. The listing then goes on with the next slot.
        std::fflush(stdout);
        std::fputs("Invalid free seek value\n", stderr);
      }
    }
    at = next;
  }
}

}  // namespace vorn::analyser
