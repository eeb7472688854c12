// The date and CNV statements compiled and run: the compile-and-run
// fixture with a dictionary of date fields in every stored form, numbers,
// logic and text fields of "TST", and the result field of DATE BTW in
// "0LA". Each case of a table is a statement at an event point of its own,
// so that one compile serves the table.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "conversions/date_internal.h"
#include "conversions/packed_decimal.h"
#include "core/control_block.h"
#include "core/statement_verbs.h"
#include "interpreter/compile_and_run_fixture.h"

namespace vorn::test {

class DateCnvRun : public CompileAndRun {
 public:
  // The tables of cases reach the fixture through these.
  using CompileAndRun::add;
  using CompileAndRun::code;
  using CompileAndRun::compile;
  using CompileAndRun::errors;
  using CompileAndRun::reported;
  using CompileAndRun::result;
  using CompileAndRun::run;
  using CompileAndRun::value_of;
  using DesignRootTest::reports;

  void SetUp() override {
    CompileAndRun::SetUp();
    if (HasFatalFailure()) return;
    // The locale a language would set: numbers show "." and ",".
    ctl.decimal_point = '.';
    ctl.thousands_sep = ',';
    std::vector<LayoutRecord> fields;
    uint32_t area = 2000101;
    auto date = [&](std::string_view name, uint8_t type, uint16_t length, uint8_t hi, uint8_t lo,
                    std::string_view mask) {
      LayoutRecord r = work_field(name, type, length, 1, area++);
      r.set("data_type", type).set("length", length).set("digits", hi).set("decimals", lo).text("edit_mask", mask).text("display_mask", mask);
      fields.push_back(r);
    };
    auto number = [&](std::string_view name, uint8_t type, uint16_t length, uint8_t digits, uint8_t scale,
                      bool is_signed, std::string_view mask) {
      LayoutRecord r = work_field(name, type, length, 1, area++);
      r.set("data_type", type).set("length", length).set("digits", digits).set("decimals", scale).byte("signed", is_signed ? '1' : '0');
      r.text("edit_mask", mask).text("display_mask", mask);
      fields.push_back(r);
    };
    auto text = [&](std::string_view name, uint16_t length, uint16_t occurs = 1) {
      fields.push_back(work_field(name, 1, length, occurs, area++));
    };
    // Dates: character (4), binary (7) and packed (10).
    date("DAY", 4, 8, 8, 5, "08070605");
    date("DAY2", 4, 8, 8, 5, "08070605");
    date("STAMP", 4, 16, 8, 1, "0807060504030201");
    date("STAMP2", 4, 16, 8, 1, "0807060504030201");
    date("YMD", 4, 6, 7, 5, "070605");
    date("MONTHDAY", 4, 4, 6, 5, "0605");
    date("MONTHDAY2", 4, 4, 6, 5, "0605");
    date("CY", 4, 4, 8, 7, "0807");
    date("YEARMONTH", 4, 6, 8, 6, "080706");
    date("TIME", 4, 6, 4, 2, "040302");
    date("BDAY", 7, 4, 8, 5, "08070605");
    date("BSTAMP", 7, 8, 8, 1, "0807060504030201");
    date("PDAY", 10, 5, 8, 5, "08070605");
    // Numbers, logic and text.
    number("N4", 5, 4, 9, 0, true, "-999999999");
    number("B1", 5, 1, 3, 0, false, "999");
    number("B2", 5, 2, 5, 0, false, "99999");
    number("B4", 5, 4, 10, 0, false, "9999999999");
    number("B4S2", 5, 4, 9, 2, true, "-9999999.99");
    number("P5", 8, 5, 9, 0, true, "-999999999");
    number("P5S2", 8, 5, 9, 2, true, "-9999999.99");
    number("P9", 8, 9, 17, 0, false, "99999999999999999");
    number("S12", 12, 9, 15, 2, true, "-9999999.99");
    LayoutRecord logic = work_field("L1", 11, 1, 1, area++);
    fields.push_back(logic);
    text("A1", 1);
    text("A2", 2);
    text("A3", 3);
    text("A4", 4);
    text("A5", 5);
    text("A10", 10);
    text("A20", 20);
    text("A40", 40);
    text("LINES", 8, 3);  // three occurrences of 8
    // Masks that do not make a date: elements missing in between, none.
    date("GAPPED", 4, 4, 8, 5, "0805");
    date("NOELEMENT", 4, 4, 8, 5, "ABCD");
    LayoutRecord masked = work_field("MASKED", 1, 10, 1, area++);
    masked.text("edit_mask", "XXX-XXX").text("display_mask", "XXX-XXX");
    fields.push_back(masked);
    ASSERT_TRUE(write_design_file("TST", "01", fd_element, fields));
    LayoutRecord result = work_field("DATE BTW RESULT", 8, 8, 1, 4000050);
    result.set("length", 8).set("digits", 15).byte("signed", '1');
    ASSERT_TRUE(write_design_file("0LA", "00", fd_element, {result}));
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

  // Field values.
  void put_text(std::string_view name, std::string_view t) {
    uint8_t* v = value_of("TST", name);
    if (v) std::memcpy(v, t.data(), t.size());
  }
  std::string text(std::string_view name, size_t n) {
    const uint8_t* v = value_of("TST", name);
    return v ? std::string(reinterpret_cast<const char*>(v), n) : std::string();
  }
  void put_packed(std::string_view name, __int128 value, int length) {
    if (uint8_t* v = value_of("TST", name)) pd_from_int128(v, length, value);
  }
  // A type-12 value: 8 packed bytes and the scale.
  void put_scaled(std::string_view name, __int128 value, uint8_t scale) {
    if (uint8_t* v = value_of("TST", name)) {
      pd_from_int128(v, 8, value);
      v[8] = scale;
    }
  }
  long long packed(std::string_view appl, std::string_view name, int length) {
    const uint8_t* v = value_of(appl, name);
    return v ? static_cast<long long>(pd_to_int128(v, length)) : -999999;
  }
  long long packed(std::string_view name, int length) { return packed("TST", name, length); }
  long long btw_result() { return packed("0LA", "DATE BTW RESULT", 8); }
  void put_u(std::string_view name, uint32_t value, int length) {
    uint8_t* v = value_of("TST", name);
    for (int k = 0; v && k < length; ++k) v[k] = static_cast<uint8_t>(value >> (8 * k));
  }
  uint32_t get_u(std::string_view name, int length) {
    const uint8_t* v = value_of("TST", name);
    uint32_t out = 0;
    for (int k = length - 1; v && k >= 0; --k) out = out << 8 | v[k];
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
    std::vector<uint32_t> got;
    for (const auto& error : errors()) got.push_back(error.first);
    ASSERT_EQ(got.size(), refusals.size()) << ::testing::PrintToString(got);
    for (size_t i = 0; i < refusals.size(); ++i) EXPECT_EQ(got[i], refusals[i].message) << refusals[i].what;
  }
};

}  // namespace vorn::test
