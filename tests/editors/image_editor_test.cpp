// IE_INIT and IE_EDIT reached as ILF code reaches them (CALL routines with
// typed arguments), on fixture images in the design files of a temporary
// data root, with a scripted screen in place of the window manager: the
// start (editable or not, cursor positions and records), the request-mode
// protocol with the design process, and the write-back.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "compiled/em_files.h"
#include "conversions/conversion_block.h"
#include "core/bytes.h"
#include "core/design_records.h"
#include "core/option_codes.h"
#include "core/system_files.h"
#include "editors/image/editor_registry.h"
#include "editors/image/image_calls.h"
#include "editors/image/image_session.h"
#include "files/driver_interface/record_calls.h"
#include "support/design_builders.h"
#include "support/internal_function_guard.h"
#include "support/seam_guard.h"
#include "support/test_env.h"
#include "vornseed/seed_sink.h"

namespace vorn::image_editor {
namespace {

using test::DesignFileFn;
using test::LayoutRecord;

// Nearly all records below hang on this frame, so image, rows, items and characteristics find each
// other by key; tests that need a separate image vary only the image number passed beside it.
const test::FrameRef kFrame{2, "CUSTOMER", 1, 1};

// A screen that answers each show with the next scripted key; a step may
// type into the image first, as the designer does between keys.
struct Step {
  uint16_t code;
  Cell at;
  // Runs on the live design before the key is returned. Left empty, the step is only a key press;
  // a function that throws stands for an edit left halfway.
  std::function<void(ImageDesign&)> typing{};
};

class ScriptedScreen : public EditorScreen {
 public:
  // Records what the editor asked to show before it answers, so the request is kept even when the
  // step's typing throws.
  KeyPress show(const ShowRequest& r) override {
    prompts.push_back(r.prompt);
    beeps.push_back(r.beep);
    for (const QueuedMessage& m : r.messages) {
      messages.push_back(m.number);
      parameters.push_back(m.parameters);
    }
    // A script that has run out answers CANCEL, so the editor's key loop ends instead of asking
    // forever.
    if (steps.empty()) return {kOptCancel, r.cursor};
    // Copied, because the erase on the next line destroys the front element.
    Step s = steps.front();
    steps.erase(steps.begin());
    if (s.typing) s.typing(r.design);
    return {s.code, s.at};
  }
  // Counted apart from the shows: a session spread over several IE_EDIT calls is expected to
  // finish once, not once per call.
  void finish(const ImageDesign&) override { ++finished; }

  std::vector<Step> steps;
  // prompts and beeps get one entry per show, so back() is the state of the last show. messages
  // and parameters get one entry per queued message and share their index.
  std::vector<Prompt> prompts;
  std::vector<bool> beeps;
  std::vector<uint32_t> messages;
  std::vector<std::vector<std::string>> parameters;
  int finished = 0;
};

// The screen seam's lambda captures nothing, so it reaches the running test's screen through this
// pointer, set in SetUp and cleared in TearDown.
ScriptedScreen* g_screen = nullptr;

// Plays the design process. init() opens an editor on image and leaves its handle and mode in blk;
// each edit() passes the same buffers again, so the editor's answers and the test's additions
// travel between calls in them.
class ImageEditorCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    test::restart_design_serials();
    std::string error;
    // When this fails, gtest skips the test body but still runs TearDown.
    ASSERT_TRUE(seed::start_engine_on(root.path(), error)) << error;
    cv_init();
    register_image_editor();
    g_screen = &screen;
    // The dictionary lengths, 30 and 10, from which the editor derives the display sizes of the
    // items.
    write(fd_element, {test::design_element("CUSTOMER NAME", 1, 30), test::design_element("CITY", 1, 10)});
    image = test::design_image(kFrame, 1).set("rows", 5).set("cols", 40);
    // Twenty numbers are ten cursor positions of a row and a column each, all unset until a test
    // fills some.
    for (uint32_t i = 0; i < 20; ++i) image.set("cursors", i, kUnset);
    blk.fill(' ');
    put_text(blk.data(), kIeBlk.field("appl"), "DEM");
    put_text(blk.data(), kIeBlk.field("version"), "01");
    blk[kIeBlk.field("editable").offset] = '1';
    // The block was filled with blanks, which read as 0x20202020 in a four-byte number, so message
    // and handle need an explicit zero.
    put_u32(blk.data(), kIeBlk.field("message").offset, 0);
    put_u32(blk.data(), kIeBlk.field("handle").offset, 0);
    item_buffer.fill(' ');
    cursor_buffer.fill(' ');
    range_buffer.fill(' ');
  }
  void TearDown() override {
    // Some tests stop after init() and leave an editor open; closing it here keeps it out of the
    // open_editors() counts of the next test.
    close_all_editors();
    g_screen = nullptr;
  }

