/*
 * Checks a parsed statement against the dictionary and gives the layout columns of the first
 * error. validate builds a Checker for one statement; its run takes the file or COPY checks, then
 * the first operand, then the second, and stops at the first refusal. The order matters: the file
 * check leaves the file kind that the BEG AT type test reads, and the first operand's type test
 * leaves the flag CNV BIN needs for the second. The checks also write to their input, since
 * look_up may change an application id in the statement and warnings go into the parse facts.
 */
#include "editors/statement_validation.h"

#include <cstring>
#include <string>

#include "conversions/conversion_block.h"
#include "conversions/universal_value.h"
#include "core/bytes.h"
#include "core/record_initialisers.h"
#include "core/error_report.h"
#include "editors/statement_dictionary.h"

namespace vorn {

namespace {

using namespace field_type;

constexpr size_t kElemName = kElement.field("name").offset;
constexpr size_t kElemGroup = kElement.field("ref_name").offset;
constexpr size_t kElemLength = kElement.field("length").offset;
constexpr size_t kElemOccurs = kElement.field("occurs").offset;
constexpr size_t kElemKeyKind = kElement.field("key_kind").offset;
constexpr size_t kElemType = kElement.field("data_type").offset;
constexpr size_t kElemTokenLen = kElement.field("token_len").offset;
constexpr size_t kFileKind = kFile.field("org").offset;  // the file's kind: 1 and 2 matter here
// Pins the offsets, so a change to the record layouts that moves one of these fields stops the
// build here.
static_assert(kElemName == 5 && kElemGroup == 28 && kElemType == 302 && kElemTokenLen == 578 && kElemKeyKind == 189);
static_assert(kFileKind == 13);

enum type_class { kClassNone, kClassAlpha, kClassNumber, kClassLogic, kClassDate };

// Groups the element data types for the verb tests. Type 0, which an operand without a looked-up
// element has, falls to kClassNone and so matches no class a verb asks for.
type_class class_of(uint8_t t) {
  switch (t) {
    case 1: case 2: case 13: return kClassAlpha;
    case 5: case 8: case 12: return kClassNumber;
    case 11: return kClassLogic;
    case 3: case 4: case 6: case 7: case 9: case 10: case 15: return kClassDate;
    default: return kClassNone;
  }
}

bool is_file_verb(uint16_t v) {
  for (uint16_t f : {6, 8, 15, 22, 26, 30, 33, 39, 51, 59, 60, 64, 67, 68, 84})
    if (v == f) return true;
  return false;
}

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// One looked-up field operand.
struct operand_element {
  bool given = false;  // an application id is given: a field, not a constant
  bool found = false;
  element_record rec{};
  uint8_t type() const { return rec[kElemType]; }
  uint16_t length() const { return get_u16(rec.data(), kElemLength); }
  bool tokens() const { return get_u16(rec.data(), kElemTokenLen) != 0; }
};

class Checker {
 public:
  Checker(se_blk& blk, dstmt& stmt, parse_facts& facts)
      : blk_(blk), stmt_(stmt), facts_(facts), dict_(*blk.dict), op_(stmt.operands()), verb_(stmt.verb()) {}

  bool run(int& error_col, int& appl_col);

 private:
  // The view points into the live operand area and keeps its blank padding. A call made after
  // look_up has moved an application id therefore sees "0LA".
  std::string_view text(int entry) const {
    const layout_entry& e = facts_.group[entry];
    return {reinterpret_cast<const char*>(op_ + e.offset), e.stored};
  }
  int column(int entry) const { return facts_.group[entry].column; }
  int entry_of(uint16_t type, int from = 0) const {
    for (size_t i = from; i < facts_.group.size(); ++i)
      if (facts_.group[i].type == type) return static_cast<int>(i);
    return -1;
  }
  // Records the error columns and returns false, so that a check can end with `return fail(...)`.
  // Without `appl_entry` the application column is -1.
  bool fail(int entry, int appl_entry = -1) {
    err_ = column(entry);
    appl_ = appl_entry >= 0 ? column(appl_entry) : -1;
    return false;
  }
  // Keeps the first warning only; a later one does not replace it. A warning does not make the
  // statement fail.
  void warn(int entry) {
    if (facts_.warning_col >= 0) return;
    facts_.warning_col = column(entry);
    facts_.warning_entry = entry;
  }
  dict_answer read_element(std::string_view appl, std::string_view name, element_record& out);
  bool check_file_verb();
  bool check_key_field(int key, std::string_view appl, uint8_t kind);
  bool check_copy();
  bool look_up(const field_operand_entries& f, operand_element& out);
  bool check_first_type(const field_operand_entries& f, const operand_element& e);
  bool check_constant(const field_operand_entries& first, const operand_element& e1,
                      const field_operand_entries& second);
  bool check_second_field(const operand_element& e1, const field_operand_entries& second);
  bool converts(const operand_element& e, std::string_view constant);

