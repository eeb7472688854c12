#include "runtime/query/query_registration.h"

#include "core/core_hooks.h"
#include "runtime/query/query_events.h"

namespace vorn {

void register_query_driver() {
  // Every unwind of a recovery level ends the queries it owns.
  core_hooks.pb_release = pb_release;
}

}  // namespace vorn
