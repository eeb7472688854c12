/*
 * Runs Input processes with a test's own body as their run step, and reads back what they left in
 * files and message lists. The guards swap entries of the global process table on construction and
 * put them back on destruction, so they must be destroyed in reverse order of creation. The test
 * fixture builds the order file before each test, and its helpers go through a guarded run to
 * reach an open file.
 */
#include "runtime/input_fixture.h"

#include "runtime/process/window_cache.h"

#include <gtest/gtest.h>

#include <optional>

#include "conversions/packed_decimal.h"
#include "core/message_record.h"
#include "files/front/record_access.h"
#include "session/messages.h"
#include "core/core_hooks.h"
#include "core/recovery_levels.h"
#include "interpreter/error_display.h"
#include "runtime/types/input/input_windows.h"
#include "runtime/process/system_areas.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/window_manager/window_manager.h"

namespace vorn::test {

namespace {
// The table's run entry is a plain function pointer that carries no object, so run finds its guard
// here. There is one slot and the destructor nulls it: guards must not nest, so don't call
// run_input or orders while another InputRuns lives.
InputRuns* current_runs = nullptr;
}  // namespace

// saved_ is copied before the body overwrites the entry, so wiring installed earlier by
// InputWiring comes back afterwards.
InputRuns::InputRuns(Body body) : body_(std::move(body)), saved_(process_types[kProcInput]) {
  current_runs = this;
  ProcessType& input = process_types[kProcInput];
  input.start = ip_setup;
  input.run = run;
  input.run_other = nullptr;
  input.end = ip_cleanup;
}

InputRuns::~InputRuns() {
  process_types[kProcInput] = saved_;
  current_runs = nullptr;
}

namespace {

// "ERROR MESSAGE" with the file its record names, or the process's name.
std::string others_name(const ProcessControl& p) {
  std::string name = name_of(p);
  arb* file = error_display_file();
  std::vector<uint8_t> r(kErrorDisplayRecord.size);
  uint16_t length = 0;
  // Only the first record is read; eight characters from byte 4 give the file name.
  if (name == "ERROR MESSAGE" && file && start_at(file, 0, nullptr, 0) &&
      read_next_into(file, r.data(), uint16_t(r.size()), &length))
    name += " " + std::string(reinterpret_cast<const char*>(r.data()) + 4, 8);
  // For an all-blank name npos + 1 wraps to 0, giving an empty string.
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

}  // namespace

void InputRuns::run(ProcessControl& p) {
  if (p.app() == "RTA") current_runs->body_(p);
  else current_runs->others_.push_back(others_name(p));
  // A body that simply returns still ends its process with kEnd.
  level_jump(result::kEnd);
}

InputWiring::InputWiring()
    : routines_(process_types[kProcInput]),
      release_(core_hooks.wm_release) {
  // Both old values are already saved by the initializers, since this call replaces the table
  // entry.
  install_input_process();
  core_hooks.wm_release = wm_release;
}

InputWiring::~InputWiring() {
  process_types[kProcInput] = routines_;
  core_hooks.wm_release = release_;
  ip_forget_windows();
}

void InputTest::SetUp() {
  RuntimeTest::SetUp();
  screen = start_headless_screen();
  ip_init();
  // The primary file must be there for ORDER ENTRY to start.
  make_orders();
}

void InputTest::TearDown() {
  tm_close_window();
  RuntimeTest::TearDown();
}

void InputTest::make_orders() { ASSERT_EQ(run("ORDER MAKER"), 2u); }

uint32_t InputTest::run_input(const std::string& name, InputRuns::Body body) {
  InputRuns runs(std::move(body));
  auto r = request(name, kProcInput);
  run_at_session_level(r.data());
  return result_of(r.data());
}

// Must be called outside a run, as it starts its own. Text is the 20 bytes after the two-byte
// number; if positioning fails the list stays empty.
std::vector<std::string> InputTest::orders() {
  std::vector<std::string> out;
  run_input("ORDER ENTRY", [&](ProcessControl& p) {
    arb* a = p.pcf_access;
    std::vector<uint8_t> r(a->buffer_size);
    uint16_t length = 0;
    if (!start_at(a, 0, nullptr, 0)) return;
    while (read_next_into(a, r.data(), uint16_t(r.size()), &length)) {
      std::string text(reinterpret_cast<const char*>(r.data()) + 2, 20);
      out.push_back(std::to_string(order_no(r.data())) + " " + text.substr(0, text.find_last_not_of(' ') + 1));
    }
  });
  return out;
}

void give_rights(ProcessControl& p, std::vector<int32_t> bits) {
  p.profile.fill(0);
  // Bit 11, for example, sets mask 8 in byte 1 of the map.
  for (int32_t bit : bits)
    p.profile[kProfile.field("security_map").offset + size_t(bit) / 8] |= uint8_t(1u << (bit % 8));
  p.has_profile = true;
  system_area(p, sysarea::kDatabase, sysarea::kControlByte + 1)[sysarea::kControlByte] = 2;
}

std::vector<std::string> queued_texts(ProcessControl& p) {
  std::vector<std::string> out;
  arb* file = p.tables.message_lists[msgfile::kCur];
  if (!file || !start_at(file, 1, nullptr, 0)) return out;
  // The largest size a uint16_t length can state, so the cast below loses nothing.
  std::vector<uint8_t> r(0xFFFF);
  uint16_t length = 0;
  while (read_next_into(file, r.data(), static_cast<uint16_t>(r.size()), &length))
    if (const std::optional<MessageRecord> m = decode_message_record({r.data(), length})) out.emplace_back(m->text);
  return out;
}

std::string message_text(uint32_t number) {
  txt_desc text{};
  la_xlate(number, &text);
  std::string s(text.text ? text.text : "", text.len);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

std::vector<std::string> message_texts(std::initializer_list<uint32_t> numbers) {
  std::vector<std::string> out;
  for (uint32_t n : numbers) out.push_back(message_text(n));
  return out;
}

int order_no(const uint8_t* record) { return pd_to_long(record, 2); }
void set_order_no(uint8_t* record, int value) { pd_cvp(record, 2, value); }

}  // namespace vorn::test