  se_blk& blk_;
  dstmt& stmt_;
  parse_facts& facts_;
  StatementDictionary& dict_;
  uint8_t* op_;
  uint16_t verb_;
  // Stays 0 when no file record was read, and the tests for kinds 1 and 2 then do not apply.
  uint8_t file_kind_ = 0;
  bool alpha_needs_number_ = false;  // CNV BIN on a short alpha field
  int err_ = -1, appl_ = -1;
};

// Reports only kFailed as an internal error; the other answers are ordinary results the callers
// tell apart.
dict_answer Checker::read_element(std::string_view appl, std::string_view name, element_record& out) {
  const dict_answer a = dict_.element(appl, name, out);
  if (a == dict_answer::kFailed) err_report(dict_.status, "Bad elem read ", "SE2", __LINE__);
  return a;
}

bool Checker::check_key_field(int key, std::string_view appl, uint8_t kind) {
  const bool has_key = !blank(text(key));
  // A file of kind 1 takes no key field, so naming one is an error.
  if (kind == 1) return has_key ? fail(key) : true;
  if (kind == 2) {
    // For kind 2 this warns when READ NEXT names a key or when another verb names none. READ with
    // a key compares false with true and passes; READ without one compares false with false and
    // warns.
    if ((verb_ == kVerbReadNext) == has_key) warn(key);
    return true;
  }
  // A blank KEY IS reads by the current key.
  if (!has_key) return true;
  element_record e;
  if (read_element(appl, text(key).substr(0, 22), e) != dict_answer::kFound || e[kElemKeyKind] == 255) return fail(key);
  return true;
}

bool Checker::check_file_verb() {
  const int appl = entry_of(kAppl), file = entry_of(kFileName);
  if (appl < 0 || file < 0 || facts_.group[appl].offset != 0 || blank(text(appl)) || blank(text(file))) return true;
  std::array<uint8_t, kFile.size> rec;
  // A file that cannot be read only earns a warning, and the key field then goes unchecked.
  if (dict_.file_record(text(appl), text(file), rec) != dict_answer::kFound) {
    warn(file);
    return true;
  }
  file_kind_ = rec[kFileKind];
  if (verb_ == kVerbBegAt && file_kind_ == 1) warn(file);
  if (verb_ == kVerbBegRead || verb_ == kVerbSelect || verb_ == kVerbRead || verb_ == kVerbReadNext) {
    const int key = entry_of(kName);
    if (key >= 0) return check_key_field(key, text(appl), file_kind_);
  }
  return true;
}

bool Checker::check_copy() {
  const int appl = entry_of(kAppl), label = entry_of(kText);
  if (appl < 0 || label < 0) return true;
  // The library process is looked up as type 6 under the 30-character padded name; an answer other
  // than kFound is an error on the label.
  if (dict_.process(text(appl), 6, text(label).substr(0, 30)) != dict_answer::kFound) return fail(label);
  return true;
}

// Looks up the element of a field operand, moving its application id to
// "0LA" when the field is one of that application's. False (error set)
// when the field is not found or has fewer occurrences than asked.
bool Checker::look_up(const field_operand_entries& f, operand_element& out) {
  const std::string_view appl = text(f.appl), name = text(f.name).substr(0, 22);
  out.given = !blank(appl);
  if (!out.given) return true;
  dict_answer a = read_element(appl, name, out.rec);
  if (a == dict_answer::kNoFile) warn(f.appl);
  // The second read is skipped when the operand already names "0LA", as it would only repeat the
  // first. On success the id is changed in the statement itself, and `redisplay` tells the caller
  // that the line shown is out of date.
  if (a != dict_answer::kFound && appl != "0LA" && read_element("0LA", name, out.rec) == dict_answer::kFound) {
    std::memcpy(op_ + facts_.group[f.appl].offset, "0LA", 3);
    blk_.redisplay = true;
    a = dict_answer::kFound;
  }
  if (a != dict_answer::kFound) return fail(f.name, f.appl);
  out.found = true;
  const num3 occ = f.appearance >= 0 ? get_num3(op_, facts_.group[f.appearance].offset) : num3{};
  int wanted = 1;
  // `wanted` is the occurrence the element must have. A two-character code or "all" names no fixed
  // number, so 0 lets it pass.
  if (occ.kind == appearance_kind::kNumber) wanted = occ.value;
  else if (occ.kind == appearance_kind::kCode || occ.kind == appearance_kind::kAll) wanted = 0;
  const uint16_t limit = get_u16(out.rec.data(), kElemOccurs);
  // An element with 5 occurrences refuses appearance 7; a limit of 0 switches the test off.
  // Without an appearance `wanted` is 1, which no nonzero limit is below, so `fail` is not reached
  // with an entry of -1.
  if (limit != 0 && limit < wanted) return fail(f.appearance, f.appl);
  return true;
}

bool Checker::check_first_type(const field_operand_entries& f, const operand_element& e) {
  const type_class c = class_of(e.type());
  bool ok = true;
  // Verbs not listed accept a first operand of any type.
  switch (verb_) {
    case kVerbSetDate: case kVerbDateAdd: case kVerbDateBtw: ok = c == kClassDate; break;
    case kVerbCompute: case kVerbSetTot: case kVerbTimeout: case kVerbTotal: ok = c == kClassNumber; break;
    case kVerbReturn: ok = c == kClassLogic; break;
    case kVerbCall: case kVerbPrint: case kVerbRun: case kVerbSetDay: case kVerbSetMonth: case kVerbSetTemp:
      ok = c == kClassAlpha;
      break;
    case kVerbAppend: ok = c == kClassAlpha || e.type() == 3 || e.type() == 4; break;
    case kVerbCnvBin:
      ok = c == kClassNumber || c == kClassAlpha;
      // Remembered for check_second_field: an alpha field of 1 to 4 bytes then takes only a number
      // as second operand.
      alpha_needs_number_ = c == kClassAlpha && e.length() >= 1 && e.length() <= 4;
      break;
    case kVerbBegAt:
      if (file_kind_ == 2) ok = e.type() == 5 || e.type() == 8 || e.type() == 11 || e.type() == 12;
      break;
    default: break;
  }
  return ok ? true : fail(f.name, f.appl);
}

// A constant converts through the element (for DATE ADD, through a 4-byte
// binary number of ten digits, the amount the compiler reads it as).
bool Checker::converts(const operand_element& e, std::string_view constant) {
  uint8_t delem[kDelem.size] = {};
  if (verb_ == kVerbDateAdd) {
    constexpr uint16_t kAmountLength = 4;
    mc_init_delem_num(delem, kAmountLength, 10);
  } else {
    // `delem` was zeroed above, so bytes the element record does not cover stay zero.
    std::memcpy(delem, e.rec.data(), e.rec.size());
  }
  cnv block;
  if (!cv_get_cnv(block, delem, blk_.appl, blk_.ver)) {
    err_report(block.status, "cv_get_cnv() - bad delem", "SE3", __LINE__);
    return false;
  }
  // Only trailing blanks are padding; leading ones are passed on as part of the value.
  std::string_view shown(constant);
  while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
  uint8_t shared = 0;
  return cv_text_universal(block, shown, 1, &shared, nullptr);
}

bool Checker::check_constant(const field_operand_entries& first, const operand_element& e1,
                             const field_operand_entries& second) {
  const num3 occ = second.appearance >= 0 ? get_num3(op_, facts_.group[second.appearance].offset) : num3{};
  // An appearance makes sense only on a field, so a constant carrying one is refused.
  if (occ.kind == appearance_kind::kNumber || occ.kind == appearance_kind::kCode || occ.kind == appearance_kind::kAll)
    return fail(second.appearance);
  const std::string_view constant = text(second.name).substr(0, 22);
  // Nothing to check against when the first operand is itself a constant; a blank constant is
  // accepted for any element.
  if (verb_ == kVerbCnvBin || !e1.found || blank(constant)) return true;
  if (e1.tokens()) {
    int32_t number = 0;
    const std::string_view group(reinterpret_cast<const char*>(e1.rec.data() + kElemGroup), 22);
    // Only the answer matters here; the number is dropped, and the constant stays as text in the
    // statement.
    const dict_answer a = dict_.token_number(text(first.appl), group, constant, number);
    if (a == dict_answer::kNoFile) err_report(dict_.status, "validate() - fm__open failed", "SE3", __LINE__);
    return a == dict_answer::kFound ? true : fail(second.name);
  }
  return converts(e1, constant) ? true : fail(second.name);
}

bool Checker::check_second_field(const operand_element& e1, const field_operand_entries& second) {
  operand_element e2;
  if (!look_up(second, e2)) return false;
  const type_class c1 = class_of(e1.type()), c2 = class_of(e2.type());
  bool ok = true;
  switch (verb_) {
    case kVerbDateAdd: ok = c2 == kClassNumber; break;
    case kVerbDateBtw: ok = c2 == kClassDate; break;
    case kVerbSetTot: ok = c2 == kClassNumber; break;
    case kVerbCompute: case kVerbTotal:
      // Alpha is accepted beside a number only when the parser set `operator_flag`.
      ok = c2 == kClassNumber || (facts_.operator_flag && c2 == kClassAlpha);
      break;
    case kVerbCnvBin: ok = !alpha_needs_number_ || c2 == kClassNumber; break;
    case kVerbCnvText: ok = c1 == kClassAlpha || c2 == kClassAlpha; break;
    case kVerbIf: case kVerbAnd: case kVerbOr:
      // Numbers of different types may be compared, such as 5 with 8, but other fields need the
      // very same type: date types 3 and 4 do not match. A constant as first operand sets no
      // demand.
      if (e1.found) ok = c1 == kClassNumber ? c2 == kClassNumber : e1.type() == e2.type();
      break;
    default: break;
  }
  return ok ? true : fail(second.name, second.appl);
}

bool Checker::run(int& error_col, int& appl_col) {
  // The lambda lets each check return early while the error columns are still copied out below in
  // one place.
  const bool ok = [&] {
    if ((verb_ == kVerbPass || verb_ == kVerbReceive) && !facts_.area_field) return true;
    if (is_file_verb(verb_) && !check_file_verb()) return false;
    if (verb_ == kVerbCopy) return check_copy();
    const field_operand_entries first = se_field_operand(facts_.group, 0);
    if (!first.present()) return true;
    if (blank(text(first.appl)) && blank(text(first.name))) return true;
    if (verb_ == kVerbAtField && blank(text(first.name))) return true;
    if ((verb_ == kVerbStore || verb_ == kVerbRestore) && facts_.area != 1 && facts_.area != 7) return true;
    operand_element e1;
    if (!look_up(first, e1)) return false;
    // Tested after look_up, so it also catches a MODE typed under another application and just
    // moved to "0LA". The literal is padded to the 22 characters compared.
    if (verb_ == kVerbSet && e1.found && text(first.appl) == "0LA" && text(first.name).substr(0, 22) ==
                                                                          "MODE                  ")
      return fail(first.name, first.appl);
    // Has to precede the second operand's check, which reads the flag set here.
    if (e1.found && !check_first_type(first, e1)) return false;
    const field_operand_entries second = se_field_operand(facts_.group, 1);
    if (!second.present()) return true;
    if (blank(text(second.appl))) return check_constant(first, e1, second);
    return check_second_field(e1, second);
  }();
  error_col = err_;
  appl_col = appl_;
  return ok;
}

}  // namespace

bool validate(se_blk& blk, dstmt& stmt, parse_facts& facts, int& error_col, int& appl_col) {
  error_col = appl_col = -1;
  // Without a dictionary nothing can be looked up, and the statement passes unchecked.
  if (!blk.dict) return true;
  return Checker(blk, stmt, facts).run(error_col, appl_col);
}

// Asks only about "0LA" itself and moves no application id; a failed read gives false just as a
// missing element does.
bool se_find_0la_fld(const se_blk& blk, std::string_view appl, std::string_view name) {
  if (!blk.dict || appl != "0LA") return false;
  element_record rec;
  return blk.dict->element("0LA", name.substr(0, 22), rec) == dict_answer::kFound;
}

}  // namespace vorn
