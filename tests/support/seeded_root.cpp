#include "support/seeded_root.h"

#include <algorithm>

#include "core/control_block.h"
#include "core/record_layout.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "session/user_passwords.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "support/program_run.h"
#include "vornseed/seed_run.h"
#include "vornseed/seed_sink.h"

namespace vorn::test {

bool seed_data_root(const std::string& root) {
  const std::string data = std::string(VORN_SOURCE_DIR) + "/data";
  return run_program(VORNSEED_BINARY, "--data '" + data + "' '" + root + "'").status == 0;
}

std::vector<std::string> data_sources(bool with_dictionaries) {
  std::vector<seed::SeedError> errors;
  std::vector<std::string> out;
  for (const std::string& s : seed::find_sources(std::string(VORN_SOURCE_DIR) + "/data", errors))
    if (with_dictionaries || s.find("/data/dictionaries/") == std::string::npos) out.push_back(s);
  return out;
}

bool seed_users(const std::string& root, const std::vector<std::vector<uint8_t>>& users) {
  std::string error;
  if (!seed::start_engine_on(root, error)) return false;
  fdb fd;
  kdb keys[kMaxSysKeys];
  key_seg segs[kMaxSysSegs];
  bool ok = fd_user(fd, KeyArray(keys), SegArray(segs));
  {
    seed::FileManagerSink sink;
    ok = ok && sink.create_file(fd, error);
    for (size_t i = 0; ok && i < users.size(); ++i) ok = sink.write_record(users[i], "user " + std::to_string(i), error);
    ok = sink.finish(error) && ok;
  }
  fm_clr_scope(ctl.sys_level);
  return ok;
}

std::vector<uint8_t> user_record(const std::string& user_id, const std::string& os_name, const std::string& password) {
  std::vector<uint8_t> rec(kUser.size, ' ');
  put_text(rec.data(), kUser.field("user_id"), user_id);
  put_text(rec.data(), kUser.field("os_name"), os_name);
  std::string id = user_id;
  id.resize(3, ' ');
  PasswordField field;
  if (!store_password(field, password, id.c_str())) return {};
  std::copy(field.begin(), field.end(), rec.begin() + kUser.field("password").offset);
  return rec;
}

}  // namespace vorn::test
