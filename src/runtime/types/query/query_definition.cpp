// Reading a query's files and turning them into its selection and sort.
#include "runtime/types/query/query_definition.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

#include "core/bytes.h"
#include "core/design_records.h"
#include "core/system_files.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "runtime/process/level_breaks.h"
#include "runtime/types/query/selection_tree.h"

namespace vorn {

namespace {

constexpr uint8_t kReadOnly = 1, kFullShare = 15;
constexpr uint8_t kTypeAlpha = 1, kTypeBinary = 5, kTypePacked = 8, kTypeLogic = 11, kTypeScaled = 12;
constexpr uint8_t kOpEq = 1, kOpGe = 2, kOpGt = 3, kOpLe = 4, kOpLt = 5, kOpNe = 6, kOpIn = 7;
constexpr std::string_view kQuotedBlank = "\" \"";
constexpr size_t kFieldNameLength = 22;
constexpr size_t kSortOrder = 68;  // QSORT: "+" ascending, "-" descending

// A view into the record, with no length check: it is good only while the record lives and is not
// resized.
std::string_view text_at(const std::vector<uint8_t>& r, size_t at, size_t length) {
  return {reinterpret_cast<const char*>(r.data()) + at, length};
}

// Drops trailing blanks only; leading ones stay, and a text of blanks alone gives an empty string.
std::string trimmed(std::string_view t) {
  const size_t end = t.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : t.substr(0, end + 1));
}

// Applications whose name starts with "0" have their ELEMENT file looked up under version "00"
// instead of the query process's version.
bool is_system_application(std::string_view appl) { return !appl.empty() && appl[0] == '0'; }

// One query file of the level, open for reading; null when it is not there.
template <typename Describe>
arb* open_query_file(Describe describe, uint32_t level, SysFileDesc& d) {
  if (!describe(d.fd, KeyArray(d.keys), SegArray(d.segs), level)) return nullptr;
  if (fm_open(d.fd, ctl.cur_level, 0, kReadOnly, kFullShare)) return d.fd.arb;
  return nullptr;
}

// The fields of the records the query names, each application's ELEMENT
// file opened once.
class FieldResolver {
 public:
  explicit FieldResolver(std::string_view version) : version_(version) {}
  ~FieldResolver() {
    // An application whose file could not be opened has a null access block here and needs no
    // close.
    for (auto& [appl, file] : files_)
      if (file.fd.arb) fm_close_or_report(file.fd.arb, 0, "PBUTIL", __LINE__);
  }

  std::optional<RecordField> field(std::string_view appl, std::string_view name, uint16_t occurrence) {
    arb* elements = element_file(appl);
    if (!elements) return std::nullopt;
    std::array<uint8_t, kElement.size> e{};
    uint8_t key[kFieldNameLength];
    // The ELEMENT key is the name blank-padded to 22 characters; a longer name is cut to fit.
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, name.data(), std::min(name.size(), sizeof key));
    if (!read_by_key(elements, 0, key, sizeof key, e.data(), static_cast<uint16_t>(e.size()))) return std::nullopt;
    RecordField f;
    f.length = get_u16(e.data(), kElement.field("length").offset);
    // Occurrences count from 1 and 0 is taken as 1, which keeps the subtraction below from
    // wrapping. An offset of 10, a length of 4 and occurrence 3 give 10 + 2 * 4 = 18.
    const uint16_t occurs = std::max<uint16_t>(occurrence, 1);
    f.offset = get_u16(e.data(), kElement.field("offset").offset) + uint32_t{occurs - 1u} * f.length;
    f.data_type = e[kElement.field("data_type").offset];
    f.decimals = e[kElement.field("decimals").offset];
    f.is_signed = e[kElement.field("signed").offset] == '1';
    return f;
  }

 private:
  arb* element_file(std::string_view appl) {
    const std::string key(appl);
    auto it = files_.find(key);
    if (it != files_.end()) return it->second.fd.arb;
    // The entry is made before the open, so a file that fails to open stays in the map as null and
    // is not tried again for the next field. A std::map does not move its entries, so the
    // description stays where the open file was given it.
    SysFileDesc& d = files_[key];
    const std::string_view version = is_system_application(appl) ? std::string_view("00") : version_;
    if (!fd_element(d.fd, KeyArray(d.keys), SegArray(d.segs), appl, version)) return nullptr;
    if (!fm_open(d.fd, ctl.cur_level, 0, kReadOnly, kFullShare)) d.fd.arb = nullptr;
    return d.fd.arb;
  }