  // ASSERT_TRUE leaves only this helper: the calling test is marked failed but runs on.
  void write(DesignFileFn describe, const std::vector<LayoutRecord>& records) {
    ASSERT_TRUE(test::write_design_file("DEM", "01", describe, records));
  }
  std::vector<std::vector<uint8_t>> read(DesignFileFn describe) {
    std::vector<std::vector<uint8_t>> records;
    EXPECT_TRUE(test::read_design_file("DEM", "01", describe, records));
    return records;
  }

  // The argument points at the caller's own bytes, which is how the editor's answers come to be
  // read from the fixture's buffers after the call.
  CallArg arg(uint8_t* at, size_t length) { return CallArg{at, static_cast<uint32_t>(length), 1, 1, true}; }

  // The IMAGE record goes first and the block last of six; the four between are fillers. Returns 1
  // when an editor was opened and 0 when it was refused.
  uint32_t init() {
    uint8_t unused[4] = {};
    const CallArg args[] = {arg(image.data(), image.size()), arg(unused, 4), arg(unused, 4), arg(unused, 4),
                            arg(unused, 4), arg(blk.data(), blk.size())};
    return IE_INIT(nullptr, args);
  }
  // mode_in tells the editor which of its requests has been carried out: after kPutItem the test
  // fills item_buffer and passes kPutItem back. On return the same byte holds the next request or
  // the way the editor ended, so read mode() only after the call.
  uint32_t edit(uint8_t mode_in) {
    blk[kIeBlk.field("mode").offset] = mode_in;
    uint8_t unused[4] = {};
    const CallArg args[] = {arg(image.data(), image.size()), arg(item_buffer.data(), item_buffer.size()),
                            arg(cursor_buffer.data(), cursor_buffer.size()), arg(unused, 4), arg(unused, 4),
                            arg(unused, 4), arg(unused, 4), arg(range_buffer.data(), range_buffer.size()),
                            arg(blk.data(), blk.size())};
    return IE_EDIT(nullptr, args);
  }
  uint8_t mode() const { return blk[kIeBlk.field("mode").offset]; }
  char editable() const { return static_cast<char>(blk[kIeBlk.field("editable").offset]); }
  uint32_t handle() const { return get_u32(blk.data(), kIeBlk.field("handle").offset); }
  // Dereferences without a check, so call it only between a successful init() and the end of that
  // editor.
  ImageSession& session() { return *find_editor(handle()); }
  // A position takes eight bytes, row then column: position 3 starts 24 bytes into the cursors and
  // is set through the indexes 6 and 7.
  std::pair<uint32_t, uint32_t> position(uint32_t i) const {
    const uint32_t at = kImage.field("cursors").offset + 8 * i;
    return {get_u32(image.data(), at), get_u32(image.data(), at + 4)};
  }

  // Members are destroyed in reverse order after TearDown, so the seam and the saved routines go
  // first and the data root last.
  test::TempDataRoot root;
  test::CapturedReports reports;
  test::SavedInternalFunctions saved_functions;
  ScriptedScreen screen;
  test::InstalledSeam<ImageEditorScreenSeam, const ImageEditorScreenSeam&> screen_seam{
      set_image_editor_screen, ImageEditorScreenSeam{[]() -> EditorScreen* { return g_screen; }, nullptr}};
  LayoutRecord image{kImage};
  std::array<uint8_t, kIeBlk.size> blk{};
  ItemBytes item_buffer{};
  CursorBytes cursor_buffer{};
  ChrBytes range_buffer{};
};

