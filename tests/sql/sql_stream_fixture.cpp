/*
 * Builds SQL files out of hand-filled blocks and drives them straight through sb_vector. SetUp
 * installs op_fields() as the driver's field source and fills the settings record; open_file then
 * has SqlOpFile allocate and bind its blocks, and creates the table through a temporary stream.
 * new_stream adds access blocks to that file, and its first call opens the physical file if
 * nothing has yet.
 */
#include "sql/sql_stream_fixture.h"

#include <cstring>

#include "core/bytes.h"
#include "files/status/sys_error_text.h"
#include "sql/sql_driver.h"

namespace vorn::test {

namespace {

bool read_op_fields(const lfb*, std::vector<SqlField>& out) {
  out = op_fields();
  return true;
}

// Blank-pads the field and cuts text longer than it.
void set_text(uint8_t* record, const FieldLayout& field, const std::string& text) {
  std::memset(record + field.offset, ' ', field.length);
  std::memcpy(record + field.offset, text.data(), std::min<size_t>(text.size(), field.length));
}

}  // namespace

std::vector<SqlField> op_fields() {
  std::vector<SqlField> fields(4);
  const char* names[] = {"AREA", "CODE", "GRP", "NOTE"};
  // The fields cover the record without gaps: NOTE starts at 12 and is 20 long, which makes 32
  // bytes. The key segments in SqlOpFile repeat these offsets, so change both together.
  const uint16_t offsets[] = {0, 4, 8, 12}, lengths[] = {4, 4, 4, 20};
  for (size_t i = 0; i < fields.size(); ++i) {
    fields[i].name = names[i];
    fields[i].offset = offsets[i];
    fields[i].length = lengths[i];
  }
  fields[2].data_type = kFieldBinary;
  fields[2].is_signed = false;
  return fields;
}

SqlOpFile::SqlOpFile(const std::string& name, uint8_t* directory, uint8_t* settings, const std::string& root) {
  std::memset(lfn_, ' ', sizeof lfn_);
  put_u32(lfn_, 4, 0);
  std::memcpy(lfn_ + 8, "ORD", 3);
  std::memcpy(lfn_ + 11, "01", 2);
  std::memcpy(lfn_ + 13, name.data(), std::min<size_t>(name.size(), 8));
  std::memcpy(lfn_ + 21, "DB1", 3);
  lfn_[29] = kDirData;
  segs_[0] = {0, 0, 4};
  segs_[1] = {0, 4, 4};
  segs_[1].order = '-';
  segs_[2] = {0, 8, 4};
  segs_[2].type = kSegBinary;
  // Key 0 joins two segments, 4 + 4 = 8 bytes. The blocks point into this object's own arrays, so
  // it must stay at one address.
  keys_[0] = kdb{0, '+', 8, 0, 2, &segs_[0]};
  keys_[1] = kdb{1, '+', 4, kKeyDup, 1, &segs_[2]};
  physical.key_section.keys = keys_;
  physical.key_section.key_count = 2;
  physical.record_length = kOpRecordLength;
  physical.vector = &sb_vector;
  file.physical = &physical;
  file.lfn = lfn_;
  const txt_desc path{static_cast<uint16_t>(root.size()), root.c_str()};
  allocated = sb_alloc_fi(&file, nullptr, &path, directory, settings) && sb_bind(&file, directory, settings);
}

SqlOpFile::~SqlOpFile() {
  // Streams are detached while the file is still bound, and the identity is freed last.
  for (Stream& s : streams_) sb_vector.fms_detach(&s.owner->embedded, s.strm.get());
  sb_unbind(&file);
  sb_free_id(&physical);
}

arb* SqlOpFile::new_stream() {
  Stream s;
  s.owner = std::make_unique<sarb>();
  s.strm = std::make_unique<STRM>();
  s.buffer.assign(kOpRecordLength, 0);
  arb* a = &s.owner->embedded;
  s.owner->access = a;
  s.owner->current = s.strm.get();
  a->owner = s.owner.get();
  a->buffer_size = kOpRecordLength;
  a->record_length = kOpRecordLength;
  a->record = s.buffer.data();
  a->lock_wait = 0xFFFFFFFF;
  s.strm->owner = s.owner.get();
  s.strm->file = &file;
  s.strm->vector = &sb_vector;
  EXPECT_TRUE(sb_vector.fms_attach(a, s.strm.get()));
  if (!physical.opened) {
    EXPECT_TRUE(sb_vector.fms_open(a, s.strm.get())) << a->status << " " << last_system_error_text();
  }
  // Moving s keeps the heap blocks and the buffer in place, so the pointers set above and the
  // returned one stay valid.
  streams_.push_back(std::move(s));
  return a;
}

const fms_vector& SqlOpFile::vector() const { return sb_vector; }
SqlTable* SqlOpFile::table() const { return sb_table_of(&file); }

void SqlStreamTest::SetUp() {
  SqlTableTest::SetUp();
  // A skip or fatal failure in the base SetUp only returns from that function, so it is checked
  // here.
  if (IsSkipped() || HasFatalFailure()) return;
  sql_field_source.read = read_op_fields;
  std::memset(settings_, ' ', sizeof settings_);
  std::memcpy(settings_, "GRP", 3);
  std::memset(directory_, ' ', sizeof directory_);
  set_text(settings_, kSysdflt.field("fms_group"), fms_group_text(*backend));
}

void SqlStreamTest::TearDown() {
  // The file destructors still call the driver, so they run before the base fixture is torn down.
  files_.clear();
  sql_field_source.read = nullptr;
  SqlTableTest::TearDown();
}

SqlOpFile& SqlStreamTest::open_file(const std::string& name) {
  files_.push_back(std::make_unique<SqlOpFile>(name, directory_, settings_, backend->directory()));
  SqlOpFile& f = *files_.back();
  EXPECT_TRUE(f.allocated) << last_system_error_text();
  arb a;
  STRM s;
  s.file = &f.file;
  EXPECT_TRUE(sb_vector.fms_create(&a, &s)) << a.status << " " << last_system_error_text();
  return f;
}

}  // namespace vorn::test
