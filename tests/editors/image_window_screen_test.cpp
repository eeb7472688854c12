// The image editor on the real window manager and the headless terminal:
// what the designer types lands in the image's rows, a protected display
// (a prompt step, a protected image) takes no text, and the prompt window
// shows over the image.
#include <gtest/gtest.h>

#include <string>

#include "editors/image/display_lists.h"
#include "editors/image/window_screen.h"
#include "support/window_manager_fixture.h"
#include "terminal/screen/terminal_session.h"

namespace vorn::image_editor {
namespace {

class ImageWindowScreen : public test::WindowManagerTest {
 protected:
  std::string screen_row(int row) {
    return std::string(reinterpret_cast<const char*>(&tm_screen().ch(row - 1, 0)), 80);
  }
  KeyPress show(Cell at, Prompt prompt, bool editable = true) {
    const CharacteristicList chars = ie_bld_lchr(design, editable, {});
    const std::vector<QueuedMessage> none;
    return screen->show(ShowRequest{design, chars, editable, at, prompt, false, false, none});
  }

  ImageDesign design{ImageKey{}, 3, 20};
  std::unique_ptr<EditorScreen> screen = make_window_screen();
};

TEST_F(ImageWindowScreen, TypingLandsInTheRowsAndPromptsProtectTheImage) {
  // A row's text stays in its columns, shown and taken back: leading
  // blanks are part of the design.
  design.text(1).replace(0, 8, "   Hello");
  keys->push_bytes("xyz\r");
  const KeyPress k = show({2, 3}, Prompt::none);
  EXPECT_EQ(k.code, 304);
  EXPECT_EQ(screen_row(1).substr(0, 9), "   Hello ");
  EXPECT_EQ(design.text(1).substr(0, 9), "   Hello ");
  EXPECT_EQ(design.text(2).substr(0, 6), "  xyz ");
  EXPECT_EQ(screen_row(2).substr(0, 6), "  xyz ");

  // Under a prompt the image is protected, as the editor asks for it: with
  // no input cell a character typed ends the show as its own code (which
  // the prompt refuses), and nothing goes into the rows.
  keys->push_bytes("a\r");
  EXPECT_EQ(show({3, 1}, Prompt::define_chr, false).code, 'a');
  EXPECT_EQ(show({3, 1}, Prompt::define_chr, false).code, 304);
  EXPECT_EQ(design.text(3).substr(0, 3), "   ");
  EXPECT_NE(screen_row(5).find("Define Characteristics"), std::string::npos);
  screen->leave();
}

}  // namespace
}  // namespace vorn::image_editor