TEST_F(ImageEditorCalls, StartLoadsTheImageAndItsCursorPositions) {
  write(fd_row, {test::design_row(kFrame, 1, 1, "Name"), test::design_row(kFrame, 1, 2, "City")});
  // CUSTOMER NAME stands in rows 1 and 4, so its cursor records can be told apart only by
  // occurrence, the last number of the key.
  write(fd_item, {test::design_item(kFrame, 1, 1, 10, "DEM", "CUSTOMER NAME"),
                  test::design_item(kFrame, 1, 2, 10, "DEM", "CITY"),
                  test::design_item(kFrame, 1, 4, 10, "DEM", "CUSTOMER NAME")});
  image.set("cursors", 0, 4).set("cursors", 1, 10);  // 0: the second CUSTOMER NAME
  image.set("cursors", 4, 3).set("cursors", 5, 3);   // 2: no item there
  image.set("cursors", 6, 1).set("cursors", 7, 10);  // 3: the first CUSTOMER NAME
  ASSERT_EQ(init(), 1u);
  EXPECT_EQ(mode(), mode::kContinue);
  EXPECT_EQ(editable(), '1');
  EXPECT_EQ(get_u32(blk.data(), kIeBlk.field("cursor_row").offset), 1u);
  EXPECT_EQ(get_u32(blk.data(), kIeBlk.field("cursor_col").offset), 1u);
  // The position that names no item is cleared in the caller's own IMAGE record and leaves no
  // cursor record, while position 0 stays as given.
  EXPECT_EQ(position(2), std::make_pair(kUnset, kUnset));
  EXPECT_EQ(position(0), std::make_pair(4u, 10u));

  const ImageDesign& d = session().design();
  EXPECT_EQ(d.text(1).substr(0, 4), "Name");
  EXPECT_EQ(d.items().size(), 3u);
  // Each cursor record carries ten flags from byte 30, one per position. Position 0 at row 4 sets
  // the first flag of occurrence 2; position 3 at row 1 sets the fourth flag of occurrence 1.
  std::map<CursorKey, std::string> flags;
  for (const auto& [key, record] : d.cursors())
    flags[key] = std::string(reinterpret_cast<const char*>(record.data() + 30), 10);
  EXPECT_EQ(flags, (std::map<CursorKey, std::string>{{{"DEM", "CUSTOMER NAME", 0, 1}, "   1      "},
                                                     {{"DEM", "CUSTOMER NAME", 0, 2}, "1         "}}));
  // The display sizes come from the dictionary: 30 columns from column 10
  // of a 40-column image.
  EXPECT_EQ(d.items().at({1, 10}).disp_cols(), 30);
}

TEST_F(ImageEditorCalls, AnAlphaItemPastTheRightEdgeWrapsInTheRoomLeft) {
  image.set("rows", 5).set("cols", 80);
  write(fd_item, {test::design_item(kFrame, 1, 1, 70, "DEM", "CUSTOMER NAME")});
  ASSERT_EQ(init(), 1u);
  EXPECT_EQ(editable(), '1');
  const MemItem& item = session().design().items().at({1, 70});
  // Columns 70 to 80 leave 11; 30 characters in lines of 11 need 3 rows, which fit in the image's
  // 5, so it stays editable.
  EXPECT_EQ(item.disp_cols(), 11);
  EXPECT_EQ(item.disp_rows(), 3);
}

