// The image statements compiled from statement records: the instructions
// each operand form gives for each verb (or the error that refuses it),
// the attribute verbs' masks, the event points where a statement is the
// no-operation, occurrences held in fields, the message texts and DEFINE's
// record area.
#include <gtest/gtest.h>

#include <sstream>

#include "compiler/statements/image_statements.h"
#include "compiler/statements/operands.h"
#include "core/process_request.h"
#include "files/front/record_wrappers.h"
#include "interpreter/compile_and_run_fixture.h"

namespace vorn::test {
namespace {

// Where a statement's group is told apart from the others: each case of a
// table is a group of its own, in the order of the table.
constexpr uint32_t kGroupByte = 40;
constexpr uint8_t kImageEventPoint = 43;  // every image verb means something here

// A statement of the image verbs: occurrences none unless given.
Stmt image_stmt(uint8_t group, uint16_t verb, uint8_t ep = kImageEventPoint) {
  Stmt s(ep, 100, verb);
  s.byte(kGroupByte, group);
  put_u16(s.data(), 90, 2);
  put_u16(s.data(), 120, 2);
  return s;
}
Stmt& appl(Stmt& s, std::string_view a) { return s.text(92, a); }
Stmt& with_field(Stmt& s, std::string_view a, std::string_view name) { return s.text(92, a).text(95, name); }
Stmt& occ(Stmt& s, uint32_t at, int16_t value) { return s.count(at, value); }
Stmt& occ_field(Stmt& s, uint32_t at, std::string_view two) { return s.count_field(at, two); }

class ImageStatements : public CompileAndRun {
 protected:
  std::vector<WorkField> system_fields() const override {
    std::vector<WorkField> f = CompileAndRun::system_fields();
    f.push_back({"P", 8, 5, 9, 0, true});  // a packed occurrence
    return f;
  }

  void SetUp() override {
    CompileAndRun::SetUp();
    // The record area DEFINE reads.
    LayoutRecord define = design_file("DEFINE", 1, 50).set("rec_len", 116).set("storage_kind", 2);
    ASSERT_TRUE(write_design_file("0LA", "00", fd_file, {define}));
  }

  // The code of each group in order, without positions, each up to its
  // END.
  std::vector<std::vector<std::string>> groups() {
    std::istringstream lines(code());
    std::vector<std::vector<std::string>> out(1);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("end_event") != std::string::npos) {
        out.emplace_back();
        continue;
      }
      out.back().push_back(line.substr(11));  // after "bbbb:oooo  "
    }
    out.pop_back();
    return out;
  }
  // The reference of the record area of "0LA" DEFINE.
  std::string define_record() {
    std::array<uint8_t, kCap.size> cap{};
    std::array<uint8_t, kCfi.size> cfi{};
    EXPECT_TRUE(pc_ap(p, "0LA", cap));
    EXPECT_TRUE(pc_fi(p, cap, "DEFINE  ", cfi));
    return "ira#" + std::to_string(get_u32(cfi.data(), kCfi.field("record_ref").offset));
  }
  std::string ref(std::string_view appl, std::string_view name) {
    celem e;
    std::string n(name);
    n.resize(22, ' ');
    EXPECT_TRUE(pc_fld(p, appl, n, 0, e));
    return "ira#" + std::to_string(e.address());
  }
};

std::string padded(std::string_view s, size_t n) {
  std::string out(s);
  out.resize(n, ' ');
  return out;
}
const std::string kNoField = "application=\"   \" name=\"" + padded("", 22) + "\"";
std::string named(std::string_view a, std::string_view n) {
  return "application=\"" + std::string(a) + "\" name=\"" + padded(n, 22) + "\"";
}

