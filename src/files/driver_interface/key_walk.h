// The walk over one key's entries in key order, handing out each entry's
// key and its record's position without reading the record. Only a driver
// that keeps its keys apart from its records can offer it (the native
// driver, for files whose record positions its index tells); every other
// answers that it does not, and its caller reads the records instead.
#pragma once

#include <cstdint>
#include <functional>

namespace vorn {

// One entry: the key's bytes (the key's segments one after another, as the
// record holds them, then the segments a key with duplicates carries of
// key 0) and the position a read by record address takes. False ends the
// walk.
using KeyEntryVisit =
    std::function<bool(const uint8_t* key, uint32_t key_length, const uint8_t* position, uint16_t position_length)>;

enum class KeyWalk : uint8_t {
  kDone,        // every entry was handed out
  kStopped,     // the visit ended the walk
  kNotOffered,  // the file's driver does not walk keys; nothing was handed out
  kFailed,      // the walk failed: the access block's status says why
};

}  // namespace vorn
