// IE_INIT and IE_EDIT reached by CALL from compiled statements, as the
// image painter reaches them: the statements PASS the IMAGE record, the
// buffers and ie_blk as fields of the process, and the editor answers in
// those fields through the request-mode protocol.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/design_records.h"
#include "core/option_codes.h"
#include "editors/image/editor_registry.h"
#include "editors/image/image_calls.h"
#include "editors/image/image_session.h"
#include "interpreter/compile_and_run_fixture.h"
#include "support/internal_function_guard.h"
#include "support/seam_guard.h"

namespace vorn::image_editor {
namespace {

using test::Stmt;

// Keys in the order the designer presses them.
class KeyList : public EditorScreen {
 public:
  KeyPress show(const ShowRequest& r) override {
    if (keys.empty()) return {kOptCancel, r.cursor};
    KeyPress k = keys.front();
    keys.erase(keys.begin());
    return k;
  }
  void leave() override { ++left; }
  std::vector<KeyPress> keys;
  int left = 0;
};

KeyList* g_keys = nullptr;

class ImageEditorByCall : public test::CompileAndRun {
 protected:
  std::vector<test::WorkField> fields() const override {
    return {{"IE IMAGE", 1, 228}, {"IE ITEM", 1, 212}, {"IE CURS", 1, 40},
            {"IE CHR", 1, 64},    {"IE BLK", 1, 23},   {"IE UNUSED", 1, 4}};
  }
  void SetUp() override {
    CompileAndRun::SetUp();
    register_image_editor();
    g_keys = &keys;
    const auto pass = [](uint8_t ep, uint32_t n, const char* name) {
      std::string line = "      PASS     TST                            FIELD            SHARE? Y";
      line.replace(19, std::strlen(name), name);
      return Stmt::shown(ep, n, line);
    };
    // Event point 1: IE_INIT; event point 2: IE_EDIT.
    add({pass(1, 100, "IE IMAGE"), pass(1, 200, "IE UNUSED"), pass(1, 300, "IE UNUSED"), pass(1, 400, "IE UNUSED"),
         pass(1, 500, "IE UNUSED"), pass(1, 600, "IE BLK"),
         Stmt::shown(1, 700, "      CALL         ,IE_INIT                   RESIDENT? N  END? N  FAIL 1")});
    add({pass(2, 100, "IE IMAGE"), pass(2, 200, "IE ITEM"), pass(2, 300, "IE CURS"), pass(2, 400, "IE UNUSED"),
         pass(2, 500, "IE UNUSED"), pass(2, 600, "IE UNUSED"), pass(2, 700, "IE UNUSED"), pass(2, 800, "IE CHR"),
         pass(2, 900, "IE BLK"),
         Stmt::shown(2, 1000, "      CALL         ,IE_EDIT                   RESIDENT? N  END? N  FAIL 1")});
    ASSERT_TRUE(compile()) << code();
  }
  void TearDown() override {
    close_all_editors();
    g_keys = nullptr;
    CompileAndRun::TearDown();
  }

  uint8_t* blk() { return field("IE BLK"); }
  uint8_t mode() { return blk()[kIeBlk.field("mode").offset]; }

  const test::SavedInternalFunctions saved_routines_;
  KeyList keys;
  test::InstalledSeam<ImageEditorScreenSeam, const ImageEditorScreenSeam&> screen_seam{
      set_image_editor_screen, ImageEditorScreenSeam{[]() -> EditorScreen* { return g_keys; }, nullptr}};
};

TEST_F(ImageEditorByCall, TheModeProtocolThroughCompiledCalls) {
  uint8_t* image = field("IE IMAGE");
  std::memset(image, 0, kImage.size);
  image[0] = 2;
  std::memcpy(image + 1, "PAINTED", 7);
  put_u32(image, kImage.field("rows").offset, 4);
  put_u32(image, kImage.field("cols").offset, 30);
  for (uint32_t i = 0; i < 20; ++i) put_u32(image, kImage.field("cursors").offset + 4 * i, kUnset);
  std::memcpy(blk(), "TST01", 5);
  blk()[kIeBlk.field("editable").offset] = '1';
  ASSERT_EQ(run(1), 1u);
  EXPECT_EQ(process.call_result, 1u);
  ASSERT_EQ(mode(), mode::kContinue);

  // ADD MODE: the item buffer comes back with the cell; the design
  // process names the field and the editor puts it.
  keys.keys = {{kOptAddMode, {2, 5}}};
  ASSERT_EQ(run(2), 1u);
  ASSERT_EQ(mode(), mode::kPutItem);
  uint8_t* item = field("IE ITEM");
  EXPECT_EQ(get_u32(item, kMemItem.field("row").offset), 2u);
  EXPECT_EQ(get_u32(item, kMemItem.field("col").offset), 5u);
  std::memcpy(item + kMemItem.field("field_appl").offset, "TST", 3);
  std::memcpy(item + kMemItem.field("field_name").offset, "IE UNUSED", 9);

  keys.keys = {{kOptInquireMode, {1, 1}}};
  ASSERT_EQ(run(2), 1u);
  ASSERT_EQ(mode(), mode::kInquire);
  const uint32_t handle = get_u32(blk(), kIeBlk.field("handle").offset);
  const ImageSession* session = find_editor(handle);
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(session->design().items().size(), 1u);
  EXPECT_EQ(session->design().items().begin()->second.disp_cols(), 4);  // its length from the dictionary

  keys.keys = {{kOptCancel, {1, 1}}};
  ASSERT_EQ(run(2), 1u);
  EXPECT_EQ(mode(), mode::kEndedUnsaved);
  EXPECT_EQ(find_editor(handle), nullptr);
  EXPECT_EQ(keys.left, 3);
  // The handle is gone: another call is refused, not followed.
  put_u32(blk(), kIeBlk.field("handle").offset, handle);
  ASSERT_EQ(run(2), 1u);
  EXPECT_EQ(process.call_result, 0u);
}

}  // namespace
}  // namespace vorn::image_editor
