// The process a restructure generates: its PROCESS and FRAME records and
// its statements, shown as the statement editor shows them, for a file
// whose dictionary lost a field, gained one, renamed one, grew an array and
// changed a date's elements.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "core/bytes.h"
#include "core/design_records.h"
#include "core/statement_verbs.h"
#include "dictionary/restructure/restructure_elements.h"
#include "dictionary/restructure/restructure_process.h"
#include "editors/display_line.h"
#include "editors/statement_record.h"

namespace vorn::test {
namespace {

// The parts of an element record that a case varies. The braces fill the members by position: in
// {"ITEM", 3, kClassField, 1, 3} the last 3 is occurs. A member inserted or moved in the middle
// changes what the fixture's lists mean, often without a compile error.
struct Element {
  const char* name;
  uint32_t identity;
  uint64_t elem_class = kClassField;
  uint8_t data_type = 1;
  uint16_t occurs = 1;
  // Zero is a real value here: ORDER NO passes 0, and the fields outside the key keep 255.
  uint8_t key_kind = 255;
  uint8_t highest = 0, lowest = 0;  // a date's elements
  uint16_t length = 4;
};

// Starts from a zeroed record, so a field not set below stays zero. The two name fields are filled
// with blanks instead.
std::vector<uint8_t> element(const Element& e) {
  std::vector<uint8_t> r(kElement.size, 0);
  std::memset(r.data() + E("name").offset, ' ', 22);
  // Copies the name without its terminator over the blanks, so "QTY" keeps 19 blanks after it. A
  // name longer than 22 characters would run into the bytes behind the field.
  std::memcpy(r.data() + E("name").offset, e.name, std::strlen(e.name));
  std::memset(r.data() + E("ref_name").offset, ' ', 22);
  put_uint(r.data(), E("elem_class"), e.elem_class);
  put_uint(r.data(), E("identity").at(0), e.identity);
  put_uint(r.data(), E("data_type"), e.data_type);
  put_uint(r.data(), E("occurs"), e.occurs);
  put_uint(r.data(), E("key_kind"), e.key_kind);
  // For a date these two fields hold the range of its element codes: the old WHEN stores 3 and 1
  // (day, year), the new one 5 and 4 (minute, hour).
  put_uint(r.data(), E("digits"), e.highest);
  put_uint(r.data(), E("decimals"), e.lowest);
  put_uint(r.data(), E("length"), e.length);
  return r;
}

// Bytes 0 to 3 stay zero and the text parts follow without terminators, each padded to its full
// width. The owner must have at least three characters, as exactly three are copied. The listing
// test finds these parts again in the first six SET statements.
std::array<uint8_t, kFdbIdentitySize> orders_identity(const char* owner = "DEM") {
  std::array<uint8_t, kFdbIdentitySize> id{};
  std::memcpy(id.data() + 4, owner, 3);
  std::memcpy(id.data() + 7, "01", 2);
  std::memcpy(id.data() + 9, "ORDER   ", 8);
  std::memcpy(id.data() + 17, "DM1", 3);
  std::memcpy(id.data() + 20, "   ", 3);
  std::memset(id.data() + 23, 0, 2);  // a target version never set: left blank
  return id;
}

// Year-month-day and hours-minutes, as ranges of date element codes.
constexpr uint8_t kYear = 1, kDay = 3, kHour = 4, kMinute = 5;

// Holds one old and one new definition of the same file. Each test gets a fixture of its own, so a
// changed owner, trap flag or organisation does not reach the next test.
class RestructureProcessTest : public ::testing::Test {
 protected:
  RestructureProcessTest()
      : old_({element({"ORDER NO", 1, kClassField, 1, 1, 0}), element({"QTY", 2, kClassField, 5}),
              element({"ITEM", 3, kClassField, 1, 3}), element({"GONE", 4}),
              element({"WHEN", 5, kClassField, 4, 1, 255, kDay, kYear})}) {
    // Identities tie these to the old elements: 2 is QTY there and QUANTITY here, 4 is missing
    // here, and 6 exists only here.
    source_.new_elements = {element({"ORDER NO", 1, kClassField, 1, 1, 0}),
                            element({"QUANTITY", 2, kClassField, 5}),
                            element({"ITEM", 3, kClassField, 1, 5}),
                            element({"WHEN", 5, kClassField, 4, 1, 255, kMinute, kHour}),
                            element({"PRICE", 6, kClassField, 5})};
    // Only a pointer is kept, so old_ must live as long as source_ is used.
    source_.old_elements = &old_;
    source_.old_organisation = kOrgKeyed;
  }

