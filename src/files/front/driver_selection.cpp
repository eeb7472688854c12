// Starting the drivers, and choosing the driver, directory entry and
// settings record of a new physical file.
#include "files/front/driver_selection.h"

#include <array>
#include <cstring>
#include <map>
#include <set>

#include "core/error_report.h"
#include "core/file_paths.h"
#include "core/pool_memory.h"
#include "core/system_records.h"
#include "core/text_utils.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "files/front/front_blocks.h"
#include "files/front/front_internal.h"
#include "files/memory/memory_file_driver.h"

namespace vorn {

// ---- the native driver's stand-in

namespace {

// One id per physical name (the identity without the caller's first word),
// so that two names of one file find one physical block.
std::map<std::array<uint8_t, 24>, uintptr_t> unbuilt_ids;
// Ids whose data file is not on disk: their open answers "file not found",
// so that callers that treat a missing file as empty (the USER file at
// start-up) work before the native driver does.
std::set<uintptr_t> unbuilt_missing;

// Takes the identity apart at fixed offsets in the LFN record, skipping its first 8 bytes;
// Identity below reads the same offsets. root is dereferenced, so it must not be null.
bool data_file_on_disk(const uint8_t* lfn, const txt_desc* root, const uint8_t* directory, const uint8_t* settings) {
  FileIdentity id;
  std::memcpy(id.owner, lfn + 8, 3);
  std::memcpy(id.version, lfn + 11, 2);
  std::memcpy(id.name, lfn + 13, 8);
  std::memcpy(id.database, lfn + 21, 3);
  std::memcpy(id.target_app, lfn + 24, 3);
  std::memcpy(id.target_ver, lfn + 27, 2);
  id.dir_kind = lfn[29];
  return ss_data_file_present(id, *root, directory, settings);
}

// Copies the id that unbuilt_alloc_fi left in the physical block, so the allocation has to come
// first for the logical file to get a usable id.
bool unbuilt_bind(lfb* file, uint8_t*, uint8_t*) {
  file->driver_file_id = file->physical->driver_file_id;
  return true;
}

bool unbuilt_alloc_fi(lfb* file, const txt_desc*, const txt_desc* root, uint8_t* directory, uint8_t* settings) {
  std::array<uint8_t, 24> name;
  std::memcpy(name.data(), file->lfn + 8, name.size());
  // emplace leaves an existing entry alone, so a name keeps its first id: two new names get 1 and
  // 2, and asking for the first again still gives 1. Counting from 1 keeps the id from becoming a
  // null pointer.
  auto [it, added] = unbuilt_ids.emplace(name, unbuilt_ids.size() + 1);
  file->physical->driver_file_id = reinterpret_cast<void*>(it->second);
  // The disk is looked at on each allocation, so a file that has appeared since the last one
  // leaves the missing set although its id stays the same.
  if (data_file_on_disk(file->lfn, root, directory, settings)) unbuilt_missing.erase(it->second);
  else unbuilt_missing.insert(it->second);
  return true;
}

// Only the block's copy of the id goes. The entry in unbuilt_ids stays, so a later allocation of
// the same name finds the same id.
bool unbuilt_unbind(lfb* file) {
  file->driver_file_id = nullptr;
  return true;
}
bool unbuilt_free_id(pfb* physical) {
  physical->driver_file_id = nullptr;
  return true;
}
bool unbuilt_stream_ok(arb*, STRM*) { return true; }
bool unbuilt_refuse(arb* access, STRM*) {
  access->status = kFmNoDriver;
  return false;
}
// A missing file that must exist is reported as missing; anything else the
// stand-in cannot serve.
bool unbuilt_open(arb* access, STRM* stream) {
  const lfb* file = stream ? stream->file : nullptr;
  // With kMayNotExist set, an absent file is answered with kFmNoDriver like any other open. A null
  // stream, file or physical block ends there too.
  const bool missing = file && file->physical &&
                       unbuilt_missing.count(reinterpret_cast<uintptr_t>(file->physical->driver_file_id)) &&
                       !(file->options & fm_option::kMayNotExist);
  access->status = missing ? kFmFileNotFound : kFmNoDriver;
  return false;
}
bool unbuilt_copy_path(lfb* file, uint8_t*) {
  file->status = kFmNoDriver;
  return false;
}
bool unbuilt_rename(lfb* from, lfb* file, uint32_t) {
  from->status = file->status = kFmNoDriver;
  return false;
}

constexpr fms_vector make_unbuilt_native() {
  fms_vector v;
  v.fms_bind = unbuilt_bind;
  v.fms_alloc_fi = unbuilt_alloc_fi;
  v.fms_attach = unbuilt_stream_ok;
  v.fms_create = unbuilt_refuse;
  v.fms_close = unbuilt_refuse;
  v.fms_del = unbuilt_refuse;
  v.fms_detach = unbuilt_stream_ok;
  v.fms_unbind = unbuilt_unbind;
  v.fms_free_id = unbuilt_free_id;
  v.fms_exists = unbuilt_refuse;
  v.fms_get_path = unbuilt_refuse;
  v.fms_open = unbuilt_open;
  v.fms_rdnxt = unbuilt_refuse;
  v.fms_read = unbuilt_refuse;
  v.fms_release = unbuilt_refuse;
  v.fms_copy_path = unbuilt_copy_path;
  v.fms_rename = unbuilt_rename;
  v.fms_rewrite = unbuilt_refuse;
  v.fms_scratch = unbuilt_refuse;
  v.fms_start = unbuilt_refuse;
  v.fms_write = unbuilt_refuse;
  return v;
}

}  // namespace

const fms_vector unbuilt_native_vector = make_unbuilt_native();

// Only the native driver gets a vector. The null SQL vector makes fms_slct return false for
// kFmsSql, and the null open_query makes open_query_stream refuse.
FileSystems default_file_systems() {
  FileSystems systems;
  systems.native.vector = &unbuilt_native_vector;
  return systems;
}

FileSystems file_systems = default_file_systems();

// Stops at the first start-up that returns false and does not undo the ones before it. A driver
// without an init function counts as started.
bool fms_init() {
  if (!mm_init()) return false;
  for (const DriverStart* driver : {&file_systems.native, &file_systems.sql, &file_systems.query})
    if (driver->init && !driver->init()) return false;
  return true;
}

// A stream without an owner is passed on with a null scope. On refusal the status goes into the
// access block, not into the stream.
bool open_query_stream(arb* access, STRM* stream) {
  const fscb* scope = stream->owner ? stream->owner->scopes : nullptr;
  if (!file_systems.open_query) {
    access->status = kFmNoDriver;
    return false;
  }
  return file_systems.open_query(access, stream, scope);
}

// ---- fms_slct

namespace {

// The identity of a logical file as its LFN record holds it.
struct Identity {
  // Borrowed, not copied: the views returned below point into this record and are valid only as
  // long as it is.
  const uint8_t* lfn;
  std::string_view appl() const { return text(8, 3); }
  std::string_view ver() const { return text(11, 2); }
  std::string_view name() const { return text(13, 8); }
  std::string_view db() const { return text(21, 3); }
  std::string_view targ_appl() const { return text(24, 3); }
  std::string_view targ_ver() const { return text(27, 2); }
  uint8_t dir_kind() const { return lfn[29]; }
  // The view has the full field width, trailing blanks included, so comparisons need padded
  // literals such as "SYSDIR  ".
  std::string_view text(size_t offset, size_t length) const {
    return {reinterpret_cast<const char*>(lfn) + offset, length};
  }
};

// An empty view counts as blank, but zero bytes do not. A field of three zero bytes passes only
// is_empty, which is why struct_file asks both questions about the database.
bool is_blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }
bool is_empty(std::string_view text) { return text.empty() || text[0] == '\0'; }

bool owner_is(std::string_view appl, std::initializer_list<std::string_view> owners) {
  for (std::string_view o : owners)
    if (appl == o) return true;
  return false;
}

}  // namespace

