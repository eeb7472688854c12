/*
 * Builds by hand the blocks the native driver expects from its callers and drives it straight
 * through the entries of u_vector. A NativeFile owns the name record, key section and physical and
 * logical blocks of one file, and hands out streams whose access blocks the free functions fill in
 * and pass to the driver. Those functions return the record or a success flag and leave the reason
 * for a failure in the access block's status. The blocks point at each other, so they must stay at
 * fixed addresses, and files must be destroyed before the descriptor cache is shut down.
 */
#include "native_driver_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/bytes.h"
#include "core/pool_memory.h"
#include "files/keys/key_structures.h"

namespace vorn::native_test {

key_seg seg(uint16_t offset, uint16_t length, uint8_t type, uint8_t order) {
  key_seg s;
  s.offset = offset;
  s.length = length;
  s.type = type;
  s.order = order;
  return s;
}

// Key 0 is the 8-byte name at offset 0 without duplicates; key 1 is the 4-byte binary group at
// offset 8, with duplicates. The offsets must agree with the layout that record() writes.
NativeSpec two_key_spec() {
  NativeSpec spec;
  spec.keys = {{0, {seg(0, 8)}}, {1, {seg(8, 4, kSegBinary)}, kKeyDup}};
  return spec;
}

NativeFile::NativeFile(const NativeSpec& spec, const std::string& data_root) : root_(data_root) {
  put_text(lfn_, kLfnRecord.field("application"), spec.application);
  put_text(lfn_, kLfnRecord.field("version"), "00");
  put_text(lfn_, kLfnRecord.field("file_name"), spec.name);
  put_text(lfn_, kLfnRecord.field("database"), spec.database);
  put_text(lfn_, kLfnRecord.field("target_application"), "   ");
  put_text(lfn_, kLfnRecord.field("target_version"), "00");
  put_uint(lfn_, kLfnRecord.field("directory_kind"), spec.dir_kind);
  put_uint(lfn_, kLfnRecord.field("first_word"), spec.first_word);

  // The segment lists are copied into a member before any pointer to them is taken, so the
  // pointers given to kd_init() do not depend on the caller's spec staying alive.
  for (const NativeKey& k : spec.keys) segments_.push_back(k.segments);
  for (size_t i = 0; i < spec.keys.size(); ++i) {
    kdb key;
    kd_init(key, spec.keys[i].number, spec.keys[i].order, spec.keys[i].flags, segments_[i].data(),
            static_cast<uint8_t>(segments_[i].size()));
    kdbs_.push_back(key);
  }
  fdb fd;
  fd_init(fd, kDiskFile, spec.record_length, spec.variable ? 1 : 0, kdbs_.empty() ? nullptr : kdbs_.data(),
          static_cast<uint8_t>(kdbs_.size()));
  const size_t size = key_section_size(fd);
  // Whole 8-byte words keep the area aligned, and the extra word covers the remainder of the
  // division: a size of 20 gives 20 / 8 + 1 = 3 words, or 24 bytes.
  key_area_.assign(size / sizeof(uint64_t) + 1, 0);
  EXPECT_EQ(fm_bld_key_section(fd, key_area_.data(), key_area_.size() * sizeof(uint64_t), mm_system_pool(),
                               physical.key_section),
            0u);

  physical.vector = &u_vector;
  physical.record_length = spec.record_length;
  physical.variable_length = spec.variable ? 1 : 0;
  physical.record_image = spec.image;
  physical.organisation = fd.org;
  logical.physical = &physical;
  logical.lfn = lfn_;
  logical.options = spec.options;
  ut_add_to_lst(&logical, &logical.pfb_link, &physical.files);

  const txt_desc root{static_cast<uint16_t>(root_.size()), root_.c_str()};
  // The entry is allocated before it is bound, and both need the blocks linked above. The
  // destructor undoes the two in reverse order.
  EXPECT_TRUE(u_vector.fms_alloc_fi(&logical, nullptr, &root, nullptr, nullptr));
  EXPECT_TRUE(u_vector.fms_bind(&logical, nullptr, nullptr));
}

// Streams go first, since they are attached to the driver and linked into the logical block's
// list. Then the binding, the driver's entry and the key parts are released.
NativeFile::~NativeFile() {
  for (Stream& s : streams_) {
    u_vector.fms_detach(&s.owner->embedded, s.strm.get());
    ut_remove_from_lst(s.strm.get(), &s.strm->lfb_link, &logical.streams);
  }
  u_vector.fms_unbind(&logical);
  u_vector.fms_free_id(&physical);
  fm_free_key_parts(physical.key_section);
}

arb* NativeFile::stream() {
  Stream s;
  // The owner and stream blocks are allocated separately, and the buffer keeps its storage when
  // moved. The pointers set below therefore stay valid when the Stream moves into streams_.
  s.owner = std::make_unique<sarb>();
  s.strm = std::make_unique<STRM>();
  s.buffer.assign(physical.record_length, 0);
  arb* a = &s.owner->embedded;
  s.owner->access = a;
  s.owner->current = s.strm.get();
  a->owner = s.owner.get();
  a->buffer_size = physical.record_length;
  a->record_length = physical.record_length;
  a->record = s.buffer.data();
  a->lock_wait = 0xFFFFFFFF;
  s.strm->owner = s.owner.get();
  s.strm->file = &logical;
  s.strm->vector = &u_vector;
  ut_add_to_lst(s.strm.get(), &s.strm->lfb_link, &logical.streams);
  // The first stream made becomes the file's master, and later ones leave it alone.
  if (!logical.master) logical.master = a;
  EXPECT_TRUE(u_vector.fms_attach(a, s.strm.get()));
  streams_.push_back(std::move(s));
  return a;
}

// Ends one stream before its file is destroyed; the access block is freed here, so the caller's
// pointer is dead afterwards. An access block of another file matches nothing and is left as it
// is.
void NativeFile::end_stream(arb* a) {
  for (auto it = streams_.begin(); it != streams_.end(); ++it) {
    if (&it->owner->embedded != a) continue;
    u_vector.fms_detach(a, it->strm.get());
    ut_remove_from_lst(it->strm.get(), &it->strm->lfb_link, &logical.streams);
    streams_.erase(it);
    return;
  }
}

// The driver answers through the stream block, with the text in driver_block and its length in
// driver_word. A throwaway block is used so that no real stream's fields are overwritten. A
// failure gives an empty string.
std::string NativeFile::path() const {
  STRM copy;
  copy.file = const_cast<lfb*>(&logical);
  arb a;
  if (!u_vector.fms_get_path(&a, &copy)) return "";
  return std::string(static_cast<const char*>(copy.driver_block), copy.driver_word);
}

void NativeDriverTest::SetUp() {
  fresh_engine();
  // Cached descriptors and the statistics variables are cleared before u_init(), so that a test
  // starts without what an earlier one left behind.
  fd_cache_shutdown();
  unsetenv("VORN_UNIXIO_STATS");
  unsetenv("VORN_UNIXIO_PROCS");
  u_init();
}

void NativeDriverTest::TearDown() {
  // Destroying the files still calls the driver, so it comes before the cache goes away.
  files_.clear();
  fd_cache_shutdown();
}

NativeFile& NativeDriverTest::file(const NativeSpec& spec) {
  // Each file is held by pointer, so growing the list does not move it, and the returned reference
  // stays good until files_ is cleared.
  files_.push_back(std::make_unique<NativeFile>(spec, root_.path()));
  return *files_.back();
}

// ---- records

std::vector<uint8_t> record(const std::string& key, uint32_t group, const std::string& text) {
  // The name fills bytes 0 to 7, the group 8 to 11 and the text the remaining 88. Longer names and
  // texts are cut, and shorter ones keep the blanks.
  std::vector<uint8_t> r(100, ' ');
  std::memcpy(r.data(), key.data(), std::min<size_t>(key.size(), 8));
  put_u32(r.data(), 8, group);
  std::memcpy(r.data() + 12, text.data(), std::min<size_t>(text.size(), 88));
  return r;
}

std::string key_of(const std::vector<uint8_t>& rec) { return std::string(rec.begin(), rec.begin() + 8); }
std::string text_of(const std::vector<uint8_t>& rec) {
  std::string t(rec.begin() + 12, rec.end());
  // For a text of blanks only, the search returns npos, and adding 1 wraps it to 0, which gives an
  // empty string.
  return t.substr(0, t.find_last_not_of(' ') + 1);
}
// Writes a version 1 data file of one fixed-length record (no index file).
void write_version_one(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // A 512-byte header and one entry of 116 bytes: 12 in front of the data, 100 of data and 4
  // behind it. The total, 628, is also stored in the header at offset 12.
  std::vector<uint8_t> b(512 + 116, 0);
  put_u16(b.data(), 0, 3);
  put_u16(b.data(), 2, 1);
  put_u32(b.data(), 4, 100);
  put_u32(b.data(), 12, 628);
  put_u16(b.data(), 512 + 2, 100);
  put_u32(b.data(), 512 + 4, 512);
  std::memcpy(b.data() + 512 + 12, "OLD1    ", 8);
  put_u32(b.data(), 512 + 112, 100);
  std::ofstream(path + ".dat", std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  std::ofstream(path + ".key", std::ios::binary);  // an index file without a header yet
}

std::vector<uint8_t> text_key(const std::string& key) { return {key.begin(), key.end()}; }

namespace {

// Holds the key bytes because the access block keeps only a pointer to them. All streams share it,
// so the next keyed read or start replaces them.
std::vector<uint8_t> key_buffer;

std::optional<std::vector<uint8_t>> result(arb* a, bool ok) {
  if (!ok) return std::nullopt;
  // Copied out because the next call on the stream reuses its buffer. The length is the one in the
  // access block after the read, which may differ from the buffer size.
  return std::vector<uint8_t>(a->record, a->record + a->record_length);
}

}  // namespace

bool write(arb* a, const std::vector<uint8_t>& rec, uint16_t length) {
  std::memcpy(a->record, rec.data(), std::min<size_t>(rec.size(), a->buffer_size));
  // A length of 0 means the whole of rec; another value passes that many bytes as the record's
  // length.
  a->record_length = length ? length : static_cast<uint16_t>(rec.size());
  a->mode = 0;
  return u_vector.fms_write(a, NativeFile::strm(a));
}

std::optional<std::vector<uint8_t>> read_key(arb* a, uint8_t key_number, const std::vector<uint8_t>& key,
                                             uint16_t mode) {
  key_buffer = key;
  a->key = key_buffer.data();
  a->key_length = static_cast<uint16_t>(key_buffer.size());
  a->key_number = key_number;
  a->mode = static_cast<uint16_t>(mode | arb_mode::kKeyFromBuffer);
  return result(a, u_vector.fms_read(a, NativeFile::strm(a)));
}

std::optional<std::vector<uint8_t>> read_first(arb* a, uint8_t key_number, uint16_t mode) {
  a->key_number = key_number;
  a->mode = static_cast<uint16_t>(mode | arb_mode::kFirst);
  return result(a, u_vector.fms_read(a, NativeFile::strm(a)));
}

std::optional<std::vector<uint8_t>> read_address(arb* a, uint32_t recno, uint16_t mode) {
  // Static because the access block still points at it after this function returns.
  static uint8_t position[4];
  put_u32(position, 0, recno);
  a->position = position;
  a->position_length = 4;
  a->mode = static_cast<uint16_t>(mode | arb_mode::kByAddress);
  return result(a, u_vector.fms_read(a, NativeFile::strm(a)));
}

bool start(arb* a, uint8_t key_number, const std::vector<uint8_t>& key, uint16_t mode) {
  key_buffer = key;
  a->key = key_buffer.data();
  a->key_length = static_cast<uint16_t>(key_buffer.size());
  a->key_number = key_number;
  // An empty key leaves out the key-from-buffer flag, so the caller's mode, such as kFirst, alone
  // decides where reading begins.
  a->mode = static_cast<uint16_t>(mode | (key.empty() ? 0 : arb_mode::kKeyFromBuffer));
  return u_vector.fms_start(a, NativeFile::strm(a));
}

std::optional<std::vector<uint8_t>> read_next(arb* a, uint16_t mode) {
  a->mode = mode;
  return result(a, u_vector.fms_rdnxt(a, NativeFile::strm(a)));
}

bool rewrite(arb* a, const std::vector<uint8_t>& rec, uint16_t length) {
  std::memcpy(a->record, rec.data(), std::min<size_t>(rec.size(), a->buffer_size));
  a->record_length = length ? length : static_cast<uint16_t>(rec.size());
  a->mode = 0;
  return u_vector.fms_rewrite(a, NativeFile::strm(a));
}

bool erase(arb* a) {
  a->mode = 0;
  return u_vector.fms_del(a, NativeFile::strm(a));
}

// Walks the file by the given key and returns the names it meets, also when the order is by group.
// A failure shows up as an entry starting with '#', which makes a comparison with the expected
// names fail and displays the status.
std::vector<std::string> keys_in_order(NativeFile& f, uint8_t key_number) {
  arb* a = f.stream();
  std::vector<std::string> out;
  if (!f.open(a)) return {"#open " + std::to_string(a->status)};
  if (!start(a, key_number, {}, arb_mode::kFirst)) return {"#start " + std::to_string(a->status)};
  while (auto rec = read_next(a)) out.push_back(key_of(*rec));
  // Reading normally stops with a not-found status; another one means the walk broke off early and
  // is added to the list.
  if (a->status != kFmNotFound) out.push_back("#" + std::to_string(a->status));
  // The logical close leaves the physical file open for the test's other streams.
  f.close(a, arb_mode::kCloseLogical);
  f.end_stream(a);
  return out;
}

}  // namespace vorn::native_test
