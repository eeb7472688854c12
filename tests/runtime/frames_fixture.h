// The frame processor's tests on the seeded runtime fixture and the menus
// and Subroutine of tests/fixtures/frames: compiled frame, image and child
// records made by the test and put into a running process's tables, a
// scripted image run in place of image execution, and menus whose run is
// the test's own or the real mp_exec.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/frames/frame_processor.h"
#include "runtime/frames/child_invocation.h"
#include "runtime/runtime_fixture.h"

namespace vorn::test {

struct FrameSpec {
  uint32_t next = 0;
  uint16_t first_image = 1, last_image = 1;  // 0: no images
  uint16_t first_option = 0, last_option = 0;
  bool input = false;
  bool skip = false;
  uint8_t run_mode = 1;
};

// Compiled records as the process build lays them out; no event-point code.
std::vector<uint8_t> frame_record(uint32_t id, const FrameSpec& spec);
std::vector<uint8_t> image_record(uint32_t id, bool starts_entry = false);
// A child of frame `frame` (image 0: an option) that invokes the request.
std::vector<uint8_t> child_record(uint32_t number, uint32_t frame, const std::array<uint8_t, kInvocReqSize>& request,
                                  uint32_t image = 0, uint8_t hot_key = 0, std::string_view argument = "");
// Gives a child record code at event points 61 and 62, which a test's
// EventPointScript must then answer (with an action for the invoker's name
// at 61 and 62): the reference names the invoker's first code block.
void with_child_event_points(std::vector<uint8_t>& child);

// The frames (frame 1 first), images 1 to image_count and children 1 to n
// of a running process, in place of what its compiled process gave it.
void install_tables(ProcessControl& p, const std::vector<FrameSpec>& frames, uint32_t image_count,
                    std::vector<std::vector<uint8_t>> children = {});

// The image runs of a test: each answers the next scripted status and notes
// "frame/entry position" before it; with none left the run ends the process
// as END does (a jump with 2). Like the real image run, it turns the option
// marker forwards for 22 and backwards for 5, and walks one entry group on
// for 21.
class ImageScript {
 public:
  using Step = std::function<void(ProcessControl&)>;
  ImageScript();
  ~ImageScript();
  ImageScript(const ImageScript&) = delete;
  ImageScript& operator=(const ImageScript&) = delete;
  ImageScript& then(uint32_t status, Step also = {});
  const std::vector<std::string>& runs() const { return runs_; }
  void clear() {
    steps_.clear();
    runs_.clear();
  }

 private:
  static uint32_t run(ProcessControl& p, const uint8_t* cfrm);
  std::deque<std::pair<uint32_t, Step>> steps_;
  std::vector<std::string> runs_;
  std::array<ProcessType, kProcTypeCount + 1> saved_;
};

// Menus whose run is a test's body (by process name) or, without one, the
// real mp_exec; their end is the real mp_cleanup, their frames' windows
// the real attach_wnd's, and their start the real mp_setup (and their
// status step mp_upd_stat) when the test has a window manager for its
// message line. The type's image run stays as installed.
class MenuRuns {
 public:
  using Body = std::function<void(ProcessControl&)>;
  explicit MenuRuns(bool message_line = false);
  ~MenuRuns();
  MenuRuns(const MenuRuns&) = delete;
  MenuRuns& operator=(const MenuRuns&) = delete;
  // Before the run: the process's tables; then the body, or mp_exec.
  void prepare(const std::string& name, std::function<void(ProcessControl&)> tables) { tables_[name] = std::move(tables); }
  void body(const std::string& name, Body body) { bodies_[name] = std::move(body); }

 private:
  static void run(ProcessControl& p);
  std::map<std::string, std::function<void(ProcessControl&)>> tables_;
  std::map<std::string, Body> bodies_;
  ProcessType saved_;
};

class FramesTest : public RuntimeTest {
 protected:
  std::vector<std::string> fixtures() const override { return {"runtime-first", "runtime", "frames"}; }
  // A SUBPROCESS request for a process of RTA.
  std::array<uint8_t, kInvocReqSize> sub(const std::string& name, uint8_t type = kProcSubroutine) {
    return request(name, type, kInvocSubprocess);
  }
};

// The option marker of the process's screen area.
std::string marker_of(const ProcessControl& p);
void set_marker(ProcessControl& p, std::string_view marker);

}  // namespace vorn::test
