// The settings-text parser (the grammar is at the top of sql_settings.h).
#include "sql/sql_settings.h"

#include <array>

namespace vorn {

namespace {

constexpr size_t kTextMax = 256;

enum class Word : uint8_t {
  kTerminator, kTableName, kServer, kDatabase, kProxyDb, kLoginName, kLoginPwd, kDsn, kSqlLog, kDbgLog,
  kDb, kAppl, kVersion, kFile, kPid, kUid, kUname, kUcase, kLcase, kPwd,
};

struct WordEntry {
  std::string_view text;
  Word word;
};

// Matched by prefix, first match wins.
constexpr std::array<WordEntry, 20> kWords{{
    {"terminator", Word::kTerminator}, {"table_name", Word::kTableName}, {"server", Word::kServer},
    {"database", Word::kDatabase},     {"proxy_db", Word::kProxyDb},     {"login_name", Word::kLoginName},
    {"login_pwd", Word::kLoginPwd},    {"dsn", Word::kDsn},              {"sql_log", Word::kSqlLog},
    {"dbg_log", Word::kDbgLog},        {"$db", Word::kDb},               {"$appl", Word::kAppl},
    {"$version", Word::kVersion},      {"$file", Word::kFile},           {"$pid", Word::kPid},
    {"$uid", Word::kUid},              {"$uname", Word::kUname},         {"$ucase(", Word::kUcase},
    {"$lcase(", Word::kLcase},         {"$pwd(", Word::kPwd},
}};

// The words of these three end in "(", so once one is matched the position stands on the first
// character of its operand.
bool is_function(Word w) { return w == Word::kUcase || w == Word::kLcase || w == Word::kPwd; }

// Strips spaces only, so a tab or an inner space stays. Text that is all spaces or empty gives an
// empty view. The result points into the argument, which must outlive it.
std::string_view without_blanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

class Parser {
 public:
  // The limit is the smallest of the length, 256 and the place of the first NUL; find gives the
  // largest size_t when there is no NUL, so it drops out. A text of 300 characters with a NUL at
  // 40 is read to 40, without one to 256. Only a view is kept, so the caller's text must outlive
  // the parser.
  Parser(std::string_view text, const SettingsContext& context, SqlSettings& settings)
      : text_(text.substr(0, std::min(text.size(), std::min(kTextMax, text.find('\0')))) ),
        context_(context),
        settings_(settings) {}