// Forms x verbs: the instructions of each form, or the message that
// refuses it.
TEST_F(ImageStatements, EachFormOfEachVerbGivesItsInstructionsOrItsError) {
  const std::string A10 = named("TST", "A10");
  const std::string kBrightMasks = "mask_1=64 mask_2=64 mask_3=512 output=0 verb=11";
  struct Case {
    Stmt stmt;
    std::vector<std::string> code;  // empty: refused with message
    uint32_t message = 0;
  };
  uint8_t g = 0;
  auto S = [&](uint16_t verb) { return image_stmt(++g, verb); };
  auto F = [&](uint16_t verb) {
    Stmt s = S(verb);
    return with_field(s, "TST", "A10");
  };
  auto F1 = [&](uint16_t verb, int16_t o1) {
    Stmt s = F(verb);
    return occ(s, 88, o1);
  };
  auto F2 = [&](uint16_t verb, int16_t o1, int16_t o2) {
    Stmt s = F1(verb, o1);
    return occ(s, 118, o2);
  };
  auto A = [&](uint16_t verb) {
    Stmt s = S(verb);
    return appl(s, "TST");
  };
  auto OnlyOcc2 = [&](uint16_t verb) {
    Stmt s = F(verb);
    return occ(s, 118, 2);
  };
  auto NameOnly = [&](uint16_t verb) {
    Stmt s = S(verb);
    return s.text(95, "A10");
  };
  std::vector<Case> cases = {
      // AT FIELD
      {S(kVerbAtField), {"at_field_any " + kNoField + " width=10"}},
      {A(kVerbAtField), {"at_field_appl application=\"TST\" name=\"" + padded("", 22) + "\" width=10"}},
      {F(kVerbAtField), {"at_field " + A10 + " width=10"}},
      {F1(kVerbAtField, 3), {"set_len_1 value=3", "at_field_occ " + A10 + " width=10"}},
      {F2(kVerbAtField, 3, 2), {"set_len_1 value=3", "set_len_2 value=2", "at_field_item " + A10 + " width=10"}},
      {OnlyOcc2(kVerbAtField), {}, kMsgAtField},
      {NameOnly(kVerbAtField), {}, kMsgAtField},
      // POSITION
      {S(kVerbPosition), {"position_xy " + kNoField + " width=10"}},
      {A(kVerbPosition), {}, kMsgPosition},
      {F(kVerbPosition), {"position_field " + A10 + " width=10"}},
      {F1(kVerbPosition, 3), {"set_len_1 value=3", "position_occ " + A10 + " width=10"}},
      {F2(kVerbPosition, 3, 2), {"set_len_1 value=3", "set_len_2 value=2", "position_item " + A10 + " width=10"}},
      {OnlyOcc2(kVerbPosition), {}, kMsgPosition},
      // An attribute verb
      {S(kVerbBright), {"attr_all mask_1=64 mask_2=64 mask_3=512 output=0 verb=11"}},
      {A(kVerbBright), {}, kMsgBright},
      {F(kVerbBright), {"attr_field " + A10 + " occurrence_1=1 occurrence_2=1 " + kBrightMasks}},
      {F1(kVerbBright, 0), {"attr_field " + A10 + " occurrence_1=1 occurrence_2=1 " + kBrightMasks}},
      {F2(kVerbBright, 3, 2), {"attr_field " + A10 + " occurrence_1=3 occurrence_2=2 " + kBrightMasks}},
      {NameOnly(kVerbBright), {}, kMsgBright},
      // BLANK and DISPLAY
      {S(kVerbBlank), {"show_all blank=1 output=0"}},
      {S(kVerbDisplay), {"show_all blank=0 output=0"}},
      {F2(kVerbBlank, 3, 2), {"show_field " + A10 + " occurrence_1=3 occurrence_2=2 blank=1 output=0"}},
      {A(kVerbDisplay), {}, kMsgDisplay},
      // DEFINE
      {S(kVerbDefine), {}, kMsgDefine},
      {F(kVerbDefine), {}, kMsgDefine},
      {OnlyOcc2(kVerbDefine), {}, kMsgDefine},
      // UNDEFINE
      {S(kVerbUndefine), {"undefine " + kNoField + " kind=0"}},
      {A(kVerbUndefine), {"undefine application=\"TST\" name=\"" + padded("", 22) + "\" kind=1"}},
      {F(kVerbUndefine), {"undefine " + A10 + " kind=2"}},
      {F1(kVerbUndefine, 3), {"ld_reg_1 value=3", "undefine " + A10 + " kind=3"}},
      {F2(kVerbUndefine, 3, 2), {"ld_reg_1 value=3", "ld_reg_2 value=2", "undefine " + A10 + " kind=4"}},
      {OnlyOcc2(kVerbUndefine), {}, kMsgUndefine},
      {NameOnly(kVerbUndefine), {}, kMsgUndefine},
  };
  for (const Case& c : cases) add(c.stmt);
  EXPECT_FALSE(compile());
  const auto code = groups();
  ASSERT_EQ(code.size(), cases.size()) << this->code();
  std::vector<std::pair<uint32_t, uint32_t>> expected_errors;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i + 1));
    EXPECT_EQ(code[i], cases[i].code);
    if (cases[i].message) expected_errors.emplace_back(cases[i].message, 100);
  }
  EXPECT_EQ(errors(), expected_errors);
}

