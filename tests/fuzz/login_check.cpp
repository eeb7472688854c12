// The listener's login check: a LOGIN block from a peer, decoded as the
// listener decodes it, checked against a USER file (the user's record found
// by operating-system name, the stored password read in either form and
// compared). Input: the LOGIN block, then USER records of 436 bytes each.
//
// Whatever the block and the records hold, the check answers, and it
// accepts only a user a record names.
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/control_block.h"
#include "core/record_layout.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "session/user_passwords.h"
#include "fuzz_support.h"
#include "net/wire_format.h"

using namespace vorn;

namespace {

std::string_view trimmed(std::string_view s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

// The USER file of the data root made afresh with these records.
void write_user_file(const std::vector<std::string_view>& records) {
  SysFileDesc d{};
  if (!fd_user(d.fd, KeyArray(d.keys), SegArray(d.segs)) || !fuzz::write_records(d.fd, records)) __builtin_trap();
}

// Whether a record names the user.
bool names_user(const std::vector<std::string_view>& records, std::string_view user) {
  for (std::string_view r : records)
    if (trimmed(field_text(reinterpret_cast<const uint8_t*>(r.data()), kUser.field("os_name"))) == trimmed(user))
      return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_file_manager(true);
  fuzz::Input in(data, size);
  std::array<uint8_t, kLoginSize> block{};
  const std::string_view head = in.take(kLoginSize);
  std::memcpy(block.data(), head.data(), head.size());
  const LoginRequest login = decode_login(block.data());

  std::vector<std::string_view> records;
  while (in.left() >= kUser.size && records.size() < 64) records.push_back(in.take(kUser.size));
  // Each input's USER file in a data root of its own, as each login a
  // listener checks starts the engine on the data root afresh.
  fuzz::fresh_data_root();
  write_user_file(records);
  // As the listener asks: is there a user at all, then the login's check.
  const bool in_use = ut_user_file_in_use();
  const LoginCheck check = ut_check_login(login.user, login.password);
  if (check == LoginCheck::accepted && (!in_use || !names_user(records, login.user))) __builtin_trap();
  // The USER file the check keeps open goes with the system level's files,
  // so that the next input's file is read afresh.
  fm_clr_scope(ctl.sys_level);
  ut_forget_user_pw_file();
  return 0;
}
