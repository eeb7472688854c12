// The CNV instructions: CNV TEXT (750) renders the source of operand
// register 2 into the alpha destination of register 1 and stores whether it
// could as the statement's test result; CNV BIN reads an alpha field's
// bytes as an unsigned little-endian number into a number field (752) or
// writes a number's binary bytes into an alpha field (754).
//
// Each carries the 200-byte conversion block image of one field
// (conversions/conversion_block.h). The image is loaded, and checked, on
// every run and pointed at the operands; the stored code never holds an
// address. The even member of each pair loads the token group the block
// names into the image once and turns itself into the odd member.
//
// Failures: 102250 an alpha source that does not render or is longer than
// 4 bytes; 300540 a value that does not fit its destination; CNV BIN into
// an alpha field the conversion refuses, the block's status. CNV TEXT
// never raises.
#include <cstring>

#include "conversions/conversion_block.h"
#include "conversions/packed_decimal.h"
#include "session/token_cache.h"
#include "core/bytes.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/operand_access.h"

namespace vorn::handlers {

namespace {

constexpr uint32_t kMsgCnvBinSource = 102250;
constexpr size_t kBinaryBytes = 4;
constexpr uint8_t kTypeBinary = 5, kTypeScaled = 12;
constexpr __int128 kMaxUnsigned32 = 0xFFFFFFFF;

using BlockImage = std::array<char, kCnvImageSize>;

// Where the block image lies in the instruction at blk.ip.
template <typename Inst>
uint8_t* image_in(ii_blk& blk) {
  for (const OperandLayout& o : instruction_layout(Inst::kOpcode)->operands)
    if (o.kind == OperandKind::cnv_block) return blk.ip + o.offset;
  return nullptr;
}

// The even member: the token group the block names, loaded into the
// stored image, and the odd member from then on.
template <typename Inst>
void resolve_tokens(ep_ctx& ctx, ii_blk& blk) {
  if (get_u16(blk.ip, 0) != Inst::kOpcode) return;
  cnv block;
  uint8_t* image = image_in<Inst>(blk);
  if (cnv_load(block, image) && cnv_type_is_alpha(block.data_type) && block.alpha.token_handle != 0 &&
      block.alpha.token_kind != kCnvNoToken) {
    char version[2];
    std::memcpy(version, process_version(ctx).data(), 2);
    block.alpha.token_handle = cv_load_token(block.alpha.token_appl, version, block.alpha.token_kind, block.alpha.domain);
    cnv_store(block, image);
  }
  put_u16(blk.ip, 0, Inst::kOpcode + 1);
}

// The block of an instruction, checked: compiled code is read from files.
cnv load_block(ep_ctx& ctx, ii_blk& blk, const BlockImage& image) {
  cnv block;
  if (!cnv_load(block, reinterpret_cast<const uint8_t*>(image.data())))
    ii_fail(ctx, blk, __LINE__, "ii_cnv() - bad conversion block");
  return block;
}

// The block pointed at the field itself (a compiled block may reach its
// value through a pointer).
void at_field(cnv& block, uint8_t* value) {
  block.value = value;
  block.value_indirect = 0;
  block.address_mode = kCnvAddressDirect;
}

// Whether the alpha field of the block shows a token's text for what it
// stores: only then do CNV BIN's bytes pass through the conversion, which
// looks them up. Any other alpha field takes and gives its bytes as they
// are; laid out as text, a byte that equals the fill character at either
// end would be dropped and the others shifted.
bool through_tokens(const cnv& block) {
  return cnv_type_is_alpha(block.data_type) && block.alpha.token_handle != 0 && block.alpha.token_kind != kCnvNoToken;
}

// The block's display pointed at a 4-byte work area of blanks.
void four_byte_display(cnv& block, uint8_t* work) {
  std::memset(work, ' ', kBinaryBytes);
  block.display = reinterpret_cast<char*>(work);
  block.rows = 1;
  block.columns = kBinaryBytes;
  block.row_stride = kBinaryBytes;
  block.display_size = kBinaryBytes;
}

__int128 pow10(int n) {
  __int128 v = 1;
  while (n-- > 0) v *= 10;
  return v;
}

// A number of the source as an unsigned 32-bit value: binary bytes divided
// down by the scale (truncating), packed and type 12 rounded to whole
// units. False when it does not fit 32 bits.
bool source_value(const uint8_t* p, const inst::cnv_bin_to_alpha& i, uint32_t* out) {
  if (i.source_type == kTypeBinary) {
    const uint32_t raw = i.source_length == 1 ? p[0] : i.source_length == 2 ? get_u16(p, 0) : get_u32(p, 0);
    *out = static_cast<uint32_t>(raw / pow10(i.source_scale));
    return true;
  }
  const bool scaled = i.source_type == kTypeScaled;
  const int length = scaled ? i.source_length - 1 : i.source_length;
  const int scale = scaled ? p[length] : i.source_scale;
  const __int128 v = pd_to_int128(p, length), unit = pow10(scale);
  __int128 whole = v / unit;
  const __int128 rest = v % unit;
  if (2 * (rest < 0 ? -rest : rest) >= unit) whole += v < 0 ? -1 : 1;
  if (whole < INT32_MIN || whole > INT32_MAX) return false;
  *out = static_cast<uint32_t>(static_cast<int32_t>(whole));
  return true;
}

// A value into length bytes, little-endian; false when it does not fit.
bool put_binary(uint8_t* out, uint8_t length, __int128 v) {
  const __int128 limit = length == 1 ? 0xFF : length == 2 ? 0xFFFF : kMaxUnsigned32;
  if ((length != 1 && length != 2 && length != 4) || v < 0 || v > limit) return false;
  for (int k = 0; k < length; ++k) out[k] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * k));
  return true;
}

}  // namespace