// The storage kind is tested first, then the directory kind, then the owner; code counts only when
// none of these decides. A struct file asked for with kFmsSql therefore still gets the native
// vector. Kind 0 returns before physical->vector is touched.
bool fms_slct(lfb* file, uint16_t code) {
  pfb* physical = file->physical;
  const Identity id{file->lfn};
  const fms_vector* vector = nullptr;
  if (physical->kind == 0) return false;
  if (physical->kind == kStorageMemory) vector = &mm_vector;
  // Debugger files go with the compiled processes they describe: without
  // them here a user application's debugger file could not be opened at all.
  else if (id.dir_kind() == kDirStruct || id.dir_kind() == kDirEm || id.dir_kind() == kDirDbg)
    vector = file_systems.native.vector;
  else if (owner_is(id.appl(), {"0AD", "0SA", "0SU", "0DB", "0LA"})) vector = file_systems.native.vector;
  else if (code == kFmsNative) vector = file_systems.native.vector;
  else if (code == kFmsSql && file_systems.sql.vector && file_systems.sql.vector->fms_open)
    vector = file_systems.sql.vector;
  // Stored even when null, so a vector from an earlier selection does not survive a failed one.
  physical->vector = vector;
  return vector != nullptr;
}

// ---- slct_fms

namespace {

// Holds one selection. settings and directory are either null or point into the caller's two
// buffers, so they own nothing.
class Selection {
 public:
  Selection(lfb* file, uint8_t* settings_buffer, uint8_t* directory_buffer)
      : file_(file), id_{file->lfn}, settings_buffer_(settings_buffer), directory_buffer_(directory_buffer) {}

