// The statement compiler's driver: groups, the entry table, END, the
// table-of-contents and trap records, the stamp line, the verb table's
// refusals and the compile-error records, on statements written straight
// into a memory STMT work file. Code is checked through the decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiled/code_blocks.h"
#include "compiler/context/compile_errors.h"
#include "compiled/debug_records.h"
#include "compiled/em_files.h"
#include "compiler/statements/operands.h"
#include "compiler/statements/statement_compiler.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "editors/display_line.h"
#include "editors/statement_record.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_wrappers.h"
#include "interpreter/error_display.h"
#include "compiler/code_fixture.h"

namespace vorn::test {
namespace {

// Builds statement records, compiles them with sc_cmpl and compares the results: decoded code,
// entry table, table of contents, traps and error records. A fixture test adds statements to the
// STMT file, calls compile and reads the results through code(), tocs(), traps() and errors().
// fresh_compile gives a new context and a new STMT file, but the compile-error file lives on, so a
// second compile in one test still finds the earlier errors unless they are dropped. The last two
// tests call the condition and stamp functions directly, without a context.
constexpr uint8_t kInputProcess = 2;

// A statement of process "ORDERS" at event point ep: number n (x100), verb,
// condition columns.
dstmt statement(uint8_t ep, uint32_t n, uint16_t verb, const char* cond = "     ") {
  // The group is identified by the process type in byte 0, the name from byte 1 and the event
  // point in byte 44. Numbers are stored times 100, so n = 3 shows up as 300 in trap and error
  // records.
  dstmt s = blank_statement();
  s.bytes[0] = kInputProcess;
  std::memcpy(s.bytes.data() + 1, "ORDERS                        ", 30);
  s.bytes[31] = 0;
  put_u32(s.bytes.data(), 32, 0);
  s.bytes[36] = s.bytes[37] = 0;
  put_u32(s.bytes.data(), 40, 0);
  s.bytes[44] = ep;
  s.set_number(n * 100);
  s.set_verb(verb);
  std::memcpy(s.cond(), cond, 5);
  return s;
}

// A table-of-contents record of one group. first and last are the places of its traps in the trap
// file, counted from 0: three traps at event point 1 and two at 5 give 0 to 2 and 3 to 4.
struct Toc {
  uint8_t event_point, sequence;
  uint16_t owner;
  uint32_t first, last;
  bool operator==(const Toc&) const = default;
};
// The trap record of one statement. position is packed as in pos() and is 0 for a statement
// without a code position; sequence is that of the group's table-of-contents record.
struct Trap {
  uint32_t position, stmt_no;
  uint16_t event_point;
  uint8_t sequence;
  bool operator==(const Trap&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Toc& t) {
  return o << "{" << int(t.event_point) << "," << int(t.sequence) << "," << t.owner << "," << t.first << ","
            << t.last << "}";
}
// gtest prints failed comparisons through this. The position is in hex, so block 1, offset 4 reads
// 40001.
std::ostream& operator<<(std::ostream& o, const Trap& t) {
  return o << "{" << std::hex << t.position << std::dec << "," << t.stmt_no << "," << t.event_point << ","
            << int(t.sequence) << "}";
}

// The block is in the low 16 bits, the offset in the high 16: pos(1, 4) is 0x00040001. The offset
// is widened before the shift, which could otherwise overflow an int.
constexpr uint32_t pos(uint16_t block, uint16_t offset) { return block | uint32_t{offset} << 16; }

class StatementCompiler : public FileManagerTest {
 protected:
  void SetUp() override {
    FileManagerTest::SetUp();
    rt_cmpl_err();
    ASSERT_NE(cmpl_err_file(), nullptr);
    // Type and name have to be those that statement() writes, so that the statements belong to
    // this process.
    process_[0] = kInputProcess;
    std::memcpy(process_.data() + 1, "ORDERS                        ", 30);
    fresh_compile();
  }

  // Statements added earlier are not in the new STMT file and must be added again. dproc can point
  // to process_ each time because that record outlives the contexts.
  void fresh_compile() {
    p_ = std::make_unique<pc>();
    std::memcpy(p_->application, "ABC", 3);
    std::memcpy(p_->version, "01", 2);
    p_->dproc = process_.data();
    ASSERT_TRUE(pc_open_work_files(*p_, ctl.sys_level));
    fdb fd;
    std::array<kdb, 4> keys{};
    std::array<key_seg, 13> segs{};
    ASSERT_TRUE(fd_pc_stmt(fd, keys, segs));
    ASSERT_TRUE(fm_create(fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kSystemOwn, 15, 15));
    p_->stmt.stmt_file = fd.arb;
  }

