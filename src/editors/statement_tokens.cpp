/*
 * Turns a statement's token constant from its stored decimal number into text and back, in place
 * in the operand area. se_xlate_token decides whether the second operand is such a constant, takes
 * the token group from the first operand's element, and passes the 22 constant bytes to to_text or
 * to_number. Both write only once they have a result, so a refused statement is unchanged. Blank
 * and "-1" stand for each other, and that pair needs no token look-up.
 */
#include "editors/statement_tokens.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/error_report.h"
#include "editors/statement_dictionary.h"
#include "editors/statement_layouts.h"

namespace vorn {

namespace {

constexpr size_t kConstantLen = 22;

std::string trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

// A decimal integer, optionally negative, and nothing else.
bool is_integer(const std::string& s) {
  // A lone "-" has size 1, so its sign is not skipped and the digit test refuses it.
  size_t i = s.size() > 1 && s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return s.size() <= 11;
}

// Blanks the whole field first, so no tail of a longer old value survives: "7" put over "YELLOW"
// leaves "7" and 21 blanks.
void put_constant(uint8_t* at, std::string_view text) {
  std::memset(at, ' ', kConstantLen);
  std::copy_n(text.data(), std::min(text.size(), kConstantLen), at);
}

bool to_text(uint8_t* constant, StatementDictionary& dict, std::string_view appl, std::string_view group) {
  const std::string c = trimmed(std::string_view(reinterpret_cast<const char*>(constant), kConstantLen));
  if (c == "-1") {
    put_constant(constant, "");
    return true;
  }
  if (!is_integer(c) || c[0] == '-') return true;  // not a token number: kept as stored
  std::string text;
  const dict_answer a = dict.token_text(appl, group, static_cast<int32_t>(std::stol(c)), text);
  if (a == dict_answer::kFound) {
    put_constant(constant, std::string_view(text).substr(0, kConstantLen));
    return true;
  }
  if (a == dict_answer::kNotFound || a == dict_answer::kNoFile) return true;  // the number stays
  err_report(dict.status, "Bad token read ", "SE2", __LINE__);
  return false;
}

bool to_number(uint8_t* constant, StatementDictionary& dict, std::string_view appl, std::string_view group) {
  const std::string c = trimmed(std::string_view(reinterpret_cast<const char*>(constant), kConstantLen));
  if (c.empty()) {
    put_constant(constant, "-1");
    return true;
  }
  int32_t number = 0;
  // The look-up comes before the integer test because a token's text may itself be digits: the
  // text "12" of token 3 has to be stored as "3".
  const dict_answer a = dict.token_number(appl, group, c, number);
  if (a == dict_answer::kFound) {
    put_constant(constant, std::to_string(number));
    return true;
  }
  if (is_integer(c)) return true;  // a number kept from the load
  err_report(dict.status, "Bad token read ", "SE2", __LINE__);
  return false;
}

}  // namespace

bool se_xlate_token(dstmt& stmt, StatementDictionary& dict, int direction) {
  const std::span<const layout_entry> group = se_layout_group(stmt.verb());
  const field_operand_entries first = se_field_operand(group, 0), second = se_field_operand(group, 1);
  if (!first.present() || !second.present()) return true;
  uint8_t* op = stmt.operands();
  const std::string_view appl(reinterpret_cast<const char*>(op + group[first.appl].offset), 3);
  // With a blank first application the first operand is a constant too, and no element can supply
  // a token group.
  if (std::memcmp(op + group[second.appl].offset, "   ", 3) != 0 || appl == "   ") return true;
  element_record e;
  const std::string_view name(reinterpret_cast<const char*>(op + group[first.name].offset), 22);
  const dict_answer a = dict.element(appl, name, e);
  if (a == dict_answer::kFailed) {
    err_report(dict.status, "Bad elem read ", "SE2", __LINE__);
    return false;
  }
  if (a != dict_answer::kFound || e[kElement.field("data_type").offset] != 5 ||
      get_u16(e.data(), kElement.field("token_len").offset) == 0)
    return true;
  // A view into `e`, which therefore has to outlive the conversion below.
  const std::string_view token_group(reinterpret_cast<const char*>(e.data() + kElement.field("ref_name").offset), 22);
  uint8_t* constant = op + group[second.name].offset;
  return direction == token_direction::kToText ? to_text(constant, dict, appl, token_group)
                                               : to_number(constant, dict, appl, token_group);
}

}  // namespace vorn
