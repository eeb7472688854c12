/*
 * Converts between in-memory values and the exact bytes of a message, at fixed offsets in buffers
 * the caller owns, without touching a socket. Encoders and decoders mirror each other, so an
 * offset or byte order changed in one must change in the other. The FINISH body and the packed
 * remap keys vary in size and are returned as vectors. Nothing is kept between calls; the two
 * decoders of variable-size input return false for what they reject.
 */
#include "net/wire_format.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "core/system_records.h"
#include "net/run_length.h"

namespace vorn {

namespace {

// A text into a field of width bytes: at most width - 1 characters, the rest
// of the field zero, so the text always ends inside it.
void put_terminated(uint8_t* field, size_t width, std::string_view text) {
  std::memset(field, 0, width);
  // width must be at least 1, or width - 1 wraps round. With the 21-byte user field a 30-character
  // name gives 20 characters, and byte 20 keeps the zero from the memset.
  std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

// A NUL-terminated text of a field, never read past the field's end.
std::string get_terminated(const uint8_t* field, size_t width) {
  const void* nul = std::memchr(field, 0, width);
  // A field filled to its last byte has no NUL; its full width is then the text, 21 characters for
  // the user field.
  const size_t len = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : width;
  return std::string(reinterpret_cast<const char*>(field), len);
}

// The SHOW block's words: which travel big-endian (the rest stay in the
// sender's byte order, which is little-endian on every machine we build for).
constexpr size_t kShowDescriptor = 0, kShowFlags = 4, kShowKeymap = 8, kShowRow = 12, kShowCol = 16,
                 kShowInput = 20, kShowUnused = 24, kShowKey = 28, kShowStatus = 32, kShowItemCount = 36,
                 kShowItems = 40;

}  // namespace

void encode_net_header(const NetHeader& header, uint8_t out[kNetHeaderSize]) {
  // Clears bytes 5 to 7 too. Length 331 with type 2 becomes 00 00 01 4B 02 00 00 00.
  std::memset(out, 0, kNetHeaderSize);
  put_u32be(out, 0, header.length);
  out[4] = header.type;
}

NetHeader decode_net_header(const uint8_t in[kNetHeaderSize]) { return NetHeader{get_u32be(in, 0), in[4]}; }

void encode_login(const LoginRequest& login, uint8_t out[kLoginSize]) {
  // The bytes from 74 to 330 are set nowhere else; without this the caller's old buffer contents
  // would go out in them.
  std::memset(out, 0, kLoginSize);
  put_terminated(out, kLoginUserField, login.user);
  put_terminated(out + kLoginUserField, kLoginPasswordField, login.password);
  out[kLoginRemapOffset] = login.remap ? 1 : 0;
}

LoginRequest decode_login(const uint8_t in[kLoginSize]) {
  LoginRequest login;
  login.user = get_terminated(in, kLoginUserField);
  login.password = get_terminated(in + kLoginUserField, kLoginPasswordField);
  // Exactly 1 counts as yes; any other value reads as no.
  login.remap = in[kLoginRemapOffset] == 1;
  return login;
}

void encode_reply(bool accepted, uint8_t out[kReplySize]) {
  out[0] = 0;
  out[1] = accepted ? 1 : 0;
}

bool reply_accepted(const uint8_t in[kReplySize]) { return in[1] == 1; }

std::vector<uint8_t> encode_finish(const HostFinish& finish) {
  // The cut counts bytes and keeps the body within kFinishMax, which decode_finish enforces on the
  // other end.
  const size_t text_length = std::min(finish.text.size(), kFinishTextMax);
  std::vector<uint8_t> body(4 + text_length);
  // A negative code survives the unsigned trip: -1 travels as FF FF FF FF and decode_finish casts
  // it back.
  put_u32be(body.data(), 0, static_cast<uint32_t>(finish.exit_code));
  std::memcpy(body.data() + 4, finish.text.data(), text_length);
  return body;
}

bool decode_finish(const uint8_t* body, size_t length, HostFinish* out) {
  *out = HostFinish{};
  // out was reset just before, so an empty body yields exit code 0 and no text, and a rejected one
  // leaves the same defaults.
  if (length == 0) return true;
  // Must come before the read of the code: it guarantees the four bytes exist and keeps length - 4
  // from wrapping.
  if (length < 4 || length > kFinishMax) return false;
  out->exit_code = static_cast<int32_t>(get_u32be(body, 0));
  out->text.assign(reinterpret_cast<const char*>(body) + 4, length - 4);
  return true;
}

void encode_pair(uint32_t first, uint32_t second, uint8_t out[kPairSize]) {
  put_u32be(out, 0, first);
  put_u32be(out, 4, second);
}

void decode_pair(const uint8_t in[kPairSize], uint32_t* first, uint32_t* second) {
  *first = get_u32be(in, 0);
  *second = get_u32be(in, 4);
}

void encode_option_block(const OptionBlock& block, uint8_t out[kOptionBlockSize]) {
  put_u32be(out, 0, block.code);
  put_u32be(out, 4, block.name_length);
  // Copies the whole field, whatever name_length says, so the zeros after a short name travel too.
  std::memcpy(out + 8, block.name, kOptionNameField);
}

OptionBlock decode_option_block(const uint8_t in[kOptionBlockSize]) {
  OptionBlock block;
  block.code = get_u32be(in, 0);
  // Kept as received; option_request_name applies the limit when the name is used.
  block.name_length = get_u32be(in, 4);
  std::memcpy(block.name, in + 8, kOptionNameField);
  return block;
}

OptionBlock option_request_by_code(uint32_t code) {
  OptionBlock block;  // the whole name zero, more than the 32 bytes asked for
  block.code = code;
  return block;
}

OptionBlock option_request_by_name(std::string_view name) {
  OptionBlock block;
  // A name of 124 characters fills the field and leaves no room for a NUL, which is why the length
  // travels beside it.
  const size_t len = std::min(name.size(), kOptionNameField);
  std::memcpy(block.name, name.data(), len);
  block.name_length = static_cast<uint32_t>(len);
  return block;
}

std::string_view option_request_name(const OptionBlock& block) {
  // The view points into block and must not outlive it. A name_length of 500 still gives 124
  // characters.
  return {reinterpret_cast<const char*>(block.name), std::min<size_t>(block.name_length, kOptionNameField)};
}

std::string option_answer_name(const OptionBlock& block) { return get_terminated(block.name, kOptionNameField); }

void set_option_answer_name(OptionBlock* block, std::string_view name) {
  // Here the text does need its NUL, so at most 123 characters fit; code and name_length stay as
  // they were.
  put_terminated(block->name, kOptionNameField, name);
}

void encode_keymap_entry(const uint16_t words[kKeymapEntryWords], uint8_t out[kKeymapEntrySize]) {
  for (size_t i = 0; i < kKeymapEntryWords; ++i) put_u16be(out, 2 * i, words[i]);
}

void decode_keymap_entry(const uint8_t in[kKeymapEntrySize], uint16_t words[kKeymapEntryWords]) {
  for (size_t i = 0; i < kKeymapEntryWords; ++i) words[i] = get_u16be(in, 2 * i);
}

std::vector<uint8_t> pack_remap_keys(std::span<const KeymapEntry> entries) {
  const size_t n = entries.size() * kKeymapKeysPerEntry;
  // tmnet_pack16 packs in place and the result is read back from this same buffer, so it gets
  // packed_room(n) words instead of n.
  std::vector<uint16_t> words(packed_room(n));
  for (size_t i = 0; i < entries.size(); ++i)
    std::copy(entries[i].keys.begin(), entries[i].keys.end(), words.begin() + long(i * kKeymapKeysPerEntry));
  // The result counts bytes, not words. The option codes are not in here; unpack_remap_keys takes
  // them separately.
  const size_t packed_len = tmnet_pack16(words.data(), n);
  // A full answer of 1001 entries holds 25025 codes, 50050 bytes unpacked, so whether it fits a
  // body depends on how well it packs.
  if (packed_len > kMaxBodySize) return {};
  std::vector<uint8_t> packed(packed_len);
  std::memcpy(packed.data(), words.data(), packed_len);
  return packed;
}

bool unpack_remap_keys(std::span<const uint16_t> options, const uint8_t* packed, size_t packed_len,
                       std::vector<KeymapEntry>* entries) {
  // Checked before anything is allocated, which bounds the buffer below to 25025 words.
  if (options.size() > kRemapEntriesMax) return false;
  const size_t n = options.size() * kKeymapKeysPerEntry;
  std::vector<uint16_t> words(n);
  size_t produced = 0;
  // A result that is too short is refused as well, since the last entries would otherwise hold
  // zeros as key codes. entries is still untouched at this point.
  if (!tmnet_unpack16(packed, packed_len, words.data(), n, &produced) || produced != n) return false;
  entries->assign(options.size(), KeymapEntry{});
  for (size_t i = 0; i < options.size(); ++i) {
    KeymapEntry& e = (*entries)[i];
    e.option = options[i];
    // Entry i owns a fixed slice of 25 codes: entry 2 takes words 50 to 74.
    std::copy_n(words.begin() + long(i * kKeymapKeysPerEntry), kKeymapKeysPerEntry, e.keys.begin());
  }
  return true;
}

void encode_show_block(const EditBlock& block, uint32_t keymap_handle, uint8_t out[kShowBlockSize]) {
  put_u32(out, kShowDescriptor, 0);
  put_u32(out, kShowFlags, block.flags);
  // Written and read with the same pair, put_u32 and get_u32, not the big-endian one, so the token
  // returns to the client with its bytes unswapped.
  put_u32(out, kShowKeymap, keymap_handle);
  put_u32be(out, kShowRow, static_cast<uint32_t>(block.row));
  put_u32be(out, kShowCol, static_cast<uint32_t>(block.col));
  put_u32be(out, kShowInput, block.input_word);
  put_u32(out, kShowUnused, block.unused);
  put_u32be(out, kShowKey, block.key);
  put_u32be(out, kShowStatus, block.status);
  // Just the number of frame items that follow: 3 items add 60 bytes after these 44.
  put_u32be(out, kShowItemCount, block.item_count);
  put_u32(out, kShowItems, 0);
}

void decode_show_block(const uint8_t in[kShowBlockSize], EditBlock* block, uint32_t* keymap_handle) {
  block->flags = get_u32(in, kShowFlags);
  *keymap_handle = get_u32(in, kShowKeymap);
  // The cast restores the sign, so a row of -1, sent as FF FF FF FF, arrives as -1.
  block->row = static_cast<int32_t>(get_u32be(in, kShowRow));
  block->col = static_cast<int32_t>(get_u32be(in, kShowCol));
  block->input_word = get_u32be(in, kShowInput);
  block->unused = get_u32(in, kShowUnused);
  block->key = get_u32be(in, kShowKey);
  block->status = get_u32be(in, kShowStatus);
  block->item_count = get_u32be(in, kShowItemCount);
}

void encode_frame_item(const FrameItem& item, uint8_t out[kFrameItemSize]) {
  // Corners go out row before column, top left and then bottom right; the casts keep negative
  // coordinates intact for decode_frame_item.
  put_u32be(out, 0, static_cast<uint32_t>(item.top));
  put_u32be(out, 4, static_cast<uint32_t>(item.left));
  put_u32be(out, 8, static_cast<uint32_t>(item.bottom));
  put_u32be(out, 12, static_cast<uint32_t>(item.right));
  put_u32be(out, 16, item.flags);
}

FrameItem decode_frame_item(const uint8_t in[kFrameItemSize]) {
  FrameItem item;
  item.top = static_cast<int32_t>(get_u32be(in, 0));
  item.left = static_cast<int32_t>(get_u32be(in, 4));
  item.bottom = static_cast<int32_t>(get_u32be(in, 8));
  item.right = static_cast<int32_t>(get_u32be(in, 12));
  item.flags = get_u32be(in, 16);
  return item;
}

}  // namespace vorn
