// RUN, PASS, the process verbs, PRINT and COPY: compiled from statement
// records and run. RUN starts real programs (test, true, false) with an
// argument vector; process invocation and PRINT's region go to fakes of the
// process runtime's seams.
#include <gtest/gtest.h>

#include "compiler/statements/condition_branches.h"
#include "compiler/statements/control_statements.h"
#include "core/option_codes.h"
#include "core/process_request.h"
#include "core/statement_verbs.h"
#include "interpreter/compile_and_run_fixture.h"
#include "interpreter/control_instructions.h"
#include "interpreter/parameter_records.h"

namespace vorn::test {
namespace {

// Builds event points out of statement records, compiles them, and checks the compiler's listing
// or error list, or what a run leaves behind: the leave code, the condition in result and the
// process's counters. The first test stands apart and calls the argument splitter directly. In the
// others the order is add, compile, run, with seams in place before the run that reaches them.
// Library tests also write their design files before compiling, because COPY and GOSUB pull that
// code in at compile time.
constexpr uint32_t kTrue = 0x1FF, kFalse = 0x2FF;  // level 1 set, the others undefined

// Parameter text is not split again at its blanks, so "x y" stays one argument. A reference with
// no parameter behind it adds nothing: "$3x" with one parameter leaves "x", and a lone "$0" or an
// empty "$*" makes no argument at all. After $2, "$*" yields only c, not the skipped a or the used
// b. A backslash keeps the next dollar sign or blank literal.
TEST(RunArguments, SubstitutionNeverSplitsAParameter) {
  struct Case {
    const char* command;
    std::vector<std::string> parameters;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"echo a  b   ", {}, {"echo", "a", "b"}},
      {"echo $1 $2", {"x y", "z"}, {"echo", "x y", "z"}},
      {"echo $2 $* end", {"a", "b", "c"}, {"echo", "b", "c", "end"}},
      {"echo $* done", {}, {"echo", "done"}},
      {"echo $12", {"a", "b"}, {"echo", "2"}},
      {"echo $3x", {"a"}, {"echo", "x"}},
      {"echo $0 ", {"a"}, {"echo"}},
      {"echo \\$1 a\\ b", {"p"}, {"echo", "$1", "a b"}},
      {"echo pre$1post", {"; rm -rf /"}, {"echo", "pre; rm -rf /post"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    EXPECT_TRUE(ii_run_arguments(c.command, c.parameters, args)) << c.command;
    EXPECT_EQ(args, c.args) << c.command;
  }
  std::vector<std::string> args;
  EXPECT_FALSE(ii_run_arguments("   ", {}, args)) << "no program";
  // "echo " is 5 characters, so 506 more make 511, the longest command accepted here; one more
  // makes 512 and is refused.
  EXPECT_TRUE(ii_run_arguments("echo " + std::string(506, 'x'), {}, args));
  EXPECT_FALSE(ii_run_arguments("echo " + std::string(507, 'x'), {}, args)) << "512 characters";
  // The command itself has only 7 characters; it is the 600 put in for $1 that break the limit, so
  // the length has to be checked again after substitution.
  EXPECT_FALSE(ii_run_arguments("echo $1", {std::string(600, 'p')}, args)) << "too long after substitution";
}

class Invocation : public CompileAndRun {
 protected:
  void SetUp() override {
    CompileAndRun::SetUp();
    requests = &requests_;
    regions = &regions_;
  }
  void TearDown() override {
    requests = nullptr;
    regions = nullptr;
  }
  // The statement belongs to event point 1; callers move it to another one by overwriting byte 44.
  // Byte 118 must hold an accepted option character, for which blank will do, and byte 119 says
  // what a failing command does to the process.
  static Stmt run_stmt(uint32_t n, std::string_view command, uint8_t disposition = 0) {
    Stmt s(1, n, kVerbRun);
    s.constant(88, command).byte(118, ' ').byte(119, disposition);
    return s;
  }

  // The seams are given lambdas without captures, which cannot reach the fixture object. They go
  // through these pointers instead, which SetUp aims at the running test's own vectors, so they
  // are valid only during a test.
  static inline std::vector<InvocationRequest>* requests = nullptr;
  static inline std::vector<std::string>* regions = nullptr;
  std::vector<InvocationRequest> requests_;
  std::vector<std::string> regions_;
};

TEST_F(Invocation, RunRunsTheCommandWithoutAShellAndSetsTheCondition) {
  add({run_stmt(100, "true"), Stmt(1, 200, kVerbEnd)});
  add({run_stmt(100, "false").byte(44, 2), Stmt(2, 200, kVerbEnd)});
  // A shell would run the second command; test sees four arguments.
  add({run_stmt(100, "test a = a;false").byte(44, 3), Stmt(3, 200, kVerbEnd)});
  // A program that cannot be started is no run-time error: the run still ends normally with 1, and
  // only the condition turns false.
  add({run_stmt(100, "no-such-program-here").byte(44, 4), Stmt(4, 200, kVerbEnd)});
  ASSERT_TRUE(compile()) << code();
  EXPECT_EQ(run(1), 1u);
  EXPECT_EQ(result, kTrue);
  // The command's exit status is kept beside the condition: 0 from true here, 1 from false below.
  EXPECT_EQ(process.call_result, 0u);
  EXPECT_EQ(run(2), 1u);
  EXPECT_EQ(result, kFalse);
  EXPECT_EQ(process.call_result, 1u);
  EXPECT_EQ(run(3), 1u);
  EXPECT_EQ(result, kFalse) << "test got the text \"a;false\" as one argument";
  EXPECT_EQ(run(4), 1u);
  EXPECT_EQ(result, kFalse);
}

TEST_F(Invocation, PassedFieldsAreSubstitutedAndConsumed) {
  Stmt pass(1, 100, kVerbPass);
  pass.field(88, "TST", "NAME").byte(118, 1).byte(119, '0');
  add({pass, run_stmt(200, "test $1 = hello"), Stmt(1, 300, kVerbEnd)});
  ASSERT_TRUE(compile()) << code();
  // The field is padded with blanks to its 10 columns. The comparison with hello holds only if
  // those blanks do not reach the argument.
  set_text("NAME", "hello     ");
  EXPECT_EQ(run(1), 1u);
  EXPECT_EQ(result, kTrue);
  // Were the first parameter still queued, $1 would be hello again and the condition true. False
  // shows that $1 is now world.
  set_text("NAME", "world     ");
  EXPECT_EQ(run(1), 1u);
  EXPECT_EQ(result, kFalse) << "the first run's parameter was consumed";
}

TEST_F(Invocation, AConstantIsPassedAsACopyEvenByReference) {
  // Event point 1 hands two constants, a text and a number, to RUN; event
  // point 2 leaves its parameter queued, to be read back.
  Stmt text(1, 100, kVerbPass), number(1, 200, kVerbPass), queued(2, 100, kVerbPass);
  text.constant(88, "hello").byte(118, 1).byte(119, '1');
  number.constant(88, "42").byte(118, 1).byte(119, '0');
  queued.constant(88, "abc").byte(118, 1).byte(119, '1');
  // $1 and $2 stand side by side in one word, so the text hello and the number 42 must join to the
  // single argument hello42.
  add({text, number, run_stmt(300, "test $1$2 = hello42"), Stmt(1, 400, kVerbEnd), queued, Stmt(2, 200, kVerbEnd)});
  ASSERT_TRUE(compile()) << code();
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(run(1), 1u);
  EXPECT_EQ(result, kTrue);
  EXPECT_EQ(run(1), 1u);
  EXPECT_EQ(result, kTrue) << "the second run passes the same constants again";
  EXPECT_EQ(run(2), 1u);
  std::vector<std::array<uint8_t, 32>> records;
  ASSERT_TRUE(pif_records(&process, records));
  // Event point 1 has run twice and queued two parameters each time. A single record here means
  // that its RUN took them off and only abc, which no RUN follows, is left.
  ASSERT_EQ(records.size(), 1u);
  const auto& r = records[0];
  EXPECT_EQ(get_uint(r.data(), kPifRecord.field("by_reference")), 0u) << "a constant is a copy";
  EXPECT_EQ(get_uint(r.data(), kPifRecord.field("length")), 3u);
  // The record holds a slot number rather than the bytes, so the value is looked up through the
  // compiled slots. It is compared over the recorded length of 3.
  const uint8_t* value = compiled.slot(static_cast<uint32_t>(get_uint(r.data(), kPifRecord.field("slot"))));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(value), 3), "abc");
}

// The same failing command under three dispositions: 1 counts a warning and 2 an error, both going
// on to END, while 3 leaves the process as a cancelled subprocess before END is reached.
TEST_F(Invocation, FailedRunActsByItsDisposition) {
  add({run_stmt(100, "false", 1), Stmt(1, 200, kVerbEnd), run_stmt(100, "false", 2).byte(44, 2),
       Stmt(2, 200, kVerbEnd), run_stmt(100, "false", 3).byte(44, 3), Stmt(3, 200, kVerbEnd)});
  ASSERT_TRUE(compile());
  EXPECT_EQ(run(1), 1u);
  EXPECT_EQ(process.warning_count, 1u);
  EXPECT_EQ(run(2), 1u);
  EXPECT_EQ(process.error_count, 1u);
  EXPECT_EQ(run(3), kLeaveExitSubprocess);
  EXPECT_EQ(process.option_code, kOptCancel);
}

// One wrong value per statement: option character X, disposition 4 and invocation type 3. The list
// pairs message with statement number, and holding all three shows that the compiler goes on after
// an error.
TEST_F(Invocation, OptionsAreChecked) {
  add({run_stmt(100, "true").byte(118, 'X'), run_stmt(200, "true", 4), Stmt(1, 300, kVerbInput).byte(121, 3)});
  EXPECT_FALSE(compile());
  EXPECT_EQ(errors(), (std::vector<std::pair<uint32_t, uint32_t>>{
                          {kMsgBadOptionChar, 100}, {kMsgBadOption, 200}, {kMsgBadInvocationType, 300}}));
}

TEST_F(Invocation, ProcessVerbsInvokeThroughTheRuntime) {
  Stmt input(1, 100, kVerbInput), menu(1, 200, kVerbMenu);
  // The target is one text, application in the first three bytes and name from byte 91. Byte 121
  // arrives as the invocation type, and byte 122 selects the return mode: '1' becomes 2, the blank
  // of the MENU becomes 1.
  input.text(88, "TSTCUSTOMERS").byte(121, 1).byte(122, '1').byte(123, 0);
  menu.byte(121, 0).byte(122, ' ').byte(123, 1);
  add({input, menu, Stmt(1, 300, kVerbEnd)});
  ASSERT_TRUE(compile()) << code();
  process_seams.invoke_process = [](pcb*, const InvocationRequest& r) {
    requests->push_back(r);
    // Only the INPUT request, type 2, succeeds. The MENU after it fails, which gives the false
    // condition and the one warning checked at the end.
    return r.proc_type == 2;
  };
  EXPECT_EQ(run(1), 1u);
  ASSERT_EQ(requests_.size(), 2u);
  EXPECT_EQ(requests_[0].proc_type, 2);
  EXPECT_EQ(std::string(requests_[0].application.data(), 3), "TST");
  EXPECT_EQ(std::string(requests_[0].name.data(), 9), "CUSTOMERS");
  EXPECT_EQ(requests_[0].invoc_type, 1);
  EXPECT_EQ(requests_[0].return_mode, 2) << "chain";
  EXPECT_EQ(requests_[0].sequence, 1u);
  EXPECT_EQ(requests_[1].proc_type, 1);
  EXPECT_EQ(std::string(requests_[1].name.data(), 30), std::string(30, ' ')) << "the runtime takes the target";
  EXPECT_EQ(requests_[1].return_mode, 1);
  EXPECT_EQ(requests_[1].sequence, 2u);
  EXPECT_EQ(result, kFalse) << "the menu failed";
  EXPECT_EQ(process.warning_count, 1u);
}

TEST_F(Invocation, AQueryProcessInvokesNothing) {
  // The type is set before compiling because the compiler itself refuses the INPUT. The TRAP
  // beside it draws no error.
  p.em[kEmControl.field("proc_type").offset] = 5;
  add({Stmt(1, 100, kVerbInput), Stmt(1, 200, kVerbTrap)});
  EXPECT_FALSE(compile());
  EXPECT_EQ(errors(), (std::vector<std::pair<uint32_t, uint32_t>>{{kMsgProcessVerb, 100}}));
}

TEST_F(Invocation, PrintMakesARegionOfAnOutputProcessAtStartOfFrame) {
  Stmt print(21, 100, kVerbPrint), elsewhere(25, 100, kVerbPrint);
  print.constant(88, "HELLO").count(118, 5).count(122, 2).count(126, 10);
  elsewhere.constant(88, "HELLO");
  add({print, elsewhere});
  ASSERT_TRUE(compile()) << code();
  EXPECT_NE(code().find("nop"), std::string::npos);
  // Only the first five characters of the text are recorded, so the check does not depend on what
  // may follow HELLO.
  process_seams.print_region = [](pcb*, std::string_view text, uint16_t column, uint16_t rows, uint16_t columns) {
    regions->push_back(std::string(text.substr(0, 5)) + " " + std::to_string(column) + " " + std::to_string(rows) +
                       " " + std::to_string(columns));
    return true;
  };
  EXPECT_EQ(run(21), 1u);
  EXPECT_TRUE(regions_.empty()) << "only output and inquiry processes print";
  // The code is not compiled again: the process type is looked up in the request at run time, so
  // the same PRINT that did nothing before now makes its region.
  process.request[kInvocReq.field("proc_type").offset] = 3;
  EXPECT_EQ(run(21), 1u);
  EXPECT_EQ(regions_, (std::vector<std::string>{"HELLO 5 2 10"}));
  // The type still allows printing here, so it is the event point that keeps the count at one.
  EXPECT_EQ(run(25), 1u);
  EXPECT_EQ(regions_.size(), 1u);
}

// ---- COPY and the library code of GOSUB

class Libraries : public Invocation {
 protected:
  // A library subroutine of "TST": its PROCESS record and statements.
  void library(std::string_view name, std::vector<Stmt> statements) {
    // Records are only gathered here; nothing is on file until write_libraries is called.
    processes_.push_back(design_process(6, name));
    for (Stmt& s : statements) library_statements_.push_back(s.record());
  }
  // The whole record is overwritten with one keyed to the library frame, type 6 and the
  // subroutine's name. Fields such as a COPY's target must therefore be set on the returned
  // statement, not before.
  static Stmt lib(std::string_view name, uint32_t n, uint16_t verb) {
    LayoutRecord r = design_stmt(StmtKey{FrameRef{6, std::string(name)}}.at_event_point(1), n, verb);
    Stmt s(1, n, verb);
    std::memcpy(s.data(), r.data(), r.size());
    return s;
  }
  static Stmt copy(uint8_t ep, uint32_t n, std::string_view appl, std::string_view name) {
    Stmt s(ep, n, kVerbCopy);
    return s.text(88, appl).text(91, name);
  }
  // Call this after the last library() and before compile(). With nothing gathered it writes files
  // without records, which gives a known application that has no subroutines.
  void write_libraries() {
    ASSERT_TRUE(write_design_file("TST", "01", fd_process, processes_));
    ASSERT_TRUE(write_design_file("TST", "01", fd_stmt, library_statements_));
  }
  std::vector<LayoutRecord> processes_, library_statements_;
};

TEST_F(Libraries, CopyCompilesTheSubroutineBetweenItsMarks) {
  library("TWICE", {lib("TWICE", 100, kVerbTrap), lib("TWICE", 200, kVerbTrap)});
  write_libraries();
  add({copy(1, 100, "TST", "TWICE"), Stmt(1, 200, kVerbEnd)});
  ASSERT_TRUE(compile()) << code();
  // The copy_mark takes 12 bytes and its after points at 0024, just past copy_end, so the marks
  // enclose exactly the two copied traps.
  EXPECT_EQ(code(),
            "0001:0000  copy_mark after=0001:0024 kind=6\n"
            "0001:0012  trap\n"
            "0001:0016  trap\n"
            "0001:0020  copy_end\n"
            "0001:0024  end\n"
            "0001:0028  end_event\n");
  ctl.traps_off = 1;
  EXPECT_EQ(run(1), 1u);
}

TEST_F(Libraries, GosubToALibrarySubroutineSharesGeneratedCode) {
  library("TWICE", {lib("TWICE", 100, kVerbTrap), lib("TWICE", 200, kVerbTrap)});
  write_libraries();
  Stmt gosub(1, 100, kVerbGosub);
  gosub.gosub("TST", "TWICE");
  Stmt again(1, 200, kVerbGosub);
  again.gosub("TST", "TWICE");
  add({gosub, again, Stmt(1, 300, kVerbTrap)});
  ASSERT_TRUE(compile()) << code();
  // Both GOSUBs aim at 0036, where the subroutine stands once, and differ only in return_to, the
  // instruction after each. The end at 0032 keeps the event point from falling into the generated
  // code.
  EXPECT_EQ(code(),
            "0001:0000  gosub target=0001:0036 return_to=0001:0012\n"
            "0001:0012  gosub target=0001:0036 return_to=0001:0024\n"
            "0001:0024  trap\n"
            "0001:0028  end_event\n"
            "0001:0032  end\n"
            "0001:0036  mark_468\n"
            "0001:0040  copy_mark after=0001:0064 kind=6\n"
            "0001:0052  trap\n"
            "0001:0056  trap\n"
            "0001:0060  copy_end\n"
            "0001:0064  gosub_return\n");
  ctl.traps_off = 1;
  EXPECT_EQ(run(1), 1u);
}

TEST_F(Libraries, CopyRefusesRecursionAndDeepNesting) {
  library("SELF", {lib("SELF", 100, kVerbTrap), lib("SELF", 200, kVerbCopy).text(88, "TST").text(91, "SELF")});
  for (int k = 1; k <= 51; ++k) {
    const std::string name = "L" + std::to_string(k);
    // Statement numbers encode the depth: Lk copies the next one at 100 * k, so 5000 can only be
    // the COPY in L50. The event point's own COPY of L1 is the first level, which makes that one
    // the 51st. L51 ends the chain with a TRAP.
    Stmt s = k == 51 ? lib(name, 100, kVerbTrap) : lib(name, 100 * k, kVerbCopy);
    if (k < 51) s.text(88, "TST").text(91, "L" + std::to_string(k + 1));
    library(name, {s});
  }
  write_libraries();
  add({copy(1, 100, "TST", "SELF"), copy(2, 100, "TST", "L1")});
  EXPECT_FALSE(compile());
  const auto e = errors();
  // The COPY inside SELF is listed before the outer one at 100 that led to it. Errors beyond the
  // first three are left open.
  ASSERT_GE(e.size(), 3u);
  EXPECT_EQ(e[0], (std::pair<uint32_t, uint32_t>{kMsgCopy, 200})) << "the COPY inside SELF";
  EXPECT_EQ(e[1], (std::pair<uint32_t, uint32_t>{kMsgCopy, 100}));
  EXPECT_EQ(e[2], (std::pair<uint32_t, uint32_t>{kMsgCopy, 5000})) << "the 51st nested COPY, in L50";
}

TEST_F(Libraries, UnknownApplicationCopiesNothingAndAMissingLibraryFailsTheGosub) {
  write_libraries();
  Stmt gosub(2, 100, kVerbGosub);
  gosub.gosub("TST", "NOWHERE");
  add({copy(1, 100, "ZZZ", "ANY"), gosub});
  EXPECT_FALSE(compile());
  // Both sides are cut at 80 characters, inside the end_event line, so whatever the refused GOSUB
  // leaves in the listing is not compared.
  EXPECT_EQ(code().substr(0, 80), std::string("0001:0000  copy_mark after=0001:0016 kind=6\n"
                                              "0001:0012  copy_end\n"
                                              "0001:0016  end_event\n").substr(0, 80));
  // The GOSUB's error is the only one: a COPY from an unknown application compiles to an empty
  // pair of marks without a message.
  EXPECT_EQ(errors(), (std::vector<std::pair<uint32_t, uint32_t>>{{kMsgLibrarySubroutine, 100}}));
}

}  // namespace
}  // namespace vorn::test
