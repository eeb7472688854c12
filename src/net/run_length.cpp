/*
 * Both codings share two templates that count in items; the lambdas passed to them alone know
 * where an item lies and in which byte order. Packing builds its result in a pool buffer and then
 * copies it over the input, while unpacking writes straight into the caller's area. No state is
 * kept here between calls.
 */
#include "net/run_length.h"

#include <cassert>
#include <cstring>

#include "core/bytes.h"
#include "net/buffer_pool.h"

namespace vorn {

namespace {

constexpr size_t kMaxRun = 128;

// Writes runs of items (bytes or words) into a work area, the way both
// packings do; Put writes one control or item at an item position.
template <typename Item, typename Put>
size_t pack_items(const Item* in, size_t n, Put put) {
  size_t out = 0;
  auto literal = [&](size_t from, size_t count) {
    while (count > 0) {
      const size_t chunk = count < kMaxRun ? count : kMaxRun;
      put(out++, static_cast<Item>(chunk - 1));
      for (size_t k = 0; k < chunk; ++k) put(out++, in[from + k]);
      from += chunk;
      count -= chunk;
    }
  };
  // The pending items just before i are scanned but not yet written, so they start at i - pending.
  size_t i = 0, pending = 0;
  while (i + 2 < n) {
    if (in[i] == in[i + 1] && in[i] == in[i + 2]) {
      literal(i - pending, pending);
      size_t k = 1;
      while (k < kMaxRun && i + k < n && in[i + k] == in[i]) ++k;
      // Three copies give control 130 and 128 copies give 255, so the control still fits a byte.
      put(out++, static_cast<Item>(127 + k));
      put(out++, in[i]);
      i += k;
      pending = 0;
    } else if (pending == kMaxRun) {
      // i stays put here: the same item is tested again with nothing pending.
      literal(i - pending, pending);
      pending = 0;
    } else {
      ++pending;
      ++i;
    }
  }
  // The last two items cannot start a repeat; with 128 pending, the 130 left go out as literals of
  // 128 and 2.
  literal(i - pending, pending + (n - i));
  assert(out <= packed_room(n));
  return out;
}

// Expands runs; next reads one control or item, false at the end of input.
template <typename Item, typename Next>
bool unpack_items(Next next, size_t items_in, Item* out, size_t out_size, size_t* produced) {
  size_t done = 0, read = 0;
  bool ok = true;
  while (read < items_in) {
    const Item control = next(read++);
    const bool repeat = control >= 128;
    const size_t count = repeat ? size_t(control) - 127 : size_t(control) + 1;
    // done never exceeds out_size, so the subtraction cannot wrap, and a run that does not fit is
    // refused before its first item is written.
    if (count > out_size - done) {
      ok = false;
      break;
    }
    if (repeat) {
      if (read >= items_in) {
        ok = false;
        break;
      }
      const Item value = next(read++);
      for (size_t k = 0; k < count; ++k) out[done++] = value;
    } else {
      if (count > items_in - read) {
        ok = false;
        break;
      }
      for (size_t k = 0; k < count; ++k) out[done++] = next(read++);
    }
  }
  *produced = done;
  return ok;
}

}  // namespace

size_t tmnet_pack(uint8_t* bytes, size_t n) {
  if (n == 0) return 0;
  // A literal's control is written before its first item is read, so packing directly over the
  // input would destroy that item.
  PoolBuffer work(packed_room(n));
  uint8_t* w = work.get();
  const size_t len = pack_items<uint8_t>(bytes, n, [w](size_t at, uint8_t v) { w[at] = v; });
  std::memcpy(bytes, w, len);
  return len;
}

size_t tmnet_pack16(uint16_t* words, size_t n) {
  if (n == 0) return 0;
  PoolBuffer work(2 * packed_room(n));
  uint8_t* w = work.get();
  const size_t count = pack_items<uint16_t>(words, n, [w](size_t at, uint16_t v) { put_u16be(w, 2 * at, v); });
  // From here the caller's words hold big-endian bytes, no longer host-order values.
  std::memcpy(words, w, 2 * count);
  return 2 * count;
}

bool tmnet_unpack(const uint8_t* packed, size_t packed_len, uint8_t* out, size_t out_size, size_t* produced) {
  return unpack_items<uint8_t>([packed](size_t at) { return packed[at]; }, packed_len, out, out_size, produced);
}

bool tmnet_unpack16(const uint8_t* packed, size_t packed_len, uint16_t* out, size_t out_size, size_t* produced) {
  return unpack_items<uint16_t>([packed](size_t at) { return get_u16be(packed, 2 * at); }, packed_len / 2, out,
                                out_size, produced);
}

}  // namespace vorn