  std::string version_;
  std::map<std::string, SysFileDesc> files_;
};

// Decides whether a line compares by value or by bytes; a logic field is not among these and
// compares as text.
bool numeric(uint8_t type) { return type == kTypeBinary || type == kTypePacked || type == kTypeScaled; }

// A packed value's digits and sign (a D or B sign nibble is negative).
long double packed_value(const uint8_t* bytes, uint32_t length) {
  long double v = 0;
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t high = bytes[i] >> 4, low = bytes[i] & 0x0F;
    // Each byte holds two digits except the last, whose low half is the sign: 12 3D gives 1, 2, 3
    // and then the negative sign, so -123. A half byte above 9 in a digit's place counts as 0.
    v = v * 10 + (high <= 9 ? high : 0);
    if (i + 1 < length) v = v * 10 + (low <= 9 ? low : 0);
    else if (low == 0x0D || low == 0x0B) v = -v;
  }
  return v;
}

long double binary_value(const uint8_t* bytes, uint32_t length, bool is_signed) {
  uint64_t u = 0;
  // The lowest byte comes first, so the loop runs from the last byte down to build the value.
  for (uint32_t i = length; i-- > 0;) u = (u << 8) | bytes[i];
  // Copies the sign bit into the unused high bits: FE FF reads as 65534, bit 15 is set, and
  // filling the bits above it gives -2. Eight bytes already fill the value, and shifting by 64
  // bits would be undefined.
  if (is_signed && length < 8 && length > 0 && (u >> (8 * length - 1)) & 1) u |= ~uint64_t{0} << (8 * length);
  return is_signed ? static_cast<long double>(static_cast<int64_t>(u)) : static_cast<long double>(u);
}

long double field_value(const RecordField& f, const uint8_t* record) {
  const uint8_t* at = record + f.offset;
  const long double raw = f.data_type == kTypeBinary ? binary_value(at, f.length, f.is_signed) : packed_value(at, f.length);
  // The stored number carries no decimal point, so 125 with one decimal is 12.5.
  return raw / std::pow(10.0L, f.decimals);
}

long double constant_value(const std::string& text) {
  // std::from_chars does not skip leading blanks itself. It stops at the first character that is
  // not part of the number, so the trailing blanks of the constant do no harm; a blank constant
  // counts as 0.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return 0;
  double v = 0;
  std::from_chars(text.data() + first, text.data() + text.size(), v);
  return v;
}

// The order is negative, zero or positive as the left side is less than, equal to or greater than
// the right. IN is no ordering and gives false here; for text fields test_selection_line answers
// it before coming this far.
bool holds(uint8_t op, int order) {
  switch (op) {
    case kOpEq: return order == 0;
    case kOpGe: return order >= 0;
    case kOpGt: return order > 0;
    case kOpLe: return order <= 0;
    case kOpLt: return order < 0;
    case kOpNe: return order != 0;
    default: return false;
  }
}