// The three masks of each attribute verb, as the run time applies them.
TEST_F(ImageStatements, EachAttributeVerbCarriesItsMasks) {
  const std::vector<std::pair<uint16_t, std::string>> cases = {
      {kVerbBlink, "mask_1=512 mask_2=512 mask_3=64"},
      {kVerbBright, "mask_1=64 mask_2=64 mask_3=512"},
      {kVerbDim, "mask_1=0 mask_2=64 mask_3=512"},
      {kVerbInverse, "mask_1=128 mask_2=128 mask_3=0"},
      {kVerbNoInput, "mask_1=4294963130 mask_2=4165 mask_3=0"},
      {kVerbNoUline, "mask_1=4294967039 mask_2=256 mask_3=0"},
      {kVerbNormal, "mask_1=4294967167 mask_2=128 mask_3=0"},
      {kVerbOkInput, "mask_1=4165 mask_2=4165 mask_3=0"},
      {kVerbUline, "mask_1=256 mask_2=256 mask_3=0"},
  };
  uint8_t g = 0;
  for (const auto& [verb, masks] : cases) add(image_stmt(++g, verb));
  ASSERT_TRUE(compile()) << code();
  const auto code = groups();
  ASSERT_EQ(code.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(code[i], std::vector<std::string>{"attr_all " + cases[i].second + " output=0 verb=" +
                                                std::to_string(cases[i].first)});
}

// A verb where it has no meaning is the no-operation, not an error; the
// message verbs mean something everywhere.
TEST_F(ImageStatements, OutsideItsEventPointsAStatementIsTheNoOperation) {
  struct Case {
    uint16_t verb;
    uint8_t ep;
    std::string first;  // the first instruction
  };
  const std::vector<Case> cases = {
      {kVerbAtField, 41, "nop"},       {kVerbAtField, 43, "at_field"},  {kVerbPosition, 46, "nop"},
      {kVerbPosition, 62, "position"}, {kVerbDisplay, 46, "show_all"},  {kVerbBright, 1, "nop"},
      {kVerbUndefine, 2, "nop"},       {kVerbUndefine, 24, "undefine"}, {kVerbMessage, 1, "message_text"},
  };
  uint8_t g = 0;
  for (const Case& c : cases) add(image_stmt(++g, c.verb, c.ep));
  ASSERT_TRUE(compile()) << code();
  EXPECT_EQ(errors().size(), 0u);
  const auto code = groups();
  ASSERT_EQ(code.size(), cases.size()) << this->code();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("verb " + std::to_string(cases[i].verb) + " in event point " + std::to_string(cases[i].ep));
    ASSERT_FALSE(code[i].empty());
    EXPECT_EQ(code[i][0].rfind(cases[i].first, 0), 0u) << code[i][0];
  }
}

// An occurrence held in a field of "0LA" goes into its register as 1 moved
// on by the field's value - 1: 78 for an integer field, 76 for a packed
// one. DEFINE says which it was in 642.
TEST_F(ImageStatements, OccurrencesHeldInFieldsAreLoadedThroughTheOccurrenceInstructions) {
  const std::string A10 = named("TST", "A10");
  Stmt blank = image_stmt(1, kVerbBlank);
  occ(occ_field(with_field(blank, "TST", "A10"), 88, "I "), 118, 2);
  Stmt define = image_stmt(2, kVerbDefine);
  occ_field(occ_field(with_field(define, "TST", "A10"), 88, "P "), 118, "I ");
  Stmt next = image_stmt(3, kVerbDefine);
  occ(with_field(next, "TST", "A10"), 88, 2);
  add({blank, define, next});
  ASSERT_TRUE(compile()) << code();
  const std::string I = ref("0LA", "I"), P = ref("0LA", "P");
  const std::string record = define_record();
  const auto code = groups();
  ASSERT_EQ(code.size(), 3u);
  EXPECT_EQ(code[0], (std::vector<std::string>{
                         "ld_reg_1 value=1",
                         "occ_bin occurrence_field=" + I + " element_length=1 maximum=0 reg=1",
                         "ld_reg_2 value=2",
                         "show_field_regs blank=1 " + A10 + " output=0"}));
  EXPECT_EQ(code[1], (std::vector<std::string>{
                         "ld_reg_1 value=1",
                         "occ_pd occurrence_field=" + P + " element_length=1 maximum=0 reg=1",
                         "ld_reg_2 value=1",
                         "occ_bin occurrence_field=" + I + " element_length=1 maximum=0 reg=2",
                         "define_numbered " + A10 + " width=10 zero=0",
                         "define_attach " + A10 + " width=10 file=" + record + " occurrence_load=2 item_load=1"}));
  EXPECT_EQ(code[2], (std::vector<std::string>{
                         "ld_reg_1 value=2", "define_next",
                         "define_attach " + A10 + " width=10 file=" + record + " occurrence_load=0 item_load=0"}));
}

