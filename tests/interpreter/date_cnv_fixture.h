// The date and CNV statements compiled and run: the compile-and-run
// fixture with a dictionary of date fields in every stored form, numbers,
// logic and text fields of "TST", and the result field of DATE BTW in
// "0LA". Each case of a table is a statement at an event point of its own,
// so that one compile serves the table.
#pragma once

#include <string>
#include <vector>

#include "conversions/date_internal.h"
#include "conversions/packed_decimal.h"
#include "core/statement_verbs.h"
#include "interpreter/compile_and_run_fixture.h"

namespace vorn::test {

class DateCnvRun : public CompileAndRun {
 public:
  // The tables of cases read the reports through the fixture.
  using DesignRootTest::reports;

  std::vector<WorkField> fields() const override {
    return {
        // Dates: character (4), binary (7) and packed (10).
        {"DAY", 4, 8, 8, 5, false, "08070605"},
        {"DAY2", 4, 8, 8, 5, false, "08070605"},
        {"STAMP", 4, 16, 8, 1, false, "0807060504030201"},
        {"STAMP2", 4, 16, 8, 1, false, "0807060504030201"},
        {"YMD", 4, 6, 7, 5, false, "070605"},
        {"MONTHDAY", 4, 4, 6, 5, false, "0605"},
        {"MONTHDAY2", 4, 4, 6, 5, false, "0605"},
        {"CY", 4, 4, 8, 7, false, "0807"},
        {"YEARMONTH", 4, 6, 8, 6, false, "080706"},
        {"TIME", 4, 6, 4, 2, false, "040302"},
        {"BDAY", 7, 4, 8, 5, false, "08070605"},
        {"BSTAMP", 7, 8, 8, 1, false, "0807060504030201"},
        {"PDAY", 10, 5, 8, 5, false, "08070605"},
        // Masks that make no date: elements missing in between, none.
        {"GAPPED", 4, 4, 8, 5, false, "0805"},
        {"NOELEMENT", 4, 4, 8, 5, false, "ABCD"},
        // Numbers, logic and text.
        {"N4", 5, 4, 9, 0, true, "-999999999"},
        {"B1", 5, 1, 3, 0, false, "999"},
        {"B2", 5, 2, 5, 0, false, "99999"},
        {"B4", 5, 4, 10, 0, false, "9999999999"},
        {"B4S2", 5, 4, 9, 2, true, "-9999999.99"},
        {"P5", 8, 5, 9, 0, true, "-999999999"},
        {"P5S2", 8, 5, 9, 2, true, "-9999999.99"},
        {"P9", 8, 9, 17, 0, false, "99999999999999999"},
        {"S12", 12, 9, 15, 2, true, "-9999999.99"},
        {"L1", 11, 1},
        {"A1", 1, 1},
        {"A2", 1, 2},
        {"A3", 1, 3},
        {"A4", 1, 4},
        {"A5", 1, 5},
        {"A10", 1, 10},
        {"A20", 1, 20},
        {"A40", 1, 40},
        {"LINES", 1, 8},  // three occurrences (SetUp)
        {"MASKED", 1, 10, 0, 0, false, "XXX-XXX"},
    };
  }
  std::vector<WorkField> system_fields() const override {
    std::vector<WorkField> list = CompileAndRun::system_fields();
    list.push_back({"DATE BTW RESULT", 8, 8, 15, 0, true});
    return list;
  }

  void SetUp() override {
    CompileAndRun::SetUp();
    if (HasFatalFailure()) return;
    // LINES occurs three times, one after the other.
    std::vector<LayoutRecord> records;
    const std::vector<WorkField> list = fields();
    for (size_t i = 0; i < list.size(); ++i) {
      records.push_back(work_field_record(list[i], 2000001 + static_cast<uint32_t>(i)));
      if (list[i].name == "LINES") records.back().set("occurs", 3);
    }
    ASSERT_TRUE(write_design_file("TST", kVersion, fd_element, records));
  }

  static Stmt statement(uint8_t ep, uint16_t verb, std::string_view op1, std::string_view op2 = "",
                        bool constant = false, char unit = ' ') {
    Stmt s(ep, 100, verb);
    s.field(88, "TST", op1);
    if (constant) s.constant(118, op2);
    else if (!op2.empty()) s.field(118, "TST", op2);
    s.byte(148, static_cast<uint8_t>(unit));
    return s;
  }

  long long packed(std::string_view name, int length, std::string_view appl = "TST") {
    return static_cast<long long>(pd_to_int128(field(name, appl), length));
  }
  long long btw_result() { return packed("DATE BTW RESULT", 8, "0LA"); }
  // An unsigned little-endian number of 1 to 4 bytes.
  void put_u(std::string_view name, uint32_t value, int length) {
    uint8_t* v = field(name);
    for (int k = 0; k < length; ++k) v[k] = static_cast<uint8_t>(value >> (8 * k));
  }
  uint32_t get_u(std::string_view name, int length, size_t at = 0) {
    const uint8_t* v = field(name) + at;
    uint32_t out = 0;
    for (int k = length - 1; k >= 0; --k) out = out << 8 | v[k];
    return out;
  }

  // Statements the compiler must refuse, each at an event point of its own
  // and in their order: each one's message.
  struct Refusal {
    const char* what;
    Stmt statement;
    uint32_t message;
  };
  void expect_refusals(const std::vector<Refusal>& refusals) {
    for (const Refusal& r : refusals) add(r.statement);
    EXPECT_FALSE(compile());
    const std::vector<uint32_t> got = messages();
    ASSERT_EQ(got.size(), refusals.size()) << ::testing::PrintToString(got);
    for (size_t i = 0; i < refusals.size(); ++i) EXPECT_EQ(got[i], refusals[i].message) << refusals[i].what;
  }
};

}  // namespace vorn::test
