// Dictionary sources in a seed: kept back, compiled by the engine's own
// dictionary compile, written as their compiled files; a compile error
// fails the seed, naming the application, the request and the object.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "core/design_records.h"
#include "files/front/file_manager.h"
#include "support/test_env.h"
#include "vornseed/seed_data_files.h"
#include "vornseed/seed_run.h"
#include "vornseed/seed_sink.h"

namespace vorn::seed {
namespace {

const char* kHeader =
    "appl = TST\nver = 01\n";
const char* kFieldHeader =
    "file = FIELD\nappl = TST\nver = 01\ndefault.key_kind = 255\ndefault.key_no = 255\n"
    "default.low_op = 255\ndefault.high_op = 255\ndefault.domain_key = 0\ndefault.elem_class = 1\n"
    "default.compile_stamp = 0xFFFFFFFF 0xFFFFFFFF\n";
const char* kDomains =
    "file = DOMAIN\nappl = TST\nver = 01\ndefault.key_byte = 0\ndefault.low_op = 255\ndefault.high_op = 255\n"
    "default.alpha_flag = 1\ndefault.blank_handling = 0\ndefault.compile_stamp = 0xFFFFFFFF 0xFFFFFFFF\n\n"
    "name = CODE\ncategory = 4\nstorage_kind = 1\nlength = 4\n\n"
    "name = COUNT\ncategory = 1\nstorage_kind = 1\nedit_mask = 9999999999\n";
const char* kRecords =
    "file = RECORD\nappl = TST\nver = 01\ndefault.storage_kind = 1\ndefault.own_control_class = 0\n"
    "default.compile_stamp = 0xFFFFFFFF 0xFFFFFFFF\ndefault.struct_stamp = 0xFFFFFFFF 0xFFFFFFFF\n\n"
    "name = ORDERS\norg = 3\n";
const char* kOrderNo = "name = ORDER NO\nref_name = CODE\nfile_name = ORDERS\nelem_no = 1\nkey_kind = 0\ndups = 0\n";
const char* kQty = "name = QTY\nref_name = COUNT\nfile_name = ORDERS\nelem_no = 2\n";
const char* kTotal = "name = TOTAL\nref_name = COUNT\nwork_field = 1\n";

class SeedDictionary : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fresh_engine();
    std::string error;
    ASSERT_TRUE(start_engine_on(root.path() + "/engine", error)) << error;
    std::filesystem::create_directories(data);
    // The compile's message texts and kinds.
    std::filesystem::copy(std::string(VORN_SOURCE_DIR) + "/data/messages/00.msg", data + "/00.msg");
  }
  void TearDown() override { fm_clr_scope(1); }
  void source(const std::string& name, const std::string& text) { std::ofstream(data + "/" + name) << text; }
  // The dictionary with these fields, seeded into memory.
  SeedReport seed(const std::string& fields, BuiltDataRecords* built = nullptr) {
    source("domains.rec", kDomains);
    source("records.rec", kRecords);
    source("fields.rec", std::string(kFieldHeader) + "\n" + fields);
    return seed_data(data, sink, false, built);
  }
  std::string errors(const SeedReport& r) {
    std::string s;
    for (const SeedError& e : r.errors) s += e.text() + "\n";
    return s;
  }
  const MemorySink::File& design_file(const std::string& name) {
    for (const MemorySink::File& f : sink.files())
      if (f.appl == "0AD" && f.targ_appl == "TST" && f.name == (name + std::string(8 - name.size(), ' '))) return f;
    throw std::runtime_error("no design file " + name);
  }

  test::TempDataRoot root;
  const std::string data = root.path() + "/data";
  MemorySink sink;
};

