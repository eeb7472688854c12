#include "files/record_file/headerless_files.h"

#include <filesystem>
#include <string_view>

#include "core/system_files.h"
#include "core/system_services.h"

namespace vorn {

namespace {

std::string_view trimmed(const char* text, size_t width) {
  std::string_view s(text, width);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string dir_name(uint8_t kind) {
  const txt_desc name = ss_dir_kind(kind);
  return std::string(name.text ? name.text : "", name.len);
}

}  // namespace

uint32_t headerless_record_length(const std::string& base) {
  std::error_code ignored;
  const std::filesystem::path path = std::filesystem::absolute(base, ignored);
  const std::filesystem::path dir = path.parent_path();
  if (dir.filename() == dir_name(kDirStruct)) return kStructRecordLength;
  if (dir.filename() != dir_name(kDirData)) return 0;
  fdb sysparm;
  fd_sysparm(sysparm);
  if (path.filename() == trimmed(sysparm.name, sizeof sysparm.name) &&
      dir.parent_path().filename() == trimmed(sysparm.appl, sizeof sysparm.appl))
    return sysparm.rec_len;
  // An application's PARAM lies among its design files, under the
  // two-character version (a data file of the same name lies under its
  // three-character database).
  fdb param;
  fd_param(param, "   ", "  ");
  if (path.filename() == trimmed(param.name, sizeof param.name) &&
      dir.parent_path().parent_path().filename().string().size() == sizeof param.ver)
    return param.rec_len;
  return 0;
}

}  // namespace vorn
