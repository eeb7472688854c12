// DD_CMPL on small fixture dictionaries: the records it writes, the skip
// test, the trace, and dictionaries that are incomplete or damaged.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "dictionary/dictionary_compile.h"
#include "dictionary/file_compile.h"
#include "dictionary/message_log.h"
#include "dictionary_fixture.h"

namespace vorn::test {
namespace {

// Short names for looking up a field's layout: E in the element layout kDelem, R in the file
// layout kFile.
const FieldLayout& E(const char* name) { return kDelem.field(name); }
const FieldLayout& R(const char* name) { return kFile.field(name); }

// Reads an unsigned number at the place and width the layout gives, so the tests need not repeat
// offsets.
uint64_t at(const std::vector<uint8_t>& rec, const FieldLayout& f) { return get_uint(rec.data(), f); }

// Sets an environment variable for the life of the object, or removes it when value is null. The
// destructor removes the variable and does not bring back an earlier value. Only the name's
// pointer is kept, so the name must outlive the object; the tests pass literals.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvVar() { unsetenv(name_); }

 private:
  const char* name_;
};

// The tests put source records into the dictionary, run compile(), and read back the compiled
// records, the message log and the reports.
class CompileTest : public DictionaryTest {
 protected:
  // ORDERS: an order number (alpha, primary key), an amount (binary), a
  // date (text), a flag (logic) and a header element.
  void orders() {
    // The lengths add up to the record: the mask of six X gives 6 bytes, the binary amount takes
    // 4, the date text 8 and the flag 1, which makes 19.
    put(fd_domain, {domain_rec("CODE", 4, 1, "XXXXXX"), domain_rec("AMOUNT", 1, 1, "999,999.99-"),
                    domain_rec("WHEN", 2, 3, "66/55/77"), domain_rec("FLAG", 3, 0)});
    put(fd_record, {record_rec("ORDERS").num("class_col", 2).num("class_row", 1)});
    // The last argument is the field's place in the record. NOTES names no domain and has
    // elem_class 3, so it takes no bytes.
    put(fd_field, {field_rec("ORDER NO", "CODE", "ORDERS", 1).num("key_kind", 0),
                   field_rec("AMOUNT", "AMOUNT", "ORDERS", 2), field_rec("ORDER DATE", "WHEN", "ORDERS", 3),
                   field_rec("PAID", "FLAG", "ORDERS", 4), field_rec("NOTES", "", "ORDERS", 5).num("elem_class", 3)});
  }
  std::string traced(const std::string& name) {
    // The trace goes to standard output. Its text is returned, and an empty string means that the
    // compile printed nothing.
    testing::internal::CaptureStdout();
    compile(name, true);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(CompileTest, AFileCompilesIntoElementFileAndBitmapRecords) {
  orders();
  compile("ORDERS");
  // Four binary bytes at offset 6 are not on a 4-byte boundary. That message alone is expected,
  // and the compile still stores its records.
  EXPECT_EQ(message_numbers(), std::vector<uint32_t>{100055}) << "the amount starts at byte 6";
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();

  const auto file = file_record("ORDERS");
  ASSERT_TRUE(file);
  EXPECT_EQ(at(*file, R("rec_len")), 19u);
  // An area code is the class times 1000000 plus a number within the class, so 3000001 is number 1
  // of class 3.
  EXPECT_EQ(at(*file, R("record_area")), 3000001u) << "row 1, column 2: class 3";
  EXPECT_EQ(at(*file, R("control_area")), 2000001u) << "a control area's class is at most 2";
  EXPECT_EQ(at(*file, R("key_count")), 1u);
  EXPECT_EQ(at(*file, R("key_segs").at(0)), 1u);
  EXPECT_EQ(at(*file, R("key_lengths").at(0)), 6u);
  EXPECT_EQ(at(*file, R("key_elements").at(0)), 1u);
  EXPECT_EQ((*file)[R("role1_flag").offset], '0');
  for (const char* stamp : {"compile_stamp", "struct_stamp", "area_stamp"})
    EXPECT_FALSE(stamp_is_none(file->data(), R(stamp).offset)) << stamp;

  // The primary key's element, byte for byte against its layout.
  const auto order_no = element("ORDER NO");
  ASSERT_TRUE(order_no);
  ASSERT_EQ(order_no->size(), kElement.size);
  // The expected record starts from the FIELD record, as the element takes over its first part.
  // Everything from byte 300 on is cleared and then filled with the compiled values, so a byte
  // that the compile sets by mistake is caught.
  Rec want(kDelem);
  want.bytes() = field_rec("ORDER NO", "CODE", "ORDERS", 1).num("key_kind", 0).bytes();
  want.bytes().resize(kDelem.size, 0);
  std::memset(want.bytes().data() + 300, 0, kDelem.size - 300);
  want.num("area_code", 3000001).num("offset", 0).num("length", 6).num("occurs", 1).num("key_no", 0);
  want.text("label", "ORDER NO").text("heading_1", "").text("heading_2", "ORDER NO_");
  want.num("class_col", 2).num("class_row", 1).num("file_byte", 0);
  want.num("fld_no", 1).num("data_type", 1).text("initial_value", "").text("null_value", "");
  want.text("edit_mask", "XXXXXX").text("display_mask", "").num("dom_low_op", 255).num("dom_high_op", 255);
  want.text("dom_low_range", "").text("dom_high_range", "").text("alpha_flag", "1").text("pad_char", " ");
  want.text("blank_handling", "0").text("signed", "0");
  // The stamp can't be known beforehand, so it is taken from the FILE record. The comparison then
  // also shows that file and element carry the same stamp.
  std::memcpy(want.bytes().data() + E("compile_stamp").offset, file->data() + R("compile_stamp").offset, 8);
  // The record is built in the kDelem layout but compared in the stored size, so it is brought to
  // kElement.size last.
  want.bytes().resize(kElement.size);
  EXPECT_EQ(*order_no, want.bytes());

  const struct {
    const char* name;
    uint16_t offset, length, fld_no;
    uint8_t type;
  } layout[] = {{"AMOUNT", 6, 4, 2, 5}, {"ORDER DATE", 10, 8, 3, 4}, {"PAID", 18, 1, 4, 11}, {"NOTES", 0, 0, 0, 0}};
  for (const auto& l : layout) {
    SCOPED_TRACE(l.name);
    const auto e = element(l.name);
    ASSERT_TRUE(e);
    EXPECT_EQ(at(*e, E("offset")), l.offset);
    EXPECT_EQ(at(*e, E("length")), l.length);
    EXPECT_EQ(at(*e, E("fld_no")), l.fld_no);
    EXPECT_EQ(at(*e, E("data_type")), l.type);
    // The value 255 marks an element that is no key, since 0 is already the primary key's number.
    EXPECT_EQ(at(*e, E("key_no")), 255u);
    EXPECT_EQ(at(*e, E("area_code")), l.type ? 3000001u : 0u) << "a header element owns no area";
  }
  // One number of each class taken.
  const auto pages = all(fd_bitmap);
  // The record area is of class 3 and the control area of class 2, so there are two pages. Each
  // has handed out number 1, which makes its highest number 1 and sets the lowest bit of its first
  // byte.
  ASSERT_EQ(pages.size(), 2u);
  for (const auto& p : pages) {
    EXPECT_EQ(get_u32(p.data(), kBitmap.field("highest").offset), 1u);
    EXPECT_EQ(p[kBitmap.field("bits").offset], 1);
  }
  // The RECORD record takes the compiled first 140 bytes but keeps its own
  // record length.
  const auto record = all(fd_record).at(0);
  EXPECT_EQ(std::memcmp(record.data() + 100, file->data() + 100, 40), 0);
  // Bytes 98 and 99 hold the record length. They stay 0 in the RECORD record, although the
  // compiled length is 19.
  EXPECT_EQ(get_u16(record.data(), 98), 0u);
  // The domains were compiled on the way.
  const auto amount = domain("AMOUNT");
  EXPECT_EQ(at(*amount, kDomain.field("eff_category")), 1u);
  EXPECT_FALSE(stamp_is_none(amount->data(), kDomain.field("compile_stamp").offset));
}

TEST_F(CompileTest, AFileWithoutRecordDefinitionGivesOneMessageAndChangesNothing) {
  orders();
  compile("CUSTOMER");
  const auto lines = log();
  // One line only: the compile stops at the missing RECORD record and does not go on to complain
  // about fields.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].msg_no, 100250u);
  EXPECT_EQ(lines[0].level, kMsgLevelFile);
  EXPECT_EQ(lines[0].object, "CUSTOMER");
  EXPECT_EQ(lines[0].kind, 2);
  const auto first = first_level().at(0);
  // The first-level record's key begins with 5 characters followed by the file name in 8, hence
  // the 13 compared.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data()), 13), "TST01CUSTOMER");
  EXPECT_EQ(at(first, kDbMsg1.field("count")), 1u);
  EXPECT_TRUE(all(fd_file).empty());
  EXPECT_TRUE(all(fd_element).empty());
}

TEST_F(CompileTest, AnUnchangedFileIsSkippedUnlessASummaryIsWanted) {
  orders();
  const std::string first = traced("ORDERS");
  // The 17 characters are the file line, its line end and the first tab of the next line. The
  // number of tabs shows the depth: two before a field, three before its domain.
  EXPECT_EQ(first.substr(0, 17), "ORDERS   (file)\n\t");
  EXPECT_NE(first.find("\t\tORDER NO               (domain field)\n\t\t\tCODE                   (domain)\n"),
            std::string::npos)
      << first;
  const auto before = file_record("ORDERS");
  const size_t logged = log().size();
  EXPECT_EQ(traced("ORDERS"), "") << "the second call stops at the skip test";
  EXPECT_EQ(log().size(), logged);
  // The whole record is compared, stamps included, so a skipped compile must not even renew a
  // stamp.
  EXPECT_EQ(file_record("ORDERS"), before);
  EXPECT_EQ(reports.count(), 0u);
  // With this variable set the skip test no longer stops the compile. It holds until the end of
  // the test.
  EnvVar summary("DD_SUMMARY_FILE", "1");
  EXPECT_EQ(traced("ORDERS").substr(0, 16), "ORDERS   (file)\n");
  // A compile again keeps both codes: the file's own FILE record holding
  // them is no other object.
  EXPECT_EQ(at(*file_record("ORDERS"), R("record_area")), at(*before, R("record_area")));
  EXPECT_EQ(at(*file_record("ORDERS"), R("control_area")), at(*before, R("control_area")));
  // A new number for either area would leave its mark in the bitmap; the pages are still the two
  // from the first compile.
  EXPECT_EQ(all(fd_bitmap).size(), 2u);
}

TEST_F(CompileTest, AlignmentMessagesFollowTheEnvironment) {
  orders();
  const struct {
    const char* allow;
    std::vector<uint32_t> messages;
  } cases[] = {{nullptr, {100055, 100045}}, {"1", {100050, 100040}}};
  for (const auto& c : cases) {
    EnvVar allow("VORN_ALLOW_MISALIGNS", c.allow);
    EnvVar summary("DD_SUMMARY_FILE", "1");  // compiles again each time
    // The log keeps growing over the cases, so only the lines added after this point belong to the
    // present one.
    const size_t before = log().size();
    traced("ORDERS");
    std::vector<uint32_t> got;
    for (size_t i = before; i < log().size(); ++i) got.push_back(log()[i].msg_no);
    EXPECT_EQ(got, c.messages) << (c.allow ? "allowed" : "not allowed");
  }
}

TEST_F(CompileTest, FileCompileFaultsAreLoggedAndStoreNothing) {
  put(fd_domain, {domain_rec("CODE", 4, 1, "XXXXXX").num("alpha_subkind", 0)});
  const auto role2 = [](const std::string& name, uint32_t n) { return field_rec(name, "CODE", "ROLES", n).num("role", 2); };
  // Files meant to show other faults are mostly kOrgPlain, so that the lack of a primary key adds
  // no message 100670 to theirs. NOKEY keeps the default organisation to provoke it.
  put(fd_record, {record_rec("ROLES", kOrgPlain), record_rec("NOKEY"), record_rec("EMPTY"), record_rec("BIG", kOrgPlain),
                  record_rec("WIDE", kOrgPlain), record_rec("GROUPS", kOrgPlain)});
  put(fd_field, {role2("R1", 1), role2("R2", 2), field_rec("NK", "CODE", "NOKEY", 1).num("key_kind", 4),
                 field_rec("HUGE", "CODE", "BIG", 1).num("occurs", 6000),
                 field_rec("LATE", "CODE", "BIG", 2),
                 field_rec("HALF", "CODE", "WIDE", 1).num("occurs", 5000),
                 field_rec("TOO WIDE", "CODE", "WIDE", 2).num("occurs", 6000),
                 field_rec("GRP", "CODE", "GROUPS", 1).num("elem_class", 2)});
  const struct {
    const char* file;
    std::vector<uint32_t> messages;
  } cases[] = {
      {"ROLES", {100640}},   // two alpha fields claim role 2
      {"NOKEY", {100670}},   // a keyed file with only an alternate key
      {"EMPTY", {100260}},   // no fields
      {"BIG", {100690}},     // the second field starts beyond offset 32767
      {"WIDE", {100690}},    // the second field would end beyond the record's 16-bit length
      {"GROUPS", {100290, 100630}},  // a group without its thru element, still open at the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    compile(c.file);
    // The six files share one log, so the messages are picked by file name.
    EXPECT_EQ(message_numbers(c.file), c.messages);
    EXPECT_FALSE(file_record(c.file));
  }
}

TEST_F(CompileTest, AlternateKeysAreNumberedAndAnOutOfRangeNumberIsNoClaim) {
  put(fd_domain, {domain_rec("CODE", 4, 1, "XXXX")});
  put(fd_record, {record_rec("KEYS")});
  // The file has four keys, so the valid numbers are 0 to 3. The primary has 0, B and C claim 3
  // and 1, and D's claim of 40 is out of range, which leaves 2 for D.
  put(fd_field, {field_rec("A PRIMARY", "CODE", "KEYS", 1).num("key_kind", 0).num("key_no", 0),
                 field_rec("B ALT", "CODE", "KEYS", 2).num("key_kind", 1).num("key_no", 3),
                 field_rec("C ALT", "CODE", "KEYS", 3).num("key_kind", 1).num("key_no", 1),
                 field_rec("D ALT", "CODE", "KEYS", 4).num("key_kind", 1).num("key_no", 40)});
  compile("KEYS");
  EXPECT_TRUE(message_numbers().empty());
  const auto file = file_record("KEYS");
  ASSERT_TRUE(file);
  EXPECT_EQ(at(*file, R("key_count")), 4u);
  // Claims 3 and 1 fit a file of four keys and stay.
  EXPECT_EQ(at(*element("B ALT"), E("key_no")), 3u);
  EXPECT_EQ(at(*element("C ALT"), E("key_no")), 1u);
  EXPECT_EQ(at(*element("D ALT"), E("key_no")), 2u) << "number 40 is no claim: the lowest free one";
  // The number given is also written back to the source FIELD record, not only to the compiled
  // element.
  EXPECT_EQ(at(*field("D ALT"), kField.field("key_no")), 2u);
  // With only two alternates, claims 1 and 3 are numbered afresh by name.
  put(fd_record, {record_rec("KEYS2")});
  put(fd_field, {field_rec("P2", "CODE", "KEYS2", 1).num("key_kind", 0),
                 field_rec("X2", "CODE", "KEYS2", 2).num("key_kind", 1).num("key_no", 3),
                 field_rec("Y2", "CODE", "KEYS2", 3).num("key_kind", 1).num("key_no", 1)});
  compile("KEYS2");
  EXPECT_TRUE(message_numbers().empty());
  EXPECT_EQ(reports.count(), 0u);
  // Three keys allow only 0 to 2, so X2's claim of 3 can't stand. Y2's fitting claim of 1 is then
  // dropped too, and the alternates are numbered by name: X2 gets 1 and Y2 gets 2.
  EXPECT_EQ(at(*element("X2"), E("key_no")), 1u);
  EXPECT_EQ(at(*element("Y2"), E("key_no")), 2u);
}

TEST_F(CompileTest, DesignFilesOfTheDesignApplicationHaveFixedStructureStamps) {
  add_appl("0AD");
  put(fd_domain, "0AD", {domain_rec("NAME", 4, 1, "XXXXXXXX")});
  put(fd_record, "0AD", {record_rec("FIELD"), record_rec("OTHER")});
  put(fd_field, "0AD", {field_rec("FIELD NAME", "NAME", "FIELD", 1).num("key_kind", 0),
                        field_rec("OTHER NAME", "NAME", "OTHER", 1).num("key_kind", 0)});
  compile("FIELD", false, "0AD");
  compile("OTHER", false, "0AD");
  EXPECT_TRUE(message_numbers().empty());
  const auto fixed = file_record("FIELD", "0AD");
  ASSERT_TRUE(fixed);
  // The stamp takes 8 bytes from 132 on. A fixed one has 0 in its first half and the number from
  // the table in its second, here 3 for FIELD.
  EXPECT_EQ(get_u32(fixed->data(), 132), 0u);
  EXPECT_EQ(get_u32(fixed->data(), 136), 3u);
  const auto other = file_record("OTHER", "0AD");
  ASSERT_TRUE(other);
  EXPECT_TRUE(stamp_is_none(other->data(), 132)) << "a name outside the table keeps its stamp";
  // The lookup gets a bare pointer without a length, so names are passed padded with blanks to the
  // full 8 characters.
  EXPECT_EQ(fixed_structure_stamp(reinterpret_cast<const uint8_t*>("BITMAP  ")), 1u);
  EXPECT_EQ(fixed_structure_stamp(reinterpret_cast<const uint8_t*>("STMT    ")), 2u);
}

TEST_F(CompileTest, MissingDictionaryFilesAreLoggedAndTheCompiledOnesCreated) {
  add_appl("NEW");
  compile("ORDERS", false, "NEW");
  EXPECT_EQ(message_numbers(), std::vector<uint32_t>{100090});
  // The files are opened in order and those that are to be written are created on the way, so a
  // failure leaves behind what came before it: ELEMENT is there, FILE is not.
  EXPECT_TRUE(exists(fd_element, "NEW")) << "created before the DOMAIN file was missed";
  EXPECT_FALSE(exists(fd_file, "NEW"));
  EXPECT_TRUE(reported("Cannot open DOMAIN file"));
  // With the source files there, FILE and BITMAP are created too, and a
  // missing TOKEN file is no error.
  create(fd_domain, "NEW");
  create(fd_field, "NEW");
  create(fd_record, "NEW");
  compile("ORDERS", false, "NEW");
  // The log still holds 100090 from the first call. The second call gets past the missing files
  // and ends at 100250, as the new RECORD file has no ORDERS.
  EXPECT_EQ(message_numbers(), (std::vector<uint32_t>{100090, 100250}));
  EXPECT_TRUE(exists(fd_file, "NEW"));
  EXPECT_TRUE(exists(fd_bitmap, "NEW"));
  EXPECT_FALSE(exists(fd_token, "NEW"));
}

TEST_F(CompileTest, ADamagedFieldFileIsAClearErrorAndNothingIsLost) {
  orders();
  compile("ORDERS");
  const auto before = file_record("ORDERS");
  std::string path;
  // The path is searched for by file name, with or without the extension, so the test does not
  // depend on the directory layout.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path()))
    if (entry.path().filename() == "FIELD.dat" || entry.path().filename() == "FIELD") path = entry.path();
  ASSERT_FALSE(path.empty());
  {
    // Opening for both input and output keeps the old contents, so only the first 31 bytes are
    // overwritten. The enclosing block closes the stream, which puts the damage on disk before the
    // next compile.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0);
    f.write("garbage garbage garbage garbage", 31);
  }
  put(fd_file, {});  // nothing: the file stays as compiled
  auto stale = *before;
  put_no_stamp(stale.data(), R("compile_stamp").offset);
  // Reports made up to here are dropped, so that those checked below come from the compile of the
  // damaged file.
  reports.clear();
  compile("ORDERS");
  EXPECT_FALSE(log().empty());
  EXPECT_EQ(log().back().msg_no, 100140u);
  EXPECT_FALSE(reports.all().empty());
  // The earlier FILE record must survive a failed compile byte for byte.
  EXPECT_EQ(file_record("ORDERS"), before) << "the compiled file is untouched";
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

// The record images go into INITIAL records in pieces of 1000 bytes. The
// images themselves come from a part of the file compile that is not here;
// a stand-in marks each element's bytes.
class ImagePiecesTest : public CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    saved_ = file_compile_parts;
    // The replacement fills an element's bytes with 'I' in the initial image and 'N' in the null
    // image, so the last byte of a stored piece tells which image it was cut from. It relies on
    // offset and length being already set in the element.
    file_compile_parts.build_images = [](dd_ctx& ctx, uint8_t* delem) {
      const auto offset = get_uint(delem, kDelem.field("offset"));
      const auto length = get_uint(delem, kDelem.field("length"));
      std::memset(ctx.init_image + offset, 'I', length);
      std::memset(ctx.null_image + offset, 'N', length);
      return true;
    };
  }
  void TearDown() override {
    // The table of parts is global, so the saved one is put back before the base class tears down.
    // Otherwise later tests would compile with the marking function.
    file_compile_parts = saved_;
    CompileTest::TearDown();
  }
  FileCompileParts saved_;
};

TEST_F(ImagePiecesTest, AnImageIsStoredInPiecesOfAThousandBytes) {
  // BLOCK has no mask and gets its length of 1000 directly. EXACT is therefore just one piece
  // long, and OVER, with one more character, is 1001.
  put(fd_domain, {domain_rec("BLOCK", 4, 1, "").num("length", 1000), domain_rec("ONE", 4, 1, "X")});
  put(fd_record, {record_rec("EXACT", kOrgPlain), record_rec("OVER", kOrgPlain)});
  put(fd_field, {field_rec("E1", "BLOCK", "EXACT", 1), field_rec("O1", "BLOCK", "OVER", 1),
                 field_rec("O2", "ONE", "OVER", 2)});
  compile("EXACT");
  compile("OVER");
  EXPECT_TRUE(message_numbers().empty());
  std::vector<std::string> pieces;
  for (const auto& p : all(fd_initial)) {
    const std::string name = text_at(p, kInitial.field("file_name"));
    // Each entry reads as name, kind/piece, length and last byte. The 13 taken off are the key
    // bytes before the image: name 8, kind 1, piece number 4.
    pieces.push_back(name + " " + std::to_string(p[8]) + "/" + std::to_string(get_u32(p.data(), 9)) + " " +
                     std::to_string(p.size() - 13) + " " + static_cast<char>(p.back()));
  }
  EXPECT_EQ(pieces, (std::vector<std::string>{"EXACT 1/1 1000 I", "EXACT 2/1 1000 N", "OVER 1/1 1000 I",
                                              "OVER 1/2 1 I", "OVER 2/1 1000 N", "OVER 2/2 1 N"}));
  // A compile again replaces the pieces.
  EnvVar summary("DD_SUMMARY_FILE", "1");
  compile("OVER");
  // EXACT keeps its 2 pieces and OVER has 4 again. If the new ones were added to the old, there
  // would be 10.
  EXPECT_EQ(all(fd_initial).size(), 6u);
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

TEST_F(CompileTest, AnApplicationIdThatWouldLeaveTheDataRootCompilesNothing) {
  const std::string outside = std::filesystem::path(root.path()).parent_path();
  // Names the engine would make beside the root if an id escaped it (the
  // directory is shared with others, so only these are looked at).
  const auto entries_outside = [&] {
    size_t n = 0;
    // Adding the result of exists() counts 1 for each name found. The count is compared before and
    // after, so an entry that was already there does no harm.
    for (const char* name : {"00", "01", "0AD", "Data", "ELEMENT", "b", "a"})
      n += std::filesystem::exists(std::filesystem::path(outside) / name);
    return n;
  };
  const size_t before = entries_outside();
  // The ids cover a step up to the parent, a separator inside the id, and a separator alone.
  for (const char* appl : {"..", "a/b", "/"}) {
    SCOPED_TRACE(appl);
    compile("ORDERS", false, appl);
    const auto lines = log();
    ASSERT_FALSE(lines.empty());
    // The log holds the lines of the earlier ids too, so the last line is the one that belongs to
    // this id.
    EXPECT_EQ(lines.back().msg_no, 100110u) << "the ELEMENT file cannot be had";
  }
  EXPECT_EQ(entries_outside(), before);
}

}  // namespace
}  // namespace vorn::test
