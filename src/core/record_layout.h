// Compile-time layout tables of stored records.
//
// Each record type that reaches a file or the wire has one table: its name,
// its size, and per field the name, offset, length and kind. The table is the
// single source of truth for the code that reads and writes the record, for
// the seed tool, for the generated system dictionaries and for the tests.
//
//   inline constexpr FieldLayout kUserFields[] = {
//       {"user_id", 0, 3, FieldKind::text},
//       {"os_name", 3, 80, FieldKind::text}, ...};
//   inline constexpr RecordLayout kUser{"USER", 400, kUserFields};
//   static_assert(kUser.valid());
//
//   const FieldLayout& f = kUser.field("os_name");   // constexpr when possible
//   read_text(rec, f);  get_uint(rec, f);  put_uint(rec, f, 7);
//
// A field may be an array of `count` equal elements of `length` bytes each
// (a table of words, a row of flag characters); at(i) gives element i as a
// field of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "core/bytes.h"

namespace vorn {

// How a field's bytes are to be read. Text is blank-padded and unterminated;
// unsigned and signed integers are little-endian of 1, 2, 4 or 8 bytes (the
// _be kinds big-endian); packed is packed decimal; bytes is opaque.
enum class FieldKind : uint8_t { text, uint_le, int_le, uint_be, packed, bytes };

struct FieldLayout {
  std::string_view name;
  uint32_t offset;
  uint32_t length;  // of one element
  FieldKind kind;
  uint32_t count = 1;  // elements; 1 for a plain field

  // Bytes the whole field takes.
  constexpr uint32_t span() const { return length * count; }
  constexpr uint32_t end() const { return offset + span(); }
  // Element i of an array field (a plain field is its own element 0).
  constexpr FieldLayout at(uint32_t i) const {
    if (i >= count) throw std::out_of_range("record layout array index out of range");
    return {name, offset + i * length, length, kind, 1};
  }
};

struct RecordLayout {
  std::string_view name;
  uint32_t size;
  std::span<const FieldLayout> fields;

  // Fields lie inside the record, in ascending offset order, without overlap,
  // with unique names, and integers have a width the helpers can read.
  constexpr bool valid() const {
    uint32_t end = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
      const FieldLayout& f = fields[i];
      if (f.length == 0 || f.count == 0 || f.offset < end || f.end() > size) return false;
      if (f.kind == FieldKind::uint_le || f.kind == FieldKind::int_le || f.kind == FieldKind::uint_be) {
        if (f.length != 1 && f.length != 2 && f.length != 4 && f.length != 8) return false;
      }
      for (size_t j = 0; j < i; ++j)
        if (fields[j].name == f.name) return false;
      end = f.end();
    }
    return true;
  }

  // Number of leading fields that end within the first `bytes` bytes: the
  // fields of a record that is a prefix of this one.
  constexpr size_t prefix_fields(uint32_t bytes) const {
    size_t n = 0;
    while (n < fields.size() && fields[n].end() <= bytes) ++n;
    return n;
  }

  constexpr const FieldLayout* find(std::string_view field_name) const {
    for (const FieldLayout& f : fields)
      if (f.name == field_name) return &f;
    return nullptr;
  }

  // A missing name is a programming error; in a constant expression it fails
  // the compile.
  // (Searched without comparing pointers: the sanitizer build cannot fold a
  // pointer test in a constant expression.)
  constexpr const FieldLayout& field(std::string_view field_name) const {
    for (const FieldLayout& f : fields)
      if (f.name == field_name) return f;
    throw std::out_of_range("record layout has no such field");
  }

  constexpr bool has(std::string_view field_name) const {
    for (const FieldLayout& f : fields)
      if (f.name == field_name) return true;
    return false;
  }
};

// A field of a block that sits inside a record (a settings block, a
// locale area): the inner field moved to the block's offset.
constexpr FieldLayout nested(const FieldLayout& block, const FieldLayout& inner) {
  if (inner.end() > block.span()) throw std::out_of_range("nested field outside its block");
  return {inner.name, block.offset + inner.offset, inner.length, inner.kind, inner.count};
}

// One field list made of several, in order: records that share a run of
// fields list it once.
template <size_t... N>
constexpr std::array<FieldLayout, (N + ...)> concat_fields(const FieldLayout (&... parts)[N]) {
  std::array<FieldLayout, (N + ...)> out{};
  size_t i = 0;
  auto add = [&](const auto& part) {
    for (const FieldLayout& f : part) out[i++] = f;
  };
  (add(parts), ...);
  return out;
}

// Unsigned value of an integer field (sign-extended for int_le).
uint64_t get_uint(const void* rec, const FieldLayout& f);
int64_t get_int(const void* rec, const FieldLayout& f);
void put_uint(void* rec, const FieldLayout& f, uint64_t v);

// Text field as a view of its bytes (blank padding included).
inline std::string_view field_text(const void* rec, const FieldLayout& f) {
  return {static_cast<const char*>(rec) + f.offset, f.length};
}
// Copies text into the field, cut to its width and blank-padded.
void put_text(void* rec, const FieldLayout& f, std::string_view text);

}  // namespace vorn
