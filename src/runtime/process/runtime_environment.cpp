/*
 * Holds the one set of replaceable services the runtime calls, together with the stand-alone
 * answers used until a set is handed over.
 */
#include "runtime/process/runtime_environment.h"

#include <cstring>

#include "core/control_block.h"
#include "core/error_report.h"
#include "files/keys/record_scopes.h"

namespace vorn {

void session_user_id(char out[3]) { std::memcpy(out, ctl.user_id, 3); }

uint32_t query_area_level(const ProcessControl& p) {
  constexpr size_t kQueryClass = 7;
  if (const ProcessControl* owner = pcb_of_serial(p.owners[kQueryClass])) return owner->pool_level;
  return ctl.family_level;
}

bool no_session_of_its_own(const char*, const uint8_t*, size_t) { return false; }

bool runs_in_this_session(ProcessControl&) {
  sys_err("PIEXEC", __LINE__,
          "invoc_proc() - a separate session is not part of this build: the process runs in this session");
  return false;
}

void resumes_nothing(ProcessControl&, const char*) {}

void carries_no_queries(ProcessControl&) {}

// Drops just the query scopes at the head of the chain; one that follows a scope of another type
// stays in it.
scb* skips_query_scopes(ProcessControl&, scb* scopes) {
  while (scopes && scopes->type == kScbQuery) scopes = scopes->next;
  return scopes;
}

bool no_debugger_screen(ep_ctx&, ii_blk&, uint32_t&) { return false; }

namespace {

RuntimeServices& in_use() {
  // The other members keep their declared defaults.
  static RuntimeServices services{.start_session = no_session_of_its_own};
  return services;
}

}  // namespace

const RuntimeServices& runtime_services_in_use() { return in_use(); }

// The set is copied into the one static object, so a reference taken earlier sees the new
// services.
void use_runtime_services(const RuntimeServices& services) { in_use() = services; }

}  // namespace vorn
