// The walk over one key's entries in key order, handing out each entry's
// key and its record's position without reading the record. Only a driver
// that keeps its keys apart from its records can offer it (the native
// driver, for files whose record positions its index tells); every other
// answers that it does not, and its caller reads the records instead.
#pragma once

#include <cstdint>
#include <functional>

namespace vorn {

// Entries a run at a time, in key order: entry i's key (the key's segments
// one after another, as the record holds them, then the segments a key with
// duplicates carries of key 0) at keys + i * key_stride, and the position a
// read by record address takes at positions + i * position_length. The
// bytes are the walk's own, valid during the visit only. False ends the
// walk, wherever in the run the visitor stopped.
struct KeyEntries {
  const uint8_t* keys = nullptr;
  uint32_t key_stride = 0;
  uint32_t key_length = 0;
  const uint8_t* positions = nullptr;
  uint16_t position_length = 0;
  uint32_t count = 0;
};
using KeyEntriesVisit = std::function<bool(const KeyEntries& entries)>;

enum class KeyWalk : uint8_t {
  kDone,        // every entry was handed out
  kStopped,     // the visit ended the walk
  kNotOffered,  // the file's driver does not walk keys; nothing was handed out
  kFailed,      // the walk failed: the access block's status says why
};

}  // namespace vorn
