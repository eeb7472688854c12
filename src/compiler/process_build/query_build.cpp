// The query step of the build (pc_qry): the Query process's selection
// conditions into "QL", its sort keys into "QO", and its references to the
// query files of "0LA".
#include "compiler/process_build/query_build.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "compiler/context/compile_errors.h"
#include "compiler/context/data_references.h"
#include "compiler/process_build/frame_steps.h"
#include "compiler/statements/operands.h"
#include "compiler/process_build/primary_file.h"
#include "compiler/process_build/process_build.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

// Accepted by pc_chk_opt as a valid operator, but it makes write_selection mark the selection
// inactive unless its frame class is 9.
constexpr uint8_t kOperatorNone = 255;
constexpr uint8_t kAlwaysActiveClass = 9;
constexpr uint16_t kOccurrenceUnset = 65535;  // a SORT occurrence that counts as 1
// Three characters: a quote, a blank and a quote. Because of the quotes, blank() does not count it
// as a missing value.
constexpr char kQuotedBlank[] = "\" \"";

uint32_t at(const RecordLayout& l, std::string_view f) { return l.field(f).offset; }

std::string_view text(const uint8_t* rec, const RecordLayout& l, std::string_view field) {
  return field_text(rec, l.field(field));
}

// Text into every element of a field (blank-padded).
void put(uint8_t* rec, const RecordLayout& l, std::string_view field, std::string_view value) {
  // A field with several elements gets the same value in each of them, so one call with "0" fills
  // all of zeros_75.
  const FieldLayout f = l.field(field);
  for (uint32_t i = 0; i < f.count; ++i) put_text(rec, f.at(i), value);
}

// An empty text counts as blank too, since the search then finds nothing.
bool blank(std::string_view t) { return t.find_first_not_of(' ') == std::string_view::npos; }

// Cuts the name to 22 characters, the length this code takes for a field name; a long constant
// reported by selection_value loses its end here.
void add_error(pc& p, CmplErrKind kind, std::span<const uint8_t> record, uint32_t message, std::string_view name) {
  pc_add_cmpl_err(p, static_cast<uint16_t>(kind), record, message, name.substr(0, 22));
}

// A field a selection or sort names. An application the build does not
// know is no fault here (the query looks it up when it runs); any other
// failure is a compile error naming the field.
bool query_field(pc& p, CmplErrKind kind, std::span<const uint8_t> record, std::string_view appl,
                 std::string_view name, uint16_t occurrence, celem& e, bool& found) {
  // There are three outcomes: found and true; not found but true, when the application is unknown;
  // not found and false, with an error added. Callers must therefore test found before they use e.
  // The status is read straight after pc_fld, before another call can change it.
  found = pc_fld(p, appl, name, occurrence, e);
  if (found || p.status == kMsgNoApplication) return true;
  add_error(p, kind, record, p.status, name);
  return false;
}

// Runs check on each of the process's records (of `length` bytes) in a
// design file, in key order; true when every one passed. A start that fails
// for another reason than there being no record is reported.
bool each_record(pc& p, DesignSlot slot, uint16_t length, const char* failure,
                 bool (*check)(pc&, std::span<const uint8_t>)) {
  auto& file = p.design[static_cast<size_t>(slot)];
  // A design file that could not be opened or attached counts as having no records, so the step
  // passes.
  if (!file || !file->scoped) return true;
  if (!pc_start_dsn(p, slot)) {
    if (!fm_absent(file->scoped->status))
      err_report(file->scoped->status, failure, "PC", __LINE__);
    // Even a reported start failure returns true: it does not fail the build by itself.
    return true;
  }
  bool ok = true;
  std::vector<uint8_t> rec(length, 0);
  while (read_next_into(file->scoped, rec.data(), length, nullptr)) {
    // The check runs for every record read, also after one has failed, so a single build collects
    // the compile errors of them all.
    ok &= check(p, rec);
    // Cleared so that a shorter record cannot leave bytes of the one before it in the buffer.
    std::fill(rec.begin(), rec.end(), 0);
  }
  return ok;
}

// ---- the query files

void query_files(pc& p) {
  std::array<uint8_t, kCap.size> cap{};
  // Without the system application the function only reports and returns; pc_qry still goes on to
  // the selections and sort keys.
  if (!pc_ap(p, "0LA", cap)) {
    sys_err("PC", __LINE__, "can't find FOREIGN_LANG appl");
    return;
  }
  for (std::string_view name : {"QPARM   ", "QSLCT   ", "QSORT   ", "QTAG    "}) {
    std::array<uint8_t, kCfi.size> cfi{};
    if (!pc_fi(p, cap, name, cfi)) {
      // Drops the padding from the name for the message: "QPARM   " gives "QPARM pc_fi() failed".
      const std::string failure = std::string(name.substr(0, name.find(' '))) + " pc_fi() failed";
      err_report(p.status, failure.c_str(), "PC", __LINE__);
      // One missing file does not keep the remaining ones from being referenced.
      continue;
    }
    // cfi is a local copy, so the new access value takes effect only through the rewrite that
    // follows.
    cfi[cfi_fdb_field("access").offset] = 0xF;
    pc_rewrite_cfi(p, cfi);
  }
}

