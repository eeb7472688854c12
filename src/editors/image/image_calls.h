// IE_INIT and IE_EDIT as ILF code reaches them by CALL (",IE_INIT",
// ",IE_EDIT"). The arguments come in this order:
//   IE_INIT  IMAGE record, memory item file, three unused, ie_blk
//   IE_EDIT  IMAGE record, item buffer (212), cursor buffer (40), memory
//            item file, three unused, characteristic buffer (64), ie_blk
// An argument shorter than its layout makes the call fail (0) with nothing
// written. The memory item file is not used: the editor keeps the items
// of the image in its own copy.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "compiled/call_args.h"
#include "editors/image/editor_screen.h"
#include "editors/image/image_start.h"

namespace vorn::image_editor {

uint32_t IE_INIT(pcb* caller, std::span<const CallArg> args);
uint32_t IE_EDIT(pcb* caller, std::span<const CallArg> args);

// The screen IE_EDIT shows the image on and the room IE_INIT gives an
// image "to the frame's edge". The program's wiring installs the window
// manager's; tests install a scripted one. Without one IE_EDIT reports and
// ends the editor with mode -2.
struct ImageEditorScreenSeam {
  EditorScreen* (*screen)() = nullptr;
  ScreenSize (*size)() = nullptr;
};
ImageEditorScreenSeam set_image_editor_screen(const ImageEditorScreenSeam& seam);

// Installs IE_INIT and IE_EDIT into the CALL routine table.
void register_image_editor();

}  // namespace vorn::image_editor
