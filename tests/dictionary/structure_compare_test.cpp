// The comparison of a data file's stored structure with its dictionary:
// what each kind of change to the dictionary makes of the file's records,
// and the old definition loaded from the STRUCT file.
#include <cstring>

#include "core/bytes.h"
#include "dictionary/restructure/restructure_context.h"
#include "dictionary/restructure/structure_compare.h"
#include "dictionary_fixture.h"
#include "files/status/file_status.h"

namespace vorn::test {
namespace {

class StructureCompareTest : public DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    put(fd_domain, {domain_rec("CODE", 4, 1, "XXXX"), domain_rec("COUNT", 1, 1, "9999"),
                    domain_rec("TEXT 1000", 4, 1).num("length", 1000),
                    domain_rec("TEXT 500", 4, 1).num("length", 500)});
    put(fd_record, {record_rec("ORDERS"), record_rec("NOTE", 1)});
    put(fd_field, orders_fields());
    put(fd_field, {field_rec("NOTE TEXT", "CODE", "NOTE", 1)});
    compile("ORDERS");
    compile("NOTE");
    write_older_struct_file("ORDERS");
    write_older_struct_file("NOTE");
  }

  // The STRUCT file of a file as the dictionary describes it now, with the
  // structure stamp of an earlier compile: the stamps differ, and the
  // comparison looks at what changed.
  void write_older_struct_file(const std::string& name) {
    auto records = struct_records(name);
    put_u32(records[1].data(), kFile.field("struct_stamp").offset, 1);
    put_u32(records[1].data(), kFile.field("struct_stamp").offset + 4, 1);
    write_struct_records(name, records);
  }

  static std::vector<Rec> orders_fields() {
    return {field_rec("ORDER NO", "CODE", "ORDERS", 1).num("key_kind", 0).text("dups", "0"),
            field_rec("QTY", "COUNT", "ORDERS", 2), field_rec("ITEM", "CODE", "ORDERS", 3).num("occurs", 3)};
  }

  // The fields of ORDERS with one changed, then the file compiled again.
  void recompile_orders(std::vector<Rec> fields) {
    replace_all(fd_field, fields);
    recompile("ORDERS");
  }
  // A file compiled again: its FILE record loses its compile stamp, as a
  // change to its definition makes it.
  void recompile(const std::string& name) {
    std::vector<Rec> files;
    for (auto& r : all(fd_file)) {
      files.emplace_back(kFile);
      files.back().bytes() = r;
      if (trim(text_at(r, kFile.field("name"))) == name) files.back().no_stamp("compile_stamp");
    }
    replace_all(fd_file, files);
    compile(name);
  }

  // db_cmp_struct on a file of TST, as DB_RESTRUCT opens its files.
  uint32_t compare(const std::string& name) {
    RestructureContext ctx(identity("TST", name));
    EXPECT_EQ(ctx.open_dictionary(Slot::file, fd_file), 0u);
    EXPECT_EQ(ctx.open_dictionary(Slot::element, fd_element), 0u);
    EXPECT_EQ(ctx.open_dictionary(Slot::initial, fd_initial), 0u);
    ctx.open_structure();  // a file never compiled has none
    return db_cmp_struct(ctx);
  }
};

TEST_F(StructureCompareTest, EachChangeOfTheDictionaryHasItsOutcome) {
  write_struct_file("ORDERS");
  EXPECT_EQ(compare("ORDERS"), kMsgStructUnchanged) << "the stamps are equal";
  write_older_struct_file("ORDERS");
  EXPECT_EQ(compare("ORDERS"), kMsgStructRenewed) << "compiled again without a change";

  // QTY renamed: the element keeps its identity, so the records keep their
  // layout and only the stored structure is renewed.
  auto renamed = orders_fields();
  renamed[1].text("name", "QUANTITY");
  recompile_orders(renamed);
  EXPECT_EQ(compare("ORDERS"), kMsgStructRenewed) << "a rename that kept the identity";

  auto header = orders_fields();
  header.push_back(field_rec("ORDER HEAD", "", "ORDERS", 4).num("elem_class", 3));
  recompile_orders(header);
  EXPECT_EQ(compare("ORDERS"), kMsgStructRenewed) << "a header added";

  auto added = orders_fields();
  added.push_back(field_rec("PRICE", "COUNT", "ORDERS", 4));
  recompile_orders(added);
  EXPECT_EQ(compare("ORDERS"), kMsgMustConvert) << "a field added";

  auto grown = orders_fields();
  grown[2].num("occurs", 5);
  recompile_orders(grown);
  EXPECT_EQ(compare("ORDERS"), kMsgMustConvert) << "an array grown";
}

