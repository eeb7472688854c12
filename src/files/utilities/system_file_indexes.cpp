// The USER file's indexes from its description: every start reads it by
// them, so an index file whose header was lost must still be made again.
#include "files/utilities/system_file_indexes.h"

#include <filesystem>
#include <system_error>

#include "core/control_block.h"
#include "core/file_paths.h"
#include "core/system_files.h"
#include "files/native/native_driver.h"
#include "files/record_file/record_file.h"

namespace vorn {

namespace {

// Whether two paths name one file, however each is written.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

bool system_file_indexes(const std::string& base, std::vector<bt_keydef>* defs) {
  SysFileDesc user;
  if (!fd_user(user.fd, KeyArray(user.keys), SegArray(user.segs))) return false;
  const txt_desc path = ss_fname(file_identity(user.fd), ctl.data_path, nullptr, nullptr);
  if (!path.text || !same_file(std::string(path.text) + ".dat", base + ".dat")) return false;
  defs->clear();
  for (uint8_t k = 0; k < user.fd.key_count; ++k) {
    bt_keydef def;
    if (u_bld_bt_key(&def, user.keys[k], user.keys[0]) != kBrfOk) return false;
    defs->push_back(def);
  }
  return true;
}

}  // namespace vorn
