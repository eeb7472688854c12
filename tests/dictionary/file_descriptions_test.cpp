// File descriptions built from the dictionary and from a data file's STRUCT
// file, against goldens: identity, attributes, keys and their segments.
#include <algorithm>
#include <cstring>
#include <sstream>

#include "core/control_block.h"
#include "dictionary/file_descriptions.h"
#include "dictionary_fixture.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"

namespace vorn::test {
namespace {

const FieldLayout& R(const char* name) { return kFile.field(name); }

// A description as text: its identity and attributes, then each key.
std::string render(const NativeDescription& d) {
  std::ostringstream out;
  const fdb& f = d.fd;
  out << std::string(f.appl, 3) << "/" << std::string(f.ver, 2) << "/" << std::string(f.name, 8) << "/"
      << std::string(f.db, 3) << "/" << std::string(f.targ_appl, 3) << " len " << f.rec_len << " var "
      << int(f.var_len) << " variant " << int(f.variant) << " kind " << int(f.kind) << " org " << int(f.org)
      << " keys " << int(f.key_count) << " share " << int(f.share) << " access " << int(f.access);
  for (int k = 0; f.keys && k < f.key_count; ++k) {
    const kdb& kd = f.keys[k];
    out << "\n key " << int(kd.key_no) << " '" << char(kd.order) << "' len " << int(kd.key_len) << " flags "
        << int(kd.flags) << ":";
    for (int s = 0; s < kd.seg_count; ++s) {
      const key_seg& g = kd.segs[s];
      out << " [" << g.fld_no << " " << g.offset << " " << g.length << " " << int(g.type) << " '" << char(g.order)
          << "']";
    }
  }
  return out.str();
}

class DescriptionTest : public DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    put(fd_domain, {domain_rec("CODE", 4, 1, "XXXX"), domain_rec("C1", 4, 1, "X"),
                    domain_rec("WHEN", 2, 1, "8877/66/55 44:33"), domain_rec("COUNT", 1, 1, "9999")});
    put(fd_record, {record_rec("ORDERS").text("var_len", "1").text("flag_20", "1"), record_rec("NOTES", kOrgPlain)});
    put(fd_field, {field_rec("ORDER NO", "CODE", "ORDERS", 1).num("key_kind", 0).text("dups", "0"),
                   field_rec("WHEN", "WHEN", "ORDERS", 2).num("key_kind", 1).text("order", "-"),
                   field_rec("G", "", "ORDERS", 3).num("elem_class", 2).text("ref_name", "LINES").num("key_kind", 2)
                       .text("dups", "1"),
                   field_rec("LINE", "C1", "ORDERS", 4).num("occurs", 2).text("order", "-"),
                   field_rec("LINES", "WHEN", "ORDERS", 5), field_rec("QTY", "COUNT", "ORDERS", 6),
                   field_rec("TEXT", "CODE", "NOTES", 1)});
    compile("ORDERS");
    compile("NOTES");
    // LINES, an 8-byte binary date, starts at 14.
    EXPECT_EQ(message_numbers(), std::vector<uint32_t>{100055});
  }
};

const char* kOrdersGolden =
    "TST/01/ORDERS  /DM1/    len 24 var 1 variant 2 kind 1 org 3 keys 3 share 15 access 0\n"
    // The primary key; WHEN, an 8-byte binary date split in two; the group
    // G over both occurrences of LINE and LINES (key numbers go by element
    // name: G 1, WHEN 2).
    " key 0 ' ' len 4 flags 4: [1 0 4 1 '+']\n"
    " key 2 '-' len 8 flags 17: [2 4 4 8 '+'] [3 8 4 8 '+']\n"
    " key 1 ' ' len 10 flags 3: [4 12 1 1 '-'] [5 13 1 1 '-'] [6 14 4 8 ' '] [7 18 4 8 ' ']";

