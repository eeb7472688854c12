// The run-time services ILF code calls by name: each reached by CALL from
// compiled statements, with fields of the lengths the routine needs and
// fields too short for it.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "compiled/compiled_records.h"
#include "core/control_block.h"
#include "runtime/services/item_size.h"
#include "runtime/services/process_stack.h"
#include "runtime/services/text_streams.h"
#include "runtime/services/version_records.h"
#include "runtime_services_fixture.h"

namespace vorn::test {
namespace {

// One call: the fields it passes with their values before, the result word
// and the fields' values after.
struct CallCase {
  // SCOPED_TRACE prints this text with a failure, so the failing row of a table can be told from
  // the others.
  const char* what;
  std::string routine;
  // The order of the pairs is the order of the CALL's arguments. The bytes are copied at their own
  // length, so a value shorter than its field leaves the rest as the case before left it.
  std::vector<std::pair<std::string, std::string>> before;  // field, bytes
  uint32_t result;
  // Only as many bytes as are given here are compared, and a field missing from this list is not
  // checked at all. A case showing that a call stores nothing therefore repeats its values from
  // before.
  std::vector<std::pair<std::string, std::string>> after;
};

// The bytes are in the machine's own order, as the compiled code reads them: on a little-endian
// machine 30 becomes 1E 00 00 00.
std::string u32_bytes(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string u16_bytes(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
// It also cuts: a text longer than n loses its end, while "ORDER ENTRY" padded to 24 gets 13
// blanks.
std::string padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// The table is walked twice. The first pass lays down a CALL for each case, because one compile
// serves them all; the second fills the fields and runs the calls in table order. Fields and
// control block are shared, so what one case leaves there is seen by the next.
class RuntimeServiceCalls : public RuntimeServices {
 public:
  // Runs a table of cases, each at an event point of its own.
  void run_cases(const std::vector<CallCase>& cases) {
    // One event point per case limits a table to 11 rows. A longer table stops at the assertion
    // below instead of reading past this array; a new row in a full table needs a new point here.
    static constexpr uint8_t kPoints[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    ASSERT_LE(cases.size(), std::size(kPoints));
    for (size_t i = 0; i < cases.size(); ++i) {
      std::vector<std::string> names;
      // Only the names go into the statement. The values are put in just before the call runs,
      // since several cases use the same field.
      for (const auto& [name, bytes] : cases[i].before) names.push_back(name);
      call_at(kPoints[i], cases[i].routine, names);
    }
    // A failed assertion leaves only this function: the calling test goes on to its own checks,
    // which then fail as well because no call has run.
    ASSERT_TRUE(compile()) << testing::PrintToString(errors());
    for (size_t i = 0; i < cases.size(); ++i) {
      const CallCase& c = cases[i];
      SCOPED_TRACE(c.what);
      for (const auto& [name, bytes] : c.before) std::memcpy(field(name), bytes.data(), bytes.size());
      EXPECT_EQ(call_result(kPoints[i]), c.result);
      for (const auto& [name, bytes] : c.after)
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(field(name)), bytes.size()), bytes) << name;
    }
  }
};

TEST_F(RuntimeServiceCalls, EnvironmentScreenAndStubs) {
  ::setenv("VT_GREETING", "hello world", 1);
  ::setenv("VT_LONG", "abcdefghijklmnop", 1);
  ::unsetenv("VT_NONE");
  // These values are set before the calls, which read them at run time. The pan mode starts as the
  // opposite of what the test expects at its end, so switches that did nothing would be noticed.
  ctl.screen_rows = 24;
  ctl.screen_cols = 132;
  ctl.pan_mode = 0x02;
  // VT_LONG has 16 letters and A10 room for ten: ten are stored, yet the length word comes back as
  // 16, the full length, from which a caller can tell that the value was cut. A variable that is
  // not set gives 0 and leaves both name and length alone.
  run_cases({
      {"a value that fits", ",RT_GETENV", {{"T30", padded("VT_GREETING", 30)}, {"U4", u32_bytes(30)}}, 1,
       {{"T30", padded("hello world", 30)}, {"U4", u32_bytes(11)}}},
      {"a length word larger than the field is held to it", ",RT_GETENV",
       {{"A10", "VT_LONG   "}, {"U4", u32_bytes(200)}}, 1, {{"A10", "abcdefghij"}, {"U4", u32_bytes(16)}}},
      {"no such variable", ",RT_GETENV", {{"A10", "VT_NONE   "}, {"U4", u32_bytes(10)}}, 0,
       {{"A10", "VT_NONE   "}, {"U4", u32_bytes(10)}}},
      {"the screen's size", ",RT_SCREEN_SIZE", {{"U4", u32_bytes(0)}, {"U4B", u32_bytes(0)}}, 1,
       {{"U4", u32_bytes(24)}, {"U4B", u32_bytes(132)}}},
      {"a field too short for a size", ",RT_SCREEN_SIZE", {{"U4", u32_bytes(7)}, {"U2", u16_bytes(7)}}, 0,
       {{"U4", u32_bytes(7)}, {"U2", u16_bytes(7)}}},
      {"132 columns are wide", ",RT_WIDE_SCREEN", {}, 1, {}},
      {"panning allowed", ",RT_PAN", {{"T1", "1"}}, 1, {}},
      {"vertical panning allowed", ",RT_VPAN", {{"T1", "1"}}, 1, {}},
      {"statistics: nothing", ",RT_GET_STATS", {}, 0, {}},
      {"no sleep", ",RT_SLEEP", {{"U2", u16_bytes(0)}}, 1, {}},
      {"the time-out word", ",RT_SET_TIMEOUT", {{"U2", u16_bytes(45)}}, 1, {}},
  });
  // Checked after both panning calls, so this is their joint effect: 0x02 before, 0x01 after.
  EXPECT_EQ(ctl.pan_mode, 0x01);
  EXPECT_EQ(me->timeout_seconds, 45);
}

TEST_F(RuntimeServiceCalls, ScreenSwitchesAndStubs) {
  ctl.screen_cols = 80;
  ctl.pan_mode = 0x01;
  // The "X" row has to follow the "0" rows. By then the mode is 0x02, so an X wrongly taken for
  // "1" would show in the check at the end. That call still returns 1; only the missing argument
  // gives 0.
  run_cases({
      {"80 columns are not wide", ",RT_WIDE_SCREEN", {}, 0, {}},
      {"panning forbidden", ",RT_PAN", {{"T1", "0"}}, 1, {}},
      {"vertical panning forbidden", ",RT_VPAN", {{"T1", "0"}}, 1, {}},
      {"another character changes nothing", ",RT_PAN", {{"T1", "X"}}, 1, {}},
      {"the switch needs its character", ",RT_PAN", {}, 0, {}},
      {"RT_SET_VORN", ",RT_SET_VORN", {}, 1, {}},
      {"RT_SET_UID", ",RT_SET_UID", {}, 1, {}},
      {"a sleep needs its seconds", ",RT_SLEEP", {}, 0, {}},
  });
  EXPECT_EQ(ctl.pan_mode, 0x02);
}

// The services answer for the caller's parent and not for the caller, so the facts are all laid
// into the parent's request, tables and current frame.
TEST_F(RuntimeServiceCalls, ParentFacts) {
  // The parent runs frame 3 (class 7) and its image 2.
  me->parent = parent;
  std::memcpy(parent->request, "APP07", 5);
  parent->request[req::kType] = 3;
  std::memcpy(parent->request + req::kName, padded("ORDER ENTRY", 30).data(), 30);
  // Entry 1 is the one in use, and its frame number is 3. Index and number differ on purpose of
  // the check: a routine returning the index would give 1 and fail.
  parent->tables.frames.resize(2);
  parent->tables.frames[1].record.assign(kCfrm.size, 0);
  parent->tables.frames[1].record[kCfrm.field("frame_class").offset] = 7;
  put_u32(parent->tables.frames[1].record.data(), kCfrm.field("frame_no").offset, 3);
  parent->tables.images.resize(2);
  parent->tables.images[1].record.assign(kCimg.size, 0);
  parent->tables.images[1].record[kCimg.field("image_no").offset] = 2;
  // These are indexes into the tables filled above, not the numbers stored in the records: frame
  // entry 1 has number 3, image entry 1 has number 2.
  parent->frame.frame = 1;
  parent->frame.image = 1;
  // Five bytes of application and version, one of type and 24 of name make 30, exactly the length
  // of T30. The name is therefore cut to 24 here, while RT_GET_PROC_NAM returns it at its full 30.
  const std::string ap = std::string("APP07") + '\3' + padded("ORDER ENTRY", 24);
  // A field too short for its value gets no part of it: the frame number takes four bytes, so the
  // two of U2 keep their 9 and the call returns 0.
  run_cases({
      {"application, version, type and name", ",RT_GET_AP", {{"T30", std::string(30, '.')}}, 1, {{"T30", ap}}},
      {"version", ",RT_GET_VER", {{"T2", ".."}}, 1, {{"T2", "07"}}},
      {"name", ",RT_GET_PROC_NAM", {{"T30", std::string(30, '.')}}, 1, {{"T30", padded("ORDER ENTRY", 30)}}},
      {"name into a short field", ",RT_GET_PROC_NAM", {{"A10", "..........."}}, 0, {{"A10", ".........."}}},
      {"type", ",RT_GET_PROC_TYPE", {{"U1", "\x00"}}, 1, {{"U1", "\x03"}}},
      {"frame class", ",RT_GET_FRM_CLASS", {{"U1", "\x00"}}, 1, {{"U1", "\x07"}}},
      {"frame number", ",RT_GET_FRM_SNO", {{"U4", u32_bytes(0)}}, 1, {{"U4", u32_bytes(3)}}},
      {"frame number into a short field", ",RT_GET_FRM_SNO", {{"U2", u16_bytes(9)}}, 0, {{"U2", u16_bytes(9)}}},
      {"image number", ",RT_GET_ALT_IMG_NO", {{"U1", "\x00"}}, 1, {{"U1", "\x02"}}},
  });
}

TEST_F(RuntimeServiceCalls, WithoutAParentOrItsFrameNothingIsStored) {
  // Index 0 stands for no current frame. The 9 put into U1 is no valid answer here, so finding it
  // afterwards shows that nothing was stored.
  parent->frame.frame = 0;
  me->parent = parent;
  run_cases({
      {"no current frame", ",RT_GET_FRM_CLASS", {{"U1", "\x09"}}, 0, {{"U1", "\x09"}}},
      {"no current image", ",RT_GET_ALT_IMG_NO", {{"U1", "\x09"}}, 0, {{"U1", "\x09"}}},
  });
  // These calls go straight to the routine, which also allows a null caller to be passed. Both a
  // caller without a parent and no caller at all must give 0.
  me->parent = nullptr;
  EXPECT_EQ(call_direct("RT_GET_VER", me, {CallArg{field("T2"), 2, 1, 1, true}}), 0u);
  EXPECT_EQ(call_direct("RT_GET_VER", nullptr, {CallArg{field("T2"), 2, 1, 1, true}}), 0u);
}

// Security bits: rows of 100 characters over a bit string, never past its
// end whatever first bit is asked for.
TEST_F(RuntimeServiceCalls, SecurityBitsAtTheirBounds) {
  std::string row(100, '0');
  // The marks sit where mistakes would show: 0 is the first bit, 9 lies in the second byte, 63 is
  // the last bit T8 can hold and 99 is beyond it, so the write has to drop it.
  row[0] = row[9] = row[63] = row[99] = '1';
  const std::string bits8 = "\x01\x02\x00\x00\x00\x00\x00\x80";  // bits 0, 9 and 63
  std::string read_back(100, '0');
  read_back[0] = read_back[9] = read_back[63] = '1';  // 64 and above lie past the string
  std::string shifted(100, '0');
  shifted[0] = '1';  // bit 63 is the row's first, 64 and on are outside
  // The fifth argument begins with "1" to write the row into the bits and with "0" to read them
  // back. With first bit 60, only bits 60 to 63 of the 64 are within reach; they are the upper
  // half of the last byte, so a blank row turns its FF into 0F. A first bit out of range is still
  // answered with 1.
  run_cases({
      {"write at 0 writes the 64 bits the string has", ",RT_SECR_BITS",
       {{"U2", u16_bytes(0)}, {"T100", row}, {"T8", std::string(8, '\xFF')}, {"T1", " "}, {"T30B", padded("1", 30)}},
       1, {{"T8", bits8}, {"T100", row}}},
      {"read at 0: bits past the string read as 0", ",RT_SECR_BITS",
       {{"U2", u16_bytes(0)}, {"T100", std::string(100, 'x')}, {"T8", bits8}, {"T1", " "}, {"T30B", padded("0", 30)}},
       1, {{"T100", read_back}}},
      {"read at 63", ",RT_SECR_BITS",
       {{"U2", u16_bytes(63)}, {"T100", std::string(100, 'x')}, {"T8", bits8}, {"T1", " "}, {"T30B", padded("0", 30)}},
       1, {{"T100", shifted}}},
      {"a blank row clears, and writes nothing past the string", ",RT_SECR_BITS",
       {{"U2", u16_bytes(60)}, {"T100", std::string(100, ' ')}, {"T8", std::string(8, '\xFF')}, {"T1", " "},
        {"T30B", padded("1", 30)}},
       1, {{"T8", std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x0F", 8)}}},
      {"a first bit beyond the string changes nothing", ",RT_SECR_BITS",
       {{"U2", u16_bytes(65535)}, {"T100", std::string(100, '1')}, {"T8", bits8}, {"T1", " "},
        {"T30B", padded("1", 30)}},
       1, {{"T8", bits8}}},
  });
}

TEST_F(RuntimeServiceCalls, SecurityBitsRoundTripInTwoRows) {
  std::string first(100, '0'), second(100, '0');
  // Steps of 3 and 7 give two different patterns, so rows that were swapped or written over each
  // other could not compare equal.
  for (int i = 0; i < 100; i += 3) first[i] = '1';
  for (int i = 1; i < 100; i += 7) second[i] = '1';
  std::vector<CallArg> args;
  // The two rows meet inside a byte: bit 100 is the fifth bit of byte 12, which also holds bits 96
  // to 99 of the first row. Writing the second row must keep those four.
  std::vector<uint8_t> bits(25, 0);  // 200 bits
  // The first bit and the mode are copied to locals because the routine takes addresses. The row
  // comes by reference, so that a read, mode '0', can fill the caller's string.
  auto call = [&](uint16_t first_bit, std::string& row, char mode) {
    uint16_t n = first_bit;
    char m = mode;
    return call_direct("RT_SECR_BITS", me,
                       {CallArg{reinterpret_cast<uint8_t*>(&n), 2, 5, 1, true},
                        CallArg{reinterpret_cast<uint8_t*>(row.data()), 100, 1, 1, true},
                        CallArg{bits.data(), static_cast<uint32_t>(bits.size()), 1, 1, true},
                        CallArg{reinterpret_cast<uint8_t*>(&m), 1, 1, 1, true},
                        CallArg{reinterpret_cast<uint8_t*>(&m), 1, 1, 1, true}});
  };
  EXPECT_EQ(call(0, first, '1'), 1u);
  EXPECT_EQ(call(100, second, '1'), 1u);
  // Blank at the start, so the digits compared below can only come from the reads.
  std::string a(100, ' '), b(100, ' ');
  EXPECT_EQ(call(0, a, '0'), 1u);
  EXPECT_EQ(call(100, b, '0'), 1u);
  EXPECT_EQ(a, first);
  EXPECT_EQ(b, second) << "the two rows do not overlap";
}

// A text stream written and read back through handles; a closed, unknown
// or foreign handle reaches no file.
TEST_F(RuntimeServiceCalls, TextStreamsByHandle) {
  const std::string path = (std::filesystem::path(root.path()) / "stream.txt").string();
  // The path must fit T100 with a blank left after it; a longer one would be cut by the padding
  // and name another file.
  ASSERT_LT(path.size(), 100u);
  // The four calls share U4: opening stores the handle there and the others take it from there.
  // Each point can be run repeatedly with new field values.
  call_at(1, ",RT_OPEN_STREAM", {"T100", "T2", "U4"});
  call_at(2, ",RT_WRITE_STREAM", {"T30B", "U4"});
  call_at(3, ",RT_CLOSE_STREAM", {"U4"});
  call_at(4, ",RT_READ_STREAM", {"T30B", "U4B", "U4"});
  ASSERT_TRUE(compile()) << code();

  // U4 is cleared before each try, so a handle left from an earlier stream cannot pass for the
  // result of a failed open.
  auto open = [&](std::string_view mode) {
    set_text("T100", padded(path, 100));
    set_text("T2", padded(std::string(mode), 2));
    set_u32("U4", 0);
    return call_result(1);
  };
  ASSERT_EQ(open("w"), 1u);
  const uint32_t written_handle = u32("U4");
  EXPECT_NE(written_handle, 0u);
  // Eleven characters and a zero byte: the write ends at the zero, and what follows it in T30B
  // does not reach the file.
  std::memcpy(field("T30B"), "first line\n\0", 12);
  EXPECT_EQ(call_result(2), 1u);
  set_text("T30B", padded("second", 30));  // no zero byte: the whole field goes
  EXPECT_EQ(call_result(2), 1u);
  // Closing leaves the number in U4, so the next two calls use a handle that no longer stands for
  // a stream, and both have to return 0.
  EXPECT_EQ(call_result(3), 1u);
  EXPECT_EQ(call_result(3), 0u) << "closed already";
  EXPECT_EQ(call_result(2), 0u) << "the handle is stale";

  ASSERT_EQ(open("rt"), 1u);
  // A number is not given out again at once; otherwise a program still holding the old handle
  // would reach the new stream.
  EXPECT_NE(u32("U4"), written_handle);
  // U4B carries the room in and the count of characters out: 30 before the call, 11 after it for
  // "first line" and its newline, the zero byte not counted.
  set_u32("U4B", 30);
  EXPECT_EQ(call_result(4), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field("T30B")), 12), std::string("first line\n\0", 12));
  EXPECT_EQ(u32("U4B"), 11u);
  set_u32("U4B", 1000);  // more than the field: held to its 30 bytes
  EXPECT_EQ(call_result(4), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field("T30B")), 29), "second" + std::string(23, ' '));
  EXPECT_EQ(field("T30B")[29], 0) << "29 characters and the zero byte";
  // The zero byte needs the only place there is. One blank of the second record is still unread,
  // so the 0 comes from the lack of room and not from the end of the file.
  set_u32("U4B", 1);
  EXPECT_EQ(call_result(4), 0u) << "no room for a character";
  EXPECT_EQ(call_result(3), 1u);

  // The file is read without the services, which proves what was really written: 11 bytes of the
  // first record and all 30 of the second.
  std::ifstream in(path);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all, "first line\nsecond" + std::string(24, ' '));

