/*
 * Implements the file manager's slots for files kept as SQL tables and owns the SqlTable blocks
 * behind them. sb_init fills the vector and must run before the slots are used. sb_alloc_fi finds
 * or builds the block for a file's path, applies the file's settings to it and stores its address
 * in the physical file's driver_file_id, where sb_table_of finds it for the later calls. The
 * blocks stay in one process-wide list until sb_free_id or sb_shutdown destroys them. Work on the
 * database goes to the table functions, whose status is copied back to the caller.
 */
#include "sql/sql_driver.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>

#include "core/bytes.h"
#include "core/file_paths.h"
#include "core/system_records.h"
#include "files/status/file_status.h"
#include "files/status/sys_error_text.h"
#include "platform/environment.h"
#include "platform/host_info.h"
#include "sql/sql_log.h"
#include "sql/sql_passwords.h"
#include "sql/sql_settings.h"
#include "sql/sql_streams.h"

namespace vorn {

fms_vector sb_vector;

namespace {

// The data source a new block starts with; its settings texts can name another. sb_init replaces
// it.
std::string default_database = "vorn";
// Physical files hold raw pointers to these blocks, so each block is allocated on its own and
// keeps its address while the list changes.
std::list<std::unique_ptr<SqlTable>> tables;

// Only trailing blanks go; leading ones stay. A text of nothing but blanks gives an empty string.
std::string trimmed(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// Changes A to Z only, so the result does not depend on the locale.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The view covers the whole fixed-length field, padding included, and points into the file's own
// lfn, so it must not outlive it.
std::string_view lfn_text(const lfb* file, const char* field) {
  const FieldLayout& f = kLfnRecord.field(field);
  return {reinterpret_cast<const char*>(file->lfn) + f.offset, f.length};
}

// The server password of the user the session runs as. The user's engine
// password (the USER file's) is never sent to a server.
std::string own_password() { return sb_server_password(effective_user_name()); }

// Always returns false, so a caller can record the error and leave in one statement.
bool settings_error(lfb* file, const std::string& text) {
  record_system_error_text(text.c_str(), 0);
  sb_log(sql_log_class::kErrors, "%s\n", text.c_str());
  file->status = kFmOtherError;
  return false;
}

// Where in a settings text an error was found. The text from there on is
// quoted, unless the text sets a login password anywhere: the message goes to
// the SQL log and the system-error text, so then only the column is given.
std::string place_in_settings(std::string_view text, size_t at) {
  // The search runs on a lower-case copy of the whole text, so a password set before or after the
  // error, in any case, suppresses the quote. An error at index 4 is then reported as column 5.
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("login_pwd") != std::string::npos) return " at column " + std::to_string(at + 1);
  return " near \"" + trimmed(text.substr(at)) + "\"";
}

// A settings text parsed into the block's settings; false after an error,
// which is recorded with where in the text it was found.
bool apply_settings(lfb* file, std::string_view text, const SettingsContext& context, SqlSettings& settings,
                    const std::string& where) {
  const SettingsParse parse = sb_parse_settings(text, context, settings);
  if (parse.result == SettingsResult::kOk) return true;
  // substr throws when it starts past the end of the text, so the position is limited to the
  // text's size.
  const size_t at = std::min(parse.error_at, text.size());
  return settings_error(file, std::string(settings_result_text(parse.result)) + " in " + where + place_in_settings(text, at));
}

// Key order is kept, because sb_alloc_fi takes the first key as the primary one. A physical file
// without a key array gives an empty list.
std::vector<SqlKey> keys_of(const pfb* physical) {
  std::vector<SqlKey> keys;
  const PfbKeys& section = physical->key_section;
  for (uint16_t i = 0; section.keys && i < section.key_count; ++i) {
    const kdb& key = section.keys[i];
    SqlKey k;
    k.unique = !(key.flags & kKeyDup);
    for (uint8_t s = 0; s < key.seg_count; ++s)
      k.parts.push_back({key.segs[s].offset, key.segs[s].length, key.segs[s].order == '-'});
    keys.push_back(std::move(k));
  }
  return keys;
}

// When there is no stream, no file or no block, the status is set here, so callers need only
// return false.
SqlTable* table_of_stream(arb* access, STRM* stream) {
  SqlTable* table = stream && stream->file ? sb_table_of(stream->file) : nullptr;
  if (!table) access->status = kFmOtherError;
  return table;
}

}  // namespace

bool sb_init() {
  const char* name = env_value(EnvVar::sybase_database);
  // A variable that is set but empty counts as not set.
  default_database = name && *name ? name : "vorn";
  sb_open_logs();
  // The vector is cleared first, so nothing from an earlier start remains; the stream slots are
  // added last by sb_stream_slots.
  sb_vector = fms_vector{};
  sb_vector.fms_bind = sb_bind;
  sb_vector.fms_alloc_fi = sb_alloc_fi;
  sb_vector.fms_create = sb_create;
  sb_vector.fms_unbind = sb_unbind;
  sb_vector.fms_free_id = sb_free_id;
  sb_vector.fms_exists = sb_exists;
  sb_vector.fms_get_path = sb_get_path;
  sb_vector.fms_copy_path = sb_copy_path;
  sb_vector.fms_rename = sb_rename;
  sb_vector.fms_scratch = sb_scratch;
  sb_stream_slots(sb_vector);
  return true;
}

bool sb_load_odbc(uint32_t& status) {
  std::string error;
  if (odbc::load(error)) return true;
  record_system_error_text(error.c_str(), 0);
  sb_log(sql_log_class::kErrors, "%s\n", error.c_str());
  status = kFmOtherError;
  return false;
}

// Accepts a null file and a file without a physical part. The block is read from the physical
// file, so logical files that share one also share the block.
SqlTable* sb_table_of(const lfb* file) {
  return file && file->physical ? static_cast<SqlTable*>(file->physical->driver_file_id) : nullptr;
}

// Needs sb_alloc_fi to have set the physical file's block. The user counted here is taken off
// again by sb_unbind.
bool sb_bind(lfb* file, uint8_t*, uint8_t*) {
  file->driver_file_id = file->physical->driver_file_id;
  if (SqlTable* table = sb_table_of(file)) ++table->users;
  return true;
}

bool sb_alloc_fi(lfb* file, const txt_desc*, const txt_desc* data_root, uint8_t* directory, uint8_t* settings) {
  if (!sb_load_odbc(file->status)) return false;
  if (!(file->options & fm_option::kOwnerLevel)) put_u32(file->lfn, kLfnRecord.field("first_word").offset, 0);
  FileIdentity id;
  std::memcpy(id.owner, lfn_text(file, "application").data(), 3);
  std::memcpy(id.version, lfn_text(file, "version").data(), 2);
  std::memcpy(id.name, lfn_text(file, "file_name").data(), 8);
  std::memcpy(id.database, lfn_text(file, "database").data(), 3);
  std::memcpy(id.target_app, lfn_text(file, "target_application").data(), 3);
  std::memcpy(id.target_ver, lfn_text(file, "target_version").data(), 2);
  id.dir_kind = file->lfn[kLfnRecord.field("directory_kind").offset];
  const txt_desc path = ss_fname(id, data_root ? *data_root : ctl.data_path, directory, settings);
  if (path.len <= 1 || !path.text) {
    file->status = kFmOtherError;
    return false;
  }
  // The length may take in a terminator or bytes after it; the key stops at the first NUL, so
  // equal paths compare equal.
  const std::string key(path.text, strnlen(path.text, path.len));
  // A path that already has a block reuses it, and the settings are not parsed again: the values
  // of the first allocation hold until the block is freed.
  for (auto& t : tables)
    if (t->path == key) {
      file->physical->driver_file_id = t.get();
      return true;
    }

  auto table = std::make_unique<SqlTable>();
  table->path = key;
  table->keys = keys_of(file->physical);
  // Key 0 is the primary key: parts of 4 and 6 bytes give a length of 10. Without keys the loop
  // runs over an empty list and the length is unchanged.
  for (const SqlKeyPart& part : table->keys.empty() ? std::vector<SqlKeyPart>{} : table->keys[0].parts)
    table->primary_key_length = static_cast<uint16_t>(table->primary_key_length + part.length);
  const std::string file_name = trimmed(lfn_text(file, "file_name"));
  // Defaults come first, then the settings group, then the FMS Controls. All go into the same
  // values, so the order decides which text has the last word.
  SqlSettings values;
  values.table_name = lower(file_name);
  values.dsn = default_database;
  SettingsContext context;
  context.db = lfn_text(file, "database");
  context.appl = lfn_text(file, "application");
  context.version = lfn_text(file, "version");
  context.file = lfn_text(file, "file_name");
  context.pid = current_process_id();
  context.uname = effective_user_name();
  // The function itself is handed over, not its result, so the password file is not read unless
  // the parser asks for the password.
  context.own_password = own_password;
  if (settings) {
    const FieldLayout& name = kSysdflt.field("settings_name");
    const std::string where = "FMS Group \"" + trimmed(field_text(settings, name)) + "\"";
    if (!apply_settings(file, field_text(settings, kSysdflt.field("fms_group")), context, values, where)) return false;
  }
  if (directory) {
    const std::string_view controls = field_text(directory, kSysdir.field("fms_controls"));
    // Blank controls are skipped, and so are controls that begin with an asterisk.
    if (!trimmed(controls).empty() && controls[0] != '*' &&
        !apply_settings(file, controls, context, values, "FMS Controls"))
      return false;
  }
  // Set after the settings texts, so it overrides any table name they gave. The file name keeps
  // its case here, unlike the lower-case default.
  if (lfn_text(file, "application") == "0DN") values.table_name = "TMP_" + file_name;
  if (values.table_name.empty() || values.dsn.empty())
    return settings_error(file, "No table or data source name for " + file_name);
  table->table_name = values.table_name;
  table->select_name = values.table_name;
  table->login = SqlLogin{values.dsn, values.login_name, values.login_pwd};
  table->proxy_db = values.proxy_db;
  table->record_length = file->physical->record_length;
  table->default_record = file->physical->record_image;
  // The address must be taken before the move, which leaves the local pointer null. Errors above
  // return before this point, so a half-built block is never registered and is freed on return.
  file->physical->driver_file_id = table.get();
  tables.push_back(std::move(table));
  return true;
}

// Leaves the block in the list even when its last user goes; sb_free_id removes it. The count does
// not drop below zero.
bool sb_unbind(lfb* file) {
  if (SqlTable* table = sb_table_of(file); table && table->users > 0) --table->users;
  file->driver_file_id = nullptr;
  return true;
}

// The streams are forgotten and the table released while the block still exists; removing it from
// the list destroys it. A physical file without a block is a success.
bool sb_free_id(pfb* physical) {
  auto* table = static_cast<SqlTable*>(physical->driver_file_id);
  physical->driver_file_id = nullptr;
  if (!table) return true;
  sb_forget_streams(*table);
  sb_release_table(*table);
  tables.remove_if([table](const auto& t) { return t.get() == table; });
  return true;
}

bool sb_create(arb* access, STRM* stream) {
  SqlTable* table = table_of_stream(access, stream);
  if (!table) return false;
  access->status = 0;
  // The block may date from an earlier allocation, so the record length, default record and fields
  // are taken afresh from the file being created.
  table->record_length = stream->file->physical->record_length;
  table->default_record = stream->file->physical->record_image;
  table->fields.clear();
  if (!sql_field_source.read || !sql_field_source.read(stream->file, table->fields)) {
    access->status = kFmFileNotFound;
    return false;
  }
  uint32_t status = 0;
  const bool made = sb_create_table(*table, status);
  access->status = status;
  return made;
}

bool sb_exists(arb* access, STRM* stream) {
  SqlTable* table = table_of_stream(access, stream);
  uint32_t status = 0;
  if (table && sb_table_exists(*table, status)) return true;
  // Without a block, table_of_stream has already set the status, and it must not be overwritten
  // with 0.
  if (table) access->status = status;
  return false;
}

// Lends out the block's own path text, which is valid only while the block exists and must not be
// changed. Without a block the length is 0 and the pointer null.
bool sb_get_path(arb*, STRM* copy) {
  const SqlTable* table = copy->file ? sb_table_of(copy->file) : nullptr;
  copy->driver_word = table ? static_cast<uint16_t>(table->path.size()) : 0;
  copy->driver_block = table ? const_cast<char*>(table->path.c_str()) : nullptr;
  return true;
}

bool sb_copy_path(lfb* file, uint8_t* directory) {
  const SqlTable* table = sb_table_of(file);
  if (!table || !directory) return false;
  const FieldLayout& field = kSysdir.field("path");
  // The field is cleared and its last byte is never written, so the path stays NUL-terminated: a
  // field of 64 bytes takes at most 63 bytes of path.
  std::memset(directory + field.offset, 0, field.length);
  std::memcpy(directory + field.offset, table->path.data(), std::min<size_t>(table->path.size(), field.length - 1));
  return true;
}

// Both files receive the same status, whether the rename succeeds or fails.
bool sb_rename(lfb* target, lfb* source, uint32_t) {
  SqlTable* to = sb_table_of(target);
  SqlTable* from = sb_table_of(source);
  if (!to || !from) {
    target->status = source->status = kFmOtherError;
    return false;
  }
  if (from->fields.empty() && sql_field_source.read) sql_field_source.read(source, from->fields);
  uint32_t status = 0;
  const bool renamed = sb_rename_table(*from, *to, status);
  target->status = source->status = status;
  return renamed;
}

bool sb_scratch(arb* access, STRM* stream) {
  SqlTable* table = table_of_stream(access, stream);
  if (!table) return false;
  // A table with open streams is refused before anything is sent to the server.
  if (table->opens > 0) {
    access->status = kFmScratchOpen;
    return false;
  }
  uint32_t status = 0;
  const bool dropped = sb_drop_table(*table, status);
  access->status = status;
  return dropped;
}

void sb_shutdown() {
  // Blocks give up their streams and tables before the connections are ended.
  for (auto& t : tables) {
    sb_forget_streams(*t);
    sb_release_table(*t);
  }
  tables.clear();
  sb_disconnect_all();
}

void sb_forget_after_fork() {
  // release gives up ownership without running the destructor, so the parent's blocks are not torn
  // down from the child. clear then removes only null pointers.
  for (auto& t : tables) static_cast<void>(t.release());
  tables.clear();
  sb_abandon_connections();
}

}  // namespace vorn
