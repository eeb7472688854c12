// One visit of one image (exec_img, image_execution.h): what its steps
// share. The window steps are in image_window.cpp, the passes in
// image_execution.cpp, the option the user chose in image_options.cpp.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/frames/frame_records.h"
#include "runtime/frames/image_execution.h"
#include "runtime/frames/image_records.h"
#include "runtime/process/process_control.h"

namespace vorn {

// The option field's values around the codes an image acts on (those are in
// core/option_codes.h).
namespace option_code {
constexpr uint16_t kNone = 0xFFFF;
constexpr uint16_t kFirstNonCharacter = 256;
}  // namespace option_code

// Trace classes and messages of an image visit.
namespace image_trace {
constexpr uint16_t kOpen = 0x0403, kClose = 0x0200, kValue = 0x0009, kFlag = 0x0109, kPlain = 0x0000;
constexpr uint32_t kSkipped = 600700, kVisit = 600800, kSkippedByControl = 600900, kDisplayOnly = 601000,
                   kRowFill = 601100, kEntryGroup = 601200, kScanDone = 601300;
}  // namespace image_trace

class ImageRun {
 public:
  explicit ImageRun(ProcessControl& p);
  // The whole visit: the frame status.
  uint32_t run();

 private:
  // ---- image_execution.cpp: the passes
  std::optional<uint32_t> choose_image();
  void start_image();
  void carry_messages_over();
  void display_pass();
  void first_pass_event_points();
  uint32_t row_fill();
  void show_with_input();
  bool verification_pass();
  bool note_entered_items();
  void restore_messages();
  uint32_t done(uint32_t status);  // closes the visit's trace entry
  // ---- image_window.cpp
  void attach_window();
  void attach_scrolled_window();
  void detach_window(ImageEntry& image, const char* failure);
  // ---- image_options.cpp: an empty result shows again
  std::optional<uint32_t> act_on(uint16_t code);
  std::optional<uint32_t> hot_key(uint8_t character);
  uint32_t enter();
  void keep_duplicates();
  std::optional<uint32_t> scan();
  std::optional<uint32_t> select_key();
  std::optional<uint32_t> previous_image();
  [[noreturn]] void leave(uint32_t code);
  bool call_service(ServiceProcess service);
  void deactivate();

  uint16_t option_field() const;
  void set_option_field(uint16_t code) const;
  uint8_t mode() const { return areas_.current_mode(); }
  uint32_t frame_number() const { return p_.frame.frame; }
  // A frame whose window scrolls inside an Input process's scroll window.
  bool scrolled_frame() const {
    return p_.proc_type() == kProcInput && frame_.r[kCfrm.field("frame_flag").offset] != 0;
  }
  bool menu() const { return p_.proc_type() == kProcMenu; }

  ProcessControl& p_;
  FrameAreas areas_;
  FrameEntry* frame_entry_ = nullptr;
  FrameView frame_{nullptr};
  ImageEntry* image_ = nullptr;
  ImageView view_{nullptr};
  uint32_t image_number_ = 0;
  wnd* window_ = nullptr;
  bool reattached_ = false;
  bool first_pass_ = true;
  bool kept_messages_ = false;  // warnings kept for the next entry group
  bool redisplay_ = false;      // a verification failed: show again
  bool failed_messages_ = false;  // its messages wait in msg_cur for that show
  uint16_t region_word_ = 0;
  uint32_t trace_depth_ = 0;
  bool traced_ = false;
  // The current and previous message files when the image started.
  arb* held_current_ = nullptr;
  arb* held_previous_ = nullptr;
};

}  // namespace vorn
