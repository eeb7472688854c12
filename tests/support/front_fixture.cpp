/*
 * Puts a logging, failing-on-demand driver under the file manager and builds the files and system
 * records that tests feed it. Calls enter through the slots of test_driver_vector, are logged in
 * test_driver, and then either fail with a chosen status or go on to the memory file functions.
 * The fixture installs that vector before fm_init, and a test can switch to the native driver
 * instead. Record helpers lay out raw bytes and write them through record_calls, so they too pass
 * through the driver and appear in its log. test_driver and physical_names are globals that SetUp
 * resets for each test.
 */
#include "support/front_fixture.h"

#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "core/control_block.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/memory/memory_file.h"
#include "files/memory/memory_file_driver.h"
#include "files/native/native_driver.h"
#include "files/driver_interface/record_calls.h"

namespace vorn::test {

TestDriver test_driver;

// Calls that were told to fail count too, since they are logged before the failure is decided. The
// file name must match in its trimmed form, with "/Struct" where it applies.
bool TestDriver::called(const std::string& slot, const std::string& file) const {
  for (const DriverCall& c : calls)
    if (c.slot == slot && c.file == file) return true;
  return false;
}

namespace {

// One memory file per physical name: the identity without the caller's word.
std::map<std::string, uint32_t> physical_names;

// Takes bytes 8 to 31 of the name. Byte 29, the directory kind, is among them, so a data file and
// its STRUCT file get separate memory files.
std::string physical_name(const uint8_t* lfn) { return std::string(reinterpret_cast<const char*>(lfn) + 8, 24); }

std::string trimmed_name(const lfb* file) {
  std::string name(reinterpret_cast<const char*>(file->lfn) + 13, 8);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (file->lfn[29] == kDirStruct) name += "/Struct";
  return name;
}

// Logs the call; true when the test told this slot to fail (status set).
bool log_and_fail(const char* slot, const lfb* file, uint32_t* status, uint16_t mode = 0) {
  const std::string name = trimmed_name(file);
  test_driver.calls.push_back({slot, name, mode});
  // Counted failures come before the lasting ones. An entry of {status, 2} fails two calls; it
  // then stays in the map with count 0, and the third call falls through to the lookup in fail.
  auto next = test_driver.fail_next.find(slot);
  if (next != test_driver.fail_next.end() && next->second.second > 0) {
    --next->second.second;
    *status = next->second.first;
    return true;
  }
  // A key such as "write:NAME" fails the slot for that one file and wins over the plain key
  // "write", which fails it for every file.
  auto it = test_driver.fail.find(std::string(slot) + ":" + name);
  if (it == test_driver.fail.end()) it = test_driver.fail.find(slot);
  if (it == test_driver.fail.end()) return false;
  *status = it->second;
  return true;
}

// Null when no memory file is attached to the physical block; the open and scratch slots test for
// that.
mfb* memory_of(const STRM* stream) { return static_cast<mfb*>(stream->file->physical->driver_file_id); }

bool t_bind(lfb* file, uint8_t* d, uint8_t* s) {
  if (log_and_fail("bind", file, &file->status)) return false;
  return mm_bind(file, d, s);
}

bool t_alloc_fi(lfb* file, const txt_desc* p1, const txt_desc* p2, uint8_t* d, uint8_t* s) {
  if (log_and_fail("alloc_fi", file, &file->status)) return false;
  // The size is taken before the insertion, so the first name gets 1, the next 2. A name seen
  // before keeps its number, and this is how a later open finds the same memory file again.
  auto [it, added] = physical_names.emplace(physical_name(file->lfn), physical_names.size() + 1);
  uint8_t synthetic[40];
  std::memcpy(synthetic, file->lfn, sizeof synthetic);
  char name[12];
  // Number 1 gives "ZZZ00000001": 11 characters and the terminator fill the 12 bytes. The "ZZZ"
  // replaces bytes 8 to 10 and the digits bytes 13 to 20, where the file name stands; the other
  // bytes stay as they were.
  std::snprintf(name, sizeof name, "ZZZ%08u", it->second);
  std::memcpy(synthetic + 8, name, 3);
  std::memcpy(synthetic + 13, name + 3, 8);
  uint8_t* keep_lfn = file->lfn;
  const uint32_t keep_level = file->physical->level;
  // The made-up name and level 0 hold only during mm_alloc_fi. Both are put back on success and
  // failure alike, because synthetic is a local array and the front goes on using the block under
  // its real name and level.
  file->lfn = synthetic;
  file->physical->level = 0;  // disk files outlive levels
  const bool ok = mm_alloc_fi(file, p1, p2, d, s);
  file->lfn = keep_lfn;
  file->physical->level = keep_level;
  file->physical->driver_tag = test_driver.tag;
  return ok;
}

// Makes one slot: log the call with the mode it came in with, stop with the chosen status if told
// to, otherwise run body. The body must return on every path, as nothing follows it.
#define STREAM_SLOT(fn, slot, body)                                                   \
  bool fn(arb* access, STRM* stream) {                                                \
    if (log_and_fail(slot, stream->file, &access->status, access->mode)) return false; \
    body                                                                              \
  }

STREAM_SLOT(t_attach, "attach", return mm_attach(access, stream);)
STREAM_SLOT(t_create, "create", return mm_create(access, stream);)
STREAM_SLOT(t_close, "close", return mm_close(access, stream);)
STREAM_SLOT(t_del, "del", return mm_del(access, stream);)
STREAM_SLOT(t_detach, "detach", return mm_detach(access, stream);)
STREAM_SLOT(t_exists, "exists", return mm_exists(access, stream);)
STREAM_SLOT(t_rdnxt, "rdnxt", return mm_rdnxt(access, stream);)
STREAM_SLOT(t_read, "read", return mm_read(access, stream);)
STREAM_SLOT(t_release, "release", return mm_release(access, stream);)
STREAM_SLOT(t_rewrite, "rewrite", return mm_rewrite(access, stream);)
STREAM_SLOT(t_start, "start", return mm_start(access, stream);)
STREAM_SLOT(t_write, "write", return mm_write(access, stream);)
STREAM_SLOT(t_open, "open", {
  mfb* file = memory_of(stream);
  if (file && !file->created && (stream->file->options & fm_option::kMayNotExist)) file->created = 1;
  return mm_phys_open(access, stream);
})
STREAM_SLOT(t_scratch, "scratch", {
  mfb* file = memory_of(stream);
  if (!file || !file->created) {
    // Reached both without a memory file and with one that was never created, so scratching an
    // absent file reports "not found" as a disk would.
    access->status = kFmFileNotFound;
    return false;
  }
  return mm_scratch(access, stream);
})

bool t_unbind(lfb* file) {
  // A failure set for "unbind" is logged and uses up its count, but its status is dropped and the
  // unbind still happens.
  uint32_t ignored = 0;
  log_and_fail("unbind", file, &ignored);
  return mm_unbind(file);
}

// Not logged: it gets a physical block, while the log takes its name from a logical file.
bool t_free_id(pfb* physical) { return mm_free_id(physical); }

fms_vector make_test_vector() {
  fms_vector v;
  v.fms_bind = t_bind;
  v.fms_alloc_fi = t_alloc_fi;
  v.fms_attach = t_attach;
  v.fms_create = t_create;
  v.fms_close = t_close;
  v.fms_del = t_del;
  v.fms_detach = t_detach;
  v.fms_unbind = t_unbind;
  v.fms_free_id = t_free_id;
  v.fms_exists = t_exists;
  v.fms_open = t_open;
  v.fms_rdnxt = t_rdnxt;
  v.fms_read = t_read;
  v.fms_release = t_release;
  v.fms_rewrite = t_rewrite;
  v.fms_scratch = t_scratch;
  v.fms_start = t_start;
  v.fms_write = t_write;
  return v;
}

// Cuts text that is too long and pads short text with blanks. The record must already reach offset
// + width; it is not grown here.
void put(std::vector<uint8_t>& rec, size_t offset, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) rec[offset + i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
}

}  // namespace

const fms_vector test_driver_vector = make_test_vector();

// A description points into itself: fd.keys at its own keys, and each key's segs into its own
// segs. A plain copy would leave those pointers in the source, which is often a local about to
// vanish.
Description& Description::operator=(const Description& other) {
  if (this == &other) return *this;
  fd = other.fd;
  std::memcpy(keys, other.keys, sizeof keys);
  std::memcpy(segs, other.segs, sizeof segs);
  // Only a pointer to the source's own array is redirected; null or an outside array is kept as it
  // is.
  if (other.fd.keys == other.keys) fd.keys = keys;
  // The copied keys still point into other.segs here, so the distance from its start carries over:
  // other.segs + 3 becomes segs + 3.
  for (kdb& k : keys)
    if (k.segs >= other.segs && k.segs < other.segs + kMaxSysSegs) k.segs = segs + (k.segs - other.segs);
  return *this;
}

Description data_file(const std::string& name, const std::string& db, uint8_t kind) {
  Description d;
  kd_set_seg(d.segs[0], 1, 0, 4, kSegBinary, '+');
  kd_init(d.keys[0], 0, '+', 0, d.segs, 1);
  fd_init(d.fd, kind, 32, 0, d.keys, 1);
  fd_name_db(d.fd, db, "TST", "00", name, kDirData);
  return d;
}

// Starting from data_file keeps the name parts equal, so only the directory kind tells the two
// files apart. The key pointer and count are cleared together, as the file is keyless.
Description struct_of(const std::string& name) {
  Description d = data_file(name);
  d.fd.dir_kind = kDirStruct;
  d.fd.keys = nullptr;
  d.fd.key_count = 0;
  d.fd.org = kOrgPlain;
  d.fd.rec_len = 1016;
  return d;
}

Description memory_file(const std::string& name, uint16_t record_length) {
  Description d = data_file(name, "   ", kMemoryFile);
  d.fd.rec_len = record_length;
  return d;
}

Description described(bool (*build)(fdb&, KeyArray, SegArray)) {
  Description d;
  build(d.fd, KeyArray(d.keys), SegArray(d.segs));
  return d;
}

Description described(bool (*build)(fdb&)) {
  Description d;
  build(d.fd);
  return d;
}

Description design(bool (*build)(fdb&, KeyArray, SegArray, std::string_view, std::string_view),
                   const std::string& appl, const std::string& ver) {
  Description d;
  build(d.fd, KeyArray(d.keys), SegArray(d.segs), appl, ver);
  return d;
}

// Longer text is cut at length; shorter text is followed by zero bytes, not blanks.
std::vector<uint8_t> record_of(size_t length, const std::string& text) {
  std::vector<uint8_t> rec(length, 0);
  std::memcpy(rec.data(), text.data(), std::min(length, text.size()));
  return rec;
}

// Borrows the access block: its record pointer and buffer size come back at the end, but its key
// number, mode and position stay changed. Any failing read ends the loop like the end of the file
// does, and a failed start gives an empty result; access->status tells which it was.
std::vector<std::vector<uint8_t>> read_all(arb* access, uint16_t buffer) {
  std::vector<std::vector<uint8_t>> out;
  std::vector<uint8_t> rec(buffer);
  uint8_t* keep = access->record;
  const uint16_t keep_size = access->buffer_size;
  access->key_number = 0;
  access->mode = arb_mode::kFirst;
  if (record_calls.start(access)) {
    access->record = rec.data();
    access->buffer_size = buffer;
    access->mode = 0;
    while (record_calls.read_next(access)) {
      out.emplace_back(rec.begin(), rec.begin() + access->record_length);
      // Set again before each read, so that every call starts from the same mode whatever the last
      // one left there.
      access->mode = 0;
    }
  }
  access->record = keep;
  access->buffer_size = keep_size;
  return out;
}

// Takes the record by value, so the caller's bytes stay untouched whatever the call does to its
// buffer. Lengths are 16 bits wide, so a record must be shorter than 65536 bytes. record_length
// keeps the new value afterwards.
bool write_bytes(arb* access, std::vector<uint8_t> record) {
  uint8_t* keep = access->record;
  const uint16_t keep_size = access->buffer_size;
  access->record = record.data();
  access->buffer_size = static_cast<uint16_t>(record.size());
  access->record_length = static_cast<uint16_t>(record.size());
  access->mode = 0;
  const bool ok = record_calls.write(access);
  access->record = keep;
  access->buffer_size = keep_size;
  return ok;
}

// Looks for an exact match on key 0. out is changed only on success and may be null; records may
// be up to 1100 bytes long.
bool read_key(arb* access, const std::vector<uint8_t>& key, std::vector<uint8_t>* out) {
  std::vector<uint8_t> buffer(1100), k = key;
  uint8_t* keep = access->record;
  const uint16_t keep_size = access->buffer_size;
  access->record = buffer.data();
  access->buffer_size = static_cast<uint16_t>(buffer.size());
  access->key = k.data();
  access->key_length = static_cast<uint16_t>(k.size());
  access->key_number = 0;
  access->mode = arb_mode::kKeyFromBuffer | arb_mode::kKeyEqual;
  const bool ok = record_calls.read(access);
  if (ok && out) out->assign(buffer.begin(), buffer.begin() + access->record_length);
  access->record = keep;
  access->buffer_size = keep_size;
  // The key points to the local copy k, so it must not stay in the block after the return.
  access->key = nullptr;
  return ok;
}

void FrontTest::SetUp() {
  core_hooks = CoreHooks{};
  core_hooks.mm_fill_vector = mm_fill_vector;
  core_hooks.fm_clr_scope = fm_clr_scope;
  fresh_engine();
  test_driver = TestDriver{};
  physical_names.clear();
  file_systems = default_file_systems();
  // Only the vector is replaced, and it must be in place before fm_init starts the drivers.
  file_systems.native.vector = &test_driver_vector;
  ASSERT_TRUE(fm_init());
}

// Also drops cached descriptors, so none from an earlier data root are carried over. data_path
// keeps a pointer into root's string, not a copy of it.
bool start_file_manager_on_native_driver(const TempDataRoot& root) {
  core_hooks = CoreHooks{};
  core_hooks.mm_fill_vector = mm_fill_vector;
  core_hooks.fm_clr_scope = fm_clr_scope;
  fresh_engine();
  fd_cache_shutdown();
  ctl.data_path = {static_cast<uint16_t>(root.path().size()), root.path().c_str()};
  file_systems = default_file_systems();
  file_systems.native = DriverStart{u_init, &u_vector};
  const bool started = fm_init();
  // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
  EXPECT_TRUE(started) << "the file manager did not start on the native driver";
  return started;
}

// Call it before making any files: SetUp has already started an engine, and members such as sysdir
// are not reset here, so they would still point to blocks of the replaced one.
void FrontTest::start_on_native_driver() { ASSERT_TRUE(start_file_manager_on_native_driver(root)); }

// Puts the global drivers, record calls and hooks back to their defaults, so that the next test
// does not inherit this one's.
void FrontTest::TearDown() {
  file_systems = default_file_systems();
  record_calls = direct_record_calls();
  core_hooks = CoreHooks{};
}

// Takes a copy of the description, so the caller's own is unchanged by the create and can be used
// again. Failures are recorded without stopping: a rejected record does not keep the later ones
// from being written, and the result is null when no access block was made.
arb* FrontTest::make_file(Description d, const std::vector<std::vector<uint8_t>>& records, uint32_t options) {
  EXPECT_TRUE(fm_create(d.fd, ctl.sys_level, 0, options, 15, 15)) << d.fd.status;
  arb* access = d.fd.arb;
  if (!access) return nullptr;
  for (const auto& r : records) EXPECT_TRUE(write_bytes(access, r)) << access->status;
  return access;
}

// The four parts fill bytes 0 to 15 in this order: 3, 3, 2 and 8 bytes. The rest is blank.
std::vector<uint8_t> FrontTest::sysdir_entry(const std::string& db, const std::string& appl, const std::string& ver,
                                             const std::string& name) {
  std::vector<uint8_t> rec(kSysdir.size, ' ');
  put(rec, 0, db, 3);
  put(rec, 3, appl, 3);
  put(rec, 6, ver, 2);
  put(rec, 8, name, 8);
  return rec;
}

void FrontTest::put_sysdir(const std::string& db, const std::string& appl, const std::string& ver,
                           const std::string& name, uint16_t code, std::optional<std::array<uint32_t, 2>> stamp,
                           const std::string& flag, const std::string& redirect, const std::string& settings,
                           uint32_t guard) {
  // The first call makes the file; later ones add to it through the same open access block.
  if (!sysdir) sysdir = make_file(described(fd_sysdir), {});
  std::vector<uint8_t> rec = sysdir_entry(db, appl, ver, name);
  put_u32(rec.data(), 16, guard);
  put_u16(rec.data(), 20, code);
  put(rec, 22, settings, 30);
  put(rec, 564, redirect, 3);
  put(rec, 567, flag, 1);
  // Without a stamp both words are all ones, which keeps an entry with no stamp apart from one
  // stamped zero.
  const std::array<uint32_t, 2> s = stamp.value_or(std::array<uint32_t, 2>{0xFFFFFFFF, 0xFFFFFFFF});
  put_u32(rec.data(), 568, s[0]);
  put_u32(rec.data(), 572, s[1]);
  ASSERT_TRUE(write_bytes(sysdir, rec));
}

void FrontTest::put_appl(const std::string& appl_id, const std::string& ver, const std::string& settings) {
  // Made on first use, as in put_sysdir. Here appl is the open file, and the application's name is
  // appl_id.
  if (!appl) appl = make_file(described(fd_appl), {});
  std::vector<uint8_t> rec(kAppl.size, ' ');
  put(rec, 4, appl_id, 3);
  put(rec, 7, ver, 2);
  put(rec, 256, settings, 30);
  ASSERT_TRUE(write_bytes(appl, rec));
}

void FrontTest::put_database(const std::string& db, const std::string& code, const std::string& settings) {
  if (!database) database = make_file(described(fd_database), {});
  std::vector<uint8_t> rec(kDatabase.size, ' ');
  put(rec, 0, db, 3);
  put(rec, 6, code, 2);
  put(rec, 332, settings, 30);
  ASSERT_TRUE(write_bytes(database, rec));
}

void FrontTest::put_sysdflt(const std::string& name, uint16_t code, const std::string& flag) {
  if (!sysdflt) sysdflt = make_file(described(fd_sysdflt), {});
  std::vector<uint8_t> rec(kSysdflt.size, ' ');
  put(rec, 0, name, 30);
  put_u16(rec.data(), 30, code);
  put(rec, 32, flag, 1);
  ASSERT_TRUE(write_bytes(sysdflt, rec));
}

namespace {
// Shared by the 0AD FILE records, the design files' descriptions and their directory entries, so
// that all three agree.
constexpr std::array<uint32_t, 2> kDesignStamp = {0x0A0B0C0D, 0x01020304};
}

std::vector<uint8_t> FrontTest::file_record(const std::string& name, std::array<uint32_t, 2> struct_stamp,
                                            std::array<uint32_t, 2> compile_stamp) const {
  std::vector<uint8_t> rec(kFile.size, 0);
  put(rec, 0, name, 8);
  rec[12] = kDiskFile;
  rec[13] = kOrgKeyed;
  put(rec, 23, "Title of " + name, 30);
  // Keys 1 and 2 (the area codes) take no duplicates: one code per name.
  uint32_t area = 0;
  for (char ch : name) area = area * 31 + static_cast<uint8_t>(ch);
  // For the name "AB" the area is 65 * 31 + 66 = 2081, giving codes 2081 and 2082. Long names wrap
  // at 32 bits.
  put_u32(rec.data(), 100, area);
  put_u32(rec.data(), 104, area + 1);
  put_u32(rec.data(), 124, compile_stamp[0]);
  put_u32(rec.data(), 128, compile_stamp[1]);
  put_u32(rec.data(), 132, struct_stamp[0]);
  put_u32(rec.data(), 136, struct_stamp[1]);
  return rec;
}

std::vector<uint8_t> FrontTest::element_record(const std::string& file, uint32_t number,
                                               std::array<uint32_t, 2> compile_stamp) const {
  std::vector<uint8_t> rec(kElement.size, 0);
  put(rec, 5, file + "-E" + std::to_string(number), 22);
  put(rec, 56, file, 8);
  put_u32(rec.data(), 64, number);
  // Key 4 (the identity) takes no duplicates.
  uint32_t identity = number;
  for (char ch : file) identity = identity * 31 + static_cast<uint8_t>(ch);
  // Starting from the number keeps the elements of one file apart: for "AB", number 1 gives (31 +
  // 65) * 31 + 66 = 3042 and number 2 gives 4003.
  put_u32(rec.data(), 68, identity);
  put_u32(rec.data(), 84, compile_stamp[0]);
  put_u32(rec.data(), 88, compile_stamp[1]);
  // Element 1 ends in 0xE1 and element 2 in 0xE2; beyond 31 the byte wraps round to 0.
  rec[kElement.size - 1] = static_cast<uint8_t>(0xE0 + number);
  return rec;
}

// A head of 13 bytes (name, kind, piece number) comes before the data, so the record's length
// varies: 32 data bytes make 45.
std::vector<uint8_t> FrontTest::initial_record(const std::string& file, uint8_t kind, uint32_t piece,
                                               const std::vector<uint8_t>& data) const {
  std::vector<uint8_t> rec(13, 0);
  put(rec, 0, file, 8);
  rec[8] = kind;
  put_u32(rec.data(), 9, piece);
  rec.insert(rec.end(), data.begin(), data.end());
  return rec;
}

void FrontTest::seed_dictionary() {
  Description ad = design(fd_file, "0AD");
  ad_file = make_file(ad, {file_record("FILE", kDesignStamp, {1, 1}), file_record("INITIAL", kDesignStamp, {1, 1}),
                           file_record("ELEMENT", kDesignStamp, {1, 1})});
  for (auto build : {fd_file, fd_initial, fd_element}) {
    Description d = design(build, "TST");
    // The stamp must be set before make_file creates the file from this description, and it
    // matches the directory entry written below.
    d.fd.stamp[0] = kDesignStamp[0];
    d.fd.stamp[1] = kDesignStamp[1];
    arb* made = make_file(d, {});
    if (build == fd_file) tst_file = made;
    else if (build == fd_initial) tst_initial = made;
    else tst_element = made;
    put_sysdir("   ", "TST", "00", std::string(d.fd.name, 8), 1, kDesignStamp);
  }
  put_appl("TST", "00");
  put_database("DB1", "AA");
}

// Needs seed_dictionary first, which opens the three files written here.
void FrontTest::add_dictionary_file(const std::string& name, std::array<uint32_t, 2> struct_stamp,
                                    std::array<uint32_t, 2> compile_stamp) {
  ASSERT_TRUE(write_bytes(tst_file, file_record(name, struct_stamp, compile_stamp)));
  ASSERT_TRUE(write_bytes(tst_initial, initial_record(name, 2, 1, std::vector<uint8_t>(32, 0x20))));
  // Element 2 goes in before element 1, so the order of writing differs from the order of numbers.
  ASSERT_TRUE(write_bytes(tst_element, element_record(name, 2, compile_stamp)));
  ASSERT_TRUE(write_bytes(tst_element, element_record(name, 1, compile_stamp)));
  put_sysdir("DB1", "TST", "  ", name, 1);
}

// A block can hang in several lists, each with a link of its own, so link_offset must be that of
// the link this list uses. An empty list gives 0.
size_t count_in(const ListAnchor& anchor, size_t link_offset) {
  size_t n = 0;
  for (void* e = anchor.first; e; e = link_at(e, link_offset)->next) ++n;
  return n;
}

// Files and slaves are counted group by group, and streams slave by slave. Comparing the counts
// from before and after a step shows whether it left blocks behind.
BlockCounts count_blocks() {
  BlockCounts c;
  c.scopes = count_in(front.scopes, offsetof(FileScope, link));
  c.groups = count_in(front.groups, offsetof(MARB, link));
  c.physicals = count_in(front.physicals, offsetof(pfb, list_link));
  for (auto* g = first_in<MARB>(front.groups); g; g = next_in(g, &MARB::link)) {
    c.files += count_in(g->files, offsetof(lfb, group_link));
    c.slaves += count_in(g->slaves, offsetof(sarb, group_link));
    for (auto* s = first_in<sarb>(g->slaves); s; s = next_in(s, &sarb::group_link))
      c.streams += count_in(s->streams, offsetof(STRM, sarb_link));
  }
  return c;
}

const FileScope* scope_of(uint32_t level) { return find_scope(level); }

}  // namespace vorn::test
