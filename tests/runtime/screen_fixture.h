// The runtime's screen routines on a real process: the Menu process ORDER
// SCREEN of RTA (fixture screen-show), whose frame, image, lines and items
// each test writes as design records before the loader compiles it, run
// with a test routine in place of the Menu type's run, on the headless
// terminal whose keys the test queues. Its image is written into a window
// of the process's front surface as the image execution will (attach, the
// region with its items).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/term_backend.h"
#include "runtime/runtime_fixture.h"
#include "support/design_builders.h"

namespace vorn::test {

class ScreenTest : public RuntimeTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::vector<std::string> fixtures() const override {
    return {"runtime-first", "runtime", "file-opening", "screen-show"};
  }

  // Frame 1 of the Menu ORDER SCREEN and of the Input ORDER INPUT.
  inline static const FrameRef kMenuFrame{kProcMenu, "ORDER SCREEN", 1, 1};
  inline static const FrameRef kInputFrame{kProcInput, "ORDER INPUT", 1, 1};

  // Writes the frame, its image of the given lines and the items, and the
  // event points of the image (41-44) and frame (21-25) that are to have
  // code (a label each, which the test's EventPointScript stands in for).
  void design(const FrameRef& frame, const std::vector<std::string>& lines,
                     const std::vector<LayoutRecord>& items, const std::vector<uint8_t>& event_points = {});
  // An item of the image at row and column showing field of RTA.
  static LayoutRecord item(const FrameRef& frame, uint32_t row, uint32_t col, std::string_view field) {
    return design_item(frame, 1, row, col, "RTA", field).byte("input", '1');
  }
  // Runs the frame's process with body as its type's run; the process's
  // result.
  uint32_t run_screen(const FrameRef& frame, std::function<void(ProcessControl&)> body);
  // Makes frame 1 and its image current and writes the image with its
  // items into a window of the front surface.
  void show_image(ProcessControl& p);
  // The screen row (from 1) the headless terminal shows.
  std::string screen_row(int row) const { return keys->shown_row(row - 1); }

  HeadlessBackend* keys = nullptr;
  std::vector<std::string> lines_;  // the image's text, as design() wrote it
};

}  // namespace vorn::test
