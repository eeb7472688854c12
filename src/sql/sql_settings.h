// The settings texts of SQL files: "FMS Group" (bytes 289-544 of a SYSDFLT
// record, shared by the files that name the settings record) and "FMS
// Controls" (bytes 308-563 of a file's SYSDIR entry). Both are stored, so
// their grammar is fixed:
//
//   text       := { blanks statement }          (at most 256 characters;
//                                                 a NUL ends it early)
//   statement  := word blanks "=" blanks value terminator
//   value      := { literal | variable | function }
//   literal    := characters up to the terminator, ")" or "$"
//   variable   := "$db" | "$appl" | "$version" | "$file" | "$pid" | "$uid"
//               | "$uname"
//   function   := ("$ucase(" | "$lcase(" | "$pwd(") value ")"
//
// The terminator is ":" until a "terminator" statement makes the first
// character of its value the terminator of the statements after it. Words
// are matched by prefix in the order of the word table (sql_settings.cpp).
// Keywords: "terminator", "table_name", "server", "database", "proxy_db",
// "login_name", "login_pwd", "dsn", "sql_log", "dbg_log"; "server" and the
// two logs are accepted and change nothing, as is a statement whose word is
// a variable or a function. A variable's text and a password are appended
// without their blanks; a value loses its leading and trailing blanks.
//
// "$pwd(" gives a user's server password (the context's own_password; the
// driver takes it from the server password file, sql_passwords.h, never
// from the USER file). It is honoured only in the value of "login_pwd" and
// only for the user the session runs as; the password then goes to the
// connection and nowhere else (never into a log, an error text or SQL text).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// Results of a parse; the texts are those of the system-error lines.
enum class SettingsResult : uint8_t {
  kUndefined = 0,         // "Undefined State"
  kOk = 1,                // "Parse OK"
  kMissingKeyword = 2,    // "Missing Keyword"
  kMissingEquals = 3,     // "Missing '='"
  kSyntaxError = 4,       // "Syntax Error"
  kMissingTerminator = 5, // "Missing terminator"
  kMissingParen = 6,      // "Missing ')'"
  kNoOperand = 7,         // "Function requires operand"
  kPasswordRefused = 8,   // "Password not allowed here"
  kNameTooLong = 9,       // "Name too long"
};
const char* settings_result_text(SettingsResult result);

// Longest table and data-source name a database block holds.
constexpr size_t kSqlNameMax = 29;
// Longest proxy database id.
constexpr size_t kSqlProxyDbLength = 3;

// What the variables stand for while a file's texts are parsed.
struct SettingsContext {
  std::string_view db;       // 3 characters
  std::string_view appl;     // 3
  std::string_view version;  // 2
  std::string_view file;     // 8
  unsigned pid = 0;
  std::string uname;         // the operating-system user the session runs as
  // The server password of the session's own user; empty when there is
  // none. Null: "$pwd(" gives nothing.
  std::string (*own_password)() = nullptr;
};

// What the statements set. A later statement overrides an earlier one; the
// group's text is parsed first, then the file's own.
struct SqlSettings {
  std::string table_name;
  std::string dsn;
  std::string proxy_db;
  std::string login_name;
  std::string login_pwd;  // never logged or shown
  bool table_name_set = false;
};

struct SettingsParse {
  SettingsResult result = SettingsResult::kUndefined;
  size_t error_at = 0;  // where the failing statement's trouble starts
};

// Parses text (its first 256 characters at most) into settings.
SettingsParse sb_parse_settings(std::string_view text, const SettingsContext& context, SqlSettings& settings);

}  // namespace vorn
