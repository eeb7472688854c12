/*
 * Builds compiled frame, image and child records from small specs, puts them into a process's
 * tables, and swaps routines of the shared process_types table for scripted ones while a guard
 * object lives. The static run routines find their object through a file-level pointer, so only
 * one ImageScript and one MenuRuns can be live at a time. Each guard puts back what it saved on
 * construction, so guards that overlap must end in reverse order; otherwise a stale run routine
 * returns to the table with its pointer already null.
 */
#include "runtime/frames_fixture.h"

#include <cstring>

#include "compiled/compiled_records.h"
#include "core/recovery_levels.h"
#include "runtime/process/current_application.h"
#include "runtime/frames/frame_records.h"
#include "runtime/types/menu_process.h"
#include "support/design_builders.h"

namespace vorn::test {

namespace {
ImageScript* current_images = nullptr;
MenuRuns* current_menus = nullptr;
constexpr uint32_t kNoCode = 0xFFFF;
constexpr uint32_t kScriptedCode = 1;  // a code reference the EventPointScript answers
}  // namespace

std::vector<uint8_t> frame_record(uint32_t id, const FrameSpec& s) {
  LayoutRecord r(kCfrm);
  r.set("frame_id", id).set("frame_no", id).set("frame_kind", s.run_mode).set("next_frame", s.next);
  // A first image of 0 also forces the last to 0, so a spec that sets only first_image = 0 does
  // not keep the default last_image of 1.
  r.set("first_image", s.first_image ? s.first_image : 0).set("last_image", s.first_image ? s.last_image : 0);
  r.set("first_child", s.first_option).set("last_child", s.last_option);
  r.set("switch_89", s.input).set("switches_101", 0, s.skip);
  for (uint32_t i = 0; i < 5; ++i) r.set("event_points", i, kNoCode);
  return r.bytes();
}

std::vector<uint8_t> image_record(uint32_t id, bool starts_entry) {
  LayoutRecord r(kCimg);
  r.set("image_id", id).set("image_no", 1).set("priority", starts_entry);
  for (uint32_t i = 0; i < 6; ++i) r.set("event_points", i, kNoCode);
  return r.bytes();
}

std::vector<uint8_t> child_record(uint32_t number, uint32_t frame, const std::array<uint8_t, kInvocReqSize>& request,
                                  uint32_t image, uint8_t hot_key, std::string_view argument) {
  LayoutRecord r(kCchld);
  r.set("child_no", number).set("frame_id", frame).set("image_id", image).set("option", hot_key);
  r.place("request", request);
  // Written after the request is placed, because the argument lies inside it and would otherwise
  // be overwritten.
  put_text(r.data(), cchld_request_field("argument"), argument);
  for (uint32_t i = 0; i < 2; ++i) r.set("event_points", i, kNoCode);
  return r.bytes();
}

void with_child_event_points(std::vector<uint8_t>& child) {
  for (uint32_t i = 0; i < 2; ++i) put_u32(child.data(), kCchld.field("event_points").at(i).offset, kScriptedCode);
}

void install_tables(ProcessControl& p, const std::vector<FrameSpec>& frames, uint32_t image_count,
                    std::vector<std::vector<uint8_t>> children) {
  ProcessTables& t = p.tables;
  // Numbers count from 1 and entry 0 stays blank: two frames give three entries, used at 1 and 2.
  // Children get one more blank entry after the last.
  t.frames.assign(frames.size() + 1, FrameEntry{});
  for (size_t i = 0; i < frames.size(); ++i) t.frames[i + 1].record = frame_record(uint32_t(i + 1), frames[i]);
  t.images.assign(size_t{image_count} + 1, ImageEntry{});
  for (uint32_t i = 1; i <= image_count; ++i) t.images[i].record = image_record(i);
  t.children.assign(children.size() + 2, ChildEntry{});
  for (size_t i = 0; i < children.size(); ++i) t.children[i + 1].record = std::move(children[i]);
}

ImageScript::ImageScript() : saved_(process_types) {
  current_images = this;
  process_types[kProcMenu].run_image = run;
  process_types[kProcInput].run_image = run;
}

ImageScript::~ImageScript() {
  process_types = saved_;
  current_images = nullptr;
}

ImageScript& ImageScript::then(uint32_t status, Step also) {
  steps_.emplace_back(status, std::move(also));
  return *this;
}

uint32_t ImageScript::run(ProcessControl& p, const uint8_t*) {
  ImageScript& s = *current_images;
  const FrameAreas areas(p);
  s.runs_.push_back(std::to_string(p.frame.frame) + "/" + std::to_string(areas.entry_position()));
  // The jump does not return, so front() below never meets an empty queue.
  if (s.steps_.empty()) level_jump(result::kEnd);
  auto [status, also] = std::move(s.steps_.front());
  // The step is moved out and popped before it runs, so it may itself add steps or clear the
  // script.
  s.steps_.pop_front();
  if (also) also(p);
  // Set after the step has run, so for these two statuses the marker replaces one the step set.
  if (status == frame_status::kDone) areas.set_option_marker(kMarkerForwards);
  if (status == frame_status::kBackwards) areas.set_option_marker(kMarkerBackwards);
  if (status == frame_status::kAgain) areas.set_entry_position(uint8_t(areas.entry_position() + 1));
  return status;
}

MenuRuns::MenuRuns(bool message_line)
    : saved_(process_types[kProcMenu]) {
  current_menus = this;
  ProcessType& menu = process_types[kProcMenu];
  menu.start = message_line ? mp_setup : no_type_start;
  menu.run = run;
  menu.run_other = nullptr;
  menu.end = mp_cleanup;
  menu.before_frame = attach_wnd;
  if (message_line) menu.show_status = mp_upd_stat;
}

MenuRuns::~MenuRuns() {
  process_types[kProcMenu] = saved_;
  current_menus = nullptr;
}

void MenuRuns::run(ProcessControl& p) {
  MenuRuns& m = *current_menus;
  const std::string name = name_of(p);
  // Runs first so that the body or mp_exec sees the installed tables; a menu without an entry
  // keeps those it already has.
  if (auto t = m.tables_.find(name); t != m.tables_.end()) t->second(p);
  if (auto b = m.bodies_.find(name); b != m.bodies_.end()) return b->second(p);
  mp_exec(p);
}

// Returns a copy, so a marker read earlier is unaffected by a later set_marker.
std::string marker_of(const ProcessControl& p) { return std::string(FrameAreas(p).option_marker()); }
void set_marker(ProcessControl& p, std::string_view marker) { FrameAreas(p).set_option_marker(marker); }

}  // namespace vorn::test