// The check in memory builds the records of a DATA source, and the run that
// writes the data root is handed them: it writes those records and does not
// read its source's records again. A run with none kept builds them anew.
TEST_F(SeedDictionary, ASecondRunWritesTheDataRecordsTheFirstBuilt) {
  source("sysdir.rec", "file = SYSDIR\ndefault.fms_code = 1\ndefault.db = TDB\ndefault.appl = TST\n\nname = ORDERS\n");
  const auto orders = [&](const char* qty) {
    source("orders.rec", std::string("file = DATA\ndb = TDB\nappl = TST\nver = 01\nname = ORDERS\n\n"
                                     "field = ORDER NO: A1\nfield = QTY: ") + qty + "\n");
  };
  const auto written = [](const MemorySink& s) {
    const MemorySink::File* f = s.find("TST", "01", "ORDERS");
    return f && f->records.size() == 1 ? std::string(f->records[0].begin(), f->records[0].end()) : std::string("none");
  };
  orders("5");
  BuiltDataRecords built;
  const SeedReport first = seed(std::string(kOrderNo) + "\n" + kQty, &built);
  ASSERT_TRUE(first.ok()) << errors(first);
  const std::string checked = written(sink);
  ASSERT_NE(checked, "none");

  orders("6");
  MemorySink second;
  ASSERT_TRUE(seed_data(data, second, false, &built).ok());
  EXPECT_EQ(written(second), checked);
  MemorySink third;
  ASSERT_TRUE(seed_data(data, third, false, &built).ok());
  EXPECT_NE(written(third), checked);
  EXPECT_NE(written(third), "none");
}

TEST_F(SeedDictionary, IsWrittenAsTheCompileLeavesIt) {
  const SeedReport r = seed(std::string(kOrderNo) + "\n" + kQty + "\n" + kTotal);
  ASSERT_TRUE(r.ok()) << errors(r);
  // The elements: the file's in record order, the work field of no file.
  const MemorySink::File& elements = design_file("ELEMENT");
  ASSERT_EQ(elements.records.size(), 3u);
  std::map<std::string, std::vector<uint8_t>> by_name;
  for (const auto& e : elements.records)
    by_name[std::string(field_text(e.data(), kElement.field("name")).substr(0, 8))] = e;
  const auto& qty = by_name.at("QTY     ");
  EXPECT_EQ(get_uint(qty.data(), kElement.field("offset")), 4u);
  EXPECT_EQ(get_uint(qty.data(), kElement.field("data_type")), 5u);
  EXPECT_EQ(get_uint(qty.data(), kElement.field("length")), 4u);
  EXPECT_NE(get_uint(by_name.at("TOTAL   ").data(), kElement.field("area_code")), 0u);
  // The file, its images, its area numbers.
  const MemorySink::File& files = design_file("FILE");
  ASSERT_EQ(files.records.size(), 1u);
  EXPECT_EQ(get_uint(files.records[0].data(), kFile.field("rec_len")), 8u);
  EXPECT_EQ(get_uint(files.records[0].data(), kFile.field("key_count")), 1u);
  EXPECT_EQ(design_file("INITIAL").records.size(), 2u);
  EXPECT_FALSE(design_file("BITMAP").records.empty());
  // The fields as the compile rewrote them, each with an identity of its own.
  std::set<uint64_t> identities;
  for (const auto& f : design_file("FIELD").records)
    identities.insert(get_uint(f.data(), kField.field("identity").at(0)));
  EXPECT_EQ(identities.size(), 3u);
  EXPECT_EQ(identities.count(0), 0u);
}

TEST_F(SeedDictionary, ACompileErrorFailsTheSeedAndNamesWhatFailed) {
  struct Case {
    const char* what;
    std::string fields;
    std::string error;  // a part of the one error expected
  } cases[] = {
      // Found before the compile runs, at the field's line.
      {"an unknown domain", std::string(kOrderNo) + "\nname = QTY\nref_name = NOPE\nfile_name = ORDERS\nelem_no = 2\n",
       "fields.rec:19: the field \"QTY\" names the domain \"NOPE\", which no DOMAIN source of TST 01 gives"},
      {"a keyed file without a primary key", kQty, "the dictionary compile of TST 01, file ORDERS, ORDERS: message 100670 ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SeedReport r = seed(c.fields);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(errors(r).find(c.error), std::string::npos) << errors(r);
    // Nothing of the dictionary is written.
    for (const MemorySink::File& f : sink.files()) EXPECT_NE(f.targ_appl, "TST") << f.name;
  }
}

TEST_F(SeedDictionary, ACompiledFileMayNotBeGivenByHandAsWell) {
  source("elements.rec", std::string("file = ELEMENT\n") + kHeader + "\nname = OTHER\n");
  const SeedReport r = seed(kOrderNo);
  EXPECT_NE(errors(r).find("ELEMENT (0AD 00 for TST 01) is compiled from this dictionary; another source gives it too"),
            std::string::npos)
      << errors(r);
}

}  // namespace
}  // namespace vorn::seed
