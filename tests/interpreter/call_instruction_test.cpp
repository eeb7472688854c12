// CALL: routines of a shared library built with the tests, internal
// functions by name, the parameter records and the condition.
#include <functional>

#include "core/library_calls.h"
#include "files/front/record_access.h"
#include "interpreter/internal_functions.h"
#include "support/internal_function_guard.h"
#include "interpreter/parameter_records.h"
#include "interpreter_fixture.h"

namespace vorn::test {
namespace {

// The high bits hold level 1, 01 for true and 10 for false, and the low byte of ones is the
// undefined rest. Tests compare the whole word, so a CALL that disturbed the rest fails too.
constexpr uint32_t kTrue = 0x1FF;   // level 1 true, the rest undefined
constexpr uint32_t kFalse = 0x2FF;  // level 1 false

class Call : public InterpreterTest {
 public:
  void SetUp() override {
    InterpreterTest::SetUp();
    // This path is the answer for whatever control area is asked about. A class 2 argument reaches
    // the routine as this text.
    process_seams.file_path = [](pcb*, uint8_t*) -> std::optional<std::string> { return "/data/ORDERS.dat"; };
  }

  // Queues a parameter record for the value in area ira.
  void pass(uint32_t ira, uint8_t type, uint32_t length, uint8_t cls, bool by_ref) {
    uint8_t r[32] = {};
    // The first record after a CALL gets sequence 2 (passed goes from 0 to 1, plus 1), the next
    // one 3.
    put_uint(r, kPifRecord.field("sequence"), ++passed + 1);
    put_uint(r, kPifRecord.field("type"), type);
    put_uint(r, kPifRecord.field("length"), length);
    put_uint(r, kPifRecord.field("slot"), ira);
    put_uint(r, kPifRecord.field("class"), cls);
    put_uint(r, kPifRecord.field("by_reference"), by_ref ? 1 : 0);
    // A failed ASSERT leaves pass but not the test that called it, so the test goes on with a
    // record too few.
    ASSERT_TRUE(write_from(pif_file_of(&process), r, sizeof r));
  }
  // Counts by reading the records back, which leaves them queued: a test can count, call, and
  // count again.
  size_t queued() {
    std::vector<std::array<uint8_t, 32>> records;
    EXPECT_TRUE(pif_records(&process, records));
    return records.size();
  }

  // Runs CALL name (at level 1) and answers the condition word it left.
  uint32_t call(const std::string& name) {
    // A test makes several calls, and each must run from a new block holding just its own three
    // instructions.
    blocks.clear();
    block_pointers.clear();
    add_block();
    // The name is padded with three blanks and the length counts them, so ".atol" goes in as 8
    // characters. CALL has to drop the blanks to find the routine.
    emit(inst::cnst_1{.data = constant(name + "   ")});
    emit(inst::call{.width = condition_width_of_level(1), .name_length = static_cast<uint32_t>(name.size() + 3)});
    emit(inst::end{});
    // A CALL that cannot be made still lets the program run to its normal end. The failure shows
    // in the condition and the reports, not here.
    EXPECT_EQ(run(), kJumpNormal);
    // Numbering restarts for the next CALL even when this one left its records queued.
    passed = 0;
    return result;
  }

  static std::string library(const std::string& routine) { return std::string(VORN_CALL_TARGET) + "," + routine; }
  // vt_recorded is data, not a routine: its address is read as the array of 64-bit words in which
  // vt_take_n left its arguments.
  int64_t* recorded() {
    void* symbol = nullptr;
    int convention = 0;
    const std::string name = library("vt_recorded");
    EXPECT_TRUE(ss_load_func({static_cast<uint16_t>(name.size()), name.c_str()}, &symbol, &convention));
    return static_cast<int64_t*>(symbol);
  }

