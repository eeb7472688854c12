// The request "*": work fields compiled into elements with area codes that
// they keep.
#include <cstring>

#include "dictionary/area_codes.h"
#include "dictionary_fixture.h"

namespace vorn::test {
namespace {

// Compiles work fields, which name no record, through the request "*" and checks the elements,
// area codes and messages that result. The fixture stores two domains and two such fields before
// each test; the tests then compile, in some cases after putting a changed or faulty field, and
// read the elements back by name.
const FieldLayout& E(const char* name) { return kDelem.field(name); }

class WorkFieldTest : public DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    create(fd_record);
    put(fd_domain, {domain_rec("CODE", 4, 1, "XXXX"), domain_rec("FLAG", 3, 0)});
    put(fd_field, {field_rec("TOTAL", "CODE", "", 0).num("class_row", 1).num("class_col", 1),
                   field_rec("SWITCH", "FLAG", "", 0)});
  }
  // Gives 0 for a missing element, which differs from both codes expected below.
  uint32_t code_of(const std::string& name) {
    auto e = element(name);
    return e ? static_cast<uint32_t>(get_uint(e->data(), E("area_code"))) : 0;
  }
  // The traced compile prints a line for a field it compiles, so empty output means that nothing
  // was compiled.
  std::string traced() {
    testing::internal::CaptureStdout();
    compile("*", true);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(WorkFieldTest, WorkFieldsGetElementsAndAreaCodesOfTheirClass) {
  const std::string trace = traced();
  EXPECT_NE(trace.find("SWITCH                 (work field)\n"), std::string::npos) << trace;
  EXPECT_TRUE(message_numbers().empty());
  // A code is the class times the factor plus a number; both fields get number 1, being the first
  // of their class.
  EXPECT_EQ(code_of("TOTAL"), 2 * kAreaClassFactor + 1) << "row 1, column 1: class 2";
  EXPECT_EQ(code_of("SWITCH"), 1u) << "class 0";
  const auto total = element("TOTAL");
  ASSERT_TRUE(total);
  EXPECT_EQ((*total)[E("work_field").offset], '1');
  EXPECT_EQ(text_at(*total, E("file_name")), "");
  EXPECT_EQ(get_uint(total->data(), E("length")), 4u);
  EXPECT_EQ(get_uint(field("TOTAL")->data(), kField.field("area_code")), code_of("TOTAL"));
  EXPECT_EQ(std::memcmp(total->data() + E("compile_stamp").offset,
                        field("TOTAL")->data() + kField.field("compile_stamp").offset, 8),
            0);
  EXPECT_EQ(all(fd_bitmap).size(), 2u);
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(WorkFieldTest, AnUpToDateWorkFieldIsNotCompiledAgainAndARenamedOneKeepsItsCode) {
  traced();
  const uint32_t code = code_of("TOTAL");
  EXPECT_EQ(traced(), "") << "both are up to date";
  // TOTAL is renamed (same identity) and changed.
  auto renamed = *field("TOTAL");
  std::memcpy(renamed.data() + kField.field("name").offset, "GRAND TOTAL           ", 22);
  // Without its compile stamp the field no longer counts as up to date, so the next request
  // compiles it again.
  put_no_stamp(renamed.data(), kField.field("compile_stamp").offset);
  Rec r(kField);
  r.bytes() = renamed;
  put(fd_field, {r});
  EXPECT_EQ(traced(), "GRAND TOTAL            (work field)\n");
  EXPECT_FALSE(element("TOTAL")) << "the old element is replaced";
  EXPECT_EQ(code_of("GRAND TOTAL"), code);
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(WorkFieldTest, AFailedWorkFieldStopsTheLaterOnesAndStoresNothing) {
  // The domain was not put, so this field fails. The empty element list below also covers SWITCH
  // and TOTAL, which are valid but come later by name.
  put(fd_field, {field_rec("BROKEN", "NO SUCH", "", 0)});
  compile("*");
  EXPECT_EQ(message_numbers(), std::vector<uint32_t>{100230});
  // A field's message names the field at level 3.
  EXPECT_EQ(log().at(0).level, 3);
  EXPECT_EQ(log().at(0).object, "BROKEN");
  EXPECT_EQ(log().at(0).request, "*");
  EXPECT_TRUE(all(fd_element).empty());
}

}  // namespace
}  // namespace vorn::test