// An item whose field's display does not compile (an element of type 13)
// takes one cell, and the first show names it with the conversion's reason
// (here, with no language selected, the status's number).
TEST_F(ImageEditorCalls, AnItemWhoseDisplayDoesNotCompileIsNamedWithItsReason) {
  write(fd_element, {test::design_element("CUSTOMER NAME", 1, 30), test::design_element("CITY", 1, 10),
                     test::design_element("RANK", 13, 5)});
  write(fd_item, {test::design_item(kFrame, 1, 2, 5, "DEM", "RANK")});
  ASSERT_EQ(init(), 1u);
  const MemItem& item = session().design().items().at({2, 5});
  EXPECT_EQ(item.disp_rows(), 1);
  EXPECT_EQ(item.disp_cols(), 1);
  screen.steps = {{kOptCancel, {1, 1}}};
  ASSERT_EQ(edit(mode::kContinue), 1u);
  EXPECT_EQ(screen.messages, (std::vector<uint32_t>{kMsgItemNotShown}));
  // One message with two parameters: application and field joined by a blank, then the reason.
  EXPECT_EQ(screen.parameters,
            (std::vector<std::vector<std::string>>{{"DEM RANK", "102120"}}));
}

TEST_F(ImageEditorCalls, AnImageTheEditorCannotShowWholeOpensProtected) {
  // Each case on an image of its own.
  struct Case {
    const char* what;
    std::function<void(uint8_t)> arrange;
  };
  // The limits are 5 rows and 40 columns. The characteristic covers columns 38 to 42 and the item
  // 39 to 48; the item's size is given because an alpha item without one would wrap in the room
  // left. Each case breaks one limit only.
  const Case cases[] = {
      {"a characteristic past the last column",
       [&](uint8_t n) { write(fd_chr, {test::design_chr(kFrame, n, 2, 38, 1, 5).text("bright", "1")}); }},
      {"a row past the last row", [&](uint8_t n) { write(fd_row, {test::design_row(kFrame, n, 6, "lost")}); }},
      {"text past column 250",
       [&](uint8_t n) { write(fd_row, {test::design_row(kFrame, n, 1, std::string(251, 'x'))}); }},
      {"more rows than the row cache", [&](uint8_t) { image.set("rows", 50); }},
      {"an item past the last column",
       [&](uint8_t n) {
         write(fd_item, {test::design_item(kFrame, n, 1, 39, "DEM", "CITY").set("rows", 1).set("cols", 10)});
       }},
  };
  uint8_t image_no = 1;
  for (const Case& c : cases) {
    // Raised before use, so the cases take images 2 to 6 and none loads the records of the one
    // before.
    ++image_no;
    image = test::design_image(kFrame, image_no).set("rows", 5).set("cols", 40);
    // The previous case's init() left '0' here, so the request to edit has to be made again.
    blk[kIeBlk.field("editable").offset] = '1';
    // Must follow the fresh image record, since one case changes that record itself.
    c.arrange(image_no);
    ASSERT_EQ(init(), 1u) << c.what;
    EXPECT_EQ(editable(), '0') << c.what;
    for (const AttributeRun& run : session().characteristics().runs)
      EXPECT_EQ(run.attributes & 0x1, 0u) << c.what << ": every cell protected";
    // END on a protected image writes nothing.
    screen.steps = {{kOptEnd, {1, 1}}};
    ASSERT_EQ(edit(mode::kContinue), 1u);
    EXPECT_EQ(mode(), mode::kEndedUnsaved) << c.what;
  }
  EXPECT_EQ(open_editors(), 0);
}

TEST_F(ImageEditorCalls, AnImageToTheFrameEdgeTakesTheRoomOfTheScreen) {
  // kUnset asks for the room available. Zero is different: with it, a later test has the editor
  // read the stored record.
  image.set("rows", kUnset).set("cols", kUnset);
  ASSERT_EQ(init(), 1u);
  EXPECT_EQ(session().design().rows(), 21);
  EXPECT_EQ(session().design().cols(), 80);
}