  // The compiler meets the statements in key order, not in the order added: a test below adds
  // event point 200 before 2 and gets the error of 2 first.
  void add(const dstmt& s) { ASSERT_TRUE(write_from(p_->stmt.stmt_file, s.bytes.data(), kStmtLen)); }
  void add(std::initializer_list<dstmt> list) {
    for (const dstmt& s : list) add(s);
  }

  bool compile() {
    sc& ctx = p_->stmt;
    // sc_cmpl starts from a statement already read, hence this call. The false below asks for the
    // whole process; the nested test passes true to compile one group.
    EXPECT_TRUE(sc_read_first(ctx, nullptr, 0));
    return sc_cmpl(ctx, false);
  }

  std::string code() { return disassemble_code(p_->stmt); }

  std::vector<std::vector<uint8_t>> records(arb* file, uint16_t size) {
    std::vector<std::vector<uint8_t>> out;
    // A null key of length 0 starts at the first record. If that fails the list is empty. Records
    // are kept at full size, whatever length was read.
    if (!start_at(file, 0, nullptr, 0)) return out;
    std::vector<uint8_t> rec(size);
    uint16_t length = 0;
    while (read_next_into(file, rec.data(), size, &length)) out.push_back(rec);
    return out;
  }
  std::vector<Toc> tocs() {
    std::vector<Toc> out;
    for (const auto& r : records(p_->toc_file, kTocRecord.size))
      out.push_back({r[0], r[1], get_u16(r.data(), 2), get_u32(r.data(), 4), get_u32(r.data(), 8)});
    return out;
  }
  std::vector<Trap> traps() {
    std::vector<Trap> out;
    for (const auto& r : records(p_->trap_file, kTrapRecord.size))
      out.push_back({get_u32(r.data(), 0), get_u32(r.data(), 4), get_u16(r.data(), 8), r[10]});
    return out;
  }
  // The compile errors of the run: {sequence, message, kind, statement number}.
  std::vector<std::vector<uint8_t>> errors() { return records(cmpl_err_file(), kCmplErr.size); }
  // The copy of the failing record starts at byte 72 and a statement has its number at byte 48,
  // hence 72 + 48. The last value has a meaning for statement errors only.
  static std::vector<uint32_t> summary(const std::vector<uint8_t>& e) {
    return {get_u32(e.data(), 36), get_u32(e.data(), 40), get_u16(e.data(), 46), get_u32(e.data(), 72 + 48)};
  }