template <typename T>
int order_of(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The constant's text as it compares with a field: its trailing blanks
// dropped (the field's own are padding), nothing for the quoted blank.
std::string_view constant_text(std::string_view constant) {
  if (constant.starts_with(kQuotedBlank)) return {};
  const size_t end = constant.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : constant.substr(0, end + 1);
}

// Compares a field's bytes with a text blank-padded or cut to the field's
// length, as memcmp orders them; the test runs for every record read, so
// the padded text is never built.
int compare_padded(std::string_view field, std::string_view text) {
  const size_t common = std::min(field.size(), text.size());
  // An empty text may have no bytes at all: memcmp is not given its null pointer.
  if (int order = common == 0 ? 0 : std::memcmp(field.data(), text.data(), common)) return order;
  // What the field has beyond the text is compared with blanks: "AB  " equals "AB", while "ABC" is
  // greater because C sorts after a blank. An empty text therefore equals a field of blanks.
  for (size_t i = common; i < field.size(); ++i) {
    const auto byte = static_cast<uint8_t>(field[i]);
    if (byte != ' ') return byte < ' ' ? -1 : 1;
  }
  return 0;
}

SortElement sort_element(uint8_t level, const RecordField& f, bool descending) {
  uint8_t key_type = sort_key_type::kAlpha;
  switch (f.data_type) {
    case kTypeBinary: key_type = sort_key_type::kBinary; break;
    case kTypePacked: key_type = sort_key_type::kPacked; break;
    case kTypeScaled: key_type = sort_key_type::kScaledPacked; break;
    case kTypeLogic: key_type = sort_key_type::kLogic; break;
    default: break;  // alpha, and dates kept as text: their bytes in order
  }
  return make_sort_element(level, key_type, f.offset, f.length, descending, f.is_signed);
}

bool resolve_lines(QueryDefinition& q, FieldResolver& fields, std::vector<SelectionLine>& lines) {
  // Each QSLCT record goes into lines, but only a line that is filled in and switched on becomes a
  // test. The first field that cannot be resolved ends the work with its name in the error.
  for (const auto& r : q.lines) {
    SelectionLine line;
    line.kind = r[qslct_record::kKind];
    line.number = get_u32(r.data(), qslct_record::kLine);
    const uint8_t op = r[qslct_record::kOperator];
    // Operator 0, a blank or 255 marks a line that was never filled in.
    line.empty = op == 0 || op == ' ' || op == 255;
    line.switched_off = r[qslct_record::kOn] == '0';
    const std::string right_appl = trimmed(text_at(r, qslct_record::kRightAppl, 3));
    const std::string right = std::string(text_at(r, qslct_record::kRight, 30));
    line.has_right = !right_appl.empty() || !trimmed(right).empty();
    // Added before the skip below, so that build_selection also sees the empty and switched-off
    // lines and can tell them by their flags.
    lines.push_back(line);
    if (line.empty || line.switched_off) continue;
    SelectionTest t;
    t.line = line.number;
    t.op = op;
    const std::string left_name = trimmed(text_at(r, qslct_record::kLeftName, kFieldNameLength));
    auto left = fields.field(text_at(r, qslct_record::kLeftAppl, 3), left_name,
                             get_u16(r.data(), qslct_record::kLeftOccurrence));
    if (!left) {
      q.error = "bad selection field name: " + left_name;
      return false;
    }
    t.left = *left;
    // An application on the right side makes it a field name; without one the same 30 characters
    // are the constant, kept with their blanks.
    if (!right_appl.empty()) {
      t.right_field = fields.field(right_appl, trimmed(right.substr(0, kFieldNameLength)),
                                   get_u16(r.data(), qslct_record::kRightOccurrence));
      if (!t.right_field) {
        q.error = "bad selection field name: " + trimmed(right.substr(0, kFieldNameLength));
        return false;
      }
    } else {
      t.constant = right;
    }
    q.tests.push_back(std::move(t));
  }
  return true;
}

bool resolve_sort(QueryDefinition& q, FieldResolver& fields) {
  // Break levels follow the sequence numbers: a sort field added on the
  // sort screen does not come back from the query file in sequence order
  // among the ones the query started with.
  std::stable_sort(q.sorts.begin(), q.sorts.end(), [](const auto& a, const auto& b) {
    return get_u32(a.data(), qsort_record::kSequence) < get_u32(b.data(), qsort_record::kSequence);
  });
  uint8_t level = 0;
  for (const auto& r : q.sorts) {
    // A skipped record takes no level, so the levels stay without gaps: sequences 0, 10 and 20
    // with break flags on give levels 1 and 2 to the last two.
    if (get_u32(r.data(), qsort_record::kSequence) == 0 || r[qsort_record::kBreakFlag] == '0') continue;
    const std::string name = trimmed(text_at(r, qsort_record::kFieldName, kFieldNameLength));
    auto f = fields.field(text_at(r, qsort_record::kFieldAppl, 3), name, get_u16(r.data(), qsort_record::kOccurrence));
    if (!f) {
      q.error = "bad sort field name: " + name;
      return false;
    }
    q.plan.elements.push_back(sort_element(++level, *f, r[kSortOrder] == '-'));
  }
  // Level 0 keeps this element out of the break levels; it comes last so that it decides only
  // between records whose sort fields are all equal.
  q.plan.elements.push_back(make_sort_element(0, sort_key_type::kSequence, 0, 0));
  q.plan.levels = level;
  // Runs once the list is complete, with the sequence element in it.
  assign_key_offsets(q.plan.elements);
  return true;
}

bool build_plan(QueryDefinition& q, std::string_view version) {
  FieldResolver fields(version);
  std::vector<SelectionLine> lines;
  // The lines have to be resolved first: build_selection below works on the list this fills.
  if (!resolve_lines(q, fields, lines) || !resolve_sort(q, fields)) return false;
  const SelectionParse parsed =
      build_selection(text_at(q.qparm, qparm_record::kFixedText, qparm_record::kTextLength),
                      text_at(q.qparm, qparm_record::kUserText, qparm_record::kTextLength), lines);
  if (parsed.error) {
    q.status = parsed.error;
    q.error = "bld_slct_ep() failed";
    return false;
  }
  q.plan.selection = compile_selection(parsed.tree.get());
  std::map<uint32_t, const SelectionTest*> by_line;
  // The map points into q.tests, and the plan's test_line keeps those pointers, also in copies of
  // the plan. The tests must not be added to, removed or replaced while such a plan is in use. Of
  // two tests with the same line number the later one counts.
  for (const auto& t : q.tests) by_line[t.line] = &t;
  q.plan.test_line = [by_line](uint32_t line, const uint8_t* record) {
    auto it = by_line.find(line);
    // A line without a test, such as a switched-off one, does not hold.
    return it != by_line.end() && test_selection_line(*it->second, record);
  };
  return true;
}

}  // namespace