TEST_F(StructureCompareTest, OrganisationMayOnlyGrowFromOneRecordToKeyless) {
  replace_all(fd_record, {record_rec("ORDERS"), record_rec("NOTE", 2)});
  recompile("NOTE");
  EXPECT_EQ(compare("NOTE"), kMsgStructRenewed) << "organisation 1 to 2";

  write_older_struct_file("NOTE");
  replace_all(fd_record, {record_rec("ORDERS"), record_rec("NOTE", 1)});
  recompile("NOTE");
  EXPECT_EQ(compare("NOTE"), kMsgMustConvert) << "organisation 2 to 1";
}

TEST_F(StructureCompareTest, AFileNotCompiledIsRefusedBeforeItsStructureIsRead) {
  put(fd_file, {Rec(kFile).text("name", "NEVER").no_stamp("compile_stamp").no_stamp("struct_stamp")});
  EXPECT_EQ(compare("NEVER"), kMsgNotCompiled);

  // A FILE record whose first element was compiled at another time.
  auto elements = all(fd_element);
  for (auto& e : elements)
    if (trim(text_at(e, kDelem.field("name"))) == "ORDER NO") put_u32(e.data(), kDelem.field("compile_stamp").offset, 7);
  std::vector<Rec> changed;
  for (auto& e : elements) {
    Rec r(kElement);
    r.bytes() = e;
    changed.push_back(r);
  }
  replace_all(fd_element, changed);
  EXPECT_EQ(compare("ORDERS"), kMsgNotCompiled);
  EXPECT_EQ(compare("NOBODY"), kMsgRestructFailed) << "no FILE record";
}

TEST(StructInitialLength, ImagesAreCutIntoPiecesOf1000Bytes) {
  struct Case {
    uint16_t record_length;
    std::vector<uint16_t> lengths;  // of the copies of two images, in order
  } cases[] = {{100, {113, 113}}, {1000, {1013, 1013}}, {2000, {1013, 1013, 1013, 1013}},
               {1500, {1013, 513, 1013, 513}}, {2001, {1013, 1013, 14, 1013, 1013, 14}}};
  for (const Case& c : cases)
    for (uint32_t i = 0; i < c.lengths.size(); ++i)
      EXPECT_EQ(struct_initial_length(c.record_length, i), c.lengths[i]) << c.record_length << " copy " << i;
}

TEST_F(StructureCompareTest, ALongRecordsImagesComeBackWithTheirPieceLengths) {
  put(fd_record, {record_rec("LONG", kOrgPlain)});
  put(fd_field, {field_rec("LONG A", "TEXT 1000", "LONG", 1), field_rec("LONG B", "TEXT 500", "LONG", 2)});
  compile("LONG");
  write_struct_file("LONG");
  RestructureContext ctx(identity("TST", "LONG"));
  ASSERT_EQ(ctx.open_structure(), 0u);
  ASSERT_TRUE(db_load_struct(ctx));
  std::vector<size_t> lengths;
  for (const auto& r : read_all(ctx.at(Slot::old_initial), 0, nullptr, 0, kInitial.size)) lengths.push_back(r.size());
  EXPECT_EQ(lengths, (std::vector<size_t>{1013, 513, 1013, 513}));
  EXPECT_EQ(read_all(ctx.at(Slot::old_element), 0, nullptr, 0, kElement.size).size(), 2u);
}

}  // namespace
}  // namespace vorn::test
