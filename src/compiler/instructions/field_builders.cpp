/*
 * Describes operands of append, substring, code text and number conversions in instruction fields
 * and places the result. Most builders are a single sc_emit of a filled struct; they differ in how
 * they turn an element's type, sign and scale into flags. The code text builder allocates by hand
 * because it writes text into the placed bytes afterwards.
 */
#include "compiler/instructions/field_builders.h"

#include <algorithm>
#include <cstring>

namespace vorn {

namespace {

uint8_t type12_flag(const celem& e) { return e.type() == 12 ? 1 : 0; }

}  // namespace

bool bld_op250(sc& ctx, uint16_t length, uint16_t source_length, uint8_t blanks) {
  return sc_emit(ctx, inst::append{.length = length, .source_length = source_length, .blanks = blanks});
}

bool bld_op406(sc& ctx, uint16_t length, uint16_t source_length) {
  return sc_emit(ctx, inst::substring{.length = length, .source_length = source_length});
}

// Calls the allocator directly because it needs the address p, which sc_emit does not give back.
// The two texts are written after encode: appl is cut to 3 characters, and domain is cut to its
// field or filled up with blanks, which is why the memset comes before its copy.
bool bld_op410(sc& ctx, std::string_view appl, std::string_view domain, uint16_t source_length, uint16_t length) {
  const inst::code_text i{.token_group = 0, .source_length = source_length, .length = length};
  uint8_t* p = sc_inst_alloc(static_cast<uint16_t>(encoded_size(i)), nullptr, ctx);
  if (!p) return false;
  encode(p, i);
  std::memcpy(p + kCodeTextAppl, appl.data(), std::min<size_t>(appl.size(), 3));
  std::memset(p + kCodeTextDomain, ' ', kCodeTextDomainLength);
  std::memcpy(p + kCodeTextDomain, domain.data(), std::min(domain.size(), kCodeTextDomainLength));
  return true;
}

bool bld_op300(sc& ctx, uint16_t length) { return sc_emit(ctx, inst::unexpand{.length = length}); }

// A type 12 destination is marked by to_scaled and gets scale 0, whatever its element says: scale
// 2 gives to_scaled 1, scale 0 for type 12, but to_scaled 0, scale 2 for another type.
bool bld_op414(sc& ctx, const celem& source, const celem& dest) {
  return sc_emit(ctx, inst::bin_to_packed{.source_length = source.length(),
                                          .source_signed = source.is_signed() ? uint8_t{1} : uint8_t{0},
                                          .source_scale = source.scale(),
                                          .to_scaled = type12_flag(dest),
                                          .length = dest.length(),
                                          .scale = static_cast<uint16_t>(dest.type() == 12 ? 0 : dest.scale())});
}

// The packed side comes as separate values, not as an element, so the caller decides from_scaled
// and the source's length and scale.
bool bld_op416(sc& ctx, const celem& dest, bool from_scaled, uint16_t source_length, uint8_t source_scale) {
  return sc_emit(ctx, inst::packed_to_bin{.length = dest.length(),
                                          .is_signed = dest.is_signed() ? uint8_t{1} : uint8_t{0},
                                          .scale = dest.scale(),
                                          .from_scaled = from_scaled ? uint8_t{1} : uint8_t{0},
                                          .source_length = source_length,
                                          .source_scale = source_scale});
}

bool bld_op418(sc& ctx, const celem& dest, const celem& source) {
  return sc_emit(ctx, inst::bin_to_bin{.length = dest.length(),
                                       .is_signed = dest.is_signed() ? uint8_t{1} : uint8_t{0},
                                       .scale = dest.scale(),
                                       .source_length = source.length(),
                                       .source_signed = source.is_signed() ? uint8_t{1} : uint8_t{0},
                                       .source_scale = source.scale()});
}

// Type 8 keeps its length and scale. Any other type stores one less than its length and scale 0:
// type 12 with length 8 gives source_length 7, packed 0. Such a length has to be at least 1, since
// 0 would be stored as 255.
bool bld_op424(sc& ctx, uint8_t type, uint16_t length, uint8_t scale) {
  const bool packed = type == 8;
  return sc_emit(ctx, inst::num_to_log{.source_length = static_cast<uint8_t>(packed ? length : length - 1),
                                       .packed = packed ? uint8_t{1} : uint8_t{0},
                                       .scale = packed ? scale : uint8_t{0}});
}

}  // namespace vorn
