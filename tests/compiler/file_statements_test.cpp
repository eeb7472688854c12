// The file statements compiled from statement records: the instruction each
// verb encodes, the checks with their compile errors, what the file record
// learns about the process's use of the file, BEG READ and END READ matched
// by file, group keys and SCAN's option block.
#include <gtest/gtest.h>

#include <sstream>

#include "compiler/file_statement_fixture.h"
#include "compiler/statements/file_statements.h"
#include "compiler/statements/operands.h"
#include "core/file_description.h"
#include "core/process_request.h"

namespace vorn::test {
namespace {

// Turns what a compile left behind into text and numbers a test can compare. The helpers are
// public because a TEST_F body belongs to a class derived from this one, and C++ does not let it
// reach protected members through a FileStatements reference, which is how the expected-code
// lambdas use them. Most helpers read compiled records, so call them after compile().
class FileStatements : public FileStatementTest {
 public:  // the expected code of a case names the references through the test
  // The code of an event point, without positions, up to its END.
  std::vector<std::string> code_of(uint8_t ep) {
    // The listing is searched for the position where the event point's code begins. If no line
    // starts with it, the result is empty, which a test sees as missing code.
    const std::string start = position_text(p.stmt.entries[ep]);
    std::istringstream lines(code());
    std::vector<std::string> out;
    bool in = false;
    // rfind with position 0 tests the front of the line. Once true, the flag stays true, so the
    // following lines are kept although their positions differ.
    for (std::string line; std::getline(lines, line);) {
      in = in || line.rfind(start, 0) == 0;
      if (!in) continue;
      // The full word end_event is needed here: end, end_at and end_read are ordinary instructions
      // that belong in the result, such as the end that closes SCAN's option block.
      if (line.find("end_event") != std::string::npos) break;
      // Drops the 11 leading characters with the position, so expectations need not know where the
      // code lies. Positions inside operands, such as exit= or target=, stay in the text.
      out.push_back(line.substr(11));
    }
    return out;
  }
  // Read back from the compiled file record. file_ref and loop_ref both look up their reference by
  // this number.
  uint32_t control_area(std::string_view appl, std::string_view name) {
    return get_u32(cfi(appl, name).data(), kCfi.field("control_area").offset);
  }
  // The references a file statement names its file and its loop by.
  std::string file_ref(std::string_view name, std::string_view appl = "TST") {
    // The 1 picks the reference to the file; loop_ref passes 5 for the same control area and so
    // gets the loop's reference instead.
    return "ira#" + std::to_string(pc_get_ira(p, appl, control_area(appl, name), 1, 0));
  }
  std::string loop_ref(std::string_view name) {
    return "ira#" + std::to_string(pc_get_ira(p, "TST", control_area("TST", name), 5, 0));
  }
  // Unlike the file and loop references, this one is stored in the file record itself and needs no
  // lookup. Group keys use it, because their segments count from the start of the record.
  std::string record_ref(std::string_view name) {
    return "ira#" + std::to_string(get_u32(cfi("TST", name).data(), kCfi.field("record_ref").offset));
  }
  // The application is a parameter because not each field is one of "TST": SCAN's option block
  // loads a field of "0LA".
  std::string field_ref(std::string_view appl, std::string_view name) {
    celem e;
    EXPECT_TRUE(pc_fld(p, appl, name22(name), 0, e));
    return "ira#" + std::to_string(e.address());
  }
  // One bit per kind of use, as the tests below show: 1 read, 2 write, 4 rewrite, 8 delete.
  // Several uses add up, so WRITE and REWRITE together give 6. The helper looks in "TST" alone.
  uint8_t access(std::string_view name) { return cfi("TST", name)[cfi_fdb_field("access").offset]; }
  uint32_t options(std::string_view name) {
    return get_u32(cfi("TST", name).data(), cfi_fdb_field("options").offset);
  }
  // 1 after a plain READNEXT, 0 once a statement such as IF EXIST, CREATE, OPEN or SCAN has named
  // the file.
  uint32_t start_open_check(std::string_view name, std::string_view appl = "TST") {
    return get_u32(cfi(appl, name).data(), kCfi.field("start_open_check").offset);
  }
  // A key field name at the statement (READ and READNEXT at 101).
  static Stmt& key(Stmt& s, std::string_view name, uint32_t at = 101) {
    // Pads the name with blanks to the 22 bytes of the operand. A name over 22 characters would
    // wrap the unsigned count and make the string constructor throw. The statement is changed in
    // place; BEG READ has one option byte, not two, so its callers pass 100.
    return s.text(at, std::string(name) + std::string(22 - name.size(), ' '));
  }
  // Takes the statement by value, so the temporary from file_stmt can be wrapped directly inside a
  // list of cases.
  static Stmt with_key(Stmt s, std::string_view name, uint32_t at = 101) { return key(s, name, at); }
};

// Compiles one statement per event point, all in a single compile, and compares the complete
// instruction text. A case must therefore stand in the list at the place its event point number
// gives, starting at 1.
TEST_F(FileStatements, EachVerbEncodesItsInstruction) {
  // The expected code is a function, not a string, because reference numbers such as ira# are
  // known after the compile has run.
  struct Case {
    Stmt stmt;
    std::function<std::vector<std::string>(FileStatements&)> expected;
  };
  const auto F = [](FileStatements& t) { return t.file_ref("CUST"); };
  std::vector<Case> cases = {
      {with_key(file_stmt(1, 1, kVerbRead, "CUST", {1, 2}), "CUST NO"),
       [&](FileStatements& t) {
         // Hold option 1 becomes access_mode 64 and the second option byte becomes on_error. The
         // key is described by its place in the file's record, 4 bytes at 0, so no address is
         // loaded first.
         return std::vector<std::string>{"read_rec width=10 file=" + F(t) +
                                         " key_length=4 key_offset=0 key_number=0 key_type=5 access_mode=64 on_error=2"};
       }},
      {with_key(file_stmt(2, 1, kVerbRead, "CUST", {2, 0}), "CUST NAME"),
       [&](FileStatements& t) {
         // Hold option 2 gives access_mode 192. Length 20, offset 4 and type 1 are those of CUST
         // NAME, and key_number 1 its place among the file's keys.
         return std::vector<std::string>{"read_rec width=10 file=" + F(t) +
                                         " key_length=20 key_offset=4 key_number=1 key_type=1 access_mode=192 on_error=0"};
       }},
      {file_stmt(3, 1, kVerbRead, "SINGLE", {0, 3}),
       [](FileStatements& t) {
         // A file of one record needs no key, so the key operands are zero.
         return std::vector<std::string>{"read_rec width=10 file=" + t.file_ref("SINGLE") +
                                         " key_length=0 key_offset=0 key_number=0 key_type=0 access_mode=0 on_error=3"};
       }},
      {with_key(file_stmt(4, 1, kVerbRead, "NUMBERED", {0, 0}), "RECNO"),
       [](FileStatements& t) {
         // A record number comes from a field outside the file, so its address is loaded before
         // the read. The key operands then describe a 4-byte binary number, not a key of the file.
         return std::vector<std::string>{"ld_addr_1 area=" + t.field_ref("TST", "RECNO"),
                                         "read_rec width=10 file=" + t.file_ref("NUMBERED") +
                                             " key_length=4 key_offset=0 key_number=0 key_type=5 access_mode=0 on_error=0"};
       }},
      {file_stmt(5, 1, kVerbReadNext, "CUST", {0, 1}),
       [&](FileStatements& t) {
         // Without a key name the flag is 49, the character '1', and the key operands are zero;
         // with one, as in the next case, it is 48, the character '0'.
         return std::vector<std::string>{"read_next width=10 file=" + F(t) + " loop=" + t.loop_ref("CUST") +
                                         " key_length=0 key_offset=0 key_field_flag=49 key_number=0 access_mode=0 on_error=1"};
       }},
      {with_key(file_stmt(6, 1, kVerbReadNext, "CUST", {1, 0}), "CUST NAME"),
       [&](FileStatements& t) {
         return std::vector<std::string>{"read_next width=10 file=" + F(t) + " loop=" + t.loop_ref("CUST") +
                                         " key_length=20 key_offset=4 key_field_flag=48 key_number=1 access_mode=64 on_error=0"};
       }},
      {file_stmt(7, 1, kVerbWrite, "CUST", {3}),
       [&](FileStatements& t) { return std::vector<std::string>{"write_rec width=10 file=" + F(t) + " on_error=3"}; }},
      {file_stmt(8, 1, kVerbRewrite, "CUST", {1}),
       [&](FileStatements& t) { return std::vector<std::string>{"rewrite_rec width=10 file=" + F(t) + " on_error=1"}; }},
      {file_stmt(9, 1, kVerbDelete, "CUST"),
       [&](FileStatements& t) { return std::vector<std::string>{"delete_rec file=" + F(t)}; }},
      // A blank access option is "0", a blank close option "1".
      {file_stmt(10, 1, kVerbCreate, "CUST", {' ', 2}),
       [&](FileStatements& t) {
         return std::vector<std::string>{"create_file width=10 file=" + F(t) + " access_option=48 on_error=2"};
       }},
      {file_stmt(11, 1, kVerbOpen, "CUST", {'1', 0}),
       [&](FileStatements& t) {
         // path_file is none for a file of "TST"; the next case opens a file of "0DO", where
         // OLDPATH is named as well.
         return std::vector<std::string>{"open_file width=10 file=" + F(t) +
                                         " path_file=none access_option=49 on_error=0"};
       }},
      {file_stmt(12, 1, kVerbOpen, "OLDCUST", {'0', 1}, "0DO"),
       [](FileStatements& t) {
         return std::vector<std::string>{"open_file width=10 file=" + t.file_ref("OLDCUST", "0DO") + " path_file=" +
                                         t.file_ref("OLDPATH", "0LA") + " access_option=48 on_error=1"};
       }},
      {file_stmt(13, 1, kVerbClose, "CUST", {' '}),
       [&](FileStatements& t) { return std::vector<std::string>{"close_file file=" + F(t) + " close_option=49"}; }},
      {file_stmt(14, 1, kVerbClose, "CUST", {'0'}),
       [&](FileStatements& t) { return std::vector<std::string>{"close_file file=" + F(t) + " close_option=48"}; }},
      {file_stmt(15, 1, kVerbScratch, "CUST", {2}),
       [&](FileStatements& t) { return std::vector<std::string>{"scratch_file width=10 file=" + F(t) + " on_error=2"}; }},
      {file_stmt(16, 1, kVerbIfExist, "CUST", {1}),
       [&](FileStatements& t) {
         return std::vector<std::string>{"if_exist width=10 file=" + F(t) + " on_error=1 unknown_file=0"};
       }},
      // Files the build cannot find are tested at run time, always false.
      {file_stmt(17, 1, kVerbIfExist, "NOFILE", {2}),
       [](FileStatements&) { return std::vector<std::string>{"if_exist width=10 file=none on_error=2 unknown_file=1"}; }},
      {file_stmt(18, 1, kVerbIfExist, "CUST", {0}, "XYZ"),
       [](FileStatements&) { return std::vector<std::string>{"if_exist width=10 file=none on_error=0 unknown_file=1"}; }},
      // A statement of an application the build does not know raises
      // 102260 when it runs.
      {file_stmt(19, 1, kVerbWrite, "CUST", {0}, "XYZ"),
       [](FileStatements&) { return std::vector<std::string>{"abort message=102260 data=cn#0"}; }},
      {file_stmt(20, 1, kVerbBegAt, "CUST", {7}).field(100, "TST", "CUST NO"),
       [&](FileStatements& t) {
         // Option 7 gives range_mode 0, and option 8 in the next case gives 16. A single field is
         // one segment at offset 0, because the loaded address is already that of the field.
         return std::vector<std::string>{"ld_addr_1 area=" + t.field_ref("TST", "CUST NO"),
                                         "beg_at file=" + F(t) + " key_length=4 range_mode=0 segment_count=1 segments=[0:4]"};
       }},
      {file_stmt(21, 1, kVerbEndAt, "CUST", {8}).field(100, "TST", "CUST NAME"),
       [&](FileStatements& t) {
         return std::vector<std::string>{"ld_addr_1 area=" + t.field_ref("TST", "CUST NAME"),
                                         "end_at file=" + F(t) + " key_length=20 range_mode=16 segment_count=1 segments=[0:20]"};
       }},
      {Stmt(22, 1, kVerbScan).field(88, "TST", "RECTEXT").field(118, "XYZ", "CUST NAME"),
       [](FileStatements&) { return std::vector<std::string>{"abort message=102260 data=cn#0"}; }},
  };
  // The cases share one compile, so this also shows that the aborts for unknown applications and
  // the IF EXIST of unknown files leave the compile successful and without errors.
  for (const Case& c : cases) add(c.stmt);
  ASSERT_TRUE(compile()) << code();
  EXPECT_TRUE(errors().empty());
  uint8_t ep = 1;
  for (const Case& c : cases) {
    // Names the event point before code_of(ep++) moves on, so a failure can be traced to its case.
    SCOPED_TRACE("event point " + std::to_string(ep));
    EXPECT_EQ(code_of(ep++), c.expected(*this));
  }
}

// Each statement breaks one rule and must give exactly one message. The statements share event
// point 1 and are numbered from 1 in list order, so the statement number tells which case an error
// belongs to.
TEST_F(FileStatements, ChecksRefuseWithTheirMessages) {
  struct Case {
    Stmt stmt;
    uint32_t message;
  };
  // Order matters for the read loops: the BEG READs before statement 24 are refused and must open
  // no loop, or the END READ of CUST there would find a partner and give no kMsgEndRead. "MEM NO"
  // in statement 15 is a key, but of another file.
  const std::vector<Case> cases = {
      {file_stmt(1, 1, kVerbWrite, "NOFILE", {0}), kMsgFileUnresolved},
      {file_stmt(1, 2, kVerbWrite, "CUST", {4}), kMsgOnErrorMode},
      {file_stmt(1, 3, kVerbWrite, "ODDKIND", {0}), kMsgStorageKind},
      {file_stmt(1, 4, kVerbRewrite, "VARNUM", {0}), kMsgRewriteVariable},
      {file_stmt(1, 5, kVerbDelete, "NUMBERED"), kMsgDeleteOrganisation},
      {file_stmt(1, 6, kVerbDelete, "SINGLE"), kMsgDeleteOrganisation},
      {file_stmt(1, 7, kVerbCreate, "CUST", {'2', 0}), kMsgAccessOption},
      {file_stmt(1, 8, kVerbOpen, "CUST", {'0', 9}), kMsgOnErrorMode},
      {file_stmt(1, 9, kVerbClose, "CUST", {'X'}), kMsgCloseOption},
      {file_stmt(1, 10, kVerbScratch, "ODDKIND", {0}), kMsgStorageKind},
      {file_stmt(1, 11, kVerbIfExist, "CUST", {4}), kMsgOnErrorMode},
      {file_stmt(1, 12, kVerbRead, "CUST", {3, 0}), kMsgHoldOption},
      {file_stmt(1, 13, kVerbRead, "CUST", {0, 4}), kMsgOnErrorMode},
      {with_key(file_stmt(1, 14, kVerbRead, "CUST", {0, 0}), "CUST NOTE"), kMsgNotFileKey},
      {with_key(file_stmt(1, 15, kVerbRead, "CUST", {0, 0}), "MEM NO"), kMsgNotFileKey},
      {with_key(file_stmt(1, 16, kVerbRead, "SINGLE", {0, 0}), "RECNO"), kMsgKeyOnSingleRecord},
      {with_key(file_stmt(1, 17, kVerbRead, "NUMBERED", {0, 0}), "NO SUCH FIELD"), kMsgFieldNotFound},
      {file_stmt(1, 18, kVerbReadNext, "SINGLE", {0, 0}), kMsgSingleRecordFile},
      {with_key(file_stmt(1, 19, kVerbReadNext, "NUMBERED", {0, 0}), "RECNO"), kMsgKeyOnNumbered},
      {with_key(file_stmt(1, 20, kVerbBegRead, "NUMBERED", {0}), "RECNO", 100), kMsgKeyOnNumbered},
      {file_stmt(1, 21, kVerbBegRead, "SINGLE", {0}), kMsgReadLoopOrganisation},
      {file_stmt(1, 22, kVerbBegRead, "CUST", {3}), kMsgHoldOption},
      {file_stmt(1, 23, kVerbEndRead, "SINGLE"), kMsgReadLoopOrganisation},
      {file_stmt(1, 24, kVerbEndRead, "CUST"), kMsgEndRead},
      {file_stmt(1, 25, kVerbBegAt, "CUST", {9}).field(100, "TST", "CUST NO"), kMsgRangeOption},
      {file_stmt(1, 26, kVerbEndAt, "SINGLE", {7}).field(100, "TST", "SINGLE TEXT"), kMsgSingleRecordFile},
      {file_stmt(1, 27, kVerbBegAt, "NUMBERED", {7}).field(100, "TST", "RECTEXT"), kMsgNotNumeric},
      {Stmt(1, 28, kVerbScan).field(88, "TST", "RECTEXT").constant(118, "CUST"), kMsgConstantRefused},
      {Stmt(1, 29, kVerbScan).field(88, "TST", "RECTEXT").field(118, "TST", "NO SUCH FIELD"), kMsgFieldNotFound},
  };
  for (const Case& c : cases) add(c.stmt);
  // One refused statement fails the compile, yet the later ones are still checked; otherwise the
  // list below would be cut short.
  EXPECT_FALSE(compile());
  std::vector<std::pair<uint32_t, uint32_t>> expected;
  // Builds message and statement number pairs. Statement i + 1 is the case at index i, so a new
  // case must take the next number.
  for (size_t i = 0; i < cases.size(); ++i) expected.emplace_back(cases[i].message, static_cast<uint32_t>(i + 1));
  EXPECT_EQ(errors(), expected);
}

TEST_F(FileStatements, ARecordNumberIsAConstantNumberOrAField) {
  // The constant 5 is stored as the number; a name that is no number is
  // the field of that name.
  add({with_key(file_stmt(1, 1, kVerbRead, "NUMBERED", {0, 0}), "5"),
       with_key(file_stmt(2, 1, kVerbRead, "VARNUM", {0, 0}), "RECNO")});
  ASSERT_TRUE(compile()) << code();
  const std::vector<std::string> constant = code_of(1);
  ASSERT_EQ(constant.size(), 2u);
  EXPECT_EQ(constant[0].substr(0, 13), "cnst_1 data=c");
  // The text is "cnst_1 data=cn#" and then the number, so the digits begin at index 15.
  const uint32_t number = static_cast<uint32_t>(std::stoul(constant[0].substr(15)));
  // The key was written as the character "5" but is stored as a 4-byte number, the same form a
  // RECNO field has.
  EXPECT_EQ(get_u32(constant_record(number).data(), 0), 5u);
  // The read itself is described the same way for a constant as for a field; the difference lies
  // in the instruction that loads the address before it.
  EXPECT_NE(constant[1].find("key_length=4 key_offset=0 key_number=0 key_type=5"), std::string::npos) << constant[1];
  EXPECT_EQ(code_of(2)[0], "ld_addr_1 area=" + field_ref("TST", "RECNO"));
}

// The key length is the sum of the member lengths, 10 + 5 + 3 = 18, not the span from 24 to 53,
// which would be 29 and take in the gaps between members.
TEST_F(FileStatements, AGroupKeyIsMadeOfItsMembersInElementOrder) {
  // CUST GRP: CUST CITY, a header (no segment), CUST ZIP and CUST REGION,
  // its through-element; the group's file's record area in register 1.
  add(file_stmt(1, 1, kVerbBegAt, "CUST", {8}).field(100, "TST", "CUST GRP"));
  ASSERT_TRUE(compile()) << code();
  // The segments are offsets in the record, so the address loaded is that of the record area and
  // not of the group field. The size check below adds up 8 bytes for the load, 36 for beg_at and 4
  // for the end of the event point.
  EXPECT_EQ(code_of(1), (std::vector<std::string>{"ld_addr_1 area=" + record_ref("CUST"),
                                                  "beg_at file=" + file_ref("CUST") +
                                                      " key_length=18 range_mode=16 segment_count=3 "
                                                      "segments=[24:10 40:5 50:3]"}));
  // 8 x 3 + 12 bytes.
  EXPECT_EQ(p.stmt.used, 8 + 36 + 4);
}

TEST_F(FileStatements, ReadLoopsOfAFileLeaveBehindItsNextEndRead) {
  // Two BEG READs of CUST before one END READ of CUST both leave there; the
  // BEG READ of MEMCUST in between waits for its own END READ. Matching goes
  // by file, not by nesting.
  add({file_stmt(1, 1, kVerbBegRead, "CUST", {1}), with_key(file_stmt(1, 2, kVerbBegRead, "MEMCUST", {0}), "MEM NAME", 100),
       file_stmt(1, 3, kVerbBegRead, "CUST", {0}), file_stmt(1, 4, kVerbEndRead, "CUST"),
       file_stmt(1, 5, kVerbEndRead, "MEMCUST")});
  ASSERT_TRUE(compile()) << code();
  // True means no BEG READ is left waiting. It is asked after the compile because compile() does
  // not report open loops itself.
  EXPECT_TRUE(sc_end_read_loops(p.stmt));
  const std::vector<std::string> c = code_of(1);
  // Two instructions for each of the three BEG READs, one address load for the key of MEMCUST, and
  // two END READs make nine.
  ASSERT_EQ(c.size(), 9u) << code();
  const std::string cust = "file=" + file_ref("CUST") + " loop=" + loop_ref("CUST");
  const std::string mem = "file=" + file_ref("MEMCUST") + " loop=" + loop_ref("MEMCUST");
  EXPECT_EQ(c[0], "beg_read " + cust + " key_length=0 key_offset=0 key_number=0");
  // The loop head's exit: the position behind the END READ of its file.
  const std::string after_cust_end = position_text({1, 136});
  // An end_read takes 8 bytes: the one of CUST ends at 136 and the one of MEMCUST, right behind
  // it, at 144.
  const std::string after_mem_end = position_text({1, 144});
  // Hold option 1 of the BEG READ ends up here as access_mode 64, as in READ; beg_read carries the
  // key operands and no hold option.
  EXPECT_EQ(c[1], "read_loop " + cust + " exit=" + after_cust_end + " access_mode=64");
  EXPECT_EQ(c[2], "ld_addr_1 area=" + field_ref("TST", "MEM NAME"));
  EXPECT_EQ(c[3], "beg_read " + mem + " key_length=20 key_offset=4 key_number=1");
  EXPECT_EQ(c[4], "read_loop " + mem + " exit=" + after_mem_end + " access_mode=0");
  EXPECT_EQ(c[5], "beg_read " + cust + " key_length=0 key_offset=0 key_number=0");
  // The second CUST loop uses the same loop reference and the same exit as the first, although the
  // hold options differ.
  EXPECT_EQ(c[6], "read_loop " + cust + " exit=" + after_cust_end + " access_mode=0");
  EXPECT_EQ(c[7], "end_read loop=" + loop_ref("CUST"));
  EXPECT_EQ(c[8], "end_read loop=" + loop_ref("MEMCUST"));
  // The event point's code starts at offset 0. The offsets 136 and 144 above depend on this.
  EXPECT_EQ(position_text(p.stmt.entries[1]), position_text({1, 0}));
}

TEST_F(FileStatements, ABegReadWithoutItsEndReadFailsTheCompile) {
  // The END READ of another file does not close it; at the end of the
  // process's statements the open loop is reported against its BEG READ
  // and its exit holds no position.
  add({file_stmt(1, 1, kVerbBegRead, "CUST", {0}), file_stmt(1, 2, kVerbBegRead, "CUST", {0}),
       file_stmt(2, 1, kVerbBegRead, "MEMCUST", {0}), file_stmt(2, 2, kVerbEndRead, "MEMCUST")});
  // The compile succeeds with loops still open, so a caller has to ask sc_end_read_loops as well
  // before it can rely on the code.
  ASSERT_TRUE(compile()) << code();
  EXPECT_FALSE(sc_end_read_loops(p.stmt));
  // Two BEG READs of CUST are open, but there is a single error, and it carries the number of the
  // first one.
  EXPECT_EQ(errors(), (std::vector<std::pair<uint32_t, uint32_t>>{{kMsgBegRead, 1}}));
  const std::vector<std::string> c = code_of(1);
  // Each BEG READ gives beg_read and read_loop, so the loop heads with the exits are at index 1
  // and 3.
  ASSERT_EQ(c.size(), 4u);
  EXPECT_NE(c[1].find("exit=none"), std::string::npos) << c[1];
  EXPECT_NE(c[3].find("exit=none"), std::string::npos) << c[3];
  // The first call also clears what it reported, so a second call finds nothing open.
  EXPECT_TRUE(sc_end_read_loops(p.stmt)) << "reported once";
}

TEST_F(FileStatements, TheFileRecordLearnsHowTheProcessUsesTheFile) {
  add({file_stmt(1, 1, kVerbReadNext, "CUST", {0, 0}), file_stmt(1, 2, kVerbWrite, "NUMBERED", {0}),
       file_stmt(1, 3, kVerbRewrite, "NUMBERED", {0}), file_stmt(1, 4, kVerbDelete, "MEMCUST"),
       file_stmt(1, 5, kVerbIfExist, "VARNUM", {0}), file_stmt(1, 6, kVerbCreate, "SINGLE", {'0', 0}),
       file_stmt(1, 7, kVerbOpen, "OLDCUST", {'0', 0}, "0DO")});
  // The process type must be in place before compile(), because the file's option bits are decided
  // while the statements are compiled.
  p.em[kEmControl.field("proc_type").offset] = kProcInput;
  ASSERT_TRUE(compile()) << code();
  EXPECT_EQ(access("CUST"), 1);
  // Two statements on one file: the later use is added to the earlier one and does not replace it.
  EXPECT_EQ(access("NUMBERED"), 2 | 4);
  EXPECT_EQ(access("MEMCUST"), 8);
  // IF EXIST tests for the file without reading records, so no use is noted.
  EXPECT_EQ(access("VARNUM"), 0);
  // Nothing in the statements names OLDPATH; the OPEN of the old copy alone marks it as read. The
  // record is fetched directly because access() looks in "TST".
  EXPECT_EQ(cfi("0LA", "OLDPATH ")[cfi_fdb_field("access").offset], 1) << "OLDPATH is read for the old copy's path";
  // An Input process changes no records through 0x4000.
  EXPECT_EQ(options("NUMBERED") & 0x4000, 0u);
  // IF EXIST, CREATE and OPEN clear the check of a failed open at start.
  EXPECT_EQ(start_open_check("CUST"), 1u);
  EXPECT_EQ(start_open_check("VARNUM"), 0u);
  EXPECT_EQ(start_open_check("SINGLE"), 0u);
  EXPECT_EQ(start_open_check("OLDCUST", "0DO"), 0u);
  // No primary file was set up here and the process is of type Input, so the flag stays 0.
  EXPECT_EQ(p.em[kEmControl.field("primary_flag").offset], 0);
}

// The open-parameter bit and the primary-file flag by process type.
class FileUseByProcessType : public FileStatements, public ::testing::WithParamInterface<uint8_t> {};

// Runs once per process type. The bit 0x4000 marks a file whose records this process changes,
// while the primary flag belongs to the process and concerns CUST, the file named as primary.
TEST_P(FileUseByProcessType, WritesMarkTheFileAndChangesMarkThePrimaryFile) {
  const uint8_t type = GetParam();
  p.em[kEmControl.field("proc_type").offset] = type;
  std::memcpy(p.em.data() + kEmControl.field("primary_appl").offset, "TST", 3);
  // The name fills 8 bytes, so it is padded with blanks like the file operand of a statement.
  std::memcpy(p.em.data() + kEmControl.field("primary_file").offset, "CUST    ", 8);
  add({file_stmt(1, 1, kVerbWrite, "NUMBERED", {0}), file_stmt(1, 2, kVerbRewrite, "CUST", {0}),
       file_stmt(1, 3, kVerbReadNext, "MEMCUST", {0, 0})});
  ASSERT_TRUE(compile()) << code();
  // In these four types WRITE and REWRITE set the bit. Input, Subroutine and Inquiry compile the
  // same statements without setting it.
  const bool changes = type == kProcOutput || type == kProcAction || type == kProcQuery || type == kProcUpdate;
  EXPECT_EQ((options("NUMBERED") & 0x4000) != 0, changes);
  EXPECT_EQ((options("CUST") & 0x4000) != 0, changes);
  EXPECT_EQ(options("MEMCUST") & 0x4000, 0u) << "a read changes nothing";
  // The || binds before the ?:, so this expects 1 for a changing type or Inquiry and 0 otherwise.
  // Inquiry is the mixed case: the primary flag is set although the file bit is not.
  EXPECT_EQ(p.em[kEmControl.field("primary_flag").offset], changes || type == kProcInquiry ? 1 : 0);
}

// Input and Subroutine are here as the types where neither mark is set; without them a compile
// that set both marks in any process would pass.
INSTANTIATE_TEST_SUITE_P(Types, FileUseByProcessType,
                         ::testing::Values(kProcInput, kProcOutput, kProcAction, kProcQuery, kProcSubroutine,
                                           kProcUpdate, kProcInquiry));

TEST_F(FileStatements, ScanJumpsOverItsOptionBlock) {
  // SCAN of CUST NAME into RECTEXT, under condition T. Behind the scan
  // instruction stands the option block: the test of the scanned file's
  // name, then under T the value from the scan facility's record (offset 4)
  // into RECTEXT and its redisplay, then END. The scan continues behind the block, and the
  // branch around the SCAN lands there too, not in the block.
  add({Stmt(1, 100, kVerbScan, "T    ").field(88, "TST", "RECTEXT").field(118, "TST", "CUST NAME"),
       Stmt(1, 200, kVerbTrap)});
  // The TRAP after the SCAN gives the code something to continue with, so the jump behind the
  // block can be seen to land on it.
  ASSERT_TRUE(compile()) << code();
  EXPECT_TRUE(errors().empty());
  std::vector<std::string> c = code_of(1);
  ASSERT_EQ(c.size(), 13u) << code();
  // The constant the test compares with: the file's name.
  const size_t cn = c[3].find("cn#");
  ASSERT_NE(cn, std::string::npos) << c[3];
  const std::vector<uint8_t> name = constant_record(static_cast<uint32_t>(std::stoul(c[3].substr(cn + 3))));
  EXPECT_EQ(std::string(name.begin(), name.begin() + 4), "CUST");
  c[3] = "cnst_2 (the file's name)";
  // The block's end instruction stands at 152 and takes 4 bytes, so the next statement begins at
  // 156. Both the outer branch and continue_at must use this position.
  const std::string after = position_text({1, 156});
  // The shift binds before the |, so option_block is 28 * 65536 + 1 = 1835009. SCANOPT FI NAM has
  // 8 bytes and "CUST" 4, so test_alpha compares the first 4 and test_tail the 4 left over. The
  // inner branch goes to 152, the end of the block, and so skips the move when T does not hold.
  // The move takes 6 bytes, the length of RECTEXT, though CUST NAME has 20.
  EXPECT_EQ(c, (std::vector<std::string>{
                   "branch target=" + after + " mask=511",
                   "scan file=" + file_ref("CUST") + " continue_at=" + after + " option_block=" +
                       std::to_string(1 | 28 << 16),
                   "ld_addr_1 area=" + field_ref("0LA", "SCANOPT FI NAM"),
                   "cnst_2 (the file's name)",
                   "test_alpha width=10 length=4 relation=1 is_if=1",
                   "test_tail width=10 tail_length=4 common_length=4 relation=1 longer=1 is_if=1",
                   "branch target=" + position_text({1, 152}) + " mask=511",
                   "ld_addr_1 area=" + field_ref("TST", "RECTEXT"),
                   "ib_188 reg=2 value=4",
                   "move length=6",
                   "show_field application=\"TST\" name=\"RECTEXT               \" occurrence_1=1 occurrence_2=1 "
                   "blank=0 output=0",
                   "end",
                   "trap",
               }));
  // SCAN counts as a read of the file it scans, like READNEXT.
  EXPECT_EQ(access("CUST"), 1);
  EXPECT_EQ(start_open_check("CUST"), 0u);
}

}  // namespace
}  // namespace vorn::test