  EXPECT_EQ(open("rw"), 0u) << "not a mode";
  EXPECT_EQ(open("x"), 0u);
  EXPECT_EQ(u32("U4"), 0u);
  // The fields are set by hand because the lambda would put the good path back. The mode is valid,
  // so the failure comes from the missing directory.
  set_text("T100", padded(root.path() + "/no/such/dir", 100));
  set_text("T2", "r ");
  EXPECT_EQ(call_result(1), 0u);
  // A handle of another kind of object, and numbers never given out.
  int object = 0;
  // This handle is live but of another kind, so the close must compare the kind as well as find
  // the number.
  const uint32_t foreign = oh_register(HandleKind::key_buffer, &object, ctl.sys_level);
  for (uint32_t h : {foreign, 0u, 1u, 0xFFFFFFFFu}) {
    set_u32("U4", h);
    EXPECT_EQ(call_result(3), 0u) << h;
  }
  // Released before the test ends, because the handle refers to a local variable.
  oh_release(foreign);
}

TEST(StreamModes, OnlyTheLibrarysTextModes) {
  // The accepted forms are r, w or a, followed by at most one plus and at most one of b and t, in
  // either order.
  for (const char* m : {"r", "w", "a", "r+", "w+b", "ab+", "rt", "rt+", "a+t"}) EXPECT_TRUE(stream_mode_valid(m)) << m;
  for (const char* m : {"", "x", "rw", "r++", "rbt", "wx", "+r", "r b", "e"}) EXPECT_FALSE(stream_mode_valid(m)) << m;
}

TEST_F(RuntimeServiceCalls, VersionRecords) {
  // The result is the count of records written. Each has a four-byte number, a label of 30 from
  // offset 4 and a value of 60 from offset 34.
  auto f = file_argument(kVersionRecordSize);
  EXPECT_EQ(call_direct("RT_VERSION", me, {f->arg()}), 8u);
  const auto records = f->records();
  ASSERT_EQ(records.size(), 8u);
  std::vector<uint32_t> numbers;
  for (const auto& r : records) numbers.push_back(get_u32(r.data(), 0));
  // There is no number 8, so index and number part at the end: records[7] is number 9.
  EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 9}));
  auto label = [&](size_t i) { return std::string(reinterpret_cast<const char*>(records[i].data()) + 4, 30); };
  auto value = [&](size_t i) { return std::string(reinterpret_cast<const char*>(records[i].data()) + 34, 60); };
  EXPECT_EQ(label(6), padded("OS Type", 30));
  EXPECT_EQ(value(6), padded("LINUX", 60));
  EXPECT_EQ(value(7), padded("Not Available", 60));
  EXPECT_EQ(value(3), padded("PC Compatible", 60));
  // Date and time are checked by shape and not by value: 11 characters with a blank after the
  // month, then colons at 2 and 5.
  EXPECT_EQ(value(0)[3], ' ');  // "Mmm dd yyyy"
  EXPECT_EQ(value(0).find_first_of(' ', 11), 11u);
  EXPECT_EQ(value(1).substr(2, 1) + value(1).substr(5, 1), "::");
  EXPECT_EQ(call_direct("RT_VERSION", me, {CallArg{field("T30"), 30, 1, 1, true}}), 0u) << "not a file";
}