// 750: the condition says whether the source could be shown in the
// destination.
void cnv_text(ep_ctx& ctx, ii_blk& blk) {
  resolve_tokens<inst::cnv_text>(ctx, blk);
  const inst::cnv_text i = operands_of<inst::cnv_text>(blk);
  cnv block = load_block(ctx, blk, i.block);
  at_field(block, blk.opnd[1]);
  block.display = reinterpret_cast<char*>(blk.opnd[0]);
  const bool shown = cv_to_ext(block);
  ii_cond_set(blk, shown ? 1 : 2, i.width);
  advance(blk, inst::cnv_text::kSize);
}

// 752: the source's first 1 to 4 bytes as an unsigned little-endian number,
// counted in whole units of the destination.
void cnv_bin_to_number(ep_ctx& ctx, ii_blk& blk) {
  resolve_tokens<inst::cnv_bin_to_number>(ctx, blk);
  const inst::cnv_bin_to_number i = operands_of<inst::cnv_bin_to_number>(blk);
  if (i.source_length > kBinaryBytes) return void(ii_raise(blk, ctx, kMsgCnvBinSource));
  uint8_t bytes[kBinaryBytes];
  cnv block = load_block(ctx, blk, i.block);
  if (i.constant || !through_tokens(block)) {
    std::memset(bytes, ' ', kBinaryBytes);
    std::memcpy(bytes, blk.opnd[1], i.source_length);
  } else {
    four_byte_display(block, bytes);
    at_field(block, blk.opnd[1]);
    if (!cv_to_ext(block)) return void(ii_raise(blk, ctx, kMsgCnvBinSource));
  }
  uint32_t raw = 0;
  for (int k = i.source_length - 1; k >= 0; --k) raw = raw << 8 | bytes[k];
  // Whole units: shifted up by the destination's scale.
  const __int128 v = __int128{raw} * pow10(i.type == kTypeScaled ? 0 : i.scale);
  uint8_t* dest = blk.opnd[0];
  bool stored = false;
  if (i.type == kTypeBinary) {
    stored = put_binary(dest, i.length, v);
  } else if (i.type == kTypeScaled) {
    uint8_t packed[kPdWorkLen];
    stored = i.length >= 2 && pd_from_int128(packed, i.length - 1, v);
    if (stored) std::memcpy(dest, packed, i.length - 1u), dest[i.length - 1] = 0;
  } else {
    uint8_t packed[kPdWorkLen];
    stored = i.length >= 1 && i.length <= kPdWorkLen && pd_from_int128(packed, i.length, v);
    if (stored) std::memcpy(dest, packed, i.length);
  }
  if (!stored) return void(ii_raise(blk, ctx, kRunError));
  advance(blk, inst::cnv_bin_to_number::kSize);
}

// 754: the number (or the constant) as 1, 2 or 4 binary bytes, laid into
// the alpha destination through its block.
void cnv_bin_to_alpha(ep_ctx& ctx, ii_blk& blk) {
  resolve_tokens<inst::cnv_bin_to_alpha>(ctx, blk);
  const inst::cnv_bin_to_alpha i = operands_of<inst::cnv_bin_to_alpha>(blk);
  uint32_t value = i.value;
  if (!i.constant && !source_value(blk.opnd[1], i, &value)) return void(ii_raise(blk, ctx, kRunError));
  uint8_t bytes[kBinaryBytes];
  cnv block = load_block(ctx, blk, i.block);
  four_byte_display(block, bytes);
  if (!put_binary(bytes, i.length, value)) return void(ii_raise(blk, ctx, kRunError));
  if (through_tokens(block)) {
    at_field(block, blk.opnd[0]);
    if (!cv_to_int(block)) return void(ii_raise(blk, ctx, block.status));
  } else {
    std::memcpy(blk.opnd[0], bytes, i.length);
  }
  advance(blk, inst::cnv_bin_to_alpha::kSize);
}

}  // namespace vorn::handlers
