/*
 * Turns statement records into fixed-column text and into the attribute runs that go with it.
 * se_gen_stmt blanks the line, lays conditions, keyword and tail, then lets each layout entry
 * overwrite its part of the tail with the text from se_field_text. asm_stmt_chr walks layout
 * entries in the same way, so that attributes fall on the columns of the fields. se_gen_stmt may
 * write to the statement it is given, which is why the se_stmt_text forms work on copies.
 */
#include "editors/display_line.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "editors/statement_layouts.h"
#include "editors/statement_tokens.h"

namespace vorn {

namespace {

constexpr const char* kInvocationNames[] = {"SUBPROCESS", "RELATED   ", "DETACHED  "};
constexpr const char* kRelationNames[] = {"EQ", "GE", "GT", "LE", "LT", "NE", "IN", "EX"};
constexpr const char* kAreaNames[] = {"FIELD", "FILE", "RECORD", "STORE RECORD", "STORE FIELD", "DEFAULT RECORD",
                                      "DEFAULT FIELD"};

// Lays text into the line from a 0-based position, cut to the width.
void lay(se_blk& blk, int pos, std::string_view text) {
  // Text past the width is dropped without notice. Only the right edge is checked, so pos must not
  // be negative.
  const int width = blk.width();
  for (size_t i = 0; i < text.size() && pos + static_cast<int>(i) < width; ++i) blk.line[pos + i] = text[i];
}

bool is_number_type(uint16_t type) {
  using namespace field_type;
  return type == kAppearance || type == kAppearanceAt || type == kRowColumn || type == kLoopLabel ||
         type == kLoopNumber;
}

// The insert default of an entry, laid into the operand area when a new
// statement's operands are being entered.
void apply_insert_default(const se_blk& blk, const layout_entry& e, uint8_t* op) {
  using namespace field_type;
  // Flag and type together pick the default: under kDefaultAppl a number field gets the number 1,
  // shown as 001, and an invocation gets 2, shown as DETACHED. Types not named here keep the bytes
  // they hold.
  if (e.flags & layout_flag::kDefaultAppl) {
    if (e.type == kAppl) std::memcpy(op + e.offset, blk.appl, 3);
    else if (is_number_type(e.type)) put_num3(op, e.offset, {1, appearance_kind::kNumber});
    else if (e.type == kInvocation) op[e.offset] = 2;
    else if (e.type == kDigitByte || e.type == kDigitByte24) op[e.offset] = 0;
  }
  // Yes/no fields hold the characters '1' and '0', while kDigit below holds a binary value;
  // se_field_text reads both back in these forms.
  if (e.type == kYesNo) {
    if (e.flags & layout_flag::kDefaultYes) op[e.offset] = '1';
    else if (e.flags & layout_flag::kDefaultNo) op[e.offset] = '0';
  }
  if (e.type == kDigit && (e.flags & layout_flag::kDefaultOne)) op[e.offset] = 1;
}

std::string padded(std::string_view s, size_t width) {
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

}  // namespace

void se_fmt_num3(char out[3], num3 v) {
  if (v.kind == appearance_kind::kNumber) {
    // For example 407 gives 4, 0 and 7, while -7 is negated before the division and gives "-07".
    if (v.value >= 0 && v.value <= 999) {
      out[0] = static_cast<char>('0' + v.value / 100);
      out[1] = static_cast<char>('0' + v.value / 10 % 10);
      out[2] = static_cast<char>('0' + v.value % 10);
    } else if (v.value < 0 && v.value >= -99) {
      out[0] = '-';
      out[1] = static_cast<char>('0' + -v.value / 10);
      out[2] = static_cast<char>('0' + -v.value % 10);
    } else {
      // Out of what three characters can show (the parser keeps such a
      // stored value while its text is left as shown).
      std::memcpy(out, "???", 3);
    }
  } else if (v.kind == appearance_kind::kCode) {
    // The two characters share one 16-bit word with the first in the low byte, so 0x4241 shows as
    // "AB ".
    const uint16_t word = static_cast<uint16_t>(v.value);
    out[0] = static_cast<char>(word & 0xFF);
    out[1] = static_cast<char>(word >> 8);
    out[2] = ' ';
  } else if (v.kind == appearance_kind::kAll) {
    std::memcpy(out, "ALL", 3);
  } else {
    std::memcpy(out, "   ", 3);
  }
}

// The result is filled or cut to e.shown characters for each type but kHidden, so laying it also
// wipes whatever tail text lies under the field.
std::string se_field_text(const layout_entry& e, const uint8_t* op) {
  using namespace field_type;
  const uint8_t b = op[e.offset];
  switch (e.type) {
    case kHidden:
      return {};
    case kAppl:
      // This one id is shown as dashes over the whole field instead of its characters.
      if (std::memcmp(op + e.offset, "0LA", 3) == 0) return std::string(e.shown, '-');
      return padded(std::string_view(reinterpret_cast<const char*>(op + e.offset), 3), e.shown);
    case kAppearance: case kAppearanceAt: case kRowColumn: case kLoopLabel: case kLoopNumber: {
      char three[3];
      se_fmt_num3(three, get_num3(op, e.offset));
      return padded(std::string_view(three, 3), e.shown);
    }
    case kInvocation:
      // A byte beyond the name table gives a blank field instead of an index past its end.
      // Relation and area codes are guarded likewise, but count from 1.
      return padded(b <= 2 ? kInvocationNames[b] : "", e.shown);
    case kDigitByte: case kDigitByte24: case kDigit:
      return padded(std::string(1, static_cast<char>(b + '0')), e.shown);
    case kRelation: case kInEx:
      // kRelation accepts codes 1 to 8; kInEx accepts only 7 and 8, the names IN and EX.
      return padded(b >= 1 && b <= 8 && (e.type == kRelation || b >= 7) ? kRelationNames[b - 1] : "", e.shown);
    case kYesNo:
      return padded(b == '1' ? "Y" : "N", e.shown);
    case kArea: case kAreaWide:
      return padded(b >= 1 && b <= 7 ? kAreaNames[b - 1] : "", e.shown);
    default:  // the text types
      return padded(std::string_view(reinterpret_cast<const char*>(op + e.offset), std::min(e.stored, e.shown)),
                    e.shown);
  }
}

bool se_gen_stmt(se_blk& blk, dstmt& stmt, int row, bool no_keyword) {
  std::memset(blk.line, ' ', sizeof blk.line);
  uint16_t verb = stmt.verb();
  // A comment line whose keyword was not known keeps its code and shows
  // its operand area as one text; any other line without a verb is a new
  // line, shown with the layout of LABEL.
  const bool unknown_comment = verb >= kVerbCount && stmt.is_comment();
  if (verb >= kVerbCount && !unknown_comment) {
    // The change reaches the caller's statement, not just the display. Conditions and keyword are
    // not laid on this path, so those columns stay blank.
    stmt.set_verb(kVerbLabel);
    verb = kVerbLabel;
  } else {
    lay(blk, kCondColumn - 1, std::string_view(stmt.cond(), kCondLen));
    if (!no_keyword && !unknown_comment) {
      std::string_view keyword = verb_keyword(verb);
      if (blk.bold && verb == kVerbBright) keyword = "BOLD    ";
      if (blk.bold && verb == kVerbDim) keyword = "NO BOLD ";
      lay(blk, kKeywordColumn - 1, keyword);
    }
  }
  if (!no_keyword) lay(blk, kOperandColumn - 1, se_tail(verb));
  const uint16_t layout_verb = unknown_comment ? uint16_t{kVerbComment} : verb;
  const std::span<const layout_entry> group = se_layout_group(layout_verb);
  for (const layout_entry& e : group) {
    // Defaults go into the operands before the text is taken, so the same call already shows them.
    // Callers that pass row 0 never have their operands filled, whatever the selection mode.
    if (row >= 1 && blk.sel_mode == sel_mode::kInsertOperands) apply_insert_default(blk, e, stmt.operands());
    lay(blk, kOperandColumn - 1 + e.column, se_field_text(e, stmt.operands()));
  }
  return true;
}

std::string se_stmt_text(const dstmt& stmt, bool bold, StatementDictionary& dict) {
  dstmt copy = stmt;
  se_xlate_token(copy, dict, token_direction::kToText);
  return se_stmt_text(copy, bold);
}

namespace {

bool text_verb(uint16_t verb) {
  for (uint16_t v : {0, 1, 14, 34, 45, 83})
    if (verb == v) return true;
  return false;
}

// A part's attribute: its base word, the toggle, what the selection mode
// adds (edited_in: the modes in which `edited` is ORed in).
uint32_t part_attribute(const se_blk& blk, uint32_t base, bool toggle, std::initializer_list<uint16_t> edited_in,
                        uint32_t edited) {
  // The toggle turns 8202 into 9226. Edited and range bits are ORed because they share bit 64,
  // which adding would carry into the next bit.
  uint32_t a = base + (toggle ? line_attr::kToggle : 0);
  for (uint16_t m : edited_in)
    if (blk.sel_mode == m) a |= edited;
  if (blk.sel_mode == sel_mode::kRangeDraw) a |= line_attr::kRange;
  return a;
}

}  // namespace

std::vector<line_chr> asm_stmt_chr(const se_blk& blk, const dstmt& stmt) {
  const uint16_t verb = stmt.verb() >= kVerbCount ? uint16_t{kVerbLabel} : stmt.verb();
  // The inequality does the inversion: an ordinary verb gets the toggle bit when upper_lower is
  // on, a free-text verb when it is off.
  const bool toggle = blk.upper_lower != text_verb(verb);
  const uint32_t protect = blk.sel_mode == sel_mode::kRangeDraw ? line_attr::kRange : 0;
  std::vector<line_chr> out;
  if (verb == kVerbComment || verb == kVerbComment2 || verb == kVerbLabel) {
    out.push_back({1, 6, protect});
  } else {
    out.push_back({kCondColumn, kCondLen,
                   part_attribute(blk, line_attr::kConditions, toggle, {sel_mode::kChange, sel_mode::kInsertOperands},
                                  line_attr::kEditedConditions)});
    out.push_back({6, 1, protect});
  }
  out.push_back({kKeywordColumn, static_cast<int>(kVerbKeywordLen),
                 part_attribute(blk, line_attr::kText, toggle, {sel_mode::kInsertKeyword}, line_attr::kEdited)});
  out.push_back({15, 1, protect});
  // Marks the operand offsets that shown fields take, so that the loop below can protect the rest.
  // This relies on each shown layout entry ending within kOperandShownLen.
  bool covered[kOperandShownLen] = {};
  for (const layout_entry& e : se_layout_group(verb)) {
    if (e.type == field_type::kHidden) continue;
    out.push_back({kOperandColumn + e.column, e.shown,
                   part_attribute(blk, line_attr::kText, toggle, {sel_mode::kChange, sel_mode::kInsertOperands},
                                  line_attr::kEdited)});
    for (int c = e.column; c < e.column + e.shown; ++c) covered[c] = true;
  }
  // Each pass skips a covered offset or takes a whole uncovered stretch. With fields on offsets
  // 0-7 and 10-11, the first run starts at offset 8, column 24, and is 2 long.
  for (int c = 0; c < kOperandShownLen;) {
    if (covered[c]) {
      ++c;
      continue;
    }
    const int start = c;
    while (c < kOperandShownLen && !covered[c]) ++c;
    out.push_back({kOperandColumn + start, c - start, protect});
  }
  return out;
}

std::string se_stmt_text(const dstmt& stmt, bool bold) {
  se_blk blk;
  blk.bold = bold;
  dstmt copy = stmt;
  se_gen_stmt(blk, copy, 0, false);
  return std::string(blk.line, kLineLen);
}

}  // namespace vorn