TEST_F(RuntimeServiceCalls, ProcessStack) {
  ProcessControl* grandparent = pcb_new();
  // Going up from the caller the families are 5, 5 and 2. None is above the caller's 5, so the
  // walk takes in both ancestors; the caller itself gets no record.
  me->family = 5;
  parent->family = 5;
  grandparent->family = 2;
  me->parent = parent;
  parent->parent = grandparent;
  std::memcpy(parent->request, "APP07", 5);
  parent->request[req::kType] = 3;
  parent->request[req::kInvocType] = 1;
  std::memcpy(parent->request + req::kName, padded("ORDERS", 30).data(), 30);
  parent->tables.frames.resize(2);
  parent->tables.frames[1].record.assign(kCfrm.size, 0);
  parent->tables.frames[1].record[0] = 4;
  put_u32(parent->tables.frames[1].record.data(), kCfrm.field("frame_no").offset, 6);
  parent->frame.frame = 1;
  // The parent's frame will point into this local vector, so the pointer is cleared before the
  // test ends.
  std::vector<uint8_t> child(kCchld.size, 0);
  put_u32(child.data(), kCchld.field("frame_child_no").offset, 2);
  child[kCchld.field("option").offset] = 'B';
  parent->frame.child = child.data();

  auto f = file_argument(kStackRecordSize);
  EXPECT_EQ(call_direct("RT_POPULATE_STACK", me, {f->arg()}), 1u);
  auto records = f->records();
  ASSERT_EQ(records.size(), 2u);
  const uint8_t* r = records[0].data();
  EXPECT_EQ(get_u32(r, stack_at::kSequence), 1u);
  EXPECT_EQ(get_u32(r, stack_at::kFamily), 5u);
  EXPECT_EQ(get_u32(r, stack_at::kChild), 2u) << "no image: its number within the frame";
  EXPECT_EQ(get_u32(r, stack_at::kFrame), 6u);
  EXPECT_EQ(r[stack_at::kFrameClass], 4);
  EXPECT_EQ(r[stack_at::kImage], 0);
  EXPECT_EQ(r[stack_at::kInvocType], 1);
  EXPECT_EQ(r[stack_at::kProcType], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r) + stack_at::kApplication, 5), "APP07");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r) + stack_at::kName, 30), padded("ORDERS", 30));
  EXPECT_EQ(get_u32(records[1].data(), stack_at::kSequence), 2u);
  EXPECT_EQ(get_u32(records[1].data(), stack_at::kFamily), 2u);

  // A later family above the caller's ends the stack; so does a missing parent.
  grandparent->family = 9;
  // A new file for each call, so the records counted are those of that call alone. Family 9 is
  // above 5, which leaves just the parent; the result is still 1, as it is for an empty stack.
  auto g = file_argument(kStackRecordSize);
  EXPECT_EQ(call_direct("RT_POPULATE_STACK", me, {g->arg()}), 1u);
  EXPECT_EQ(g->records().size(), 1u);
  me->parent = nullptr;
  auto h = file_argument(kStackRecordSize);
  EXPECT_EQ(call_direct("RT_POPULATE_STACK", me, {h->arg()}), 1u);
  EXPECT_TRUE(h->records().empty());
  parent->frame.child = nullptr;
  pcb_free(grandparent);
}