TEST_F(ImageEditorCalls, ADesignSessionThroughTheRequestModes) {
  write(fd_row, {test::design_row(kFrame, 1, 1, "Customer"), test::design_row(kFrame, 1, 3, "old")});
  write(fd_item, {test::design_item(kFrame, 1, 1, 12, "DEM", "CUSTOMER NAME")});
  ASSERT_EQ(init(), 1u);

  // ADD MODE on a blank cell: the design process defines the item.
  screen.steps = {{kOptAddMode, {2, 12}}};
  ASSERT_EQ(edit(mode::kContinue), 1u);
  ASSERT_EQ(mode(), mode::kPutItem);
  EXPECT_EQ(get_u32(item_buffer.data(), kMemItem.field("row").offset), 2u);
  EXPECT_EQ(get_u32(item_buffer.data(), kMemItem.field("col").offset), 12u);
  // Row and column were filled in by the editor; the process adds only the field, without which
  // the item would be dropped.
  put_text(item_buffer.data(), kMemItem.field("field_appl"), "DEM");
  put_text(item_buffer.data(), kMemItem.field("field_name"), "CITY");

  // The item is put; the designer types a label, deletes row 3, and marks
  // a range for characteristics.
  auto type_city = [](ImageDesign& d) { d.text(2).replace(0, 5, "City:"); };
  // ENTER carries the typed label, 6 deletes the row under the cursor, 13 starts a range at column
  // 1 and the last ENTER closes it at column 8, which gives the 8 columns checked below.
  screen.steps = {{kOptEnter, {2, 1}, type_city}, {6, {3, 1}}, {13, {1, 1}}, {kOptEnter, {1, 8}}};
  ASSERT_EQ(edit(mode::kPutItem), 1u);
  ASSERT_EQ(mode(), mode::kWriteRange);
  EXPECT_EQ(screen.prompts.back(), Prompt::define_chr);
  EXPECT_EQ(get_u32(range_buffer.data(), kChr.field("cols").offset), 8u);
  range_buffer[kChr.field("bright").offset] = '1';

  // Option 4 on the new item: its cursor record; position 0 goes to it.
  screen.steps = {{4, {2, 12}}};
  // The range is written first, with the flag just set, and only then does the screen supply
  // option 4.
  ASSERT_EQ(edit(mode::kWriteRange), 1u);
  ASSERT_EQ(mode(), mode::kCursorRecord);
  EXPECT_EQ(field_text(cursor_buffer.data(), kCursorRecord.field("field_name")).substr(0, 4), "CITY");
  EXPECT_EQ(get_u16(cursor_buffer.data(), kCursorRecord.field("count").offset), 1u);
  // Flag 0 of the record assigns position 0 to this item; the editor turns it into row 2, column
  // 12 when it ends.
  cursor_buffer[kCursorRecord.field("flags").offset] = '1';

  screen.steps = {{kOptEnd, {1, 1}}};
  ASSERT_EQ(edit(mode::kCursorRecord), 1u);
  EXPECT_EQ(mode(), mode::kEndedSaved);
  EXPECT_EQ(handle(), 0u);
  EXPECT_EQ(open_editors(), 0);
  EXPECT_EQ(screen.finished, 1);
  EXPECT_EQ(position(0), std::make_pair(2u, 12u));

  const auto rows = read(fd_row);
  // Of the image's five rows only the two with text are stored: old row 3 was deleted, and row 2
  // had no record until the label was typed.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::string(rows[0].begin() + 44, rows[0].begin() + 52), "Customer");
  EXPECT_EQ(get_u32(rows[1].data(), 40), 2u);
  EXPECT_EQ(std::string(rows[1].begin() + 44, rows[1].begin() + 49), "City:");
  const auto items = read(fd_item);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(get_u32(items[1].data(), 40), 2u);
  EXPECT_EQ(std::string(items[1].begin() + 64, items[1].begin() + 68), "CITY");
  const auto chrs = read(fd_chr);
  ASSERT_EQ(chrs.size(), 1u);
  EXPECT_EQ(get_u32(chrs[0].data(), 52), 8u);
  EXPECT_EQ(chrs[0][58], '1');
}

