/*
 * Builds design and dictionary records as byte buffers addressed by field name, and moves them
 * into and out of files the engine can open. A builder starts a record from its layout, fills the
 * key and the usual fields, and returns it for the test to change through chained setters. The
 * file functions have a describe callback fill the file, key and segment blocks, then create or
 * open the file and pass the records in order. Design files are written through the seed sink,
 * while system and work files go to the file manager directly. Elements and files draw default
 * serials from one counter, which the fixture restarts before it starts the engine.
 */
#include "support/design_builders.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/core_hooks.h"
#include "core/record_initialisers.h"
#include "core/design_records.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "support/test_env.h"
#include "vornseed/seed_sink.h"

namespace vorn::test {

// Only a pointer to the layout is kept, so the layout must outlive the record. The blanking is
// clipped to the record's size: a text field that straddles a shortened end is blanked up to that
// end, and one that starts past it is skipped. Bytes beyond the layout in a lengthened record stay
// zero.
LayoutRecord::LayoutRecord(const RecordLayout& layout, size_t size)
    : layout_(&layout), bytes_(size ? size : layout.size, 0) {
  for (const FieldLayout& f : layout.fields)
    if (f.kind == FieldKind::text && f.offset < bytes_.size())
      std::memset(bytes_.data() + f.offset, ' ', std::min<size_t>(f.span(), bytes_.size() - f.offset));
}

// The bytes are taken as they are, with no blanking, and their count becomes the record's size
// even where the layout's differs.
LayoutRecord::LayoutRecord(const RecordLayout& layout, std::vector<uint8_t> bytes)
    : layout_(&layout), bytes_(std::move(bytes)) {}

// The named setters and getters come through here, so this one check keeps them inside the buffer.
// It tests the end of the whole field, not the part in use: a ROW record cut to a three-character
// text refuses access to its text field, although the field's first bytes are there.
const FieldLayout& LayoutRecord::field(std::string_view name) const {
  const FieldLayout& f = layout_->field(name);
  // A field past the end of a shortened record is a slip of the test.
  if (f.end() > bytes_.size()) throw std::out_of_range("field past the end of a shortened record");
  return f;
}

LayoutRecord& LayoutRecord::set(std::string_view name, uint64_t value) {
  put_uint(bytes_.data(), field(name), value);
  return *this;
}

// The bounds check covers the whole array field first; at(index) then narrows the description to
// the one element to write.
LayoutRecord& LayoutRecord::set(std::string_view name, uint32_t index, uint64_t value) {
  put_uint(bytes_.data(), field(name).at(index), value);
  return *this;
}

LayoutRecord& LayoutRecord::text(std::string_view name, std::string_view value) {
  const FieldLayout& f = field(name);
  // An array of text fields takes one text over its whole span.
  put_text(bytes_.data(), {f.name, f.offset, f.span(), f.kind, 1}, value);
  return *this;
}

LayoutRecord& LayoutRecord::text(std::string_view name, uint32_t index, std::string_view value) {
  put_text(bytes_.data(), field(name).at(index), value);
  return *this;
}

// A block shorter than the field leaves the field's remaining bytes as they were; nothing is
// padded or cleared.
LayoutRecord& LayoutRecord::place(std::string_view name, std::span<const uint8_t> bytes) {
  const FieldLayout& f = field(name);
  if (bytes.size() > f.span()) throw std::out_of_range("block longer than its field");
  std::memcpy(bytes_.data() + f.offset, bytes.data(), bytes.size());
  return *this;
}

// Stores the character code in the field's first byte and leaves any others alone, so '1' becomes
// 0x31, where set with 1 would store the number 1.
LayoutRecord& LayoutRecord::byte(std::string_view name, char c) {
  bytes_[field(name).offset] = static_cast<uint8_t>(c);
  return *this;
}

uint64_t LayoutRecord::get(std::string_view name) const { return get_uint(bytes_.data(), field(name)); }
int64_t LayoutRecord::get_signed(std::string_view name) const { return get_int(bytes_.data(), field(name)); }
std::string_view LayoutRecord::text_of(std::string_view name) const { return field_text(bytes_.data(), field(name)); }

LayoutRecord& LayoutRecord::field_operand(uint32_t offset, const FieldOperand& operand) {
  const FieldLayout& area = field("operands");
  // The offset counts from the start of the operand area, not of the record, and the whole 30-byte
  // operand must fit. Operands at 0 and 30 therefore lie side by side, while one at 10 would
  // overwrite part of the first.
  if (offset + kFieldOperand.size > area.span()) throw std::out_of_range("field operand past the operand area");
  uint8_t* p = bytes_.data() + area.offset + offset;
  // The cast to 16 bits comes before the widening to the setter's 64-bit parameter, so -1 is
  // passed as 0xFFFF and not as a value with all 64 bits set.
  put_uint(p, kFieldOperand.field("occurs"), static_cast<uint16_t>(operand.occurs));
  put_uint(p, kFieldOperand.field("occurs_kind"), static_cast<uint16_t>(operand.occurs_kind));
  put_text(p, kFieldOperand.field("appl"), operand.appl);
  put_text(p, kFieldOperand.field("name"), operand.name);
  return *this;
}

// The occurrence members keep their defaults, number 0 and kind 2 (none).
LayoutRecord& LayoutRecord::constant_operand(uint32_t offset, std::string_view text) {
  // A constant is a field operand of no application, its text in the name.
  return field_operand(offset, {"", std::string(text)});
}

// ---- process designs ----

namespace {

// Works on any layout that names these four fields, which lets the frame-level records and the
// image key share it. STMT names its key parts differently, so design_stmt fills them itself.
void put_frame_key(LayoutRecord& r, const FrameRef& frame) {
  r.set("proc_type", frame.proc_type).text("proc_name", frame.proc_name);
  r.set("frame_class", frame.frame_class).set("frame_no", frame.frame_no);
}

// The 40-byte image key that ROW, ITEM and CHR records start with.
std::vector<uint8_t> image_key(const FrameRef& frame, uint8_t image_no) {
  LayoutRecord key(kImageKey);
  put_frame_key(key, frame);
  key.set("image_no", image_no);
  return key.bytes();
}

// The last serial the builders gave; restart_design_serials sets it back.
uint32_t serial_counter = 0;

// A serial the caller gives is returned without moving the counter. After an explicit 2, two calls
// with 0 still give 1 and 2, so a test that mixes both must choose numbers the counter will not
// reach.
uint32_t next_serial(uint32_t serial) {
  if (serial) return serial;
  return ++serial_counter;
}

}  // namespace

void restart_design_serials() { serial_counter = 0; }

LayoutRecord design_process(uint8_t type, std::string_view name) {
  LayoutRecord r(kProcess);
  r.set("proc_type", type).text("proc_name", name).text("title", name);
  return r;
}

LayoutRecord design_frame(const FrameRef& frame) {
  LayoutRecord r(kFrame);
  put_frame_key(r, frame);
  r.set("frame_kind", 1).set("row", 1).set("col", 1).set("rows", 24).set("cols", 80);
  return r;
}

LayoutRecord design_image(const FrameRef& frame, uint8_t image_no) {
  LayoutRecord r(kImage);
  put_frame_key(r, frame);
  r.set("image_no", image_no).set("row", 1).set("col", 1).set("rows", 32767).set("cols", 32767);
  // Each element is set by its index, up to the count the layout gives, because set without an
  // index describes the field as a whole rather than one cursor.
  for (uint32_t i = 0; i < kImage.field("cursors").count; ++i) r.set("cursors", i, 32767);
  return r;
}

LayoutRecord design_row(const FrameRef& frame, uint8_t image_no, uint32_t row, std::string_view text) {
  // Text longer than the field is cut to the field's length without an error.
  const size_t text_len = std::min<size_t>(text.size(), kRow.field("text").length);
  // The record ends with its text: "ABC" gives the text offset plus 3 bytes. An empty text still
  // keeps one byte of the field, so the record always reaches into it.
  LayoutRecord r(kRow, kRow.field("text").offset + std::max<size_t>(text_len, 1));
  r.place("image_key", image_key(frame, image_no)).set("row", row);
  // Copied straight into the buffer because text() would throw whenever the record is shorter than
  // the full text field. The size chosen above has room for exactly these bytes.
  std::memcpy(r.data() + kRow.field("text").offset, text.data(), text_len);
  return r;
}

LayoutRecord design_item(const FrameRef& frame, uint8_t image_no, uint32_t row, uint32_t col, std::string_view appl,
                         std::string_view field) {
  LayoutRecord r(kItem);
  // The key bytes are a temporary that lives until the end of this statement, long enough for
  // place to copy them.
  r.place("image_key", image_key(frame, image_no)).set("row", row).set("col", col);
  r.text("field_appl", appl).text("field_name", field);
  return r;
}

LayoutRecord design_chr(const FrameRef& frame, uint8_t image_no, uint32_t row, uint32_t col, uint32_t rows,
                        uint32_t cols) {
  LayoutRecord r(kChr);
  r.place("image_key", image_key(frame, image_no)).set("row", row).set("col", col).set("rows", rows).set("cols", cols);
  return r;
}

LayoutRecord design_child(const FrameRef& frame, uint8_t image_no, uint8_t option, uint32_t child_no,
                          uint8_t child_type, std::string_view child_appl, std::string_view child_proc) {
  LayoutRecord r(kChild);
  put_frame_key(r, frame);
  r.set("image_no", image_no).set("option", option).set("child_no", child_no);
  r.set("child_proc_type", child_type).text("child_appl", child_appl).text("child_proc", child_proc);
  return r;
}

// The key repeats that of the CHILD record the value belongs to, frame, image, option and child
// number, and adds seq. Those arguments must match the ones given to design_child.
LayoutRecord design_select(const FrameRef& frame, uint8_t image_no, uint8_t option, uint32_t child_no, uint32_t seq,
                           std::string_view field_appl, std::string_view field, std::string_view source_appl,
                           std::string_view source) {
  LayoutRecord r(kSelect);
  put_frame_key(r, frame);
  r.set("image_no", image_no).set("option", option).set("child_no", child_no).set("seq", seq);
  r.text("field_appl", field_appl).text("field_name", field);
  r.text("source_appl", source_appl).text("source", source);
  return r;
}

LayoutRecord design_sort(const FrameRef& frame, uint32_t seq, std::string_view field_appl, std::string_view field) {
  LayoutRecord r(kSort);
  put_frame_key(r, frame);
  r.set("seq", seq).text("field_appl", field_appl).text("field_name", field);
  return r;
}

// The key parts hold the frame class and number, then the owner's image, option, option characters
// and child number; parts the StmtKey leaves at their defaults are stored as zero or blank.
LayoutRecord design_stmt(const StmtKey& key, uint32_t stmt_no, uint16_t verb, std::string_view cond) {
  LayoutRecord r(kStmt);
  r.set("proc_type", key.frame.proc_type).text("proc_name", key.frame.proc_name);
  r.set("frame_part1", key.frame.frame_class).set("frame_part2", key.frame.frame_no);
  r.set("owner_part1", key.image_no).set("owner_part2", key.option).text("owner_part3", key.option_chars);
  r.set("owner_part4", key.child_no).set("event_point", key.event_point).set("stmt_no", stmt_no);
  // As the editor makes a new line: blank reserved word, padding and
  // operands; date words -1 (no audit stamps).
  for (const char* blank : {"reserved", "padding", "operands"}) {
    const FieldLayout& f = kStmt.field(blank);
    // Fills the whole span whatever the field's kind, since the constructor blanks text fields
    // only. Operands have to be added after this, as field_operand writes over the blanks.
    std::memset(r.data() + f.offset, ' ', f.span());
  }
  r.set("added", 0, 0xFFFFFFFFu).set("changed", 0, 0xFFFFFFFFu);
  r.text("cond", cond).set("verb", verb);
  return r;
}

// ---- dictionary ----

LayoutRecord design_element(std::string_view name, uint8_t type, uint16_t length, uint32_t serial) {
  serial = next_serial(serial);
  LayoutRecord r(kDelem);
  // For a number, length is the count of digits and is narrowed to one byte, so it must not exceed
  // 255. For the other types the initialiser is not given the type, so it is set afterwards.
  if (type == 5) {
    mc_init_delem_num(r.data(), 4, static_cast<uint8_t>(length));
  } else {
    mc_init_delem(r.data(), length);
    r.set("data_type", type);
  }
  // One serial fills all three fields, so elements with different serials differ in each of them.
  r.text("name", name).set("elem_no", serial).set("area_code", serial).set("identity", 0, serial);
  std::vector<uint8_t> bytes = r.bytes();
  // The record was built with the kDelem layout and is handed on under kElement. Any bytes gained
  // here are zero, and text fields among them are not blanked, because the constructor used below
  // takes the bytes unchanged.
  bytes.resize(kElement.size);
  return LayoutRecord(kElement, std::move(bytes));
}

LayoutRecord design_file(std::string_view name, uint8_t org, uint32_t serial) {
  serial = next_serial(serial);
  LayoutRecord r(kFile);
  r.text("name", name).set("storage_kind", 1).set("org", org);
  // The offset keeps the two kinds of area number apart while serials stay below 1000000: serial 3
  // gives record area 3 and control area 1000003.
  r.set("record_area", serial).set("control_area", 1000000 + serial);
  return r;
}

LayoutRecord design_token(std::string_view domain, uint32_t token_no, std::string_view text) {
  LayoutRecord r(kToken);
  r.set("key_byte", 0).text("domain", domain).set("token_no", token_no).text("text", text);
  return r;
}

LayoutRecord design_appl(std::string_view appl, std::string_view ver) {
  LayoutRecord r(kAppl);
  r.text("appl", appl).text("ver", ver).set("dict_stamp", 0, 0xFFFFFFFFu).set("dict_stamp", 1, 0xFFFFFFFFu);
  return r;
}

LayoutRecord design_sysdir(std::string_view db, std::string_view appl, std::string_view ver, std::string_view name) {
  LayoutRecord r(kSysdir);
  r.text("db", db).text("appl", appl).text("ver", ver).text("name", name).set("fms_code", 1);
  return r.set("struct_stamp", 0, 0xFFFFFFFFu).set("struct_stamp", 1, 0xFFFFFFFFu);
}

// ---- writing ----

void DesignRootTest::SetUp() {
  // What the tests before left (a window manager that showed a screen, its
  // keymaps, the builders' serials) goes first; the start-up below starts the
  // rest afresh.
  fresh_engine();
  restart_design_serials();
  std::string error;
  // A failure here is fatal to the set-up: GoogleTest then skips the test body but still runs
  // TearDown.
  ASSERT_TRUE(seed::start_engine_on(root.path(), error)) << error;
}

void DesignRootTest::TearDown() { core_hooks = CoreHooks{}; }

::testing::AssertionResult write_design_file(std::string_view appl, std::string_view ver, DesignFileFn describe,
                                             const std::vector<LayoutRecord>& records) {
  SysFileDesc d{};
  if (!describe(d.fd, KeyArray(d.keys), SegArray(d.segs), appl, ver))
    return ::testing::AssertionFailure() << "no description of the design file";
  seed::FileManagerSink sink;
  std::string error;
  if (!sink.create_file(d.fd, error)) return ::testing::AssertionFailure() << "create: " << error;
  for (size_t i = 0; i < records.size(); ++i)
    if (!sink.write_record(records[i].bytes(), "fixture record " + std::to_string(i), error))
      return ::testing::AssertionFailure() << "record " << i << ": " << error;
  if (!sink.finish(error)) return ::testing::AssertionFailure() << "close: " << error;
  return ::testing::AssertionSuccess();
}

namespace {

// Every record of a described file in the order of its key 0.
::testing::AssertionResult read_all(fdb& fd, std::vector<std::vector<uint8_t>>& records) {
  if (!fm_open(fd, ctl.sys_level, fm_option::kSystemOwn, 15, 15))
    return ::testing::AssertionFailure() << "open: status " << fd.status;
  arb* access = fd.arb;
  // Cleared only once the file is open, so a failed open leaves the caller's vector untouched.
  records.clear();
  const bool started = start_at(access, 0, nullptr, 0);
  // Saved before the close, so the failure message below need not read the access block after it
  // has been closed.
  const auto start_status = access->status;
  std::vector<uint8_t> buffer(fd.rec_len);
  uint16_t length = 0;
  // The buffer has room for the longest record, but only the length read is copied, so
  // variable-length records come back at their own size.
  while (started && read_next_into(access, buffer.data(), fd.rec_len, &length))
    records.emplace_back(buffer.begin(), buffer.begin() + length);
  // A failed close marks the test as failed without leaving the function, so the start status is
  // still reported.
  EXPECT_TRUE(fm_close(access, 0));
  if (!started) return ::testing::AssertionFailure() << "start: status " << start_status;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult write_all(arb* access, const std::vector<LayoutRecord>& records) {
  // Stops at the first record that fails and names its index; the records before it have already
  // been written. Each size is passed as 16 bits, so a record may have at most 65535 bytes.
  for (size_t i = 0; i < records.size(); ++i)
    if (!write_from(access, records[i].data(), static_cast<uint16_t>(records[i].size())))
      return ::testing::AssertionFailure() << "record " << i << ": status " << access->status;
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult read_design_file(std::string_view appl, std::string_view ver, DesignFileFn describe,
                                            std::vector<std::vector<uint8_t>>& records) {
  SysFileDesc d{};
  if (!describe(d.fd, KeyArray(d.keys), SegArray(d.segs), appl, ver))
    return ::testing::AssertionFailure() << "no description of the design file";
  return read_all(d.fd, records);
}

::testing::AssertionResult read_system_file(SystemFileFn describe, std::vector<std::vector<uint8_t>>& records) {
  SysFileDesc d{};
  if (!describe(d.fd, KeyArray(d.keys), SegArray(d.segs))) return ::testing::AssertionFailure() << "no description";
  return read_all(d.fd, records);
}

::testing::AssertionResult add_system_records(SystemFileFn describe, const std::vector<LayoutRecord>& records) {
  SysFileDesc d{};
  if (!describe(d.fd, KeyArray(d.keys), SegArray(d.segs))) return ::testing::AssertionFailure() << "no description";
  // Creation is tried only when the open fails. kKeepOpen leaves a new file open, so both paths
  // reach the writes below with an access block in d.fd.
  if (!fm_open(d.fd, ctl.sys_level, fm_option::kSystemOwn, 15, 15) &&
      !fm_create(d.fd, ctl.sys_level, 0, fm_option::kSystemOwn | fm_option::kKeepOpen, 15, 15))
    return ::testing::AssertionFailure() << "open or create: status " << d.fd.status;
  arb* access = d.fd.arb;
  ::testing::AssertionResult written = write_all(access, records);
  // The result is held back so that the file is closed whether or not the writes succeeded.
  EXPECT_TRUE(fm_close(access, 0));
  return written;
}

::testing::AssertionResult fill_work_file(OpenWorkFile& file, WorkFileFn describe, uint32_t level,
                                          const std::vector<LayoutRecord>& records) {
  // The description goes into the caller's object rather than a local one, because the file stays
  // open after the return and its access block points into that object.
  if (!describe(file.fd, KeyArray(file.keys), SegArray(file.segs)))
    return ::testing::AssertionFailure() << "no description of the work file";
  if (!fm_create(file.fd, level, 4, fm_option::kNoStructChecks | fm_option::kKeepOpen, 15, 15))
    return ::testing::AssertionFailure() << "create: status " << file.fd.status;
  // Set before the records are written, so the caller can still reach the open file when a write
  // fails.
  file.access = file.fd.arb;
  return write_all(file.access, records);
}

arb* message_log_file(uint16_t record_length, bool second_level) {
  SysFileDesc d;
  kd_set_seg(d.segs[0], 1, 0, 13, kSegChars, '+');
  kd_set_seg(d.segs[1], 2, 16, 4, kSegBinary, '+');
  // Both segments are described in either case, but the first level's key uses only the first, and
  // the second level's key adds the 4-byte binary one. The caller's record length has to suit the
  // level asked for.
  kd_init(d.keys[0], 0, '+', 0, d.segs, second_level ? 2 : 1);
  fd_init(d.fd, kMemoryFile, record_length, 0, d.keys, 1);
  fd_name_work(d.fd, "TS", second_level ? "M2" : "M1", kDirData);
  EXPECT_TRUE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15));
  return d.fd.arb;
}

}  // namespace vorn::test