// ---- selections

// The value of a selection: a field, or a constant that converts into the
// field's stored form (a blank and the quoted blank stand for themselves).
bool selection_value(pc& p, std::span<const uint8_t> rec, const celem& field, bool field_found) {
  const std::string_view appl = text(rec.data(), kSelect, "source_appl");
  const std::string_view value = text(rec.data(), kSelect, "source");
  // A source application decides how the source is read: with one, its first 22 characters are a
  // field name; without one, the whole text is a constant.
  if (!blank(appl)) {
    celem e;
    bool found = false;
    // Only the outcome of the lookup matters; e and found are dropped, so a value field of an
    // unknown application passes as well.
    return query_field(p, CmplErrKind::select, rec, appl, value.substr(0, 22),
                       get_u16(rec.data(), at(kSelect, "source_occurs")), e, found);
  }
  // When the selected field was not found there is no stored form to convert to, so the constant
  // is accepted unchecked.
  if (value.starts_with(kQuotedBlank) || blank(value) || !field_found) return true;
  cnv block;
  // The conversion is only a test: block is discarded, and write_selection stores the constant as
  // the design record has it.
  if (sc_convert_cnst(p, value, field, true, block)) return true;
  add_error(p, CmplErrKind::select, rec, kMsgBadConstant, value);
  return false;
}

// Expects a record that selection has already checked; it copies operator and flags without
// looking at them again.
void write_selection(pc& p, std::span<const uint8_t> rec) {
  const uint8_t* s = rec.data();
  std::array<uint8_t, kCqsel.size> q{};
  put(q.data(), kCqsel, "application", std::string_view(p.application, 3));
  put(q.data(), kCqsel, "proc_name", text(p.dproc, kProcess, "proc_name"));
  q[at(kCqsel, "frame_class")] = s[at(kSelect, "frame_class")];
  put(q.data(), kCqsel, "blanks_34", "");
  put_u32(q.data(), at(kCqsel, "select_word_44"), get_u32(s, at(kSelect, "seq")));
  put_u16(q.data(), at(kCqsel, "occurrence"), get_u16(s, at(kSelect, "occurs")));
  put(q.data(), kCqsel, "field_appl", text(s, kSelect, "field_appl"));
  put(q.data(), kCqsel, "field_name", text(s, kSelect, "field_name"));
  put(q.data(), kCqsel, "blanks_67", "");
  put_u16(q.data(), at(kCqsel, "value_occurrence"), get_u16(s, at(kSelect, "source_occurs")));
  put(q.data(), kCqsel, "value_appl", text(s, kSelect, "source_appl"));
  put(q.data(), kCqsel, "value", text(s, kSelect, "source"));
  const uint8_t op = s[at(kSelect, "operator")];
  q[at(kCqsel, "operator")] = op;
  // The value is missing only when both parts are blank; a quoted blank is a value, so a
  // comparison with blank stays active.
  const bool no_value = blank(text(s, kSelect, "source_appl")) && blank(text(s, kSelect, "source"));
  // Frame class 9 is active whatever the rest holds. In class 1, operator 3 with a value gives
  // "1", operator 3 without one gives "0", and operator 255 gives "0" even with a value.
  const bool active = s[at(kSelect, "frame_class")] == kAlwaysActiveClass || (op != kOperatorNone && !no_value);
  put(q.data(), kCqsel, "active", active ? "1" : "0");
  put(q.data(), kCqsel, "zero_107", "0");
  q[kCqsel.field("flags").at(0).offset] = s[at(kSelect, "flag_112")];
  q[kCqsel.field("flags").at(1).offset] = s[at(kSelect, "flag_113")];
  put(q.data(), kCqsel, "blanks_110", "");
  // A lost selection would make the query select more than it was designed
  // to: a failed write is reported.
  if (!p.ql_file || !write_from(p.ql_file, q.data(), kCqsel.size))
    err_report(p.ql_file ? p.ql_file->status : 0, "bad qslct write", "PC", __LINE__);
}

bool selection(pc& p, std::span<const uint8_t> rec) {
  const uint8_t* s = rec.data();
  celem field;
  bool found = false;
  // The field comes first because selection_value converts the constant into its form. A failure
  // here or in the value returns at once, so the operator and flags of that record go unchecked
  // until the next build.
  if (!query_field(p, CmplErrKind::select, rec, text(s, kSelect, "field_appl"), text(s, kSelect, "field_name"),
                   get_u16(s, at(kSelect, "occurs")), field, found))
    return false;
  if (!selection_value(p, rec, field, found)) return false;
  // From here on nothing returns early: a bad operator and two bad flags add three errors. The
  // record is written only if all checks pass.
  bool ok = pc_chk_opt(p, s[at(kSelect, "operator")], static_cast<uint16_t>(CmplErrKind::select), rec);
  for (std::string_view flag : {"flag_112", "flag_113"})
    ok &= pc_chk_flag(p, s[at(kSelect, flag)], static_cast<uint16_t>(CmplErrKind::select), rec);
  if (ok) write_selection(p, rec);
  return ok;
}