  uint32_t passed = 0;
};

// One kind of argument: how it is passed and what the routine must see.
struct ArgumentKind {
  const char* what;
  uint8_t type, cls;
  bool by_ref;
  // The size of the value is also the length passed, so an empty value is passed with length 0.
  std::string value;
  // Gets the word the routine received and the address of the caller's field, to tell a copy from
  // the field itself.
  std::function<bool(int64_t word, const uint8_t* field)> arrives;
};

const std::vector<ArgumentKind>& argument_kinds() {
  auto address = [](int64_t w, const uint8_t* f) { return w == reinterpret_cast<int64_t>(f); };
  // A copy's content is not compared here. The test of copies below checks that through
  // vt_overwrite.
  auto copy = [](int64_t w, const uint8_t* f) { return w != 0 && w != reinterpret_cast<int64_t>(f); };
  // Binary values arrive in the word itself. FB FF FF FF, low byte first, must come sign-extended
  // as -5, while FF FF and C8 come zero-extended as 65535 and 200. A logic field arrives as the
  // code of its character.
  static const std::vector<ArgumentKind> kinds = {
      {"alpha by value", 1, 1, false, "AB", copy},
      {"alpha by reference", 13, 5, true, "CD", address},
      {"2-byte binary 65535", 5, 7, false, std::string("\xFF\xFF", 2), [](int64_t w, auto) { return w == 65535; }},
      {"4-byte binary -5", 5, 1, false, std::string("\xFB\xFF\xFF\xFF", 4), [](int64_t w, auto) { return w == -5; }},
      {"1-byte binary 200", 5, 1, false, std::string("\xC8", 1), [](int64_t w, auto) { return w == 200; }},
      {"logic", 11, 1, false, "1", [](int64_t w, auto) { return w == '1'; }},
      {"packed by reference", 8, 1, true, std::string("\x12\x3C", 2), address},
      {"date by value", 7, 5, false, std::string(8, '\x01'), copy},
      {"scaled by value", 12, 7, false, std::string(9, '\x00'), copy},
      {"a file", 1, 2, false, "", copy},
      {"a file area by reference", 1, 3, true, "RECORD", address},
      {"a file area by value", 1, 4, false, "RECORD", copy},
      {"a key area by reference", 1, 6, true, "KEY", address},
  };
  return kinds;
}

TEST_F(Call, LibraryRoutinesGetEveryClassOfArgument) {
  // In the x86-64 System V convention six integer arguments travel in registers and the seventh on
  // the stack, so 6 and 7 lie on either side of that edge. 254 is the most CALL accepts.
  for (int n : {0, 6, 7, 20, 254}) {
    SCOPED_TRACE(n);
    std::vector<std::pair<const ArgumentKind*, uint32_t>> args;
    for (int i = 0; i < n; ++i) {
      // The 13 kinds repeat in order: argument 13 is "alpha by value" again, so 20 arguments cover
      // each kind at least once.
      const ArgumentKind& k = argument_kinds()[static_cast<size_t>(i) % argument_kinds().size()];
      // The kind "a file" has no value, but its record still needs an area to point to, hence at
      // least one byte.
      const uint32_t ira = area(std::max<size_t>(k.value.size(), 1), k.value);
      pass(ira, k.type, static_cast<uint32_t>(k.value.size()), k.cls, k.by_ref);
      // The pointer stays good because the table is a static that is never changed after it is
      // built.
      args.emplace_back(&k, ira);
    }
    EXPECT_EQ(call(library("vt_take_" + std::to_string(n))), kTrue);
    // An answer of 0 would make the condition false, so vt_take_0 answers 1000 while the others
    // answer their argument count.
    EXPECT_EQ(process.call_result, n == 0 ? 1000u : static_cast<uint32_t>(n));
    const int64_t* words = recorded();
    for (int i = 0; i < n; ++i)
      EXPECT_TRUE(args[i].first->arrives(words[i], area_bytes(args[i].second))) << i << ": " << args[i].first->what;
    EXPECT_EQ(queued(), 0u);  // the call consumed its parameter records
  }
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(Call, CopiesAreZeroTerminatedAndLeaveTheFieldAlone) {
  // A zero byte follows the field only so that the by-reference call below
  // finds the text's end: a field passed by reference is not terminated.
  const uint32_t field = area(6, "HELLO");
  pass(field, 1, 5, 1, false);
  // vt_overwrite answers the length of the text it finds and writes # over it. By value it does so
  // to the copy, and HELLO stays in the field.
  EXPECT_EQ(call(library("vt_overwrite")), kTrue);
  EXPECT_EQ(process.call_result, 5u);
  EXPECT_EQ(area_text(field), std::string("HELLO\0", 6));

  pass(field, 1, 5, 1, true);
  EXPECT_EQ(call(library("vt_overwrite")), kTrue);
  EXPECT_EQ(area_text(field), std::string("#####\0", 6));

  // A file is passed with length 0, yet the routine finds 16 characters: the path set in SetUp.
  pass(area(1), 1, 0, 2, false);
  EXPECT_EQ(call(library("vt_overwrite")), kTrue);
  EXPECT_EQ(process.call_result, std::string("/data/ORDERS.dat").size());
}

TEST_F(Call, CallsThatCannotBeMadeLeaveTheirParametersAndAreFalse) {
  struct Case {
    const char* what;
    // Queuing waits until the case runs, because the loop empties the queue before each case.
    std::function<void(Call&)> queue;
    std::string routine;
    std::string report;
  };
  // Where the argument is at fault the routine named does exist, so the refusal cannot come from a
  // failed lookup.
  const Case cases[] = {
      {"255 arguments",
       [](Call& t) {
         // All 255 records may share one area, since it is their number that is refused and not
         // their values.
         const uint32_t ira = t.area(4);
         for (int i = 0; i < 255; ++i) t.pass(ira, 5, 4, 1, false);
       },
       library("vt_take_254"), "255 arguments, at most 254"},
      {"a routine that is not there", [](Call& t) { t.pass(t.area(4), 5, 4, 1, false); }, library("no_such_routine"),
       "no routine"},
      {"a library that is not there", [](Call& t) { t.pass(t.area(4), 5, 4, 1, false); }, "/nonexistent/lib.so,f",
       "no routine"},
      {"a data type no argument has", [](Call& t) { t.pass(t.area(4), 14, 4, 1, false); }, library("vt_take_0"),
       "iictl, inst_call entered default in switch"},
      {"a class no argument has", [](Call& t) { t.pass(t.area(4), 1, 4, 9, false); }, library("vt_take_0"),
       "iictl, inst_call entered default in outer switch"},
      {"an unknown internal function", [](Call& t) { t.pass(t.area(4), 1, 4, 1, false); }, ",NO_SUCH_FUNCTION",
       "Bad read of internal function file"},
      {"an internal function name too long for a key", [](Call& t) { t.pass(t.area(4), 1, 4, 1, false); },
       ".SC_STMT_LIST_AND_THEN_SOME", "Bad read of internal function file"},
      {"an internal function not part of the build", [](Call& t) { t.pass(t.area(4), 1, 4, 1, false); },
       ",RT_GETENV", "not part of this build"},
  };
  // RT_GETENV stands for a name of the table without a routine.
  const test::SavedInternalFunctions installed;
  // The name stays in the table without a routine, which gives another report than a name the
  // table lacks.
  ii_set_internal_function("RT_GETENV", nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A refused CALL leaves its records. Without this, the 255 of the first case would make the
    // following cases fail on their count.
    pif_delete_all(&process);
    reports.clear();
    c.queue(*this);
    const size_t before = queued();
    EXPECT_EQ(call(c.routine), kFalse);
    EXPECT_EQ(queued(), before);
    // Has to be an ASSERT: the message below takes front() of the texts, which is undefined for an
    // empty list.
    ASSERT_GE(reports.count(), 1u);
    bool found = false;
    for (const std::string& text : reports.texts()) found = found || text.find(c.report) != std::string::npos;
    EXPECT_TRUE(found) << reports.texts().front();
  }
  // A routine that answers 0 was reached: its parameters are consumed,
  // nothing is reported, the condition is false.
  pif_delete_all(&process);
  reports.clear();
  pass(area(4), 5, 4, 1, false);
  // The condition is the same as for a refused CALL. The empty queue and the missing report tell
  // the two apart.
  EXPECT_EQ(call(library("vt_zero")), kFalse);
  EXPECT_EQ(queued(), 0u);
  EXPECT_EQ(reports.count(), 0u);
}

// Holds what the latest call of list_statements received. The texts are taken during the call, and
// afterwards the addresses in args are compared but not read through.
struct Seen {
  pcb* process = nullptr;
  std::vector<CallArg> args;
  std::vector<std::string> texts;
  int calls = 0;
};
Seen seen;

uint32_t list_statements(pcb* process, std::span<const CallArg> args) {
  seen.process = process;
  seen.args.assign(args.begin(), args.end());
  seen.texts.clear();
  // The text is built from address and length, so it needs no terminating zero and works for a
  // field passed by reference.
  for (const CallArg& a : args) seen.texts.emplace_back(reinterpret_cast<const char*>(a.address), a.length);
  ++seen.calls;
  return 1;
}

TEST_F(Call, InternalFunctionsByName) {
  ASSERT_TRUE(ii_set_internal_function("SC_STMT_LIST", list_statements));
  const uint32_t a = area(3, "ABC"), b = area(2, "XY");
  struct Case {
    std::string name;
    bool gets_process;
  };
  // A leading comma hands the routine the process and a leading dot hands it null. Blanks around
  // the comma do not count.
  for (const Case& c : {Case{",SC_STMT_LIST", true}, Case{".SC_STMT_LIST", false}, Case{"  ,   SC_STMT_LIST", true}}) {
    SCOPED_TRACE(c.name);
    seen = Seen{};
    pass(a, 1, 3, 1, false);
    pass(b, 1, 2, 1, true);
    EXPECT_EQ(call(c.name), kTrue);
    EXPECT_EQ(seen.process, c.gets_process ? &process : nullptr);
    EXPECT_EQ(seen.texts, (std::vector<std::string>{"ABC", "XY"}));
    ASSERT_EQ(seen.args.size(), 2u);
    EXPECT_NE(seen.args[0].address, area_bytes(a));  // a copy
    EXPECT_EQ(seen.args[1].address, area_bytes(b));  // the field
    // The parameters went with the call: the next one gets none.
    EXPECT_EQ(call(c.name), kTrue);
    // The second call overwrites args, so an empty list also proves that the routine was reached
    // again and not skipped.
    EXPECT_TRUE(seen.args.empty());
  }
  // Takes the routine out again, so that a later test does not find it under this name.
  ii_set_internal_function("SC_STMT_LIST", nullptr);
}

// The engine's own routines reached by name; a field too small for what a
// routine writes is refused (condition false, field untouched), and a
// length the caller gives is held to the field it passed.
TEST_F(Call, TheEnginesRoutinesCheckTheFieldsTheyGet) {
  ctl.decimal_point = ',';
  ctl.thousands_sep = '.';
  std::string mask = "9,999.99";
  // The mask takes 60 bytes and the number the routine writes takes the 4 bytes at offset 60. A
  // field must therefore hold 64 bytes, and the 20-byte one below is refused.
  mask.resize(60, ' ');
  const uint32_t area64 = area(64, mask + std::string(4, '\0'));
  pass(area64, 1, 64, 1, true);
  EXPECT_EQ(call(",CV_UNXLATE_NUM_MSK"), kTrue);
  EXPECT_EQ(area_text(area64).substr(0, 8), "9.999,99");
  EXPECT_EQ(get_u32(area_bytes(area64), 60), 1u);
  pass(area64, 1, 64, 1, true);
  EXPECT_EQ(call(".CV_XLATE_NUM_MSK"), kTrue);
  EXPECT_EQ(area_text(area64).substr(0, 8), "9,999.99");

  const uint32_t short_area = area(20, "9,999.99            ");
  pass(short_area, 1, 20, 1, true);
  EXPECT_EQ(call(",CV_UNXLATE_NUM_MSK"), kFalse);
  EXPECT_EQ(area_text(short_area), "9,999.99            ");
  pass(short_area, 1, 20, 1, true);
  EXPECT_EQ(call(",CV_XLATE_DAT_MSK"), kFalse);

  // The parameter is looked up as HOST but given as Host, so the case of its name must not matter.
  char a0[] = "vorn", a1[] = "Host=alphabetical";
  char* argv[] = {a0, a1, nullptr};
  ctl.arg_count = 2;
  ctl.arg_vector = argv;
  const uint32_t name = area(6, "HOST  "), length = area(2);
  put_u16(area_bytes(length), 0, 200);  // more than the field holds
  pass(name, 1, 6, 1, true);
  pass(length, 5, 2, 1, true);
  EXPECT_EQ(call(".RT_GETPARAM"), kTrue);
  EXPECT_EQ(area_text(name), "      ");  // found; the value does not fit the field
  EXPECT_EQ(get_u16(area_bytes(length), 0), 200u);
  const uint32_t wide = area(20, "HOST                "), wide_length = area(2);
  // 20 is the true size of this field. The 12 letters of the value fit, the rest is blank-filled,
  // and 20 is replaced by the value's length, 12.
  put_u16(area_bytes(wide_length), 0, 20);
  pass(wide, 1, 20, 1, true);
  pass(wide_length, 5, 2, 1, true);
  EXPECT_EQ(call(".RT_GETPARAM"), kTrue);
  EXPECT_EQ(area_text(wide), "alphabetical        ");
  EXPECT_EQ(get_u16(area_bytes(wide_length), 0), 12u);
  // argv and its strings are locals of this test, so ctl must not keep pointing to them after it
  // returns.
  ctl.arg_count = 0;
  ctl.arg_vector = nullptr;
}

TEST_F(Call, TheCallFunctionTable) {
  // atol skips the leading blanks and stops at the x, which leaves -42.
  pass(area(8, "  -42xyz"), 1, 8, 1, false);
  EXPECT_EQ(call(".atol"), kTrue);
  EXPECT_EQ(static_cast<int32_t>(process.call_result), -42);

  // get_addr stores a whole address, so it needs a field that holds one.
  const uint32_t value = area(4, "DATA"), target = area(8), small = area(4);
  pass(value, 1, 4, 1, true);
  pass(target, 5, 8, 1, true);
  EXPECT_EQ(call(".get_addr"), kTrue);
  uintptr_t stored = 0;
  // Copied with memcpy because a work area promises no alignment for a pointer.
  std::memcpy(&stored, area_bytes(target), sizeof stored);
  EXPECT_EQ(stored, reinterpret_cast<uintptr_t>(area_bytes(value)));
  pass(value, 1, 4, 1, true);
  pass(small, 5, 4, 1, true);
  EXPECT_EQ(call(".get_addr"), kFalse);
}

}  // namespace
}  // namespace vorn::test