// A design process of another application passes only the image's key:
// the editor reads the IMAGE record itself and writes its cursor
// positions back with the design. A key naming no image opens nothing.
TEST_F(ImageEditorCalls, AnImageGivenByItsKeyIsReadAndWrittenBackWithItsCursorPositions) {
  write(fd_image, {image});
  write(fd_item, {test::design_item(kFrame, 1, 1, 12, "DEM", "CUSTOMER NAME")});
  // Zero rows and columns mark the record as a key only. The full record has to be written to the
  // file before this, or the stored size would be lost too.
  image.set("rows", 0).set("cols", 0);
  ASSERT_EQ(init(), 1u);
  EXPECT_EQ(get_u32(image.data(), kImage.field("rows").offset), 5u);
  EXPECT_EQ(session().design().cols(), 40);

  screen.steps = {{4, {1, 12}}};
  ASSERT_EQ(edit(mode::kContinue), 1u);
  ASSERT_EQ(mode(), mode::kCursorRecord);
  cursor_buffer[kCursorRecord.field("flags").offset + 3] = '1';
  screen.steps = {{kOptEnd, {1, 1}}};
  ASSERT_EQ(edit(mode::kCursorRecord), 1u);
  EXPECT_EQ(mode(), mode::kEndedSaved);
  const auto stored = read(fd_image);
  ASSERT_EQ(stored.size(), 1u);
  const uint32_t at = kImage.field("cursors").offset + 8 * 3;
  EXPECT_EQ(get_u32(stored[0].data(), at), 1u);
  EXPECT_EQ(get_u32(stored[0].data(), at + 4), 12u);
  // The stored size is still 5, not the zero that was passed in.
  EXPECT_EQ(get_u32(stored[0].data(), kImage.field("rows").offset), 5u);

  image = test::design_image(test::FrameRef{2, "NO SUCH PROCESS", 1, 1}, 1).set("rows", 0).set("cols", 0);
  // Taken just before the call, so that the growth checked below belongs to this refused init().
  const size_t reported = reports.count();
  EXPECT_EQ(init(), 0u);
  EXPECT_EQ(open_editors(), 0);
  EXPECT_GT(reports.count(), reported);
}

TEST_F(ImageEditorCalls, SavedOnceCountsAfterCancelAndUnsavedEndsLeaveTheFiles) {
  write(fd_row, {test::design_row(kFrame, 1, 1, "Customer")});
  ASSERT_EQ(init(), 1u);
  // Option 16 saves and keeps the editor open, so the CANCEL after it still reports a saved end.
  screen.steps = {{16, {1, 1}}, {kOptCancel, {1, 1}}};
  ASSERT_EQ(edit(mode::kContinue), 1u);
  EXPECT_EQ(mode(), mode::kEndedSaved);

  ASSERT_EQ(init(), 1u);
  screen.steps = {{7, {1, 1}}, {11, {1, 1}}};  // a row inserted, then option 11
  ASSERT_EQ(edit(mode::kContinue), 1u);
  EXPECT_EQ(mode(), mode::kEndedOption11);
  // The inserted row had moved the text to row 2 in memory only; the file still has it in row 1.
  EXPECT_EQ(get_u32(read(fd_row)[0].data(), 40), 1u);
}

