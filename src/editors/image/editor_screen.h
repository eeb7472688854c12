// What the editing loop needs of the screen: show the image (with the
// prompt window of the step in progress) and give back the key the
// designer pressed and where the cursor was. Typing changes the row texts
// of the design in place. The window-manager screen and the scripted
// screen of the tests both implement it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editors/image/display_lists.h"
#include "editors/image/image_design.h"

namespace vorn::image_editor {

// The prompt windows, by number.
enum class Prompt : uint8_t {
  none = 0,
  row_col = 1,
  move_item = 2,
  move_lines_last = 3,
  move_lines_target = 4,
  define_chr = 5,
};

struct QueuedMessage {
  uint32_t number = 0;
  std::vector<std::string> parameters;  // ~1, ~2, ...
  bool operator==(const QueuedMessage&) const = default;
};

struct ShowRequest {
  ImageDesign& design;
  const CharacteristicList& characteristics;
  bool editable = true;
  Cell cursor;
  Prompt prompt = Prompt::none;
  bool prompt_low = false;  // the prompt sits at row 15 instead of row 5
  bool beep = false;
  const std::vector<QueuedMessage>& messages;
};

struct KeyPress {
  uint16_t code = 0;
  Cell cursor;
};

class EditorScreen {
 public:
  virtual ~EditorScreen() = default;
  virtual KeyPress show(const ShowRequest& request) = 0;
  // The last update pass before the editing ends.
  virtual void finish(const ImageDesign&) {}
  // Every return to the design process: the design process owns the
  // screen until the next call.
  virtual void leave() {}
};

}  // namespace vorn::image_editor
