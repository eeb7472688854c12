/*
 * Binds a process's system areas once, at construction, and then reads and writes single bytes
 * through those pointers, each access standing alone when its area is null.
 */
#include "runtime/frames/frame_records.h"

#include <algorithm>
#include <cstring>

#include "core/error_report.h"
#include "session/messages.h"
#include "runtime/process/system_areas.h"

namespace vorn {

// Each length runs to the end of a field used here, so the screen area must reach past the ten
// keyboard mode characters.
FrameAreas::FrameAreas(const ProcessControl& p)
    : screen(system_area(p, sysarea::kScreen, frame_area::kKeyboardMode + frame_area::kKeyboardModeWidth)),
      process(system_area(p, sysarea::kProcess, frame_area::kCurrentMode + 1)),
      database(system_area(p, sysarea::kDatabase, sysarea::kControlByte + 1)),
      default_mode(system_area(p, sysarea::kDefaultMode, 1)),
      flags(system_area(p, sysarea::kProcessFlag, frame_area::kInterruptSwitch + 1)) {}

uint8_t FrameAreas::control_byte() const { return database ? database[sysarea::kControlByte] : 0; }

void FrameAreas::set_current_mode(uint8_t mode) const {
  if (process) process[frame_area::kCurrentMode] = mode;
}

void FrameAreas::set_entry_position(uint8_t position) const {
  if (process) process[frame_area::kEntryPosition] = position;
}

void FrameAreas::set_option_flag(char flag) const {
  if (screen) screen[frame_area::kOptionFlag] = static_cast<uint8_t>(flag);
}

// The view points into the live screen area, so a later set_option_marker changes what it shows.
std::string_view FrameAreas::option_marker() const {
  if (!screen) return kMarkerForwards;
  return {reinterpret_cast<const char*>(screen) + frame_area::kOptionMarker, 4};
}

// Blanking first pads a short marker: "A1" is stored as "A1  ", and a longer one is cut to four.
void FrameAreas::set_option_marker(std::string_view marker) const {
  if (!screen) return;
  std::memset(screen + frame_area::kOptionMarker, ' ', 4);
  std::memcpy(screen + frame_area::kOptionMarker, marker.data(), std::min<size_t>(marker.size(), 4));
}


}  // namespace vorn
