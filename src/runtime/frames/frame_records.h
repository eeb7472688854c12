// What the frame processor reads of the compiled frame, image and child
// records, and the bytes of the system areas it reads and writes, by name.
//
// Compiled frame (kCfrm), as the process build stores it:
//   0    frame type: 14 the selection frame of an Output or Inquiry
//        process (a screen frame), any other type there a report frame
//   8    frame id: the index of the frame table; frame 1 is the first
//   12   run mode (the frame kind): 1 the image shows even when "Select
//        Image" chose none, 3 ENTER runs the frame's images again
//   13   scroll byte (FRAME byte 67): a scrolling frame of an Input process
//   45-47  window bytes (FRAME bytes 85-87 = "1"): the frame has a window
//        of its own, described from byte 16
//   53   input frame (FRAME byte 89 = "1"): the frame takes field entry
//   71   skip byte (FRAME byte 101 = "1"): the frame is passed over when
//        the database control byte is 2
//   56   next frame (a frame id; 0: the last frame of its chain)
//   100, 102  first and last image id (0: no images)
//   104, 106  first and last option (child number; 0: no options)
//
// The compiled child record's fields (cchld_at) are the child table's
// (runtime/process/process_tables.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "runtime/process/process_control.h"
#include "runtime/process/process_tables.h"
#include "runtime/process/system_areas.h"

namespace vorn {

// Frame statuses: what image runs, fp_do_option and fp_exec answer.
namespace frame_status {
constexpr uint32_t kBackwards = 5, kAgain = 21, kDone = 22, kNextRecord = 23, kAdd = 27, kDelete = 28,
                   kInquire = 29, kChange = 30, kDeleteAcknowledged = 31, kNotWritten = 32, kScroll = 33,
                   kImageSkipped = 35, kScanDone = 36;
}  // namespace frame_status

// The frame type of the selection frame of an Output or Inquiry process.
constexpr uint8_t kFrameTypeSelection = 14;

namespace cfrm_at {
constexpr size_t kType = kCfrm.field("frame_class").offset;
constexpr size_t kId = kCfrm.field("frame_id").offset;
constexpr size_t kRunMode = kCfrm.field("frame_kind").offset;
constexpr size_t kWindowBytes = kCfrm.field("switches_85").offset;  // three bytes
constexpr size_t kWindow = kCfrm.field("zero_16").offset;            // the frame's window description
constexpr size_t kInputFrame = kCfrm.field("switch_89").offset;
constexpr size_t kSkip = kCfrm.field("switches_101").offset;
constexpr size_t kNext = kCfrm.field("next_frame").offset;
constexpr size_t kFirstImage = kCfrm.field("first_image").offset;
constexpr size_t kLastImage = kCfrm.field("last_image").offset;
constexpr size_t kFirstOption = kCfrm.field("first_child").offset;
constexpr size_t kLastOption = kCfrm.field("last_child").offset;
}  // namespace cfrm_at

// A compiled frame record, read by name.
struct FrameView {
  const uint8_t* r;
  uint8_t type() const { return r[cfrm_at::kType]; }
  uint8_t run_mode() const { return r[cfrm_at::kRunMode]; }
  bool input_frame() const { return r[cfrm_at::kInputFrame] != 0; }
  bool skip() const { return r[cfrm_at::kSkip] != 0; }
  uint32_t next() const { return get_u32(r, cfrm_at::kNext); }
  uint16_t first_image() const { return get_u16(r, cfrm_at::kFirstImage); }
  uint16_t last_image() const { return get_u16(r, cfrm_at::kLastImage); }
  uint16_t first_option() const { return get_u16(r, cfrm_at::kFirstOption); }
  uint16_t last_option() const { return get_u16(r, cfrm_at::kLastOption); }
  bool has_window() const {
    return r[cfrm_at::kWindowBytes] || r[cfrm_at::kWindowBytes + 1] || r[cfrm_at::kWindowBytes + 2];
  }
};

// The bytes of the system areas the frames read and write (system_areas.h
// places them). A process whose data list has no system areas reads zeros
// and blanks and writes nothing.
namespace frame_area {
// Screen area (system area 7).
constexpr size_t kOptionField = sysarea::kScreenOption;         // u16: the user's option code, 0xFFFF none yet
constexpr size_t kImageSwitch = sysarea::kScreenImageSwitch;    // the image "Select Image" chose; 0 none
constexpr size_t kOptionFlag = sysarea::kScreenOptionFlag;      // "0" stops the option loop
constexpr size_t kOptionMarker = sysarea::kScreenOptionMarker;  // "+   ", "-   ", blanks or an option code
constexpr size_t kKeyboardMode = sysarea::kScreenKeyboardMode;  // "MENU ENTRY" or "DATA ENTRY"
constexpr size_t kKeyboardModeWidth = 10;
// Process area (system area 11).
constexpr size_t kSelectedMode = sysarea::kSelectedMode, kEntryPosition = sysarea::kEntryPosition,
                 kCurrentMode = sysarea::kCurrentMode;
// Process flag area (system area 3): "1" allows CANCEL and a break request.
constexpr size_t kInterruptSwitch = 0;
}  // namespace frame_area

// The screen, process and database areas of a process, as far as it has them.
struct FrameAreas {
  explicit FrameAreas(const ProcessControl& p);
  uint8_t* screen = nullptr;
  uint8_t* process = nullptr;
  uint8_t* database = nullptr;
  uint8_t* default_mode = nullptr;
  uint8_t* flags = nullptr;

  uint8_t control_byte() const;  // database area byte 3
  uint8_t selected_mode() const { return process ? process[frame_area::kSelectedMode] : 0; }
  uint8_t current_mode() const { return process ? process[frame_area::kCurrentMode] : 0; }
  void set_current_mode(uint8_t mode) const;
  uint8_t entry_position() const { return process ? process[frame_area::kEntryPosition] : 0; }
  void set_entry_position(uint8_t position) const;
  char option_flag() const { return screen ? static_cast<char>(screen[frame_area::kOptionFlag]) : '1'; }
  void set_option_flag(char flag) const;
  std::string_view option_marker() const;
  void set_option_marker(std::string_view marker) const;
};

// The option markers.
constexpr std::string_view kMarkerForwards = "+   ", kMarkerBackwards = "-   ", kMarkerNone = "    ";

}  // namespace vorn