  bool run();
  uint8_t* settings = nullptr;
  uint8_t* directory = nullptr;

 private:
  // Every false result of run passes through here, so a failure comes with a status and without
  // records. Bytes already read stay in the buffers, and a vector already set in the physical
  // block stays too.
  bool fail(uint32_t status) {
    file_->status = status;
    settings = directory = nullptr;
    return false;
  }
  bool select_or_fail(uint16_t code) { return fms_slct(file_, code) ? true : fail(kFmNoDriver); }
  // Where the rules say the selection cannot fail.
  bool select_surely(uint16_t code) {
    // Callers pass code 0, which matches no driver code, so the storage kind, directory kind or
    // owner has to decide.
    if (fms_slct(file_, code)) return true;
    sys_err("FMFI", __LINE__, "slct_fms() - fms_slct failed");
    return fail(kFmNoDriver);
  }
  bool read_entry(std::string_view db, std::string_view appl, std::string_view ver, uint8_t* out);
  bool read_appl(std::string_view appl, std::string_view ver, uint8_t* out);
  bool read_database(std::string_view db, uint8_t* out);
  void lookup_settings(std::string_view name, uint16_t code);
  void check_structure(const uint8_t* entry);
  void add_option(uint32_t bits) { file_->options |= bits; }
  bool has_option(uint32_t bits) const { return (file_->options & bits) != 0; }
  bool settings_flag() const { return settings && field_text(settings, kSysdflt.field("struct_flag")) == "1"; }

  bool memory_file();
  bool compiled_file();
  bool struct_file();
  bool design_or_log_file();
  bool system_file();
  bool data_file();

