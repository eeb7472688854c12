#include "core/file_paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/record_layout.h"
#include "core/system_services.h"
#include "platform/environment.h"
#include "platform/file_io.h"
#include "platform/host_info.h"

namespace vorn {

namespace {

// The fields of the directory and settings records that the path builder
// reads.
constexpr FieldLayout kDirDatabase{"database", 0, 3, FieldKind::text};
constexpr FieldLayout kDirPath{"path", 52, 256, FieldKind::text};
constexpr FieldLayout kSettingsPath{"path", 33, 256, FieldKind::text};
constexpr FieldLayout kSettingsGroup{"fms_group", 289, 256, FieldKind::text};

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// An identity field without its blanks; false when it could lead out of its
// directory.
bool identity_part(std::string_view field, std::string* out) {
  out->clear();
  for (char c : field) {
    if (c == '/' || c == '\\' || c == '\0') return false;
    if (c != ' ') out->push_back(c);
  }
  return *out != "." && *out != "..";
}

// A root named by a record: its trimmed text, which must be an absolute path
// without a NUL (the path is handed on as a terminated text: a NUL, one of a
// field padded with NULs say, would cut every file's path to the root).
bool record_root(std::string_view field, std::string* out) {
  const std::string_view root = trim_blanks(field);
  if (root.empty() || root.front() != '/' || root.find('\0') != std::string_view::npos) return false;
  *out = root;
  while (out->size() > 1 && out->back() == '/') out->pop_back();
  return true;
}

// Builds root/part/part/.../last, leaving out empty middle parts.
std::string join(std::string_view root, const std::vector<std::string>& parts) {
  std::string path(root);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].empty() && i + 1 < parts.size()) continue;
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path += parts[i];
  }
  return path;
}

bool owner_is(const FileIdentity& f, const char* app) { return std::string_view(f.owner, 3) == app; }

std::string kind_name(uint8_t kind) {
  const txt_desc d = ss_dir_kind(kind);
  return d.text ? std::string(d.text, d.len) : std::string();
}

std::string hex(const char* fmt, unsigned a, unsigned b = 0) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

// The path of the file, or false for a refused identity or root.
bool build_path(const FileIdentity& f, std::string_view data_root, const uint8_t* dir_rec,
                const uint8_t* settings_rec, std::string* path) {
  std::string root(data_root);
  if (dir_rec && trim_blanks(field_text(dir_rec, kDirPath)).size() > 0) {
    if (!record_root(field_text(dir_rec, kDirPath), &root)) return false;
  } else if (settings_rec && trim_blanks(field_text(settings_rec, kSettingsPath)).size() > 0) {
    if (!record_root(field_text(settings_rec, kSettingsPath), &root)) return false;
  }
  const std::string kind = kind_name(f.dir_kind);
  std::string name, owner, a, b;

  if (f.dir_kind == 7) {
    if (!identity_part({f.name, 8}, &name)) return false;
    *path = join(data_root, {kind, name});
  } else if (owner_is(f, "0DN")) {
    // The process id is kept whole: the name is private to this process.
    if (!identity_part({f.name, 8}, &name)) return false;
    *path = join(data_root, {kind, hex("%X", current_process_id()) + name});
  } else if (owner_is(f, "0SA")) {
    if (!identity_part({f.name, 8}, &name)) return false;
    const char* sa_root = env_value(EnvVar::sa_path);
    *path = join(sa_root && *sa_root ? std::string_view(sa_root) : data_root, {"0SA", kind, name});
  } else if (f.instance != 0) {
    std::string blanks_as_zero(f.name, 8);
    for (char& c : blanks_as_zero)
      if (c == ' ') c = '0';
    if (!identity_part({f.owner, 3}, &owner) || !identity_part(blanks_as_zero, &name)) return false;
    *path = join(root, {owner, "Tmpdata", name + hex(".%02X%05X", f.instance, current_process_id())});
  } else if (owner_is(f, "0AD")) {
    if (!identity_part({f.target_ver, 2}, &a) || !identity_part({f.target_app, 3}, &b) ||
        !identity_part({f.name, 8}, &name))
      return false;
    if ((f.dir_kind == 3 || f.dir_kind == 4) && settings_rec) {
      const std::string_view group = field_text(settings_rec, kSettingsGroup);
      if (group.substr(0, 3) == "EM=" && !record_root(group.substr(3), &root)) return false;
    }
    *path = join(root, {a, b, kind, name});
  } else if (owner_is(f, "0LA")) {
    if (!identity_part({f.version, 2}, &a) || !identity_part({f.name, 8}, &name)) return false;
    *path = join(data_root, {a, "0LA", kind, name});
  } else {
    const std::string_view db = dir_rec ? field_text(dir_rec, kDirDatabase) : std::string_view(f.database, 3);
    if (!identity_part(db, &a) || !identity_part({f.owner, 3}, &owner) || !identity_part({f.name, 8}, &name))
      return false;
    *path = join(root, {a, owner, kind, name});
  }
  return path->size() < 0xFFFF;
}

}  // namespace

txt_desc ss_fname(const FileIdentity& file, txt_desc data_root, const uint8_t* dir_rec,
                  const uint8_t* settings_rec) {
  static std::string result;
  const std::string_view root = data_root.text ? std::string_view(data_root.text, data_root.len) : "";
  if (!build_path(file, root, dir_rec, settings_rec, &result)) {
    result.clear();
    return {};
  }
  return {static_cast<uint16_t>(result.size() + 1), result.c_str()};
}

FileIdentity file_identity(const fdb& fd) {
  FileIdentity id;
  std::memcpy(id.owner, fd.appl, 3);
  std::memcpy(id.version, fd.ver, 2);
  std::memcpy(id.name, fd.name, 8);
  std::memcpy(id.database, fd.db, 3);
  std::memcpy(id.target_app, fd.targ_appl, 3);
  std::memcpy(id.target_ver, fd.targ_ver, 2);
  id.dir_kind = fd.dir_kind;
  return id;
}

bool ss_data_file_present(const FileIdentity& file, txt_desc data_root, const uint8_t* dir_rec,
                          const uint8_t* settings_rec) {
  const txt_desc path = ss_fname(file, data_root, dir_rec, settings_rec);
  return path.text && path_exists((std::string(path.text) + ".dat").c_str());
}

int ss_squeeze(char* text) {
  char* out = text;
  for (const char* in = text; *in; ++in)
    if (*in != ' ') *out++ = *in;
  *out = '\0';
  return static_cast<int>(out - text) + 1;
}

bool ss_mkpath(const char* path) {
  const std::string p = path ? path : "";
  // The folder the file goes into is there most times (a snapshot of each
  // screen, a query's work file): one look at it, not one at each folder
  // above it.
  const size_t last = p.rfind('/');
  if (last != std::string::npos && last > 0 && path_is_directory(p.substr(0, last).c_str())) return true;
  for (size_t slash = p.find('/', 1); slash != std::string::npos; slash = p.find('/', slash + 1)) {
    const std::string dir = p.substr(0, slash);
    if (path_is_directory(dir.c_str()) || make_directory(dir.c_str(), 0777) == 0) continue;
    // Another process may have made it meanwhile; anything else standing
    // at a folder's place (a plain file) leaves no folder to put the file in.
    if (last_os_error().kind != OsErrorKind::exists || !path_is_directory(dir.c_str())) return false;
  }
  return true;
}

}  // namespace vorn