  // Each statement takes effect as soon as it is parsed, so when a later one fails the settings
  // made by those before it remain. An empty or blank text is kOk.
  SettingsParse run() {
    for (;;) {
      skip_blanks();
      if (at_end()) return {SettingsResult::kOk, 0};
      if (const SettingsResult r = statement(); r != SettingsResult::kOk) return {r, error_at_};
    }
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  void skip_blanks() {
    while (!at_end() && text_[pos_] == ' ') ++pos_;
  }
  SettingsResult fail(SettingsResult result, size_t at) {
    error_at_ = at;
    return result;
  }

  // No end of word is looked for: "dsnx=a:" matches "dsn", and the statement then fails with
  // kMissingEquals at the "x", position 3.
  const WordEntry* match_word() const {
    for (const WordEntry& entry : kWords)
      if (text_.substr(pos_).starts_with(entry.text)) return &entry;
    return nullptr;
  }

  SettingsResult statement() {
    const WordEntry* entry = match_word();
    if (!entry) return fail(SettingsResult::kMissingKeyword, pos_);
    pos_ += entry->text.size();
    skip_blanks();
    if (at_end() || text_[pos_] != '=') return fail(SettingsResult::kMissingEquals, pos_);
    ++pos_;
    skip_blanks();
    const size_t value_at = pos_;
    std::string value;
    if (const SettingsResult r = parse_value(value, entry->word == Word::kLoginPwd); r != SettingsResult::kOk) return r;
    // The last statement needs its terminator too; without it the value is parsed but not applied.
    if (at_end()) return fail(SettingsResult::kMissingTerminator, pos_);
    if (text_[pos_] == ')') return fail(SettingsResult::kSyntaxError, pos_);
    ++pos_;  // the terminator in force when the statement began
    // The start of the value is passed on because the position is already past the terminator, and
    // a name that is too long is reported where it begins.
    return apply(entry->word, std::string(without_blanks(value)), value_at);
  }

  // Literals, variables and functions up to the terminator, a ")" or the
  // end of the text.
  SettingsResult parse_value(std::string& out, bool password_allowed) {
    // Calls itself for a function's operand. The inner call stops at ")" without consuming it, and
    // the outer one checks and skips it. A terminator ends an operand as well, so "$ucase(ab:"
    // becomes kMissingParen.
    while (!at_end() && text_[pos_] != terminator_ && text_[pos_] != ')') {
      if (text_[pos_] != '$') {
        out += text_[pos_++];
        continue;
      }
      const size_t word_at = pos_;
      const WordEntry* entry = match_word();
      if (!entry || entry->text[0] != '$') return fail(SettingsResult::kMissingKeyword, word_at);
      pos_ += entry->text.size();
      if (!is_function(entry->word)) {
        out += without_blanks(variable(entry->word));
        continue;
      }
      std::string operand;
      if (const SettingsResult r = parse_value(operand, password_allowed); r != SettingsResult::kOk) return r;
      if (at_end() || text_[pos_] != ')') return fail(SettingsResult::kMissingParen, pos_);
      // Tested before blanks are stripped: "$ucase( )" passes, while "$ucase()" and "$ucase($uid)"
      // fail, since "$uid" adds nothing.
      if (operand.empty()) return fail(SettingsResult::kNoOperand, word_at);
      ++pos_;
      if (entry->word == Word::kPwd) {
        // The permission is handed down through nested functions, so "$lcase($pwd(" works within
        // "login_pwd" too. The operand is only compared with the user's name, case included, and
        // is not itself added to the value.
        if (!password_allowed || without_blanks(operand) != without_blanks(context_.uname))
          return fail(SettingsResult::kPasswordRefused, word_at);
        if (context_.own_password) out += without_blanks(context_.own_password());
        continue;
      }
      for (char& c : operand)
        if (entry->word == Word::kUcase && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (entry->word == Word::kLcase && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      out += operand;
    }
    return SettingsResult::kOk;
  }

  std::string variable(Word w) const {
    switch (w) {
      case Word::kDb: return std::string(context_.db);
      case Word::kAppl: return std::string(context_.appl);
      case Word::kVersion: return std::string(context_.version);
      case Word::kFile: return std::string(context_.file);
      case Word::kPid: return std::to_string(context_.pid);
      case Word::kUname: return context_.uname;
      default: return {};  // "$uid" stands for nothing
    }
  }

  SettingsResult apply(Word w, std::string value, size_t value_at) {
    // A longer name is refused, not cut, and the field keeps what it held before.
    auto name = [&](std::string& field) {
      if (value.size() > kSqlNameMax) return fail(SettingsResult::kNameTooLong, value_at);
      field = std::move(value);
      return SettingsResult::kOk;
    };
    switch (w) {
      case Word::kTerminator:
        // "terminator=;:dsn=a:b;" sets the data source "a:b": the first statement still ends at
        // ":", the second at ";". An empty value leaves the terminator as it is.
        if (!value.empty()) terminator_ = value[0];
        return SettingsResult::kOk;
      case Word::kTableName:
        settings_.table_name_set = true;
        return name(settings_.table_name);
      case Word::kDatabase:
      case Word::kDsn: return name(settings_.dsn);
      // Unlike the names above, a longer id is cut to its first 3 characters without an error.
      case Word::kProxyDb: settings_.proxy_db = value.substr(0, kSqlProxyDbLength); return SettingsResult::kOk;
      case Word::kLoginName: settings_.login_name = std::move(value); return SettingsResult::kOk;
      case Word::kLoginPwd: settings_.login_pwd = std::move(value); return SettingsResult::kOk;
      default: return SettingsResult::kOk;  // accepted, no effect
    }
  }

  std::string_view text_;
  const SettingsContext& context_;
  SqlSettings& settings_;
  size_t pos_ = 0;
  size_t error_at_ = 0;
  char terminator_ = ':';
};

}  // namespace

const char* settings_result_text(SettingsResult result) {
  switch (result) {
    case SettingsResult::kOk: return "Parse OK";
    case SettingsResult::kMissingKeyword: return "Missing Keyword";
    case SettingsResult::kMissingEquals: return "Missing '='";
    case SettingsResult::kSyntaxError: return "Syntax Error";
    case SettingsResult::kMissingTerminator: return "Missing terminator";
    case SettingsResult::kMissingParen: return "Missing ')'";
    case SettingsResult::kNoOperand: return "Function requires operand";
    case SettingsResult::kPasswordRefused: return "Password not allowed here";
    case SettingsResult::kNameTooLong: return "Name too long";
    default: return "Undefined State";
  }
}

// A new parser for each text means the terminator is ":" again at the start, whatever an earlier
// text made it, while the settings carry over from call to call.
SettingsParse sb_parse_settings(std::string_view text, const SettingsContext& context, SqlSettings& settings) {
  return Parser(text, context, settings).run();
}

}  // namespace vorn
