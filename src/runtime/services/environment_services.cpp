// The environment, the version records, sleeping, the time-out word and the
// routines that do nothing.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/system_services.h"
#include "files/front/record_access.h"
#include "runtime/process/process_control.h"
#include "runtime/process/call_arguments.h"
#include "runtime/services/runtime_services.h"
#include "runtime/services/version_records.h"

namespace vorn {

using namespace services;

namespace {

constexpr size_t kEnvNameMax = 22;

std::string_view text_of(const txt_desc& t) { return t.text ? std::string_view(t.text, t.len) : std::string_view{}; }

}  // namespace

uint32_t RT_GETENV(pcb*, std::span<const CallArg> args) {
  if (!has_arg(args, 0) || !has_arg(args, 1)) return 0;
  const std::string name(arg_name(args[0]).substr(0, kEnvNameMax));
  if (name.empty()) return 0;
  // The application names the variable, so it is read here rather than
  // from the program's own table of the variables it knows.
  const char* value = std::getenv(name.c_str());
  if (!value) return 0;
  const std::string_view v(value);
  // The length word says how much room the text has; the text's field
  // bounds it whatever the word says.
  const uint32_t room = std::min(arg_uint(args[1]).value_or(0), args[0].length);
  std::memset(args[0].address, ' ', room);
  std::memcpy(args[0].address, v.data(), std::min<size_t>(v.size(), room));
  put_arg_uint(args[1], static_cast<uint32_t>(v.size()));
  return 1;
}

std::vector<VersionItem> version_items() {
  txt_desc serial, processor, model, name;
  ss_host_info(&serial, &processor, &model, &name);
  return {
      {1, "Compile Date", __DATE__},
      {2, "Compile Time", __TIME__},
      {3, "Host Type", std::string(text_of(processor))},
      {4, "Host Model", std::string(text_of(model))},
      {5, "Host Serial No.", std::string(text_of(serial))},
      {6, "Host Name", std::string(text_of(name))},
      // The program runs on Linux, and says so to an application that asks.
      {7, "OS Type", "LINUX"},
      {9, "C-ISAM Version", "Not Available"},
  };
}

std::array<uint8_t, kVersionRecordSize> version_record(const VersionItem& item) {
  std::array<uint8_t, kVersionRecordSize> r;
  r.fill(' ');
  put_u32(r.data(), 0, item.number);
  std::memcpy(r.data() + kVersionLabel, item.label.data(), std::min<size_t>(item.label.size(), kVersionLabelSize));
  std::memcpy(r.data() + kVersionValue, item.value.data(), std::min<size_t>(item.value.size(), kVersionValueSize));
  return r;
}

uint32_t RT_VERSION(pcb*, std::span<const CallArg> args) {
  arb* file = args.empty() ? nullptr : arg_file(args[0]);
  if (!file) return 0;
  uint32_t written = 0;
  for (const VersionItem& item : version_items()) {
    const auto r = version_record(item);
    if (write_from(file, r.data(), static_cast<uint16_t>(r.size()))) ++written;
  }
  return written;
}

uint32_t RT_GET_STATS(pcb*, std::span<const CallArg>) { return 0; }
uint32_t RT_SET_VORN(pcb*, std::span<const CallArg>) { return 1; }
uint32_t RT_SET_UID(pcb*, std::span<const CallArg>) { return 1; }

uint32_t RT_SLEEP(pcb*, std::span<const CallArg> args) {
  const auto seconds = args.empty() ? std::nullopt : arg_uint(args[0]);
  if (!seconds) return 0;
  ss_sleep(static_cast<uint16_t>(*seconds));
  return 1;
}

uint32_t RT_SET_TIMEOUT(pcb* caller, std::span<const CallArg> args) {
  const auto value = args.empty() ? std::nullopt : arg_uint(args[0]);
  ProcessControl* process = as_process(caller);
  if (!value || !process) return 0;
  process->timeout_seconds = static_cast<uint16_t>(*value);
  return 1;
}

}  // namespace vorn
