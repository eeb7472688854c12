#include "runtime/types/query/query_edit_functions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/design_records.h"
#include "core/process_request.h"
#include "core/system_files.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "interpreter/internal_functions.h"
#include "runtime/process/level_breaks.h"
#include "runtime/process/process_control.h"
#include "runtime/types/query/open_elements.h"
#include "runtime/types/query/query_edit_checks.h"
#include "runtime/process/call_arguments.h"
#include "session/messages.h"

namespace vorn {

namespace {

constexpr uint8_t kReadOnly = 1, kFullShare = 15;
constexpr size_t kFieldNameLength = 22;
constexpr uint8_t kUserKind = 8;

// The Query process whose query the caller edits: the nearest ancestor of
// type 5 ("QSLCT EXPRESSION" runs under "QSLCT EDIT", which runs under the
// query).
const ProcessControl* editing_query(pcb* caller) {
  for (const ProcessControl* p = as_process(caller); p; p = p->parent)
    if (p->proc_type() == kProcQuery) return p;
  return nullptr;
}

std::string_view trimmed(std::string_view t) {
  const size_t end = t.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : t.substr(0, end + 1);
}

// The data type of a field in an open ELEMENT design file.
std::optional<uint8_t> element_field_type(arb* elements, std::string_view field) {
  std::array<uint8_t, kFieldNameLength> key;
  key.fill(' ');
  std::memcpy(key.data(), field.data(), std::min(field.size(), key.size()));
  std::array<uint8_t, kElement.size> e{};
  if (!read_by_key(elements, 0, key.data(), static_cast<uint16_t>(key.size()), e.data(), static_cast<uint16_t>(e.size())))
    return std::nullopt;
  return e[kElement.field("data_type").offset];
}

// The data type of a field in an application's dictionary: through the
// ELEMENT file the query keeps open while its selection is edited, else
// through one opened for the one look-up (the sort's screen, or an
// application none of the query's lines named).
std::optional<uint8_t> dictionary_field_type(const ProcessControl& query, std::string_view application,
                                             std::string_view version, std::string_view field) {
  if (arb* open = query_element_file(query, application)) return element_field_type(open, field);
  SysFileDesc d;
  const std::string_view element_version = !application.empty() && application[0] == '0' ? "00" : version;
  if (!fd_element(d.fd, KeyArray(d.keys), SegArray(d.segs), application, element_version)) return std::nullopt;
  if (!fm_open(d.fd, ctl.cur_level, 0, kReadOnly, kFullShare) || !d.fd.arb) return std::nullopt;
  const std::optional<uint8_t> type = element_field_type(d.fd.arb, field);
  fm_close_or_report(d.fd.arb, 0, "QP", __LINE__);
  return type;
}

QueryEditContext context_of(const ProcessControl& query) {
  QueryEditContext c;
  c.key = query_key(query.app(), query.proc_name());
  if (query.em && query.em->control)
    c.default_application.assign(reinterpret_cast<const char*>(query.em->control) + kEmControl.field("primary_appl").offset, 3);
  const std::string version(query.ver());
  c.field_type = [&query, version](std::string_view application, std::string_view field) {
    return dictionary_field_type(query, application, version, field);
  };
  return c;
}

// The message's text without the "ERROR - " label the translation puts
// before it: the screen's ERROR statement labels it itself.
std::string message_text(uint32_t number) {
  txt_desc text;
  const uint32_t length = la_xlate(number, &text);
  std::string t = length && text.text ? std::string(text.text, length) : "Message " + std::to_string(number);
  const size_t label = t.find(" - ");
  if (label != std::string::npos && label < 10) t.erase(0, label + 3);
  return std::string(trimmed(t));
}

// Runs a check on the record argument; the reason for a refusal goes into
// the message argument. A call without its two fields, or outside a query,
// is refused.
template <size_t RecordSize, typename Check>
uint32_t run_check(pcb* caller, std::span<const CallArg> args, Check check) {
  using namespace services;
  if (!has_arg(args, 0, RecordSize) || !has_arg(args, 1)) return 0;
  const ProcessControl* query = editing_query(caller);
  const std::string why = query ? check(args[0].address, *query) : "Only a query's own screens edit its files.";
  put_arg_text(args[1], why);
  return why.empty() ? 1 : 0;
}

uint32_t QP_CHK_SLCT(pcb* caller, std::span<const CallArg> args) {
  return run_check<qslct_record::kSize>(caller, args, [](uint8_t* record, const ProcessControl& query) {
    return check_selection_line(record, context_of(query));
  });
}

uint32_t QP_CHK_SORT(pcb* caller, std::span<const CallArg> args) {
  return run_check<qsort_record::kSize>(caller, args, [](uint8_t* record, const ProcessControl& query) {
    return check_sort_field(record, context_of(query));
  });
}

uint32_t QP_CHK_EXPR(pcb* caller, std::span<const CallArg> args) {
  return run_check<qparm_record::kSize>(caller, args, [](uint8_t* record, const ProcessControl& query) {
    std::vector<uint32_t> lines;
    const QueryKey key = query_key(query.app(), query.proc_name());
    arb* qslct = query_files_of(query).qslct;
    const bool read = qslct && each_query_record(qslct, key, qslct_record::kSize, [&](const std::vector<uint8_t>& r) {
      if (r[qslct_record::kKind] == kUserKind) lines.push_back(get_u32(r.data(), qslct_record::kLine));
    });
    if (!read) return std::string("The query's selection lines cannot be read.");
    return check_expression(record, lines, message_text);
  });
}

}  // namespace

void register_query_edit_functions() {
  ii_set_internal_function("QP_CHK_SLCT", QP_CHK_SLCT);
  ii_set_internal_function("QP_CHK_SORT", QP_CHK_SORT);
  ii_set_internal_function("QP_CHK_EXPR", QP_CHK_EXPR);
}

}  // namespace vorn