TEST_F(ImageEditorCalls, AFailedWriteBackKeepsTheOldDesign) {
  write(fd_row, {test::design_row(kFrame, 1, 1, "Customer")});
  write(fd_item, {test::design_item(kFrame, 1, 1, 12, "DEM", "CUSTOMER NAME")});
  ASSERT_EQ(init(), 1u);
  // The ITEM records fail to write, after the rows went through.
  static int writes;
  static bool (*real_write)(arb*);
  // Reset on each run, because statics keep their values when gtest repeats a test in one process.
  writes = 0;
  // Kept before the table is replaced; read inside the lambda, the table's entry would be the
  // lambda itself.
  real_write = record_calls.write;
  {
    RecordCalls failing = record_calls;
    failing.write = [](arb* a) {
      // The image has one text row, so the first write is its ROW record and the second the first
      // ITEM record.
      if (++writes == 2) {
        a->status = kFmFileNotFound;
        return false;
      }
      return real_write(a);
    };
    // Lasts to the end of the block, so the reads below go through the real calls again.
    test::SavedGlobal<RecordCalls> calls(record_calls, failing);
    screen.steps = {{7, {1, 1}}, {16, {1, 1}}, {kOptCancel, {1, 1}}};
    ASSERT_EQ(edit(mode::kContinue), 1u);
  }
  EXPECT_EQ(mode(), mode::kEndedUnsaved);
  // The last show is the one after the failed option 16; a save that failed does not count, so the
  // CANCEL ends unsaved.
  EXPECT_TRUE(screen.beeps.back());
  EXPECT_GT(reports.count(), 0u);
  const auto rows = read(fd_row);
  ASSERT_EQ(rows.size(), 1u);
  // Still row 1, although a ROW record for the moved text had already been written when the ITEM
  // write failed.
  EXPECT_EQ(get_u32(rows[0].data(), 40), 1u);
  EXPECT_EQ(read(fd_item).size(), 1u);
}

TEST_F(ImageEditorCalls, AForgedHandleIsRefusedAndNineEditorsAreTheMost) {
  ASSERT_EQ(init(), 1u);
  const uint32_t good = handle();
  // Changes only the upper half of the handle, so a check of the lower 16 bits alone would still
  // find the open editor.
  put_u32(blk.data(), kIeBlk.field("handle").offset, good + (1u << 16));
  EXPECT_EQ(edit(mode::kContinue), 0u);
  EXPECT_EQ(screen.prompts.size(), 0u);
  put_u32(blk.data(), kIeBlk.field("handle").offset, good);
  // Starts at 1 because one editor is already open; the loop fills the registry to kMaxDepth and
  // the next init() is refused.
  for (int i = 1; i < kMaxDepth; ++i) ASSERT_EQ(init(), 1u);
  EXPECT_EQ(open_editors(), kMaxDepth);
  EXPECT_EQ(init(), 0u);
}

TEST_F(ImageEditorCalls, AnEditLeftByARecoveryLevelEndsTheEditor) {
  ASSERT_EQ(init(), 1u);
  // A type of its own, so EXPECT_THROW accepts only the exception thrown by the typing step,
  // passed through IE_EDIT unchanged.
  struct Unwind {};
  screen.steps = {{0, {1, 1}, [](ImageDesign&) { throw Unwind{}; }}};
  EXPECT_THROW(edit(mode::kContinue), Unwind);
  EXPECT_EQ(open_editors(), 0);
}

TEST_F(ImageEditorCalls, ShortArgumentsAreRefused) {
  uint8_t small[4] = {};
  // Six is the number IE_INIT takes, so it has only the four-byte lengths to refuse; for IE_EDIT,
  // which takes nine, the list is also three short.
  const CallArg args[] = {arg(small, 4), arg(small, 4), arg(small, 4), arg(small, 4), arg(small, 4), arg(small, 4)};
  EXPECT_EQ(IE_INIT(nullptr, args), 0u);
  EXPECT_EQ(IE_EDIT(nullptr, args), 0u);
  EXPECT_EQ(open_editors(), 0);
}

TEST_F(ImageEditorCalls, Option15OnAnOutputImageQueuesItsMessage) {
  image = test::design_image(test::FrameRef{3, "CUSTOMER REPORT", 1, 1}, 1).set("rows", 5).set("cols", 40);
  ASSERT_EQ(init(), 1u);
  // The message queued by option 15 reaches the screen with the next show, so a second step is
  // needed to see it.
  screen.steps = {{15, {1, 1}}, {kOptCancel, {1, 1}}};
  ASSERT_EQ(edit(mode::kContinue), 1u);
  EXPECT_EQ(screen.messages, (std::vector<uint32_t>{kMsgNotForOutput}));
}

}  // namespace
}  // namespace vorn::image_editor
