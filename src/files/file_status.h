// File-manager statuses: six-digit message numbers left in the status word of
// an access block (or a logical file block) after an operation answered false.
// Callers and ILF programs test these numbers, so they never change.
#pragma once

#include <cstdint>

namespace vorn {

constexpr uint32_t kFmAlreadyCreated = 200160;  // create of a file that exists (the create still succeeds)
constexpr uint32_t kFmDuplicateKey = 200170;    // a second equal key on a key without duplicates
constexpr uint32_t kFmFileNotFound = 200340;    // open, exists or scratch of a file that does not exist
constexpr uint32_t kFmNotFound = 200360;        // nothing found: positioning, end of file
constexpr uint32_t kFmMasterDetach = 200420;    // detach of the access block an open returned
constexpr uint32_t kFmKeyNotFound = 200450;     // exact key not found; a stale record address
constexpr uint32_t kFmNotKeyed = 200460;        // delete on a file without keys
constexpr uint32_t kFmNoStream = 200480;        // the access block has no current stream
constexpr uint32_t kFmHeldByOther = 200520;     // record held by another stream of this process
constexpr uint32_t kFmLocked = 200530;          // record locked by another process
constexpr uint32_t kFmNotPositioned = 200540;   // read-next on a stream that is not positioned
constexpr uint32_t kFmNotHeld = 200580;         // release, delete or rewrite without a valid hold

}  // namespace vorn