  // Each statement as "event point/number condition text".
  static std::string listing(const RestructureDesign& d) {
    std::ostringstream out;
    for (const StmtRecord& s : d.statements) {
      dstmt stmt;
      std::memcpy(stmt.bytes.data(), s.data(), s.size());
      std::string text = se_stmt_text(stmt, false);
      // The display text is padded with blanks, which the expected listing leaves out. For a text
      // of blanks alone, npos + 1 wraps to 0 and the whole text is erased.
      text.erase(text.find_last_not_of(' ') + 1);
      // Byte 44 is the event point and the number at 48 counts within it. Without the int cast the
      // byte would be printed as a character, not as "1" or "3".
      out << int(s[44]) << "/" << get_u32(s.data(), 48) << " " << text << "\n";
    }
    return out.str();
  }

  OldElements old_;
  std::array<uint8_t, kFdbIdentitySize> id_ = orders_identity();
  // Must be declared after id_, from which it is built. Tests assign a new owner to id_ later and
  // expect the design to follow, so source_ has to view these bytes, not a copy of them.
  RestructureSource source_{id_};
};

TEST_F(RestructureProcessTest, ProcessAndFrameRecordsNameTheOldCopyAsPrimaryFile) {
  const RestructureDesign d = db_gen_design(source_);
  // Zeroed first and compared whole at the end, so a stray byte anywhere in the generated record
  // fails the test, not just one in the fields set here.
  std::array<uint8_t, kProcess.size> process{};
  process[0] = 4;
  std::memcpy(process.data() + 1, "RESTRUCTURE                   ", 30);
  std::memcpy(process.data() + 39, "RESTRUCTURE                   ", 30);
  process[70] = '0';
  process[89] = '1';  // CANCEL stops the conversion between two records
  std::memset(process.data() + 90, ' ', 4);
  std::memcpy(process.data() + 106, "111", 3);
  // Three characters of application, then the file name padded to eight: 11 bytes that name the
  // primary file.
  std::memcpy(process.data() + 111, "0DOORDER   ", 11);
  std::memset(process.data() + 133, ' ', 22);
  std::memset(process.data() + 246, ' ', 60);
  std::memcpy(process.data() + 368, "RESTRUCT", 8);
  process[376] = '0';
  EXPECT_EQ(d.process, process);

  // The 1s at 32 and 66 are binary, unlike the text digits in the PROCESS record.
  std::array<uint8_t, kFrame.size> frame{};
  frame[0] = 4;
  std::memcpy(frame.data() + 1, "RESTRUCTURE                   ", 30);
  frame[32] = 1;
  frame[66] = 1;
  EXPECT_EQ(d.frame, frame);

  // A design file has no primary file: its records are read in a loop of
  // the process's own.
  id_ = orders_identity("0AD");
  const RestructureDesign design = db_gen_design(source_);
  // The same 11 bytes at 111 that held "0DOORDER   " for an ordinary file must now be blank.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(design.process.data()) + 111, 11), std::string(11, ' '));
}

// Event point 1 opens the old file and creates the new one, 3 handles one record, and 6 closes
// both and updates the control entry. Numbers restart at each point, so one more statement shifts
// those after it. Each move is guarded: on overflow it jumps to a label where the new field gets
// its default. After the WRITE, ORDER NO is stored and restored around the reset of the old
// record, so its value survives.
TEST_F(RestructureProcessTest, FieldsMoveByNameOrIdentityWithArraysInALoop) {
  // WHEN became a time of day: its old date is not moved. PRICE is new and
  // GONE is gone: nothing for either. QTY is QUANTITY now (same identity),
  // ITEM grew from 3 to 5 occurrences: moved over 3.
  EXPECT_EQ(listing(db_gen_design(source_)), R"(1/1       SET      --- OLD FI AP              001 =      DEM
1/2       SET      --- OLD FI VER             001 =      01
1/3       SET      --- OLD FI NAM             001 =      ORDER
1/4       SET      --- OLD DB                 001 =      DM1
1/5       SET      --- OLD SRC AP             001 =
1/6       SET      --- OLD SRC VER            001 =
1/7       OPEN     0DO ORDER     SHARE? N  FAIL 2
1/8 F     SET      --- ENTRY RESTRUCT STAT1       =      104210
1/9 F     SET      --- ENTRY RESTRUCT STAT2       =  --- STATUS CODE
1/10 F     END
1/11       CREATE   0DN ORDER     SHARE? N  FAIL 2
1/12 F     SET      --- ENTRY RESTRUCT STAT1       =      104220
1/13 F     SET      --- ENTRY RESTRUCT STAT2       =  --- STATUS CODE
1/14 F     END
1/15       SET      --- ENTRY RESTRUCT STAT1       =      104260
1/16       RESTORE  0DO ORDER                      DEFAULT RECORD
3/1       BEG LOOP AI = 001 TO 003  STEP 001
3/2       OVERFLOW ITEM                  OVERFLOW
3/3       SET      0DN ITEM                   AI  =  0DO ITEM                   AI
3/4       GOTO     ITEM                  CONTINUE
3/5       LABEL    ITEM                  OVERFLOW
3/6       RESTORE  0DN ITEM                   AI  DEFAULT FIELD
3/7       LABEL    ITEM                  CONTINUE
3/8       END LOOP AI
3/9       OVERFLOW ORDER NO              OVERFLOW
3/10       SET      0DN ORDER NO               001 =  0DO ORDER NO               001
3/11       GOTO     ORDER NO              CONTINUE
3/12       LABEL    ORDER NO              OVERFLOW
3/13       RESTORE  0DN ORDER NO               001 DEFAULT FIELD
3/14       LABEL    ORDER NO              CONTINUE
3/15       OVERFLOW QUANTITY              OVERFLOW
3/16       SET      0DN QUANTITY               001 =  0DO QTY                    001
3/17       GOTO     QUANTITY              CONTINUE
3/18       LABEL    QUANTITY              OVERFLOW
3/19       RESTORE  0DN QUANTITY               001 DEFAULT FIELD
3/20       LABEL    QUANTITY              CONTINUE
3/21       WRITE    0DN ORDER               FAIL 2
3/22       STORE    0DO ORDER NO                   FIELD
3/23       RESTORE  0DO ORDER                      DEFAULT RECORD
3/24       RESTORE  0DO ORDER NO                   FIELD
3/25 F     SET      --- ENTRY RESTRUCT STAT1       =      300490
3/26 F     SET      --- ENTRY RESTRUCT STAT2       =  --- STATUS CODE
3/27 F     END
6/1       CLOSE    0DN ORDER     PHYSICAL?      Y
6/2       CLOSE    0DO ORDER     PHYSICAL?      Y
6/3       STORE    --- ENTRY                  000 RECORD
6/4       READ     --- ENTRY     HOLD 1    FAIL 2    KEY IS
6/5       RESTORE  --- ENTRY                  000 RECORD
6/6       REWRITE  --- ENTRY               FAIL 2
)");
}

// The traps take the numbers that the first SET, the BEG LOOP and the STORE after the two CLOSEs
// have in the listing without traps.
TEST_F(RestructureProcessTest, TrapsStopAtTheStartTheRecordPartAndTheEnd) {
  source_.trap = true;
  std::vector<std::string> traps;
  // Looping over a member of the returned temporary is sound because the reference to the member
  // keeps the whole design alive. Through an accessor returning a reference, it would not.
  for (const StmtRecord& s : db_gen_design(source_).statements)
    if (get_u16(s.data(), 84) == kVerbTrap) traps.push_back(std::to_string(s[44]) + "/" + std::to_string(get_u32(s.data(), 48)));
  EXPECT_EQ(traps, (std::vector<std::string>{"1/1", "3/1", "6/3"}));
}

// Statements of event point 1 numbered above 1000 are taken as the reading part. Only its first
// and last are checked: BEG READ at 1001 and END READ at 1029 for a keyed file, plain READ and END
// for a one-record file.
TEST_F(RestructureProcessTest, ADesignFileIsReadInALoopOfItsOwnAtTheStart) {
  id_ = orders_identity("0AD");
  std::vector<std::string> part;
  for (const StmtRecord& s : db_gen_design(source_).statements)
    if (s[44] == 1 && get_u32(s.data(), 48) > 1000) part.push_back(std::to_string(get_u32(s.data(), 48)) + " " + std::to_string(get_u16(s.data(), 84)));
  // Stops here if nothing was collected, since front() and back() on an empty vector are
  // undefined.
  ASSERT_FALSE(part.empty());
  EXPECT_EQ(part.front(), "1001 " + std::to_string(kVerbBegRead));
  EXPECT_EQ(part.back(), "1029 " + std::to_string(kVerbEndRead));
  source_.old_organisation = 1;  // a one-record file is read once
  // The second pass appends to the same vector. Without this, front() would still be the "1001"
  // entry of the first pass.
  part.clear();
  for (const StmtRecord& s : db_gen_design(source_).statements)
    if (s[44] == 1 && get_u32(s.data(), 48) > 1000) part.push_back(std::to_string(get_u16(s.data(), 84)));
  EXPECT_EQ(part.front(), std::to_string(kVerbRead));
  EXPECT_EQ(part.back(), std::to_string(kVerbEnd));
}

}  // namespace
}  // namespace vorn::test
