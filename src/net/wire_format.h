// The thin client's wire format: every message that crosses the connection
// between a thin client, the listener and a host engine, byte for byte. This
// is the one place the layouts are written down; each has one encoder and
// one decoder here, used by both ends (and by the listener).
//
// Message types are 16-bit: the low 12 bits the type number, bit 15 a
// flagged message, which always travels behind a header.
//
//   2  LOGIN            client to listener, bare
//   3  REPLY            listener to client, bare; client to host (INIT), flagged
//   4  (any type)       never sent; asked for by a receiver
//   10 INIT             host, flagged header only, then 1 byte: the start flag
//   12 SHOW             host and client, flagged
//   14 FINISH           host, flagged: the end of its run
//   17 ATTACH           host, flagged header only
//   19 KEYMAP           host, flagged header only; client's answer bare
//   21 UPDATE SCREEN    host, flagged
//   22 UPDATE ATTRIBUTE host, flagged
//   23 OPTION           client, flagged
//   24 REMAP            host, flagged header only
//   34 OPTION ANSWER    host, bare
//   40 PAIR             client, bare
//
// Header (8 bytes), before the body of a flagged message, or of every
// message of non-zero type in header mode (VORN_NET_HEADERS):
//   0  u32 BE  length of the body that follows (0: header only)
//   4  u8      type number
//   5  3 bytes ignored (written as zeros)
//
// Bodies hold at most 32767 bytes; numbers in them are big-endian unless a
// field says otherwise.
//
// LOGIN (331 bytes):
//   0   21  user name, NUL-terminated (at most 20 characters)
//   21  52  password, NUL-terminated (at most 51)
//   73  1   1 when the user asked to redefine the keyboard, else 0
//   74  257 zero
// The password crosses the network as it stands: use a trusted network or a
// tunnel.
//
// REPLY (2 bytes): byte 0 not examined, byte 1 is 1 for an accepted login.
// The client's answer to INIT is {0, 0}.
//
// PAIR (8 bytes): two u32 BE numbers. ATTACH is answered with three pairs:
// screen rows and columns, first row and column, window rows and columns.
//
// Option block (132 bytes, OPTION and OPTION ANSWER):
//   0  u32 BE  option code (request by name: 0; answer by name: the code)
//   4  u32 BE  significant characters of the name (request by name)
//   8  124     the name: by code the first byte is 0; by name its
//              characters, not terminated; answer by code NUL-terminated
//
// Keymap entry (52 bytes, inside KEYMAP): 26 u16 BE words, the option code
// and 25 key codes, the sequence ending before the first 0xFFFF.
// KEYMAP after its header: the mode name (10 bytes, blank-padded), the entry
// count n (u16 BE), the packed length L (u16 BE), L bytes: the byte packing
// of n entries. The client answers with 4 bytes: its keymap handle, an
// opaque token (an index into its own table) that the host sends back in
// each SHOW block.
//
// SHOW block (44 bytes), eleven 32-bit words:
//   0  descriptor  as in the sender's memory; we send 0, receivers use their own
//   4  flags       little-endian
//   8  keymap      the client's handle, its 4 bytes as the client gave them
//   12 cursor row       BE
//   16 cursor column    BE
//   20 input word       BE
//   24 unused           little-endian
//   28 key returned     BE
//   32 status           BE
//   36 item count       BE
//   40 item pointer     as in the sender's memory; we send 0
// followed (host to client) by item count frame items of 20 bytes: top
// row, left column, bottom row, right column, flags, each u32 BE.
//
// FINISH (host to client, the last message of a connection):
//   0  i32 BE  the host engine's exit code
//   4  L - 4   the host's last message when its run ended before its first
//              screen (Windows-1252, lines ended by line feeds), else nothing
// A FINISH without a body is an end with exit code 0. A connection that
// ends without FINISH lost its host (killed, or the machine gone). A client
// that knows no more than "FINISH ends the loop" reads none of the body:
// the connection ends after it anyway.
//
// REMAP after its header, host to client, bare: {2, ok} (2 bytes, type 24;
// ok is 1 when the host has its KEYMAP file, and with 0 the host ends); the
// terminal type (10 bytes, type 24); the user id (3 bytes, type 19, blanks
// for every user). The client's answer once its user has defined the keys,
// bare parts of type 24:
//   2 bytes     {the first byte the host sent, 1}
//   u16 BE      n, the entry count; the last entry is the empty end mark
//   n x u16 BE  the option codes, one part each (the last 0xFFFF)
//   u32 BE      L, the packed length
//   L bytes     the word packing of the n x 25 key codes (0xFFFF after the
//               last code of an entry; the end mark all 0xFFFF)
// A client whose user stopped sends only the 2 bytes, as it received them.
//
// Change planes travel packed (net/run_length.h): characters one byte per
// cell, 0 for unchanged; attributes one u16 per cell, 0xFFFF for unchanged.
// The order of a connection is in net/thin_client.h and net/host_side.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <span>
#include <vector>

#include "terminal/editing/edit_block.h"
#include "terminal/keymaps/keymap_combinations.h"
#include "terminal/keymaps/keymap_trie.h"

