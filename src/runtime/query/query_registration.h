// Plugs the queries into the engine: the level release of active queries
// (and, as they land, the query driver's slots and PB_VALID_EXPR).
#pragma once

namespace vorn {

void register_query_driver();

}  // namespace vorn
