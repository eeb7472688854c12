#include "runtime/service_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "core/control_block.h"
#include "core/core_hooks.h"
#include "core/recovery_levels.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "platform/term_backend.h"
#include "runtime/frames/frame_processor.h"
#include "runtime/frames/frame_records.h"
#include "runtime/types/input/input_process.h"
#include "runtime/frames/service_processes.h"
#include "runtime/frames/service_records.h"
#include "runtime/frames/service_work_files.h"
#include "runtime/process/system_areas.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/test_scripts/test_script.h"
#include "terminal/window_manager/window_manager.h"

namespace vorn::test {

namespace {

// The type routines are static and get no fixture object, so they reach the running test and its
// host through these; SetUp and run_host must have set them before a process runs.
ServiceTest* current_test = nullptr;
std::string current_host;
std::function<void(ProcessControl&)> host_body;

// The window of an Input image, made as the Input process makes it.
wnd* attach_input_window(ProcessControl& p, const wm_attach_block& description, wnd*, uint32_t, uint32_t) {
  // The description is const and wm_attach takes a changeable block in which it leaves the window,
  // hence the copy.
  wm_attach_block b = description;
  return wm_attach(&b, p.show.back, ctl.family_level) ? b.window : nullptr;
}

}  // namespace

void ServiceTest::run_process(ProcessControl& p) {
  const std::string name = name_of(p);
  if (name == current_host && p.app() == "RTA") {
    host_body(p);
    return;
  }
  play_service(p);
  level_jump(result::kEnd);
}

void ServiceTest::play_service(ProcessControl& p) {
  const std::string name = name_of(p);
  // Noted before the lookup, so a service for which the test gave no run still counts as started.
  current_test->started.push_back(name);
  auto it = current_test->services.find(name);
  if (it != current_test->services.end()) it->second(p);
}

// A Subroutine runs its code at its start (it has no type run): a
// stand-in plays its run there.
void ServiceTest::start_subroutine(ProcessControl& p, uint32_t&) { play_service(p); }

void ServiceTest::SetUp() {
  RuntimeTest::SetUp();
  screen = start_headless_screen();
  ip_init();
  // The window manager's release is hooked before the first run: a run's
  // surfaces go when its level is left, so none outlives the pool its
  // work files were made in.
  saved_release_ = core_hooks.wm_release;
  core_hooks.wm_release = wm_release;
  ASSERT_EQ(run("SV MAKER"), 2u) << "the fixture's files made";
  saved_types_ = process_types;
  // The frames of the hosts run their images on the screen, in windows
  // made as the Input process makes them.
  process_types[kProcMenu].run_image = exec_frame_image;
  process_types[kProcInput].run_image = exec_frame_image;
  process_types[kProcInput].image_window = attach_input_window;
  fp_init();
  current_test = this;
}

void ServiceTest::TearDown() {
  current_test = nullptr;
  process_types = saved_types_;
  core_hooks.wm_release = saved_release_;
  tm_close_window();
  RuntimeTest::TearDown();
}

void ServiceTest::play(const std::vector<std::string>& lines) {
  const std::string path = scratch.path() + "/keys.scr";
  std::ofstream out(path);
  for (const std::string& line : lines) out << line << "\n";
  // Closed before loading, so that the buffered lines are in the file when the script is read.
  out.close();
  ASSERT_TRUE(tm_script_load(path));
}

uint32_t ServiceTest::run_host(const std::string& host, std::function<void(ProcessControl&)> body) {
  current_host = host;
  host_body = std::move(body);
  TypeRoutinesGuard input(kProcInput, {ip_setup, run_process, nullptr, ip_cleanup});
  TypeRoutinesGuard subroutine(kProcSubroutine, {start_subroutine, nullptr, nullptr, nullptr});
  auto r = request(host, kProcInput);
  run_at_session_level(r.data());
  // The body often captures a test's locals by reference, so it is dropped once the run is over.
  host_body = nullptr;
  return result_of(r.data());
}

std::vector<uint32_t> ServiceTest::visit(const std::string& host, std::function<void(ProcessControl&)> prepare,
                                         uint32_t* code) {
  std::vector<uint32_t> statuses;
  const uint32_t result = run_host(host, [&](ProcessControl& p) {
    if (prepare) prepare(p);
    for (int i = 0; i < 8; ++i) {
      ASSERT_NE(fp_set_frame(p, 1), nullptr);
      // A key that ends the level jumps out of exec_img, so that visit adds no status: SELECT KEY,
      // SET ATTRIBS and END can leave just the one status of the mode change.
      statuses.push_back(exec_img(p));
    }
  });
  if (code) *code = result;
  return statuses;
}

uint32_t item_of(const ProcessControl& p, const std::string& field) {
  // Starts at 1 because 0 is the answer for no item.
  for (uint32_t i = 1; i < p.tables.items.size(); ++i) {
    const std::vector<uint8_t>& r = p.tables.items[i].record;
    if (r.size() < kCitm.size) continue;
    std::string name(reinterpret_cast<const char*>(r.data()) + kCitm.field("field_name").offset, 22);
    // Names are padded with blanks to 22 bytes; for an all-blank one npos + 1 wraps to 0 and the
    // name compares as empty.
    if (name.substr(0, name.find_last_not_of(' ') + 1) == field) return i;
  }
  return 0;
}

void set_modes(ProcessControl& p, uint8_t selected, uint8_t current) {
  const FrameAreas areas(p);
  ASSERT_NE(areas.process, nullptr);
  areas.process[frame_area::kSelectedMode] = selected;
  areas.set_current_mode(current);
  areas.set_entry_position(1);
}

namespace {

std::vector<uint8_t> single_record(WorkFile file, size_t size) {
  std::vector<uint8_t> r(size);
  // EXPECT, since ASSERT cannot be used in a function that returns a value; after a failed read
  // the caller still gets size bytes.
  EXPECT_TRUE(read_single_record(file, r.data()));
  return r;
}

}  // namespace

std::vector<uint8_t> entry_record() { return single_record(WorkFile::entry, kEntryRecord.size); }
std::vector<uint8_t> help_record() { return single_record(WorkFile::help, kHelpRecord.size); }

void put_entry_record(const std::vector<uint8_t>& record) {
  ASSERT_TRUE(write_single_record(WorkFile::entry, record.data()));
}

std::vector<std::vector<uint8_t>> helpopt_records() {
  std::vector<std::vector<uint8_t>> out;
  arb* file = service_work_file(WorkFile::helpopt);
  std::vector<uint8_t> r(kHelpOptRecord.size);
  uint16_t length = 0;
  // Starts at the front of key 0, so records written as L, A, O come back as A, L, O. A file that
  // is absent or cannot be positioned gives an empty list, the same as one without records.
  if (!file || !start_at(file, 0, nullptr, 0)) return out;
  while (read_next_into(file, r.data(), static_cast<uint16_t>(r.size()), &length)) out.push_back(r);
  return out;
}

}  // namespace vorn::test
