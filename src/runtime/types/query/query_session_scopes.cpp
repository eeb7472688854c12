// The scope chain and the profile a query's session file gives its readers.
#include "runtime/types/query/query_session_scopes.h"

#include <algorithm>
#include <string_view>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "files/status/file_status.h"
#include "runtime/types/query/query_driver.h"
#include "runtime/types/query/query_session_files.h"
#include "runtime/process/system_areas.h"
#include "runtime/process/system_lookups.h"

namespace vorn {

namespace {

constexpr const char* kModule = "QP";
constexpr size_t kScopeOption = 39;  // in the query scope's bytes

bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == 0; });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == 0)) text.remove_suffix(1);
  return text;
}

}  // namespace

bool QuerySessionScopes::build(const QuerySession& session, uint32_t level, std::string_view version,
                               uint32_t record_length) {
  const SessionHeader& h = session.header;
  first_ = nullptr;
  if (h.passed_count) {
    const size_t target_size = kPassedTarget.size;
    if (session.passed_targets.size() != size_t{h.passed_count} * target_size ||
        session.passed_values.size() != h.passed_length) {
      err_report(kFmOtherError, "suspend cdb read failed", kModule, __LINE__);
      return false;
    }
    values_ = session.passed_values;
    fields_.clear();
    size_t total = 0;
    for (size_t at = 0; at < session.passed_targets.size(); at += target_size) {
      const uint8_t* t = session.passed_targets.data() + at;
      const ScopeField f{get_u16(t, 0), get_u16(t, kPassedTarget.field("dest_offset").offset),
                         get_u16(t, kPassedTarget.field("length").offset)};
      // A target past the record would compare bytes beyond it.
      if (uint32_t{f.offset} + f.length > record_length) {
        err_report(kFmOtherError, "suspend cdb read failed", kModule, __LINE__);
        return false;
      }
      total += f.length;
      fields_.push_back(f);
    }
    // The values are the fields' bytes one after the other: lengths that
    // do not add up would compare fields with the wrong bytes.
    if (total != values_.size()) {
      err_report(kFmOtherError, "suspend cns read failed", kModule, __LINE__);
      return false;
    }
    passed_ = scb{};
    passed_.type = kScbConstFields;
    passed_.const_length = static_cast<uint16_t>(values_.size());
    passed_.consts = values_.data();
    passed_.field_count = static_cast<uint16_t>(fields_.size());
    passed_.fields = fields_.data();
    first_ = &passed_;
  }
  if (!blank(h.source_application) && !blank(h.source_name)) {
    // A query over its own result has no records to start from: its
    // readers would build it again and again.
    if (trimmed(h.source_application) == trimmed(h.application) && trimmed(h.source_name) == trimmed(h.process)) {
      err_report(kFmOtherError, "query defined over itself", kModule, __LINE__);
      return false;
    }
    QueryScope source;
    source.level = level;
    source.application = h.source_application;
    // The version the query process itself read the source with: a
    // source of an application without a version "00" would otherwise
    // not be found.
    source.version = version;
    source.process = h.source_name;
    source.levels_wanted = false;
    source.mode = h.source_mode;
    source_fields_ = encode_query_scope(source);
    source_fields_[kScopeOption] = h.source_option;
    source_ = scb{};
    source_.type = kScbQuery;
    source_.query = source_fields_.data();
    source_.query_length = static_cast<uint32_t>(source_fields_.size());
    source_.next = first_;
    first_ = &source_;
  }
  return true;
}

bool take_session_profile(ProcessControl& p, const QuerySession& session) {
  const std::string& name = session.header.profile;
  if (blank(name)) return false;
  const char* db = current_database(p);
  const uint8_t* profile = pi_get_dprof(name, db ? std::string_view(db, 3) : std::string_view("   "));
  if (!profile) return false;
  std::copy_n(profile, p.profile.size(), p.profile.begin());
  p.has_profile = true;
  return true;
}

}  // namespace vorn