  lfb* file_;
  Identity id_;
  uint8_t* settings_buffer_;
  uint8_t* directory_buffer_;
};

// The 16-byte key is database (3), application (3), version (2) and name (8), blank where an
// argument is shorter. Database "   ", application "0SA", version "  " and name "ABCDEFGH" give "
// 0SA  ABCDEFGH". appl must have at least 3 characters, since its length is not checked.
bool Selection::read_entry(std::string_view db, std::string_view appl, std::string_view ver, uint8_t* out) {
  uint8_t key[16];
  std::memset(key, ' ', sizeof key);
  std::memcpy(key, db.data(), std::min<size_t>(db.size(), 3));
  std::memcpy(key + 3, appl.data(), 3);
  std::memcpy(key + 6, ver.data(), std::min<size_t>(ver.size(), 2));
  std::memcpy(key + 8, id_.name().data(), 8);
  return read_by_key(front.sysdir, 0, key, sizeof key, out, kSysdirSize);
}

bool Selection::read_appl(std::string_view appl, std::string_view ver, uint8_t* out) {
  uint8_t key[5];
  std::memcpy(key, appl.data(), 3);
  std::memcpy(key + 3, ver.data(), 2);
  return read_by_key(front.appl, 0, key, sizeof key, out, static_cast<uint16_t>(kAppl.size));
}

// The key is read straight from the view, so db must cover at least 3 bytes.
bool Selection::read_database(std::string_view db, uint8_t* out) {
  return read_by_key(front.database, 0, reinterpret_cast<const uint8_t*>(db.data()), 3, out,
                     static_cast<uint16_t>(kDatabase.size));
}

// The key is the name padded to 30 bytes, then the driver code in two. A record that is not found
// is no failure: settings becomes null and the selection goes on without it.
void Selection::lookup_settings(std::string_view name, uint16_t code) {
  uint8_t key[32];
  std::memset(key, ' ', 30);
  std::memcpy(key, name.data(), std::min<size_t>(name.size(), 30));
  put_u16(key, 30, code);
  settings = read_by_key(front.sysdflt, 0, key, sizeof key, settings_buffer_, kSysdfltSize) ? settings_buffer_ : nullptr;
}

// The stored structure may differ: the entry's stamp is unknown, or differs
// from the expected one.
void Selection::check_structure(const uint8_t* entry) {
  // With 5,7 stored, an expected 0,0 adds nothing, while an expected 5,8 adds kStructMayDiffer.
  // One nonzero word is enough for the expected stamp to count.
  const uint32_t stored[2] = {get_u32(entry, 568), get_u32(entry, 572)};
  const uint32_t* expected = file_->physical->structure_stamp;
  const bool unknown = stored[0] == 0xFFFFFFFF && stored[1] == 0xFFFFFFFF;
  // An expected stamp that is zero or unknown expects nothing.
  const bool expected_set = (expected[0] || expected[1]) && !(expected[0] == 0xFFFFFFFF && expected[1] == 0xFFFFFFFF);
  if (unknown || (expected_set && (stored[0] != expected[0] || stored[1] != expected[1])))
    add_option(fm_option::kStructMayDiffer);
}

// The order matters: compiled and struct files of "0AD" must be caught before design_or_log_file,
// which would demand a directory entry for them.
bool Selection::run() {
  file_->status = 0;
  if (file_->physical->kind == kStorageMemory) return memory_file();
  if (id_.dir_kind() == kDirEm || id_.dir_kind() == kDirDbg) return compiled_file();
  if (id_.dir_kind() == kDirStruct) return struct_file();
  if (owner_is(id_.appl(), {"0AD", "0LA"})) return design_or_log_file();
  if (id_.appl() == "0SA") return system_file();
  // fms_slct would give these owners the native driver, but here only their compiled, struct and
  // memory files, handled above, can be selected.
  if (owner_is(id_.appl(), {"0SU", "0DB"})) return fail(kFmNoApplication);
  return data_file();
}

bool Selection::memory_file() { return select_surely(0); }

bool Selection::compiled_file() {
  if (!select_surely(0)) return false;
  if (mc_is_sys_ap(id_.targ_appl())) return true;
  uint8_t appl[kAppl.size];
  const bool design = id_.appl() == "0AD";
  // A design file belongs to "0AD", so its application is the target: target "ABC" version "01"
  // reads key "ABC01", just as a file owned by "ABC" "01" does.
  if (!read_appl(design ? id_.targ_appl() : id_.appl(), design ? id_.targ_ver() : id_.ver(), appl))
    return fail(kFmNoApplication);
  const std::string_view name = field_text(appl, kAppl.field("settings_name"));
  if (!is_blank(name)) lookup_settings(name, kFmsNative);
  return true;
}

bool Selection::struct_file() {
  if (!select_or_fail(kFmsNative)) return false;
  if (id_.appl() == "0AD") {
    uint8_t appl[kAppl.size];
    // Unlike in compiled_file, a missing application record is accepted; the file just gets no
    // settings.
    if (read_appl(id_.targ_appl(), id_.targ_ver(), appl)) {
      const std::string_view name = field_text(appl, kAppl.field("settings_name"));
      if (!is_blank(name)) lookup_settings(name, kFmsNative);
    }
    return true;
  }
  if (id_.appl() == "0LA" && id_.name() == "MESSAGE ") return true;
  if (is_empty(id_.db()) || is_blank(id_.db()) || !front.database) return true;
  uint8_t database[kDatabase.size];
  if (!read_database(id_.db(), database)) return fail(kFmNoDatabase);
  // Entries of owner-level files are stored under a blank database, whatever database the caller
  // names.
  const std::string_view entry_db = has_option(fm_option::kOwnerLevel) ? "   " : id_.db();
  uint8_t entry[kSysdirSize];
  if (read_entry(entry_db, id_.appl(), "  ", entry)) {
    const std::string_view redirect = field_text(entry, kSysdir.field("redirect_db"));
    // The target's entry goes into the caller's buffer and its database record replaces the first
    // one, so the settings below come from the target. Without a redirect, directory stays null.
    if (!is_blank(redirect) && get_u32(entry, 16) == 0) {
      if (!read_entry(redirect, id_.appl(), "  ", directory_buffer_)) return fail(kFmBadRedirect);
      directory = directory_buffer_;
      if (!read_database(redirect, database)) return fail(kFmBadRedirect);
    }
  }
  const std::string_view name = field_text(database, kDatabase.field("settings_name"));
  if (!is_blank(name)) lookup_settings(name, kFmsNative);
  return true;
}

bool Selection::design_or_log_file() {
  if (!select_surely(0)) return false;
  const bool design = id_.appl() == "0AD";
  if (!design && id_.ver() == "00") return true;
  if (design && id_.targ_ver() == "00" && mc_is_sys_ap(id_.targ_appl())) return true;
  const std::string_view appl_id = design ? id_.targ_appl() : id_.appl();
  const std::string_view ver = design ? id_.targ_ver() : id_.ver();
  // With kNoStructChecks no entry is read: directory stays null, and the settings name can come
  // only from the application record.
  if (!has_option(fm_option::kNoStructChecks)) {
    if (read_entry("   ", appl_id, ver, directory_buffer_)) {
      directory = directory_buffer_;
      check_structure(directory);
    } else if (has_option(fm_option::kNoDirectory)) {
      add_option(fm_option::kStructMayDiffer);
    } else {
      return fail(kFmNoDirectoryEntry);
    }
  }
  uint8_t appl[kAppl.size];
  std::string_view appl_settings = "";
  if (read_appl(appl_id, ver, appl)) appl_settings = field_text(appl, kAppl.field("settings_name"));
  else if (!has_option(fm_option::kNoStructChecks)) return fail(kFmNoApplication);
  std::string_view name = directory ? field_text(directory, kSysdir.field("settings_name")) : "";
  if (is_blank(name)) name = appl_settings;
  if (!is_blank(name)) lookup_settings(name, kFmsNative);
  // "1" sets the option, a blank leaves the decision to the settings record, and any other value
  // leaves the option alone. No entry counts as blank.
  const std::string_view flag = directory ? field_text(directory, kSysdir.field("struct_flag")) : " ";
  if (flag == "1" || (flag == " " && settings_flag())) add_option(fm_option::kStructMayDiffer);
  return true;
}

bool Selection::system_file() {
  if (!select_surely(0)) return false;
  // SYSDIR is itself the file that read_entry searches, so its selection must not depend on an
  // entry.
  if (id_.name() == "SYSDIR  ") return true;
  if (!read_entry("   ", "0SA", "  ", directory_buffer_)) {
    if (!has_option(fm_option::kNoDirectory)) return fail(kFmNoDirectoryEntry);
    add_option(fm_option::kStructMayDiffer);
    return true;
  }
  directory = directory_buffer_;
  const bool unknown = get_u32(directory, 568) == 0xFFFFFFFF && get_u32(directory, 572) == 0xFFFFFFFF;
  if (unknown || field_text(directory, kSysdir.field("struct_flag")) == "1") add_option(fm_option::kStructMayDiffer);
  else check_structure(directory);
  return true;
}

bool Selection::data_file() {
  const bool owner_level = has_option(fm_option::kOwnerLevel);
  if (!read_entry(owner_level ? "   " : id_.db(), id_.appl(), "  ", directory_buffer_)) {
    if (!has_option(fm_option::kNoDirectory)) return fail(kFmNoDirectoryEntry);
    add_option(fm_option::kStructMayDiffer);
    return select_or_fail(kFmsNative);
  }
  directory = directory_buffer_;
  // The entry was found under a blank database; the caller's copy is given the file's real one.
  if (owner_level) std::memcpy(directory, id_.db().data(), 3);
  check_structure(directory);
  uint8_t database[kDatabase.size];
  bool have_database = false;
  const std::string_view redirect = field_text(directory, kSysdir.field("redirect_db"));
  if (!owner_level && !is_blank(redirect) && get_u32(directory, 16) == 0) {
    uint8_t first_db[kDatabase.size];
    // Both names are copied because the next read_entry overwrites the buffer that the views point
    // into.
    const std::string entry_db(field_text(directory, kSysdir.field("db")));
    const std::string target_db(redirect);
    if (!read_entry(target_db, id_.appl(), "  ", directory_buffer_)) return fail(kFmBadRedirect);
    // Only one step is followed: a target that redirects again is refused, which also rules out
    // loops.
    const std::string_view again = field_text(directory, kSysdir.field("redirect_db"));
    if (!is_blank(again) && get_u32(directory, 16) == 0) return fail(kFmBadRedirect);
    if (!read_database(entry_db, first_db) || !read_database(target_db, database)) return fail(kFmBadRedirect);
    if (std::memcmp(first_db + 6, database + 6, 2) != 0) return fail(kFmBadRedirect);
    have_database = true;
  } else if (!owner_level && is_blank(field_text(directory, kSysdir.field("settings_name")))) {
    // The database record gives the settings when the entry names none. A
    // file of the owner's level takes no database (its statements give it a
    // blank one) and none of its settings, so nothing is looked for: a
    // fresh install has records only for its named databases.
    if (!read_database(field_text(directory, kSysdir.field("db")), database)) return fail(kFmNoDatabase);
    have_database = true;
  }
  // After a redirect this is the target's entry. Its own settings name wins over the one in the
  // database record.
  std::string_view name = field_text(directory, kSysdir.field("settings_name"));
  if (is_blank(name) && !owner_level && have_database) name = field_text(database, kDatabase.field("settings_name"));
  uint16_t code = static_cast<uint16_t>(get_u16(directory, 20));
  if (!is_blank(name))
    lookup_settings(name, id_.dir_kind() == kDirStruct || id_.dir_kind() == kDirPortdata ? kFmsNative : code);
  const std::string_view flag = field_text(directory, kSysdir.field("struct_flag"));
  if (flag == "1" || (flag == " " && settings_flag())) add_option(fm_option::kStructMayDiffer);
  if (id_.dir_kind() == kDirPortdata) code = kFmsNative;
  // A code other than kFmsNative or kFmsSql fails with kFmNoDriver, as does kFmsSql without an
  // installed vector. The failure also clears the settings and directory found above.
  return select_or_fail(code);
}

}  // namespace

// The buffers must hold kSysdfltSize and kSysdirSize bytes and outlive the use of the returned
// pointers. Both outputs are written on failure too, as null.
bool slct_fms(lfb* file, uint8_t* settings_buffer, uint8_t** settings, uint8_t* directory_buffer,
              uint8_t** directory) {
  Selection selection(file, settings_buffer, directory_buffer);
  const bool ok = selection.run();
  *settings = selection.settings;
  *directory = selection.directory;
  return ok;
}

}  // namespace vorn
