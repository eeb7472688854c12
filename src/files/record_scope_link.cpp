// Record scopes of attached access blocks, as the front reaches them.
//
// Until the record scopes are built, an attach that asks for a scope is
// refused with an internal error instead of giving an access block that
// would read the whole file.
#include "core/error_report.h"
#include "files/file_status.h"
#include "files/front_internal.h"

namespace vorn {

fscb* make_record_scopes(const scb*, pfb*, uint32_t& status) {
  sys_err("FMFI", __LINE__, "create_fscb() - record scopes are not available");
  status = kFmNoDriver;
  return nullptr;
}

void free_record_scopes(fscb*) {}
uint8_t first_scope_kind(const fscb*) { return 0; }
uint8_t first_scope_key(const fscb*) { return 0; }

}  // namespace vorn
