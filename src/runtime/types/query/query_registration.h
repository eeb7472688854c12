// Plugs the queries into the engine: the level release of active queries
// and PB_VALID_EXPR, which checks a selection expression's text by CALL.
#pragma once

namespace vorn {

void register_query_driver();

}  // namespace vorn
