/*
 * Builds the control blocks of one memory file by hand and calls the driver on them directly, so a
 * test works without the layers above. The constructor turns a FileSpec into key tables, fills the
 * physical and logical blocks and has the driver allocate and bind the file. Streams are then
 * opened on it, and the free functions load an access block with record, key and mode before
 * calling the driver with that block's current stream. The blocks hold raw pointers into the
 * harness's own members, so the harness must outlive every access block it hands out.
 */
#include "memory_file_harness.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"

namespace vorn::test {

namespace {
void put_text_at(uint8_t* rec, const FieldLayout& f, const std::string& text) { put_text(rec, f, text); }

}  // namespace

MemoryFileHarness::MemoryFileHarness(const FileSpec& spec) {
  put_text_at(lfn_, kLfnRecord.field("application"), spec.application);
  put_text_at(lfn_, kLfnRecord.field("version"), "00");
  put_text_at(lfn_, kLfnRecord.field("file_name"), spec.name);
  put_text_at(lfn_, kLfnRecord.field("database"), "   ");
  put_text_at(lfn_, kLfnRecord.field("target_application"), spec.target_application);
  put_text_at(lfn_, kLfnRecord.field("target_version"), "00");

  uint8_t highest = 0;
  for (const KeySpec& k : spec.keys) {
    parts_.push_back(k.parts);
    // The key length is the sum of its segments: segments of 5 and 2 bytes give key_len 7 and
    // seg_count 2.
    uint32_t length = 0;
    for (const CompareSegment& s : k.parts) length += s.length;
    kdb description;
    description.key_no = k.number;
    description.key_len = static_cast<uint8_t>(length);
    description.flags = k.flags;
    description.seg_count = static_cast<uint8_t>(k.parts.size());
    descriptions_.push_back(description);
    highest = std::max(highest, k.number);
  }
  for (const auto& p : parts_) part_lists_.push_back({p.data(), static_cast<uint32_t>(p.size())});
  if (!spec.keys.empty()) {
    // Maps a key number to its index in spec.keys, with 255 left where no key has that number.
    // Keys numbered 0 and 3 give {0, 255, 255, 1}.
    key_table_.assign(highest + 1u, 255);
    for (size_t i = 0; i < spec.keys.size(); ++i) key_table_[spec.keys[i].number] = static_cast<uint8_t>(i);
  }

  physical.vector = &mm_vector;
  // These pointers are taken only now, when the vectors have stopped growing; a later push_back
  // could move the elements and leave the blocks pointing at freed memory.
  physical.key_section.keys = descriptions_.data();
  physical.key_section.key_parts = part_lists_.data();
  physical.key_section.key_count = static_cast<uint16_t>(spec.keys.size());
  physical.record_length = spec.record_length;
  physical.variable_length = spec.variable ? 1 : 0;
  physical.exact_images = spec.exact_images ? 1 : 0;
  physical.record_image = spec.image;
  physical.kind = kStorageMemory;
  physical.organisation = spec.keys.empty() ? 2 : kOrganisationKeyed;
  physical.key_section.key_table_size = static_cast<uint32_t>(key_table_.size());
  physical.key_section.key_table = key_table_.empty() ? nullptr : key_table_.data();
  physical.level = spec.level;

  logical.physical = &physical;
  logical.lfn = lfn_;
  logical.level = spec.level;
  logical.options = spec.options;
  logical.size_hint = spec.size_hint;
  ut_add_to_lst(&logical, &logical.pfb_link, &physical.files);

  // EXPECT records a failure but lets the constructor finish, so a test carries on even if the
  // file was not allocated or bound.
  EXPECT_TRUE(mm_vector.fms_alloc_fi(&logical, nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(mm_vector.fms_bind(&logical, nullptr, nullptr));
}

// Undoes the set-up in reverse: streams are detached and unlinked while their blocks still exist,
// then the file is unbound, then freed.
MemoryFileHarness::~MemoryFileHarness() {
  for (OpenStream& s : streams_) {
    mm_vector.fms_detach(&s.owner->embedded, s.stream.get());
    ut_remove_from_lst(s.stream.get(), &s.stream->lfb_link, &logical.streams);
  }
  mm_vector.fms_unbind(&logical);
  mm_vector.fms_free_id(&physical);
}

// The returned pointer stays valid while streams_ grows, because moving an OpenStream moves only
// the pointers to its heap blocks and buffer.
arb* MemoryFileHarness::open_stream() {
  OpenStream s;
  s.owner = std::make_unique<sarb>();
  s.stream = std::make_unique<STRM>();
  // Allocates 64 bytes more than the access block is told of: a record length of 16 gives 80
  // bytes, with buffer_size 16.
  s.buffer.assign(physical.record_length + 64u, 0);
  arb* access = &s.owner->embedded;
  s.owner->access = access;
  s.owner->current = s.stream.get();
  access->owner = s.owner.get();
  access->buffer_size = physical.record_length;
  access->record_length = physical.record_length;
  access->record = s.buffer.data();
  s.stream->owner = s.owner.get();
  s.stream->file = &logical;
  s.stream->vector = &mm_vector;
  ut_add_to_lst(s.stream.get(), &s.stream->lfb_link, &logical.streams);
  ut_add_to_lst(s.stream.get(), &s.stream->sarb_link, &s.owner->streams);
  EXPECT_TRUE(mm_vector.fms_attach(access, s.stream.get()));
  streams_.push_back(std::move(s));
  return access;
}

// Finds the stream by the address of its access block and does nothing if there is no match. The
// erase destroys that block, so access must not be used afterwards.
void MemoryFileHarness::close_stream(arb* access) {
  for (auto it = streams_.begin(); it != streams_.end(); ++it) {
    if (&it->owner->embedded != access) continue;
    mm_vector.fms_detach(access, it->stream.get());
    ut_remove_from_lst(it->stream.get(), &it->stream->lfb_link, &logical.streams);
    streams_.erase(it);
    return;
  }
}

// Lends the access block a local copy of the record for one call. The record pointer and
// buffer_size are put back, as the copy dies on return; record_length and mode are not.
bool write_record(arb* access, std::vector<uint8_t> rec, uint16_t mode, uint16_t length) {
  uint8_t* keep = access->record;
  const uint16_t size = access->buffer_size;
  std::vector<uint8_t> buffer = rec;
  access->record = buffer.data();
  access->buffer_size = static_cast<uint16_t>(buffer.size());
  access->record_length = length;
  access->mode = mode;
  const bool ok = mm_write(access, MemoryFileHarness::stream_of(access));
  access->record = keep;
  access->buffer_size = size;
  return ok;
}

namespace {
// Shared by all access blocks and kept after the call because access->key points into it; the next
// set_key replaces the contents.
std::vector<uint8_t> key_buffer;

void set_key(arb* access, uint8_t key_number, const std::vector<uint8_t>& key, uint16_t mode) {
  key_buffer = key;
  access->key = key_buffer.data();
  access->key_length = static_cast<uint16_t>(key_buffer.size());
  access->key_number = key_number;
  access->mode = static_cast<uint16_t>(mode | arb_mode::kKeyFromBuffer);
}

// Copies the record out, so the result survives later reads into the same buffer.
std::optional<std::vector<uint8_t>> record_read(const arb* access, bool ok) {
  if (!ok) return std::nullopt;
  return std::vector<uint8_t>(access->record, access->record + access->record_length);
}
}  // namespace

std::optional<std::vector<uint8_t>> read_key(arb* access, uint8_t key_number, const std::vector<uint8_t>& key,
                                             uint16_t mode) {
  set_key(access, key_number, key, mode);
  return record_read(access, mm_read(access, MemoryFileHarness::stream_of(access)));
}

bool start_key(arb* access, uint8_t key_number, const std::vector<uint8_t>& key, uint16_t mode) {
  set_key(access, key_number, key, mode);
  // For a start at the first record the mode goes in as given, without the key-from-buffer bit
  // that set_key added, so callers can pass an empty key.
  if (mode & arb_mode::kFirst) access->mode = mode;
  return mm_start(access, MemoryFileHarness::stream_of(access));
}

std::optional<std::vector<uint8_t>> read_next(arb* access, uint16_t mode) {
  access->mode = mode;
  return record_read(access, mm_rdnxt(access, MemoryFileHarness::stream_of(access)));
}

// Takes no key for the record to replace: callers first read it with kHold through the same access
// block.
bool rewrite_record(arb* access, std::vector<uint8_t> rec, uint16_t mode) {
  uint8_t* keep = access->record;
  const uint16_t size = access->buffer_size;
  access->record = rec.data();
  access->buffer_size = static_cast<uint16_t>(rec.size());
  access->record_length = 0;
  access->mode = mode;
  const bool ok = mm_rewrite(access, MemoryFileHarness::stream_of(access));
  access->record = keep;
  access->buffer_size = size;
  return ok;
}

bool delete_record(arb* access, uint16_t mode) {
  access->mode = mode;
  return mm_del(access, MemoryFileHarness::stream_of(access));
}

// Scans through a temporary stream, so the places of the test's other streams are not moved. The
// start's answer is not checked; on an empty file the first read gives nothing and the result is
// empty.
std::vector<std::vector<uint8_t>> all_records(MemoryFileHarness& file, uint8_t key_number) {
  arb* scan = file.open_stream();
  std::vector<std::vector<uint8_t>> out;
  scan->key_number = key_number;
  scan->mode = arb_mode::kFirst;
  mm_start(scan, MemoryFileHarness::stream_of(scan));
  while (auto rec = read_next(scan)) out.push_back(*rec);
  file.close_stream(scan);
  return out;
}

std::vector<uint8_t> u32_key(uint32_t v) {
  std::vector<uint8_t> k(4);
  put_u32(k.data(), 0, v);
  return k;
}

CompareSegment segment(uint16_t offset, uint16_t length, uint8_t type, uint8_t order) {
  return {offset, length, type, order};
}

}  // namespace vorn::test
