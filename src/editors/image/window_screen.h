// The image editor on the window manager: a background window and the
// image window on a surface of its own, the row texts as fields the
// designer types into, the characteristic display laid over them, and the
// prompt windows of the steps that ask for a second cursor position.
#pragma once

#include <memory>

#include "editors/image/editor_screen.h"

namespace vorn::image_editor {

std::unique_ptr<EditorScreen> make_window_screen();

}  // namespace vorn::image_editor
