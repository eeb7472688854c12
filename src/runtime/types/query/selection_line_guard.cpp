#include "runtime/types/query/selection_line_guard.h"

#include <string_view>
#include <vector>

#include "core/file_description.h"
#include "files/front/file_copies.h"

#include "runtime/process/process_types.h"
#include "runtime/types/query/query_edit_checks.h"
#include "runtime/types/query/query_files.h"

namespace vorn {

namespace {

// The Query process whose query files p works on: p itself or the nearest
// ancestor of type 5 ("QSLCT EDIT" runs under the query).
const ProcessControl* owning_query(const ProcessControl& p) {
  for (const ProcessControl* q = &p; q; q = q->parent)
    if (q->proc_type() == kProcQuery) return q;
  return nullptr;
}

}  // namespace

bool named_selection_line_delete(const ProcessControl& query, const ProcessControl& p, const uint8_t* record) {
  if (!record || !p.pcf_access || owning_query(p) != &query) return false;
  // Only a delete from a QSLCT file: another file's record is no
  // selection line.
  FileIdentity id{};
  if (!fm_file_info(p.pcf_access, &id)) return false;
  const auto text = [&id](const char* field) {
    const FieldLayout f = kFdbImage.field(field);
    return std::string_view(reinterpret_cast<const char*>(id.data()) + f.offset, f.length);
  };
  if (text("appl") != "0LA" || text("name") != "QSLCT   ") return false;
  const QueryKey key = query_key(query.app(), query.proc_name());
  const std::vector<std::vector<uint8_t>> parms = query_records(query_files_of(query).qparm, key, qparm_record::kSize);
  return !parms.empty() && selection_line_named(parms.front().data(), record);
}

}  // namespace vorn