  std::array<uint8_t, 440> process_{};
  std::unique_ptr<pc> p_;
};

TEST_F(StatementCompiler, GroupsGetTheirEntryEndTocAndTraps) {
  add({statement(1, 1, kVerbComment), statement(1, 2, 47 /* NO TRACE */), statement(1, 3, 0, "C    "),
       statement(5, 1, 79 /* TRACE */), statement(5, 2, kVerbComment2)});
  EXPECT_TRUE(compile());
  // None of these statements yields code, so each group is its END alone. That takes 4 bytes,
  // which puts the entry of event point 5 at offset 4.
  EXPECT_EQ(code(),
            "0001:0000  end_event\n"
            "0001:0004  end_event\n");
  const sc& ctx = p_->stmt;
  EXPECT_EQ(ctx.entries[1], (CodePosition{1, 0}));
  EXPECT_EQ(ctx.entries[5], (CodePosition{1, 4}));
  EXPECT_TRUE(ctx.entries[2].none());
  EXPECT_EQ(tocs(), (std::vector<Toc>{{1, 0, 0, 0, 2}, {5, 1, 0, 3, 4}}));
  // "*", "**" and "C" lines have no position; NO TRACE and TRACE the
  // position their (empty) code starts at.
  EXPECT_EQ(traps(), (std::vector<Trap>{{0, 100, 1, 0}, {pos(1, 0), 200, 1, 0}, {0, 300, 1, 0},
                                       {pos(1, 4), 100, 5, 1}, {0, 200, 5, 1}}));
  EXPECT_EQ(em_count(*p_, "toc_count"), 2u);
  EXPECT_EQ(em_count(*p_, "trap_count"), 5u);
  EXPECT_EQ(errors().size(), 0u);
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(StatementCompiler, StampLinesArePassedByAndEventPointRHasNoDebugRecords) {
  dstmt stamp1 = statement(1, 0, kVerbDebug), stamp_r = statement('R', 0, kVerbDebug);
  add({stamp1, statement(1, 1, kVerbComment), stamp_r, statement('R', 1, kVerbComment),
       statement('R', 2, 0, "C    "), statement('R', 3, kVerbDebug)});
  EXPECT_TRUE(compile());
  EXPECT_EQ(code(), "0001:0000  end_event\n0001:0004  end_event\n");
  // Event point R still gets an END and an entry. The contents and traps below list event point 1
  // only, whose single trap is both first and last.
  EXPECT_EQ(p_->stmt.entries['R'], (CodePosition{1, 4}));
  EXPECT_EQ(tocs(), (std::vector<Toc>{{1, 0, 0, 0, 0}}));
  EXPECT_EQ(traps(), (std::vector<Trap>{{0, 100, 1, 0}}));
  EXPECT_EQ(reports.count(), 0u) << "a stamp line as the last record ends the statements quietly";
}

TEST_F(StatementCompiler, TwoFailingStatementsGiveTwoConsecutiveErrorRecords) {
  add({statement(1, 1, kVerbSet), statement(1, 2, kVerbComment), statement(1, 3, 23 /* DATE ADD */),
       statement(1, 4, 47)});
  // A failure does not stop the compile: the third statement is still checked and reported, and
  // only the result is false.
  EXPECT_FALSE(compile());
  const auto e = errors();
  ASSERT_EQ(e.size(), 2u);
  // A SET and a DATE ADD that name no field.
  EXPECT_EQ(summary(e[0]), (std::vector<uint32_t>{1, kMsgConstantRefused, 7, 100}));
  EXPECT_EQ(summary(e[1]), (std::vector<uint32_t>{2, kMsgConstantRefused, 7, 300}));
  // Each record copies the statement and carries its display line.
  const dstmt calc = statement(1, 3, 23);
  EXPECT_EQ(std::memcmp(e[1].data() + 72, calc.bytes.data(), kStmtLen), 0);
  // The length of the copied record stands at 44. The display line has its fixed place at 1048,
  // behind a copy area of 976 bytes from 72 on.
  EXPECT_EQ(get_u16(e[1].data(), 44), 152u);
  const std::string line(reinterpret_cast<const char*>(e[1].data()) + 1048, 80);
  EXPECT_EQ(line, se_stmt_text(calc, false).substr(0, 79) + " ");
  EXPECT_EQ(line.substr(6, 8), "DATE ADD");
  // These 36 bytes are application (3), version (2), process type (1) and name (30); the error's
  // sequence number follows at 36.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e[1].data()), 36),
            std::string("ABC01\x02") + "ORDERS                        ");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e[1].data()) + 48, 22), std::string(22, ' '));
  // The failing statements keep their trap records; the rest is compiled.
  EXPECT_EQ(traps().size(), 4u);
  EXPECT_EQ(code(), "0001:0000  end_event\n");
}

