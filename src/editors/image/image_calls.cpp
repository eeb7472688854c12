#include "editors/image/image_calls.h"

#include <cstring>
#include <exception>

#include "core/bytes.h"
#include "core/error_report.h"
#include "editors/image/editor_registry.h"
#include "editors/image/element_display.h"
#include "editors/image/window_screen.h"
#include "interpreter/internal_functions.h"

namespace vorn::image_editor {

namespace {

constexpr const char* kModule = "IE";

ImageEditorScreenSeam& seam() {
  static ImageEditorScreenSeam s;
  return s;
}

// The window-manager screen of the program. It holds no windows between
// calls (leave), so it is made once and kept for the life of the program:
// freeing it at exit would run after the window manager has ended.
EditorScreen* window_screen() {
  static EditorScreen* screen = make_window_screen().release();
  return screen;
}

uint8_t* arg_bytes(std::span<const CallArg> args, size_t i, uint32_t size) {
  return i < args.size() && args[i].address && args[i].length >= size ? args[i].address : nullptr;
}

std::string_view blk_text(const uint8_t* blk, std::string_view name) { return field_text(blk, kIeBlk.field(name)); }

// The argument's bytes copied into a fixed buffer and back, so that the
// editor never reads or writes past the field ILF code passed.
template <size_t N>
class BufferArg {
 public:
  explicit BufferArg(uint8_t* at) : at_(at) { std::memcpy(bytes.data(), at_, N); }
  ~BufferArg() { std::memcpy(at_, bytes.data(), N); }
  BufferArg(const BufferArg&) = delete;
  BufferArg& operator=(const BufferArg&) = delete;
  std::array<uint8_t, N> bytes;

 private:
  uint8_t* at_;
};

// Every way out of IE_EDIT gives the screen back. A way out by a recovery
// level (CANCEL in an error window, a LOGOUT) also ends the editor: the
// design process that held its handle is gone, and its windows are
// detached here before the level's release frees them.
class EditCall {
 public:
  EditCall(EditorScreen& screen, uint32_t handle)
      : screen_(screen), handle_(handle), exceptions_(std::uncaught_exceptions()) {}
  ~EditCall() {
    screen_.leave();
    if (std::uncaught_exceptions() > exceptions_) close_editor(handle_);
  }
  EditCall(const EditCall&) = delete;
  EditCall& operator=(const EditCall&) = delete;

 private:
  EditorScreen& screen_;
  uint32_t handle_;
  int exceptions_;
};

}  // namespace

ImageEditorScreenSeam set_image_editor_screen(const ImageEditorScreenSeam& s) {
  ImageEditorScreenSeam old = seam();
  seam() = s;
  return old;
}

uint32_t IE_INIT(pcb*, std::span<const CallArg> args) {
  uint8_t* image = arg_bytes(args, 0, kImage.size);
  uint8_t* blk = arg_bytes(args, 5, kIeBlk.size);
  if (!image || !blk) {
    sys_err(kModule, __LINE__, "IE_INIT - bad arguments");
    return 0;
  }
  const ScreenSize size = seam().size ? seam().size() : ScreenSize{};
  return ie_init(image, blk, size, element_display_lookup(blk_text(blk, "appl"), blk_text(blk, "version"))) ? 1 : 0;
}

uint32_t IE_EDIT(pcb*, std::span<const CallArg> args) {
  uint8_t* image = arg_bytes(args, 0, kImage.size);
  uint8_t* item = arg_bytes(args, 1, kMemItem.size);
  uint8_t* cursor = arg_bytes(args, 2, kCursorRecord.size);
  uint8_t* range = arg_bytes(args, 7, kChr.size);
  uint8_t* blk = arg_bytes(args, 8, kIeBlk.size);
  if (!image || !item || !cursor || !range || !blk) {
    sys_err(kModule, __LINE__, "IE_EDIT - bad arguments");
    return 0;
  }
  BufferArg<kMemItem.size> item_buffer(item);
  BufferArg<kCursorRecord.size> cursor_buffer(cursor);
  BufferArg<kChr.size> range_buffer(range);
  EditorScreen* screen = seam().screen ? seam().screen() : nullptr;
  const uint32_t handle = get_u32(blk, kIeBlk.field("handle").offset);
  if (!screen) {
    sys_err(kModule, __LINE__, "IE_EDIT - no screen for the image editor");
    close_editor(handle);
    blk[kIeBlk.field("mode").offset] = mode::kEndedUnsaved;
    return 0;
  }
  // A handle that names no open editor is ILF data gone wrong: it is
  // reported, never followed.
  bool found = false;
  {
    EditCall call(*screen, handle);
    found = ie_edit(image, {item_buffer.bytes, cursor_buffer.bytes, range_buffer.bytes}, blk, *screen);
  }
  if (!found) {
    sys_err(kModule, __LINE__, "IE_EDIT - no image editor open for handle %u", handle);
    return 0;
  }
  return 1;
}

void register_image_editor() {
  if (!seam().screen) seam().screen = window_screen;
  ii_set_internal_function("IE_INIT", IE_INIT);
  ii_set_internal_function("IE_EDIT", IE_EDIT);
}

}  // namespace vorn::image_editor
