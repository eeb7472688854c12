// SYSDIR and SYSDFLT records turned into file paths: a file's identity, its
// directory entry and its settings record (either may be absent) give the
// path of the file. Input: the identity (instance u32, owner 3, version 2,
// name 8, database 3, target application 3, target version 2, directory
// kind 1), a byte saying which records are given, then the SYSDIR record
// and the SYSDFLT record (short ones padded with blanks).
//
// A path is refused (no text), or it is one text without a NUL inside, it
// starts with the data root or a root a record names, and what follows the
// root never steps out of it ("." or ".." as a part).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_paths.h"
#include "core/system_records.h"
#include "fuzz_support.h"
#include "platform/environment.h"

using namespace vorn;

namespace {

const std::string kDataRoot = "/data/root";

void fill(fuzz::Input& in, char* field, size_t width) {
  const std::string_view bytes = in.take(width);
  std::memset(field, ' ', width);
  std::memcpy(field, bytes.data(), bytes.size());
}

std::vector<uint8_t> record(fuzz::Input& in, size_t size) {
  const std::string_view bytes = in.take(size);
  std::vector<uint8_t> out(size, ' ');
  std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

// A root a record's field names, as the path would start with it.
std::string named_root(std::string_view field) {
  const size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::string root(field.substr(first, field.find_last_not_of(' ') - first + 1));
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

bool steps_out(std::string_view rest) {
  size_t at = 0;
  while (at <= rest.size()) {
    const size_t slash = std::min(rest.find('/', at), rest.size());
    const std::string_view part = rest.substr(at, slash - at);
    if (part == "." || part == "..") return true;
    at = slash + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    fuzz::start_engine();
    unsetenv("VORN_0SA_PATH");
    env_reread();
    return true;
  }();
  (void)started;
  fuzz::Input in(data, size);
  FileIdentity file;
  file.instance = in.u32();
  fill(in, file.owner, 3);
  fill(in, file.version, 2);
  fill(in, file.name, 8);
  fill(in, file.database, 3);
  fill(in, file.target_app, 3);
  fill(in, file.target_ver, 2);
  file.dir_kind = in.byte();
  const uint8_t given = in.byte();
  const std::vector<uint8_t> dir = record(in, kSysdir.size);
  const std::vector<uint8_t> settings = record(in, kSysdflt.size);
  const uint8_t* dir_rec = (given & 1) ? dir.data() : nullptr;
  const uint8_t* settings_rec = (given & 2) ? settings.data() : nullptr;

  const txt_desc path = ss_fname(file, {static_cast<uint16_t>(kDataRoot.size()), kDataRoot.c_str()}, dir_rec,
                                 settings_rec);
  if (!path.text) {
    if (path.len != 0) __builtin_trap();
    return 0;
  }
  if (path.len == 0 || std::strlen(path.text) != path.len - 1u) __builtin_trap();
  const std::string_view text(path.text, path.len - 1u);
  std::vector<std::string> roots = {kDataRoot};
  if (dir_rec) roots.push_back(named_root(field_text(dir_rec, kSysdir.field("path"))));
  if (settings_rec) {
    roots.push_back(named_root(field_text(settings_rec, kSysdflt.field("path"))));
    const std::string_view group = field_text(settings_rec, kSysdflt.field("fms_group"));
    if (group.substr(0, 3) == "EM=") roots.push_back(named_root(group.substr(3)));
  }
  for (const std::string& root : roots)
    if (!root.empty() && root.front() == '/' && text.substr(0, root.size()) == root &&
        !steps_out(text.substr(root.size())))
      return 0;
  __builtin_trap();
}
