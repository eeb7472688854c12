// The settings texts of SQL files ("FMS Group", "FMS Controls"), stored in
// SYSDFLT and SYSDIR records: any text parses to a result without reading
// past it, a failure points inside the text, names fit their fields, and
// the password reaches only the password setting.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "sql/sql_settings.h"

using namespace vorn;

namespace {

// "$" and ")" can stand together in no value the text writes itself.
std::string password() { return "pw$)"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  SettingsContext context;
  context.db = "DB1";
  context.appl = "ORD";
  context.version = "01";
  context.file = "CUSTOMER";
  context.pid = 1;
  context.uname = "fuzzer";
  context.own_password = password;
  SqlSettings settings;
  const SettingsParse parse = sb_parse_settings(text, context, settings);
  if (parse.result == SettingsResult::kUndefined) std::abort();
  if (parse.result != SettingsResult::kOk && parse.error_at > std::min<size_t>(size, 256)) std::abort();
  if (settings.table_name.size() > kSqlNameMax || settings.dsn.size() > kSqlNameMax ||
      settings.proxy_db.size() > kSqlProxyDbLength)
    std::abort();
  for (const std::string* value : {&settings.table_name, &settings.dsn, &settings.proxy_db, &settings.login_name})
    if (value->find("pw$)") != std::string::npos) std::abort();
  return 0;
}
