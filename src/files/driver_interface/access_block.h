// The access block (arb) callers hold, the slave access block that owns it,
// and the stream (STRM) through which it reaches one logical file.
//
// These are in-memory blocks, natural structs with the field names of the
// file manager. The front layer builds and links them; drivers read and set
// the fields named here. Positions are opaque byte strings owned by the
// driver that set them.
#pragma once

#include <cstdint>

#include "core/lists.h"

namespace vorn {

struct arb;
struct lfb;
struct MARB;
struct fscb;
struct fms_vector;
struct STRM;

// Bits of the arb's mode word. The record calls and the drivers read them;
// the same bit may mean one thing to a read and another to a close.
namespace arb_mode {
constexpr uint16_t kByAddress = 0x0001;      // read: the position names the record
constexpr uint16_t kKeyFromBuffer = 0x0002;  // the key comes from the key buffer
constexpr uint16_t kFirst = 0x0004;          // start at the first record
constexpr uint16_t kKeyEqual = 0x0008;       // the key must equal
constexpr uint16_t kGreater = 0x0010;        // strictly greater
constexpr uint16_t kStartMustFind = 0x0020;  // a start that finds nothing fails
constexpr uint16_t kHold = 0x0040;           // hold the record read
constexpr uint16_t kShareable = 0x0080;      // with kHold: a shareable hold
constexpr uint16_t kLocate = 0x0100;         // hand out / take over record storage
constexpr uint16_t kRemoveFile = 0x0200;     // close: remove the file with its last stream
constexpr uint16_t kByPosition = 0x0400;     // read: search for a remembered position
constexpr uint16_t kCloseAll = 0x0400;       // close: every stream of the file
constexpr uint16_t kCloseLogical = 0x0800;   // close: end the streams of this logical file
constexpr uint16_t kRefuseHeld = 0x1000;     // refuse a record held by another stream
constexpr uint16_t kSkipHeld = 0x2000;       // a read-next after a failed hold skips the record
constexpr uint16_t kDeleteAll = 0x4000;      // keys not always maintained may go stale
constexpr uint16_t kInherit = 0x8000;        // copied into every arb attached later
}  // namespace arb_mode

struct sarb;

// Access block: one caller's handle on an open file.
struct arb {
  sarb* owner = nullptr;               // the slave access block it is embedded in
  uint16_t position_length = 0;        // length of the position value
  uint8_t* position = nullptr;         // where the position of the record last read lies
  uint16_t buffer_size = 0;            // size of the record buffer
  uint8_t* record = nullptr;           // record buffer (in locate mode: the record itself)
  uint16_t record_length = 0;          // length read, or to be written
  uint32_t record_address = 0;         // record number of a read by address
  uint16_t key_length = 0;
  uint8_t* key = nullptr;              // key buffer (key form)
  uint8_t key_number = 0;
  uint8_t* partial_key_end = nullptr;  // record byte that ends a partial key, or null
  uint16_t mode = 0;                   // arb_mode bits of the next call
  uint32_t lock_wait = 0;
  uint32_t status = 0;                 // 0 or the message number of the last failure
  uint32_t driver_word = 0;            // the stream's driver keeps what it likes here
  uint32_t os_error = 0;
};

// Slave access block: the header that owns one embedded arb.
struct sarb {
  arb* access = nullptr;     // points at embedded below
  MARB* group = nullptr;
  STRM* current = nullptr;   // the stream the next record call uses
  fscb* scopes = nullptr;    // record scope chain, null for the whole file
  uint32_t level = 0;
  ListAnchor streams;        // its STRMs, one per logical file of the group
  ListLink group_link;
  ListLink scope_link;
  arb embedded;
};

// Stream states, as the front layer moves them.
constexpr uint8_t kStrmNotOpened = 0;
constexpr uint8_t kStrmOpen = 1;
constexpr uint8_t kStrmStartPending = 2;
constexpr uint8_t kStrmPositioned = 3;

// Stream: one arb's view of one logical file.
struct STRM {
  sarb* owner = nullptr;
  lfb* file = nullptr;
  uint32_t driver_word = 0;
  void* driver_block = nullptr;        // the driver's stream block (slot 2 makes it, slot 7 frees it)
  const fms_vector* vector = nullptr;  // the operations that serve this stream
  void* owned_buffer = nullptr;
  uint8_t state = kStrmNotOpened;
  uint8_t key_number = 0;
  ListLink lfb_link;
  ListLink sarb_link;
};

}  // namespace vorn