// A field the statement names that the dictionary does not have refuses
// the statement; for DEFINE and UNDEFINE also an occurrence field, and then
// nothing of the statement is placed. An attribute statement naming an
// application the build does not know is the no-operation.
TEST_F(ImageStatements, MissingFieldsRefuseTheStatementWithNothingPlaced) {
  Stmt define = image_stmt(1, kVerbDefine);
  occ_field(with_field(define, "TST", "A10"), 88, "ZZ");
  Stmt undefine = image_stmt(2, kVerbUndefine);
  occ_field(occ(with_field(undefine, "TST", "A10"), 88, 1), 118, "ZZ");
  Stmt no_field = image_stmt(3, kVerbDefine);
  occ(with_field(no_field, "TST", "NO SUCH FIELD"), 88, 1);
  Stmt at = image_stmt(4, kVerbAtField);
  with_field(at, "TST", "NO SUCH FIELD");
  Stmt unknown_appl = image_stmt(5, kVerbBright);
  with_field(unknown_appl, "ZZZ", "A10");
  Stmt at_unknown_appl = image_stmt(6, kVerbAtField);
  appl(at_unknown_appl, "ZZZ");
  add({define, undefine, no_field, at, unknown_appl, at_unknown_appl});
  EXPECT_FALSE(compile());
  const auto code = groups();
  ASSERT_EQ(code.size(), 6u) << this->code();
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(code[i], std::vector<std::string>{}) << "case " << i + 1;
  EXPECT_EQ(code[4], std::vector<std::string>{"nop"});
  EXPECT_EQ(code[5], std::vector<std::string>{});
  EXPECT_EQ(messages(), (std::vector<uint32_t>{kMsgDefine, kMsgUndefine, 102080, 102080, kMsgCursorApplication}));
  EXPECT_TRUE(reported("bad index PDF name"));
}

// The message verbs: the text without its trailing blanks as a constant
// (one blank for none), or the value of the "0LA" work field a text
// starting with "TEMP" names; a text that only starts like one is sent as
// it stands.
TEST_F(ImageStatements, MessageVerbsSendTheirTextOrTheTempFieldsValue) {
  Stmt m = image_stmt(1, kVerbMessage);
  m.text(88, std::string(64, ' ')).text(88, "PLEASE CHECK THE ORDER");
  Stmt w = image_stmt(2, kVerbWarning);
  w.text(88, std::string(64, ' '));
  Stmt e = image_stmt(3, kVerbError);
  e.text(88, std::string(64, ' ')).text(88, "TEMP00001");
  Stmt c = image_stmt(4, kVerbCancel);
  c.text(88, std::string(64, ' ')).text(88, "TEMPERATURE TOO HIGH");
  add({m, w, e, c});
  ASSERT_TRUE(compile()) << code();
  const auto code = groups();
  ASSERT_EQ(code.size(), 4u);
  ASSERT_EQ(code[0].size(), 1u);
  EXPECT_NE(code[0][0].find("message_text"), std::string::npos);
  EXPECT_NE(code[0][0].find("length=22 kind=0"), std::string::npos) << code[0][0];
  EXPECT_NE(code[1][0].find("length=1 kind=1"), std::string::npos) << code[1][0];
  EXPECT_EQ(code[2], (std::vector<std::string>{"ld_addr_1 area=" + ref("0LA", "TEMP00001"),
                                               "message_field unused_address=0 length=12 kind=2"}));
  EXPECT_NE(code[3][0].find("length=20 kind=3"), std::string::npos) << code[3][0];
  // The constant holds the text itself.
  const std::string shown = code[3][0];
  const size_t at = shown.find("text=cn#") + 8;
  const uint8_t* text = fm_read_addr(p.cn_file, static_cast<uint32_t>(std::stoul(shown.substr(at))));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), 20), "TEMPERATURE TOO HIGH");
}

// The output flag: the attribute verbs of an output process outside its
// report frame work on the report.
TEST_F(ImageStatements, TheOutputFlagMarksAnOutputProcessOutsideItsReportFrame) {
  Stmt output = image_stmt(1, kVerbBlank);
  output.byte(0, kProcOutput);
  Stmt report = image_stmt(2, kVerbBlank);
  report.byte(0, kProcOutput).byte(31, 14);
  add({output, report});
  ASSERT_TRUE(compile()) << code();
  const auto code = groups();
  ASSERT_EQ(code.size(), 2u);
  EXPECT_EQ(code[0], std::vector<std::string>{"show_all blank=1 output=1"});
  EXPECT_EQ(code[1], std::vector<std::string>{"show_all blank=1 output=0"});
}

}  // namespace
}  // namespace vorn::test
