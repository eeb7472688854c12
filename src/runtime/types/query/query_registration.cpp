#include "runtime/types/query/query_registration.h"

#include "core/core_hooks.h"
#include "interpreter/internal_functions.h"
#include "runtime/types/query/query_driver.h"
#include "runtime/types/query/query_events.h"
#include "runtime/types/query/pending_queries.h"
#include "runtime/types/query/query_process.h"
#include "runtime/types/query/valid_expression.h"

namespace vorn {

void register_query_driver() {
  // Every unwind of a recovery level ends the queries it owns.
  core_hooks.pb_release = [](uint32_t level) {
    pb_release(level);
    // The level's session files go with it; so does their pending record.
    qp_del_pend(level);
  };
  // The Query process checks a selection expression before it stores it.
  ii_set_internal_function("PB_VALID_EXPR", PB_VALID_EXPR);
  install_query_process();
  // Primary files opened with a query scope read the query's result.
  install_query_driver();
}

}  // namespace vorn