TEST_F(StatementCompiler, SameStatementsCompileToTheSameBytes) {
  const std::vector<dstmt> source = {statement(1, 1, kVerbComment), statement(1, 2, kVerbSet),
                                     statement(3, 1, 47), statement(9, 1, 0, "C    "), statement(9, 2, 86)};
  std::vector<std::vector<uint8_t>> runs[2];
  for (auto& run : runs) {
    fresh_compile();
    for (const dstmt& s : source) add(s);
    // The SET names no field, so both runs fail; what they leave behind has to be equal all the
    // same.
    EXPECT_FALSE(compile());
    const sc& ctx = p_->stmt;
    for (uint16_t b = 1; b <= ctx.block; ++b) {
      // Whole blocks are compared, so the bytes behind the last instruction must not vary between
      // runs either.
      const uint8_t* block = fm_read_addr(ctx.code_file, b);
      run.emplace_back(block, block + kCodeBlockSize);
    }
    for (auto& r : records(p_->toc_file, 12)) run.push_back(r);
    for (auto& r : records(p_->trap_file, 12)) run.push_back(r);
  }
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(StatementCompiler, AnotherCompileOfTheProcessReplacesItsErrors) {
  add(statement(1, 1, kVerbSet));
  EXPECT_FALSE(compile());
  fresh_compile();
  // Without this the first run's error would still be there and three records would be found. The
  // numbering starts at 1 again.
  pc_drop_cmpl_errs(*p_);
  add({statement(1, 1, kVerbSet), statement(1, 2, 23 /* DATE ADD */)});
  EXPECT_FALSE(compile());
  const auto e = errors();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(summary(e[0])[0], 1u);
  EXPECT_EQ(summary(e[1]), (std::vector<uint32_t>{2, kMsgConstantRefused, 7, 200}));
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(StatementCompiler, DesignBytesOutsideTheTablesAreCompileErrors) {
  // An event point the entry table has no slot for, and a verb code past
  // the verb table: each a compile error; the groups around are compiled.
  add({statement(1, 1, kVerbComment), statement(200, 1, kVerbComment), statement(200, 2, kVerbComment),
       statement(2, 1, 250)});
  EXPECT_FALSE(compile());
  const auto e = errors();
  ASSERT_EQ(e.size(), 2u);
  // Event point 2 is read before 200, so verb 250 is reported first. The group at 200 gives one
  // error, not one for each of its two comments, and carries its first statement.
  EXPECT_EQ(summary(e[0]), (std::vector<uint32_t>{1, kMsgNotCompilable, 7, 100}));
  EXPECT_EQ(get_u16(e[0].data(), 72 + kStmtVerbOffset), 250u);
  EXPECT_EQ(summary(e[1]), (std::vector<uint32_t>{2, kMsgEndNotEmitted, 7, 100}));
  EXPECT_EQ(e[1][72 + 44], 200);
  EXPECT_EQ(code(), "0001:0000  end_event\n0001:0004  end_event\n");
  EXPECT_EQ(tocs().size(), 2u);
}

TEST_F(StatementCompiler, ConditionChangesBecomeBranchesAndTrapsStayOnePerStatement) {
  // Comments set the condition to "?????", which tests nothing; "?" tests
  // nothing either. Statements testing level 1 get their branches.
  add({statement(1, 1, kVerbComment), statement(1, 2, 47), statement(1, 3, 47, "T    "),
       statement(1, 4, 47, "?    "), statement(1, 5, 47, "0    ")});
  EXPECT_TRUE(compile());
  EXPECT_TRUE(errors().empty());
  // Mask 511 is 0x1FF, for T at level 1, and 767 is 0x2FF, for 0. The first branch leads to 0012,
  // where the second one starts, and the second leads to the END.
  EXPECT_EQ(code(),
            "0001:0000  branch target=0001:0012 mask=511\n"
            "0001:0012  branch target=0001:0024 mask=767\n"
            "0001:0024  end_event\n");
  EXPECT_EQ(traps().size(), 5u);
}

TEST_F(StatementCompiler, NestedCompilesOneGroupAndLeavesTheEntryTable) {
  // The statements of a library subroutine (owner kind 6), copied in by a
  // COPY at event point 21.
  std::vector<dstmt> library_statements = {statement(6, 1, kVerbSet), statement(6, 2, 47), statement(7, 1, 47)};
  for (dstmt& s : library_statements) {
    s.bytes[0] = 6;
    add(s);
  }
  sc& ctx = p_->stmt;
  ASSERT_TRUE(sc_read_first(ctx, nullptr, 0));
  // No outer compile runs here, so the test sets up what one would have left: started code, an
  // entry in the table and the failed flag.
  ASSERT_TRUE(sc_code_start(ctx, ctl.sys_level));
  ctx.entries[3] = {1, 0};
  ctx.failed = true;  // an earlier statement of the outer compile failed
  ctx.copy_event_point = 21;
  uint8_t library[48] = {};
  // The low half of this word, 7, comes back as the owner in the table-of-contents record. The
  // buffer must last until sc_cmpl returns.
  put_u32(library, 36, 0x10007);
  ctx.copy_library = library;
  EXPECT_FALSE(sc_cmpl(ctx, true));
  EXPECT_TRUE(ctx.failed);
  EXPECT_EQ(ctx.entries[3], (CodePosition{1, 0}));
  EXPECT_EQ(ctx.entries[6], kNoPosition);
  EXPECT_EQ(ctx.used, 0u) << "a copied group gets no END of its own";
  // The end of the group is seen by reading the next statement, which stays in ctx.stmt for the
  // caller to go on with.
  EXPECT_TRUE(ctx.have_stmt);
  EXPECT_EQ(get_u32(ctx.stmt.data(), kStmtNumberOffset), 100u) << "the first statement after the group";
  EXPECT_EQ(ctx.stmt[44], 7);
  // The failed SET has its trap too, so the range is 0 to 1.
  EXPECT_EQ(tocs(), (std::vector<Toc>{{'Q', 0, 7, 0, 1}}));
  const auto e = errors();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0][72 + 44], 21) << "a copied statement compiles at the COPY's event point";
}