namespace vorn {

// ---- message types
constexpr uint16_t kMsgFlagged = 0x8000;
constexpr uint16_t kMsgLogin = 2;
constexpr uint16_t kMsgReply = 3;
constexpr uint16_t kMsgAny = 4;
constexpr uint16_t kMsgInit = 10;
constexpr uint16_t kMsgShow = 12;
constexpr uint16_t kMsgFinish = 14;
constexpr uint16_t kMsgAttach = 17;
constexpr uint16_t kMsgKeymap = 19;
constexpr uint16_t kMsgUpdateScreen = 21;
constexpr uint16_t kMsgUpdateAttribute = 22;
constexpr uint16_t kMsgOption = 23;
constexpr uint16_t kMsgRemap = 24;
constexpr uint16_t kMsgOptionAnswer = 34;
constexpr uint16_t kMsgPair = 40;

constexpr uint16_t type_number(uint16_t type) { return type & 0x0FFF; }
constexpr bool is_flagged(uint16_t type) { return (type & kMsgFlagged) != 0; }

// ---- sizes
constexpr size_t kNetHeaderSize = 8;
constexpr size_t kMaxBodySize = 32767;
constexpr size_t kLoginSize = 331;
constexpr size_t kLoginUserField = 21;
constexpr size_t kLoginPasswordField = 52;
constexpr size_t kLoginRemapOffset = 73;
constexpr size_t kReplySize = 2;
constexpr size_t kPairSize = 8;
constexpr size_t kOptionBlockSize = 132;
constexpr size_t kOptionNameField = 124;
constexpr size_t kKeymapEntrySize = 52;
constexpr size_t kKeymapNameSize = 10;
constexpr size_t kKeymapHandleSize = 4;
constexpr size_t kShowBlockSize = 44;
constexpr size_t kFrameItemSize = 20;

// ---- header
struct NetHeader {
  uint32_t length = 0;
  uint8_t type = 0;
};
void encode_net_header(const NetHeader& header, uint8_t out[kNetHeaderSize]);
NetHeader decode_net_header(const uint8_t in[kNetHeaderSize]);

// ---- LOGIN
struct LoginRequest {
  std::string user;
  std::string password;
  bool remap = false;
};
// Names longer than their field are cut so that the NUL still fits.
void encode_login(const LoginRequest& login, uint8_t out[kLoginSize]);
// Each text up to its NUL, never past its field.
LoginRequest decode_login(const uint8_t in[kLoginSize]);

// ---- REPLY
void encode_reply(bool accepted, uint8_t out[kReplySize]);
bool reply_accepted(const uint8_t in[kReplySize]);

// ---- PAIR
void encode_pair(uint32_t first, uint32_t second, uint8_t out[kPairSize]);
void decode_pair(const uint8_t in[kPairSize], uint32_t* first, uint32_t* second);

// ---- option block
struct OptionBlock {
  uint32_t code = 0;
  uint32_t name_length = 0;
  uint8_t name[kOptionNameField] = {};
};
void encode_option_block(const OptionBlock& block, uint8_t out[kOptionBlockSize]);
OptionBlock decode_option_block(const uint8_t in[kOptionBlockSize]);
// A request by code (the name's first 32 bytes cleared) and by name (its
// first characters, cut to the field).
OptionBlock option_request_by_code(uint32_t code);
OptionBlock option_request_by_name(std::string_view name);
// The name a request by name asks for: the given number of characters,
// never more than the field holds.
std::string_view option_request_name(const OptionBlock& block);
// The name of an answer by code: up to its NUL, never past the field.
std::string option_answer_name(const OptionBlock& block);
// Puts a name into an answer by code, cut so that its NUL stays inside.
void set_option_answer_name(OptionBlock* block, std::string_view name);

// ---- keymap entries (host-order words in, big-endian bytes out)
void encode_keymap_entry(const uint16_t words[kKeymapEntryWords], uint8_t out[kKeymapEntrySize]);
void decode_keymap_entry(const uint8_t in[kKeymapEntrySize], uint16_t words[kKeymapEntryWords]);

// ---- FINISH
// The longest host message a FINISH carries; a longer one is cut.
constexpr size_t kFinishTextMax = 1024;
constexpr size_t kFinishMax = 4 + kFinishTextMax;
struct HostFinish {
  int32_t exit_code = 0;
  std::string text;
};
std::vector<uint8_t> encode_finish(const HostFinish& finish);
// False for a body of 1 to 3 bytes or longer than kFinishMax.
bool decode_finish(const uint8_t* body, size_t length, HostFinish* out);

// ---- REMAP answer
constexpr size_t kRemapReplySize = 2;
constexpr size_t kRemapTermTypeSize = 10;
constexpr size_t kRemapUserSize = 3;
// The most entries an answer may carry: a keymap table of 1000 and its end
// mark.
constexpr size_t kRemapEntriesMax = 1001;
// The packed key codes of entries (each 25 codes); empty when they do not
// fit one message body.
std::vector<uint8_t> pack_remap_keys(std::span<const KeymapEntry> entries);
// The entries of an answer: its option codes and packed key codes, which
// must unpack to exactly 25 codes per option code. False for anything else.
bool unpack_remap_keys(std::span<const uint16_t> options, const uint8_t* packed, size_t packed_len,
                       std::vector<KeymapEntry>* entries);

// ---- SHOW block and frame items
// The block's words; the keymap handle goes into word 8 as the client's
// token, descriptor and item words as 0.
void encode_show_block(const EditBlock& block, uint32_t keymap_handle, uint8_t out[kShowBlockSize]);
// The words into block (its descriptor, keymap and items are left for the
// receiver to set) and the keymap token.
void decode_show_block(const uint8_t in[kShowBlockSize], EditBlock* block, uint32_t* keymap_handle);
void encode_frame_item(const FrameItem& item, uint8_t out[kFrameItemSize]);
FrameItem decode_frame_item(const uint8_t in[kFrameItemSize]);

}  // namespace vorn