// Reads the record at the fields' offsets without checking its length, so query_fields_fit has to
// pass before this runs. The left field's type alone chooses between comparing by value and by
// bytes.
bool test_selection_line(const SelectionTest& t, const uint8_t* record) {
  const RecordField& left = t.left;
  if (numeric(left.data_type)) {
    const long double a = field_value(left, record);
    const long double b = t.right_field && numeric(t.right_field->data_type) ? field_value(*t.right_field, record)
                                                                              : constant_value(t.constant);
    return holds(t.op, order_of(a, b));
  }
  const std::string_view a(reinterpret_cast<const char*>(record) + left.offset, left.length);
  // The field is looked for inside the constant, not the other way round: a field "B  " holds for
  // the constant "A,B,C".
  if (t.op == kOpIn) return trimmed(t.constant).find(trimmed(a)) != std::string::npos;
  const std::string_view b =
      t.right_field ? std::string_view(reinterpret_cast<const char*>(record) + t.right_field->offset, t.right_field->length)
                    : constant_text(t.constant);
  return holds(t.op, order_of(compare_padded(a, b), 0));
}

bool load_query_definition(uint32_t level, std::string_view application, std::string_view version,
                           std::string_view process, QueryDefinition& q) {
  const QueryKey key = query_key(application, process);
  // The descriptions stay in this scope until the files opened through them are closed.
  SysFileDesc parm, slct, sort;
  arb* qparm = open_query_file(fd_qparm, level, parm);
  arb* qslct = open_query_file(fd_qslct, level, slct);
  arb* qsort = open_query_file(fd_qsort, level, sort);
  auto parms = query_records(qparm, key, qparm_record::kSize);
  q.lines = query_records(qslct, key, qslct_record::kSize);
  q.sorts = query_records(qsort, key, qsort_record::kSize);
  // Closes whichever files were opened before the result is judged, so the early return below
  // leaves none open.
  for (arb* file : {qparm, qslct, qsort})
    if (file) fm_close_or_report(file, 0, "PBUTIL", __LINE__);
  if (parms.empty()) {
    q.error = "can't read QPARM";
    q.status = qparm ? qparm->status : kFmFileNotFound;
    return false;
  }
  // Only the first QPARM record counts.
  q.qparm = std::move(parms.front());
  return build_plan(q, version);
}

bool query_fields_fit(const QueryDefinition& q, uint32_t record_length) {
  // Added in 64 bits, so a large offset cannot wrap round and seem to fit. In a record of 100
  // bytes a field of 4 fits at offset 96 but not at 97.
  auto fits = [&](uint32_t offset, uint32_t length) { return uint64_t{offset} + length <= record_length; };
  for (const SelectionTest& t : q.tests) {
    if (!fits(t.left.offset, t.left.length)) return false;
    if (t.right_field && !fits(t.right_field->offset, t.right_field->length)) return false;
  }
  // The sequence element has no field in the record and is passed over.
  for (const SortElement& e : q.plan.elements)
    if (e.key_type != sort_key_type::kSequence && !fits(e.field_offset, e.field_length)) return false;
  return true;
}

bool query_is_prepared(uint32_t level, std::string_view application, std::string_view process) {
  SysFileDesc parm;
  arb* qparm = open_query_file(fd_qparm, level, parm);
  // A missing QPARM file means not prepared; pb_open_all then runs the query process to prepare
  // it.
  if (!qparm) return false;
  // The answer is taken before the close, which needs the file still open for the read.
  const bool prepared = !query_records(qparm, query_key(application, process), qparm_record::kSize).empty();
  fm_close_or_report(qparm, 0, "PBUTIL", __LINE__);
  return prepared;
}

}  // namespace vorn
