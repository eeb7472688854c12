// The start-up's USER match: the operating-system user looked up in a USER
// file of any records, then the first process chosen from the record
// found. Input: the user's name (up to a NUL), then USER records of 436
// bytes each.
//
// A user is known only when a record names the user, and then that record
// is the session's; no control only when the file holds no record; the
// first process is the user's start process or the main menu.
//
// Smoke run: 500 inputs.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/control_block.h"
#include "core/process_request.h"
#include "core/record_layout.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "fuzz_support.h"
#include "session/startup.h"

using namespace vorn;

namespace {

// The name as the key holds it: cut or blank-padded to the field.
std::string as_key(std::string_view name) {
  std::string key(name.substr(0, kUser.field("os_name").length));
  key.resize(kUser.field("os_name").length, ' ');
  return key;
}

const uint8_t* naming_record(const std::vector<std::string_view>& records, std::string_view name) {
  for (std::string_view r : records) {
    const auto* record = reinterpret_cast<const uint8_t*>(r.data());
    if (field_text(record, kUser.field("os_name")) == as_key(name)) return record;
  }
  return nullptr;
}

// The first process the session would run for the user matched.
void check_first_process(const uint8_t* user) {
  std::vector<uint8_t> request(kInvocReqSize, 0);
  choose_first_process(request.data(), false);
  const std::string_view chosen = field_text(request.data(), kInvocReq.field("name"));
  if (user && std::memcmp(user + kUser.field("start_db").offset, "   ", 3) != 0) {
    const std::string_view start = field_text(user, kUser.field("start_proc"));
    const size_t n = std::min(chosen.size(), start.size());
    if (chosen.substr(0, n) != start.substr(0, n)) __builtin_trap();
  } else if (chosen.substr(0, 9) != "VORN MENU") {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_file_manager(true);
  fuzz::Input in(data, size);
  const std::string name(in.part('\0').substr(0, 64));
  std::vector<std::string_view> records;
  while (in.left() >= kUser.size && records.size() < 64) records.push_back(in.take(kUser.size));

  // Each input's USER file in a data root of its own, as each start of the
  // engine finds the file as it is on disk.
  fuzz::fresh_data_root();
  SysFileDesc d{};
  std::vector<std::string_view> kept;  // those the file took
  if (!fd_user(d.fd, KeyArray(d.keys), SegArray(d.segs)) || !fuzz::write_records(d.fd, records, &kept))
    __builtin_trap();

  uint32_t status = 0;
  const UserMatch match = bi_match_user({static_cast<uint16_t>(name.size()), name.c_str()}, &status);
  const uint8_t* named = naming_record(kept, name);
  switch (match) {
    case UserMatch::known:
      // The record read is one that names the user (duplicates may differ).
      if (!named || ctl.user_rec != session_user_record() ||
          field_text(session_user_record(), kUser.field("os_name")) != as_key(name))
        __builtin_trap();
      break;
    case UserMatch::no_control:
      if (!kept.empty() || ctl.user_rec) __builtin_trap();
      break;
    case UserMatch::unknown:
      if (named || ctl.user_rec) __builtin_trap();
      break;
    case UserMatch::unreadable:
      break;
  }
  check_first_process(static_cast<const uint8_t*>(ctl.user_rec));
  ctl.user_rec = nullptr;
  fm_clr_scope(ctl.sys_level);
  return 0;
}
