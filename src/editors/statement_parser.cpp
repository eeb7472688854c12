/*
 * Turns the text of a display line back into a statement record and, when the line is refused,
 * finds the column for the cursor. se_degen_stmt reads the conditions, then the keyword, whose
 * verb picks the layout group, then the fields through read_field, which writes the operand area
 * and returns a state. Fields with unchanged text get their old bytes back. The states and bytes
 * then feed the required-field check, validate and se_chk_opnd, so these have to run last, and the
 * leftmost fault they report is the one shown.
 */
#include "editors/statement_parser.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "editors/display_line.h"
#include "editors/statement_validation.h"

namespace vorn {

namespace {

using namespace field_type;

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool all_blank(std::string_view s) { return trim(s).empty(); }

// The code of a text among names (index + first), or -1.
int code_of(std::string_view text, std::initializer_list<std::string_view> names, int first) {
  // The place in the list is the stored code: {"IN", "EX"} with first = 7 gives 7 and 8.
  // Reordering a list or inserting a name changes the meaning of statements already stored.
  int code = first;
  for (std::string_view n : names) {
    if (trim(text) == n) return code;
    ++code;
  }
  return -1;
}

bool is_number_type(uint16_t type) {
  return type == kAppearance || type == kAppearanceAt || type == kRowColumn || type == kLoopLabel ||
         type == kLoopNumber;
}

// Reads a three-character number into the operand area. A zero number
// means no appearance, except for loop numbers (BEG LOOP) and for the
// fields of CNV TEXT other than its second appearance.
field_state read_number(const layout_entry& e, std::string_view text, uint16_t verb, uint8_t* op) {
  // A loop label is shown in two columns, while se_parse_num3 reads exactly three characters, so
  // short text is filled up with blanks.
  char three[3] = {' ', ' ', ' '};
  std::copy_n(text.data(), std::min<size_t>(3, text.size()), three);
  num3 v;
  if (!se_parse_num3(three, v, e.type)) return kFieldInvalid;
  const bool zero_counts = verb == kVerbBegLoop || (verb == kVerbCnvText && e.offset != 30);
  if (v.kind == appearance_kind::kNumber && v.value == 0 && !zero_counts) v.kind = appearance_kind::kNone;
  put_num3(op, e.offset, v);
  // A zero read as none is shown blank again, and counts as blank here
  // too: a required field must not take a value it cannot show.
  return v.kind == appearance_kind::kNone ? kFieldBlank : kFieldValid;
}

// Stores a one-byte code, or refuses the text.
field_state store_code(int code, uint8_t* at) {
  // Callers pass -1 for text they could not read. The byte then keeps the blank that se_degen_stmt
  // put there.
  if (code < 0) return kFieldInvalid;
  *at = static_cast<uint8_t>(code);
  return kFieldValid;
}

// Reads the display text of one entry into the operand area.
field_state read_field(const layout_entry& e, std::string_view text, uint16_t verb, uint8_t* op, parse_facts& facts) {
  if (e.type == kHidden) return kFieldValid;
  // Numbers go ahead of the blank test because a blank one must still be written, as value 0 and
  // kind kNone. Left alone, its four blank bytes would read back as 0x2020, that is 8224, for both
  // value and kind.
  if (is_number_type(e.type)) return read_number(e, text, verb, op);
  if (all_blank(text)) return kFieldBlank;
  uint8_t* at = op + e.offset;
  const std::string_view t = trim(text);
  switch (e.type) {
    case kText: case kText6: case kFileName:
      // The untrimmed text is copied, so leading blanks keep their place in the stored field.
      std::copy_n(text.data(), std::min<size_t>(e.stored, text.size()), at);
      return kFieldValid;
    case kAppl:
      std::memcpy(at, t == "---" ? "0LA" : text.data(), 3);
      return kFieldValid;
    case kName:
      // A name shows 22 columns but has 23 stored bytes; the last one stays blank from the
      // clearing of the operand area.
      std::copy_n(text.data(), std::min<size_t>(e.stored, text.size()), at);
      return kFieldValid;
    case kInvocation:
      return store_code(code_of(text, {"SUBPROCESS", "RELATED", "DETACHED"}, 0), at);
    case kDigitByte:
      return store_code(t.size() == 1 && t[0] >= '0' && t[0] <= '3' ? t[0] - '0' : -1, at);
    case kRelation:
      return store_code(code_of(text, {"EQ", "GE", "GT", "LE", "LT", "NE", "IN", "EX"}, 1), at);
    case kOperator:
      if (t.size() != 1 || std::string_view("+-*/PM").find(t[0]) == std::string_view::npos) return kFieldInvalid;
      *at = static_cast<uint8_t>(t[0]);
      facts.operator_flag = facts.operator_flag || t[0] == 'P' || t[0] == 'M';
      return kFieldValid;
    case kYesNo:
      if (t == "Y" || t == "y") return store_code('1', at);
      if (t == "N" || t == "n") return store_code('0', at);
      return kFieldInvalid;
    case kDigit:
      return store_code(t.size() == 1 && t[0] >= '0' && t[0] <= '9' ? t[0] - '0' : -1, at);
    case kInEx:
      // Starting at 7 gives IN and EX the same codes they have as the last two names of the
      // kRelation list.
      return store_code(code_of(text, {"IN", "EX"}, 7), at);
    case kDigitChar:
      return store_code(t.size() == 1 && t[0] >= '1' && t[0] <= '8' ? t[0] : -1, at);
    case kArea: case kAreaWide: {
      // Both lists use one numbering: RECORD is 3, DEFAULT RECORD 6 and DEFAULT FIELD 7 in either,
      // so a name has to keep its position in both.
      const int code = e.type == kArea
                           ? code_of(text, {"FIELD", "", "RECORD", "", "", "DEFAULT RECORD", "DEFAULT FIELD"}, 1)
                           : code_of(text, {"FIELD", "FILE", "RECORD", "STORE RECORD", "STORE FIELD",
                                            "DEFAULT RECORD", "DEFAULT FIELD"}, 1);
      // A refused text gives -1, which would become 65535 in the unsigned field; 0 stands for no
      // area.
      facts.area = code > 0 ? static_cast<uint16_t>(code) : 0;
      facts.area_field = code == 1;
      return store_code(code, at);
    }
    case kLS:
      return t == "L" || t == "S" ? store_code(t[0], at) : kFieldInvalid;
    case kDigits:
      if (t.find_first_not_of("0123456789") != std::string_view::npos) return kFieldInvalid;
      std::copy_n(text.data(), std::min<size_t>(e.stored, text.size()), at);
      return kFieldValid;
    case kFromInto:
      if (t != "FROM" && t != "INTO") return kFieldInvalid;
      std::memcpy(at, t.data(), 4);
      return kFieldValid;
    case kDigitByte24:
      return store_code(t.size() == 1 && t[0] >= '0' && t[0] <= '2' ? t[0] - '0' : -1, at);
    default:
      return kFieldInvalid;  // a layout type this reader does not know (the table is checked by the tests)
  }
}

// Checks the condition columns: a run of T, F and - followed by blanks.
bool conditions_valid(const char* c) {
  // The two loops allow one change from marks to blanks. "TF-  " and five blanks pass, while "T F
  // " stops at the F with i = 2 and is refused.
  int i = 0;
  while (i < kCondLen && (c[i] == 'T' || c[i] == 'F' || c[i] == '-')) ++i;
  while (i < kCondLen && c[i] == ' ') ++i;
  return i == kCondLen;
}

uint16_t keyword_code(const se_blk& blk) {
  // Columns count from 1, so the keyword starts at index 6. It is compared with its trailing
  // blanks, and in bold mode the two bold spellings are settled before the general lookup.
  std::string_view keyword(blk.line + kKeywordColumn - 1, kVerbKeywordLen);
  if (blk.bold && keyword == "BOLD    ") return kVerbBright;
  if (blk.bold && keyword == "NO BOLD ") return kVerbDim;
  return verb_code_of(keyword);
}

void lower_error(int& error_col, int col) {
  // A negative column means no fault. With 27 noted first and 0 reported later the result is 0; a
  // later 34 would change nothing.
  if (col >= 0 && (error_col < 0 || col < error_col)) error_col = col;
}

// A field left as the statement showed it keeps its stored bytes.
void keep_unchanged_fields(const dstmt& old, const std::span<const layout_entry> group, std::string_view line,
                           dstmt& stmt, std::vector<field_state>& states) {
  for (size_t i = 0; i < group.size(); ++i) {
    const layout_entry& e = group[i];
    const std::string shown = se_field_text(e, old.operands());
    if (line.substr(kOperandColumn - 1 + e.column, shown.size()) != shown) continue;
    std::memcpy(stmt.operands() + e.offset, old.operands() + e.offset, e.stored);
    // The text may be one that read_field refuses, but the old bytes have just replaced what it
    // read, so the refusal no longer applies.
    if (states[i] == kFieldInvalid) states[i] = all_blank(shown) ? kFieldBlank : kFieldValid;
  }
}

// The layout column of the application id of the field operand that
// holds a column, or -1.
int operand_appl_column(std::span<const layout_entry> group, int column) {
  // In L3 a fault at column 61, the appearance of the second operand, gives 34, where that
  // operand's application is shown. A fault at column 31, the relation, belongs to neither operand
  // and gives -1.
  for (int which = 0; which < 2; ++which) {
    const field_operand_entries f = se_field_operand(group, which);
    if (!f.present()) continue;
    for (int i : {f.appearance, f.appl, f.name})
      if (i >= 0 && group[i].column == column) return group[f.appl].column;
  }
  return -1;
}

}  // namespace

// Blanks are skipped wherever they stand, so " 12", "12 " and "1 2" all give 12. Digits and
// letters exclude each other, and a minus has to come first and be followed by a digit. Three
// characters limit the value to -99 through 999, which fits the 16-bit field. On false, out is
// left untouched.
bool se_parse_num3(const char text[3], num3& out, uint16_t type) {
  if (std::string_view(text, 3) == "ALL" && (type == kAppearance || type == kAppearanceAt)) {
    out = {0, appearance_kind::kAll};
    return true;
  }
  bool minus = false;
  int digits = 0, value = 0;
  char letters[2] = {' ', ' '};
  int nletters = 0;
  for (int i = 0; i < 3; ++i) {
    const char c = text[i];
    if (c == ' ') continue;
    if (c == '-') {
      if (minus || digits || nletters) return false;
      minus = true;
    } else if (c >= '0' && c <= '9') {
      ++digits;
      value = value * 10 + (c - '0');
    } else if (c >= 'A' && c <= 'Z') {
      if (nletters == 2 || (nletters == 1 && c != 'I')) return false;
      letters[nletters++] = c;
    } else {
      return false;
    }
  }
  if (digits && nletters) return false;
  if (nletters && minus) return false;
  if (minus && (type == kRowColumn || type == kLoopLabel)) return false;
  if (digits && type == kLoopLabel) return false;
  if (minus && !digits) return false;
  if (nletters) {
    // The first letter goes into the low byte and the second, or a blank, into the high byte: "CI"
    // gives 0x4943 and "C" alone 0x2043.
    out = {static_cast<int16_t>(static_cast<uint8_t>(letters[0]) | static_cast<uint8_t>(letters[1]) << 8),
           appearance_kind::kCode};
  } else if (digits) {
    out = {static_cast<int16_t>(minus ? -value : value), appearance_kind::kNumber};
  } else {
    out = {0, appearance_kind::kNone};
  }
  return true;
}

// On entry stmt must hold the statement the line was shown from, because unchanged fields are
// taken from it. It is overwritten from the first step on, also when the line is then refused, so
// a caller that may need the earlier statement keeps its own copy.
bool se_degen_stmt(se_blk& blk, dstmt& stmt, int* error_col, int* appl_col) {
  // Has to be taken before the operand area is cleared on the next line.
  const dstmt old = stmt;
  std::memset(stmt.operands(), ' ', kOperandAreaLen);
  const std::string_view line(blk.line, kLineLen);
  const bool comment = blk.line[0] == 'C';
  if (!comment && !conditions_valid(blk.line)) {
    if (error_col) *error_col = kCondColumn;
    return false;
  }
  std::memcpy(stmt.cond(), blk.line, kCondLen);
  const uint16_t verb = keyword_code(blk);
  if (verb == kVerbNone && !comment) {
    if (error_col) *error_col = kKeywordColumn;
    return false;
  }
  stmt.set_verb(verb);

  parse_facts facts;
  // A comment line whose keyword is a known verb is still read by that verb's fields; with an
  // unknown keyword the comment verb's group is used.
  facts.group = se_layout_group(verb == kVerbNone ? uint16_t{kVerbComment} : verb);
  facts.states.assign(facts.group.size(), kFieldValid);
  for (size_t i = 0; i < facts.group.size(); ++i) {
    const layout_entry& e = facts.group[i];
    // For shown fields entries_fit keeps 15 + column + shown at 79 or less, so the slice has its
    // full width. The three-byte application copy in read_field depends on that.
    facts.states[i] = read_field(e, line.substr(kOperandColumn - 1 + e.column, e.shown), verb, stmt.operands(), facts);
  }
  // Under another verb the same offsets can belong to other fields, so old bytes are kept only
  // while the verb stays the same.
  if (old.verb() == verb) keep_unchanged_fields(old, facts.group, line, stmt, facts.states);
  if (!error_col) return true;

  int err = -1, appl = -1;
  // A name found only among the system fields of "0LA" stands for them.
  if (const field_operand_entries first = se_field_operand(facts.group, 0); first.present()) {
    const uint8_t* op = stmt.operands();
    const std::string_view appl_id(reinterpret_cast<const char*>(op + facts.group[first.appl].offset), 3);
    const std::string_view name(reinterpret_cast<const char*>(op + facts.group[first.name].offset), 22);
    if (se_find_0la_fld(blk, appl_id, name)) {
      // Marking the application valid lets a blank but required one pass the loop below, so this
      // has to happen before it.
      facts.states[first.appl] = kFieldValid;
      blk.redisplay = true;
    }
  }
  // The whole group is scanned because entries run by offset: in L3 a bad appearance at column 27
  // is met before a missing application at column 0, and the cursor belongs at 0.
  for (size_t i = 0; i < facts.group.size(); ++i) {
    const layout_entry& e = facts.group[i];
    // Text that fits no reading of its field is refused wherever it
    // stands; a required field must be filled.
    if (facts.states[i] == kFieldInvalid || ((e.flags & layout_flag::kRequired) && facts.states[i] != kFieldValid))
      lower_error(err, e.column);
  }
  if (err >= 0) appl = operand_appl_column(facts.group, err);
  if (!comment && blk.dict) {
    int v_err = -1, v_appl = -1;
    // A dictionary fault takes over only when it lies further left than the one already found, and
    // then brings its own application column with it.
    if (!validate(blk, stmt, facts, v_err, v_appl) && v_err >= 0 && (err < 0 || v_err < err)) {
      err = v_err;
      appl = v_appl;
    }
  }
  if (err >= 0) {
    int chk = -1;
    // Asked only once a fault is known, and able only to move the cursor further left.
    if (!se_chk_opnd(stmt, facts.states, chk) && chk >= 0 && chk < err) err = chk;
    *error_col = kOperandColumn + err;
    if (appl_col) *appl_col = appl >= 0 ? kOperandColumn + appl : 0;
    return false;
  }
  if (facts.warning_col >= 0) {
    blk.warning_pending = true;
    blk.file_warning = facts.warning_entry >= 0 && facts.group[facts.warning_entry].type == kFileName;
    *error_col = kOperandColumn + facts.warning_col;
  }
  return true;
}

}  // namespace vorn