TEST(ItemSize, TheRuleAndItsDivisors) {
  struct Case {
    const char* what;
    ItemSizeRequest r;
    ItemSize s;
  };
  // "Not given" has to differ from 0 and -3, which count as given sizes and come back unchanged.
  constexpr int32_t N = kSizeNotGiven;
  // Divisions drop the remainder: 100 in 40 columns gives 2 rows, and from column 31 there are 80
  // - 31 = 49 columns left, again 2 rows. Four given rows yield 24 columns, not 25. A divisor
  // below 1 counts as 1, and the resulting size, too large for the screen, comes out as 1. The
  // column count itself is not corrected: column 95 gives 80 - 95 = -15.
  const Case cases[] = {
      {"a number takes its width", {10, false, 1, N, N, 24, 80}, {1, 10}},
      {"a number wider than the room", {90, false, 1, N, N, 24, 80}, {1, 1}},
      {"alpha 100 in 40 given columns", {100, true, 1, N, 40, 24, 80}, {2, 40}},
      {"alpha 100 in 4 given rows", {100, true, 1, 4, N, 24, 80}, {4, 24}},
      {"alpha with both given", {100, true, 1, 3, 50, 24, 80}, {3, 50}},
      {"alpha that fits on its row", {30, true, 10, N, N, 24, 80}, {1, 30}},
      {"alpha past the right edge wraps", {100, true, 31, N, N, 24, 80}, {2, 49}},
      {"given columns 0 count as 1", {100, true, 1, N, 0, 24, 80}, {1, 0}},
      {"given rows below 1 divide as 1", {100, true, 1, -3, N, 24, 80}, {-3, 1}},
      {"no room after the column counts as 1", {100, true, 80, N, N, 24, 80}, {1, 0}},
      {"a column past the edge", {100, true, 95, N, N, 24, 80}, {1, -15}},
  };
  for (const Case& c : cases) EXPECT_EQ(item_display_size(c.r), c.s) << c.what;
}

}  // namespace
}  // namespace vorn::test
