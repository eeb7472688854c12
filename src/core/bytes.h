// Byte-order helpers for everything that reaches a disk file or the wire.
//
// Stored records are byte buffers, never structs cast over bytes. Every read
// and write of a binary field goes through these helpers, which copy with
// memcpy and so work at any offset. Integers are little-endian unless the
// caller uses the _be forms (the bootstrap's raw files, parts of the wire).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorn {

static_assert(std::endian::native == std::endian::little,
              "the engine stores little-endian integers and assumes a little-endian host");

inline uint8_t get_u8(const void* p, size_t off) { return static_cast<const uint8_t*>(p)[off]; }
inline void put_u8(void* p, size_t off, uint8_t v) { static_cast<uint8_t*>(p)[off] = v; }

template <typename T>
inline T get_le(const void* p, size_t off) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + off, sizeof v);
  return v;
}
template <typename T>
inline void put_le(void* p, size_t off, T v) {
  std::memcpy(static_cast<uint8_t*>(p) + off, &v, sizeof v);
}
// Reverses the bytes of an unsigned integer (std::byteswap is C++23).
template <typename T>
constexpr T byte_swap(T v) {
  if constexpr (sizeof(T) == 1) return v;
  else if constexpr (sizeof(T) == 2) return static_cast<T>(__builtin_bswap16(static_cast<uint16_t>(v)));
  else if constexpr (sizeof(T) == 4) return static_cast<T>(__builtin_bswap32(static_cast<uint32_t>(v)));
  else return static_cast<T>(__builtin_bswap64(static_cast<uint64_t>(v)));
}
template <typename T>
inline T get_be(const void* p, size_t off) {
  return byte_swap(get_le<T>(p, off));
}
template <typename T>
inline void put_be(void* p, size_t off, T v) {
  put_le<T>(p, off, byte_swap(v));
}

inline uint16_t get_u16(const void* p, size_t off) { return get_le<uint16_t>(p, off); }
inline uint32_t get_u32(const void* p, size_t off) { return get_le<uint32_t>(p, off); }
inline uint64_t get_u64(const void* p, size_t off) { return get_le<uint64_t>(p, off); }
inline int16_t get_i16(const void* p, size_t off) { return get_le<int16_t>(p, off); }
inline int32_t get_i32(const void* p, size_t off) { return get_le<int32_t>(p, off); }
inline void put_u16(void* p, size_t off, uint16_t v) { put_le(p, off, v); }
inline void put_u32(void* p, size_t off, uint32_t v) { put_le(p, off, v); }
inline void put_u64(void* p, size_t off, uint64_t v) { put_le(p, off, v); }
inline void put_i16(void* p, size_t off, int16_t v) { put_le(p, off, v); }
inline void put_i32(void* p, size_t off, int32_t v) { put_le(p, off, v); }

inline uint16_t get_u16be(const void* p, size_t off) { return get_be<uint16_t>(p, off); }
inline uint32_t get_u32be(const void* p, size_t off) { return get_be<uint32_t>(p, off); }
inline void put_u16be(void* p, size_t off, uint16_t v) { put_be(p, off, v); }
inline void put_u32be(void* p, size_t off, uint32_t v) { put_be(p, off, v); }

}  // namespace vorn