TEST_F(StatementCompiler, ErrorRecordsOfOtherKinds) {
  std::vector<uint8_t> frame(976, 0xAB), child(176, 0xCD);
  pc_add_cmpl_err(*p_, static_cast<uint16_t>(CmplErrKind::frame), frame, 102000, "ORDER LINES FRAME NUMBER 12345");
  // The selection pass hands the 176-byte compiled child: the rest of the
  // 188 bytes stays zero, nothing past the record is read.
  pc_add_cmpl_err(*p_, static_cast<uint16_t>(CmplErrKind::child), child, 100010);
  // An unknown kind is reported and writes no record, so two records are left.
  pc_add_cmpl_err(*p_, 10, child, 100010);
  EXPECT_TRUE(reports.contains("pc_add_cmpl_err() - unexpected case switch"));
  const auto e = errors();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(summary(e[0])[0], 1u);
  EXPECT_EQ(get_u16(e[0].data(), 44), 976u);
  // The name has 30 characters; 22 are kept and a * in the 23rd byte marks the cut.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e[0].data()) + 48, 23), "ORDER LINES FRAME NUMB*");
  EXPECT_EQ(std::memcmp(e[0].data() + 72, frame.data(), 976), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e[0].data()) + 1048, 80), std::string(80, ' '));
  EXPECT_EQ(summary(e[1])[0], 2u);
  EXPECT_EQ(get_u16(e[1].data(), 44), 188u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e[1].data()) + 48, 22), std::string(22, ' '));
  EXPECT_EQ(std::memcmp(e[1].data() + 72, child.data(), 176), 0);
  EXPECT_EQ(std::vector<uint8_t>(e[1].begin() + 72 + 176, e[1].begin() + 72 + 188), std::vector<uint8_t>(12, 0));
}

TEST(ConditionColumns, MaskAndWidth) {
  struct Case {
    const char* cols;
    uint16_t mask;
    uint8_t width;
  };
  // The mask has two bits per level, level 1 highest: T or 1 clears the upper one, F or 0 the
  // lower. TF gives 0x3FF - 0x200 - 0x40 = 0x1BF. Width starts at 10 and loses 2 for each column
  // before the first blank, ? included, so 10? gives 4, but "0 1" gives 8 although level 3 is
  // tested too.
  const Case cases[] = {
      {"     ", 0x3FF, 10}, {"T    ", 0x1FF, 8}, {"TF   ", 0x1BF, 6},  {"10?  ", 0x1BF, 4},
      {"TFTFT", 0x199, 0},   {" T   ", 0x37F, 10}, {"?????", 0x3FF, 0}, {"0 1  ", 0x2DF, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cols);
    EXPECT_EQ(sc_cond_mask(c.cols), c.mask);
    EXPECT_EQ(sc_cond_width(c.cols), c.width);
  }
}

TEST(StampLine, FiftyHexDigitsFromItsInputs) {
  const std::string a = sc_stamp(1, 2, 3);
  EXPECT_EQ(a.size(), 50u);
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(a, sc_stamp(1, 2, 3));
  EXPECT_NE(a, sc_stamp(1, 2, 4));
  // The order of the inputs counts, not just their values: the same three numbers with the first
  // two swapped give another stamp.
  EXPECT_NE(a, sc_stamp(2, 1, 3));
}

}  // namespace
}  // namespace vorn::test
