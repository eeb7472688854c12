// fm_walk_key_runs: a key's entries without their records, where the
// driver offers it.
#include "files/front/driver_selection.h"
#include "files/front/record_operations.h"
#include "files/front/record_ops_internal.h"

namespace vorn {

KeyWalk fm_walk_key_runs(arb* access, uint16_t key_number, const KeyEntriesVisit& visit) {
  STRM* stream = ready_stream(access);
  if (!stream) return KeyWalk::kFailed;
  // Scopes pass records over or end the reading by what the records hold;
  // the walk sees only keys, so a scoped access block reads its records.
  if (access->owner->scopes || !file_systems.walk_native_key || stream->vector != file_systems.native.vector)
    return KeyWalk::kNotOffered;
  return file_systems.walk_native_key(access, key_number, visit);
}

}  // namespace vorn