TEST_F(DescriptionTest, FromTheDictionary) {
  NativeDescription d;
  ASSERT_TRUE(bld_native_fdb(&d, identity("TST", "ORDERS"), kFromDictionary, msg1, msg2));
  EXPECT_EQ(render(d), kOrdersGolden);
  EXPECT_EQ(std::memcmp(d.fd.stamp, file_record("ORDERS")->data() + R("struct_stamp").offset, 8), 0);

  NativeDescription notes;
  ASSERT_TRUE(bld_native_fdb(&notes, identity("TST", "NOTES"), kFromDictionary, msg1, msg2));
  EXPECT_EQ(render(notes), "TST/01/NOTES   /DM1/    len 4 var 0 variant 0 kind 1 org 2 keys 0 share 15 access 0");
  EXPECT_EQ(notes.fd.keys, nullptr);
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
}

TEST_F(DescriptionTest, TheElementAndFileDesignFilesHaveFixedDescriptions) {
  // No dictionary of "0AD" exists here: nothing is read.
  NativeDescription d;
  ASSERT_TRUE(bld_native_fdb(&d, identity("0AD", "ELEMENT", "TST"), kFromDictionary, msg1, msg2));
  EXPECT_EQ(d.fd.key_count, 5);
  EXPECT_EQ(d.fd.rec_len, kElement.size);
  EXPECT_EQ(std::string(d.fd.targ_appl, 3), "TST");
  EXPECT_EQ(d.fd.share, 15);
  ASSERT_TRUE(bld_native_fdb(&d, identity("0AD", "FILE", "TST"), kFromDictionary, msg1, msg2));
  EXPECT_EQ(d.fd.key_count, 3);
  EXPECT_EQ(d.fd.rec_len, kFile.size);
}

TEST_F(DescriptionTest, FromTheStructFileTheStructureTheFileWasCreatedWith) {
  write_struct_file("ORDERS");

  // The dictionary changes: the alternate key goes.
  replace_all(fd_field, {field_rec("ORDER NO", "CODE", "ORDERS", 1).num("key_kind", 0).text("dups", "0"),
                         field_rec("WHEN", "WHEN", "ORDERS", 2), field_rec("TEXT", "CODE", "NOTES", 1)});
  setenv("DD_SUMMARY_FILE", "1", 1);
  compile("ORDERS");
  unsetenv("DD_SUMMARY_FILE");
  NativeDescription now, then;
  ASSERT_TRUE(bld_native_fdb(&now, identity("TST", "ORDERS"), kFromDictionary, msg1, msg2));
  EXPECT_EQ(now.fd.key_count, 1);
  ASSERT_TRUE(bld_native_fdb(&then, identity("TST", "ORDERS"), kFromStructFile, msg1, msg2));
  EXPECT_EQ(render(then), kOrdersGolden);

  // A file without a STRUCT file: its status, no internal error.
  NativeDescription none;
  EXPECT_FALSE(bld_native_fdb(&none, identity("TST", "NOTES"), kFromStructFile, msg1, msg2));
  EXPECT_NE(none.fd.status, 0u);
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
}

// A STRUCT file that ends before the records it must hold is reported and
// fails with a status the caller can act on, never with status 0.
TEST_F(DescriptionTest, ADamagedStructFileFailsWithAStatus) {
  const std::vector<std::vector<uint8_t>> whole = struct_records("ORDERS");
  std::vector<uint8_t> header_past_end = whole[0];
  put_u32(header_past_end.data(), 0, 9);  // nine INITIAL copies; there are two
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> records;
  } cases[] = {
      {"only the header", {whole[0]}},
      {"an INITIAL count past the end", {header_past_end, whole[1], whole[2]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_struct_records("ORDERS", c.records);
    const size_t reports_before = reports.count();
    NativeDescription d;
    EXPECT_FALSE(bld_native_fdb(&d, identity("TST", "ORDERS"), kFromStructFile, msg1, msg2));
    EXPECT_EQ(d.fd.status, kFmNoStructRecord);
    EXPECT_GT(reports.count(), reports_before);
  }
}

}  // namespace
}  // namespace vorn::test