// ---- sort keys

void write_sort(pc& p, const uint8_t* s, uint16_t occurrence, const FrameRecord& frame) {
  std::array<uint8_t, kCqsort.size> q{};
  put(q.data(), kCqsort, "application", std::string_view(p.application, 3));
  put(q.data(), kCqsort, "proc_name", text(p.dproc, kProcess, "proc_name"));
  put(q.data(), kCqsort, "blanks_33", "");
  const uint32_t seq = get_u32(s, at(kSort, "seq"));
  put_u32(q.data(), at(kCqsort, "seq"), seq);
  put(q.data(), kCqsort, "field_appl", text(s, kSort, "field_appl"));
  put(q.data(), kCqsort, "field_name", text(s, kSort, "field_name"));
  // Takes the caller's occurrence, not the record's, because sort_key has already replaced the
  // unset mark by 1.
  put_u16(q.data(), at(kCqsort, "occurrence"), occurrence);
  q[at(kCqsort, "sort_byte_68")] = s[at(kSort, "byte_68")];
  q[at(kCqsort, "sort_flag_40")] = s[at(kSort, "flag_40")];
  const FieldLayout flags = kSort.field("flags_69");
  // The record's eleven flags are split over two fields: elements 0 to 4 go to sort_flags_69,
  // elements 5 to 10 to sort_flags_74.
  for (uint32_t i = 0; i < 5; ++i) q[kCqsort.field("sort_flags_69").at(i).offset] = s[flags.at(i).offset];
  for (uint32_t i = 0; i < 6; ++i) q[kCqsort.field("sort_flags_74").at(i).offset] = s[flags.at(5 + i).offset];
  put(q.data(), kCqsort, "zeros_75", "0");
  put(q.data(), kCqsort, "zeros_84", "0");
  // The limit itself is still inside: with frame_word_132 at 3, the key with seq 3 gets in_frame
  // "1" and the one with seq 4 gets "0".
  const bool past_limit = get_u32(frame.data(), at(kCfrm, "frame_word_132")) < seq;
  put(q.data(), kCqsort, "in_frame", past_limit ? "0" : "1");
  put(q.data(), kCqsort, "zero_88", "0");
  if (!p.qo_file || !write_from(p.qo_file, q.data(), kCqsort.size))
    err_report(p.qo_file ? p.qo_file->status : 0, "bad qsort write", "PC", __LINE__);
}

bool sort_key(pc& p, std::span<const uint8_t> rec) {
  const uint8_t* s = rec.data();
  const auto frame = pc_find_cfrm(p, s[at(kSort, "frame_class")], get_u32(s, at(kSort, "frame_no")));
  // A sort key whose frame was not compiled is passed over without an error: its field and flags
  // are not checked and nothing is written.
  if (!frame) return true;
  uint16_t occurrence = get_u16(s, at(kSort, "occurs"));
  if (occurrence == kOccurrenceUnset) occurrence = 1;
  celem field;
  bool found = false;
  // Unlike selection, a bad field does not end the checks here, so its flags are reported in the
  // same build.
  bool ok = query_field(p, CmplErrKind::sort, rec, text(s, kSort, "field_appl"), text(s, kSort, "field_name"),
                        occurrence, field, found);
  const uint16_t kind = static_cast<uint16_t>(CmplErrKind::sort);
  ok &= pc_chk_flag(p, s[at(kSort, "flag_40")], kind, rec);
  const FieldLayout flags = kSort.field("flags_69");
  for (uint32_t i = 0; i < flags.count; ++i) ok &= pc_chk_flag(p, s[flags.at(i).offset], kind, rec);
  if (ok) write_sort(p, s, occurrence, *frame);
  return ok;
}

}  // namespace

bool pc_chk_flag(pc& p, uint8_t value, uint16_t kind, std::span<const uint8_t> record) {
  // The flag is a character: a binary 0 or 1 is refused, a blank is accepted.
  if (value == '1' || value == '0' || value == ' ') return true;
  pc_add_cmpl_err(p, kind, record, kMsgBadQueryFlag);
  return false;
}

bool pc_chk_opt(pc& p, uint8_t value, uint16_t kind, std::span<const uint8_t> record) {
  // The operator is a binary number: 0, 8 and the character '1' (49) are all refused.
  if ((value >= 1 && value <= 7) || value == kOperatorNone) return true;
  pc_add_cmpl_err(p, kind, record, kMsgBadQueryOperator);
  return false;
}

// Must run after the frame step, because sort_key looks up the compiled frames; design_steps calls
// it last. Both passes run even if the first one fails, and query_files has no say in the result.
bool pc_qry(pc& p) {
  query_files(p);
  bool ok = each_record(p, DesignSlot::select, kSelect.size, "can't start dslct_arb", selection);
  ok &= each_record(p, DesignSlot::sort, kSort.size, "can't start dsort_arb", sort_key);
  return ok;
}

}  // namespace vorn
