// Every message of the wire against its bytes, both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/wire_format.h"
#include "terminal/screen/frame_lines.h"

namespace vorn {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the raw array into a vector, so that EXPECT_EQ compares and prints contents instead of
// pointers.
Bytes bytes_of(const uint8_t* p, size_t n) { return Bytes(p, p + n); }

TEST(WireFormat, HeaderIsLengthBigEndianThenTypeThenThreeZeros) {
  uint8_t out[kNetHeaderSize];
  encode_net_header({44, kMsgShow}, out);
  EXPECT_EQ(bytes_of(out, 8), (Bytes{0, 0, 0, 44, 12, 0, 0, 0}));
  // Four different length bytes show any swap in their order, and 0xFF shows that the type uses
  // its whole byte.
  encode_net_header({0x01020304, 0xFF}, out);
  EXPECT_EQ(bytes_of(out, 8), (Bytes{1, 2, 3, 4, 0xFF, 0, 0, 0}));
  // The three trailing bytes are ignored by a receiver, whatever they hold.
  const uint8_t in[8] = {0, 0, 1, 0, 21, 0xAA, 0xBB, 0xCC};
  const NetHeader h = decode_net_header(in);
  EXPECT_EQ(h.length, 256u);
  EXPECT_EQ(h.type, 21);
}

// FINISH: the exit code big-endian, then the host's message, cut to the
// most a FINISH carries.
TEST(WireFormat, FinishIsTheExitCodeThenTheMessage) {
  EXPECT_EQ(encode_finish({1, "no"}), (Bytes{0, 0, 0, 1, 'n', 'o'}));
  EXPECT_EQ(encode_finish({-1, ""}), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  // The text is five characters over its limit, so the encoder has to cut it for the size to come
  // out as kFinishMax.
  EXPECT_EQ(encode_finish({0, std::string(kFinishTextMax + 5, 'x')}).size(), kFinishMax);
  HostFinish back;
  const Bytes sent = encode_finish({200020, "why"});
  ASSERT_TRUE(decode_finish(sent.data(), sent.size(), &back));
  EXPECT_EQ(back.exit_code, 200020);
  EXPECT_EQ(back.text, "why");
  // No body: a plain end, exit code 0.
  back = {7, "old"};
  // A null pointer is accepted with length 0. The old code 7 and text must both be replaced, not
  // left standing.
  ASSERT_TRUE(decode_finish(nullptr, 0, &back));
  EXPECT_EQ(back.exit_code, 0);
  EXPECT_EQ(back.text, "");
  // The bytes are all zero and would decode as exit code 0, so only the length can cause a
  // refusal: 1 and 3 are too short for the four-byte code, and kFinishMax + 1 is too long.
  const Bytes big(kFinishMax + 1, 0);
  for (size_t length : {size_t(1), size_t(3)}) EXPECT_FALSE(decode_finish(big.data(), length, &back)) << length;
  EXPECT_FALSE(decode_finish(big.data(), big.size(), &back));
}

TEST(WireFormat, LoginBlockLayout) {
  uint8_t out[kLoginSize];
  // Filled with 0xEE first, so the comparison fails if the encoder leaves the unused tail of a
  // name field unwritten instead of zeroing it.
  std::memset(out, 0xEE, sizeof out);
  encode_login({"alice", "s3cret", true}, out);
  Bytes want(kLoginSize, 0);
  std::memcpy(want.data(), "alice", 5);
  // The user field takes bytes 0 to 20 and the password field the 52 bytes from 21 to 72, which
  // puts the remap flag at 73.
  std::memcpy(want.data() + 21, "s3cret", 6);
  want[73] = 1;
  EXPECT_EQ(bytes_of(out, kLoginSize), want);

  const LoginRequest back = decode_login(out);
  EXPECT_EQ(back.user, "alice");
  EXPECT_EQ(back.password, "s3cret");
  EXPECT_TRUE(back.remap);
}

TEST(WireFormat, LoginNamesAreCutToTheirFieldAndAlwaysTerminated) {
  uint8_t out[kLoginSize];
  encode_login({std::string(40, 'u'), std::string(80, 'p'), false}, out);
  EXPECT_EQ(out[20], 0);  // 20 characters and the NUL in 21 bytes
  // Byte 72 is the last of the password field, so 51 of the 80 characters fit before the NUL.
  EXPECT_EQ(out[21 + 51], 0);
  EXPECT_EQ(out[73], 0);
  const LoginRequest back = decode_login(out);
  EXPECT_EQ(back.user, std::string(20, 'u'));
  EXPECT_EQ(back.password, std::string(51, 'p'));

  // A peer's block without any NUL is read only up to each field's end.
  uint8_t hostile[kLoginSize];
  // With no NUL anywhere, a reader that looked for one would run from the user into the password
  // and on past the block. The field widths, 21 and 52, have to stop it.
  std::memset(hostile, 'x', sizeof hostile);
  const LoginRequest read = decode_login(hostile);
  EXPECT_EQ(read.user.size(), 21u);
  EXPECT_EQ(read.password.size(), 52u);
  EXPECT_FALSE(read.remap);  // only 1 asks for a remap
}

TEST(WireFormat, ReplyAcceptsOnlyASecondByteOfOne) {
  uint8_t out[kReplySize];
  encode_reply(true, out);
  EXPECT_EQ(bytes_of(out, 2), (Bytes{0, 1}));
  encode_reply(false, out);
  EXPECT_EQ(bytes_of(out, 2), (Bytes{0, 0}));
  struct Case {
    uint8_t b0, b1;
    bool accepted;
  };
  // The first byte has no say, as 9, 1 is accepted. The second must be exactly 1: 2 and 255 are
  // refused, so a test for nonzero would be wrong.
  for (const Case c : {Case{0, 1, true}, Case{9, 1, true}, Case{1, 0, false}, Case{0, 2, false}, Case{0, 255, false}}) {
    const uint8_t in[2] = {c.b0, c.b1};
    EXPECT_EQ(reply_accepted(in), c.accepted) << int(c.b0) << "," << int(c.b1);
  }
}

TEST(WireFormat, PairIsTwoBigEndianWords) {
  uint8_t out[kPairSize];
  encode_pair(24, 80, out);
  EXPECT_EQ(bytes_of(out, 8), (Bytes{0, 0, 0, 24, 0, 0, 0, 80}));
  uint32_t a = 0, b = 0;
  // The first number has four different bytes, so a swapped order cannot pass unnoticed.
  const uint8_t in[8] = {0x12, 0x34, 0x56, 0x78, 0, 0, 1, 0};
  decode_pair(in, &a, &b);
  EXPECT_EQ(a, 0x12345678u);
  EXPECT_EQ(b, 256u);
}

TEST(WireFormat, OptionRequestsByCodeAndByName) {
  uint8_t out[kOptionBlockSize];
  // Code 278 is 0x116, so the big-endian code word in bytes 0 to 3 ends in 0x01, 0x16. The length
  // and the name stay zero.
  encode_option_block(option_request_by_code(278), out);
  Bytes want(kOptionBlockSize, 0);
  want[2] = 0x01;
  want[3] = 0x16;
  EXPECT_EQ(bytes_of(out, kOptionBlockSize), want);

  encode_option_block(option_request_by_name("END"), out);
  want.assign(kOptionBlockSize, 0);
  // The length word fills bytes 4 to 7 and the name starts at byte 8. A request by name leaves the
  // code at 0.
  want[7] = 3;
  std::memcpy(want.data() + 8, "END", 3);
  EXPECT_EQ(bytes_of(out, kOptionBlockSize), want);

  // The receiver reads only the significant characters it was told of.
  OptionBlock block = decode_option_block(out);
  // Puts stray characters after the three that count. The length is still 3, so XYZ must not reach
  // the name.
  std::memcpy(block.name, "ENDXYZ", 6);
  EXPECT_EQ(option_request_name(block), "END");
}

TEST(WireFormat, OptionNameLengthAndAnswerStayInsideTheField) {
  // A peer's length beyond the field is clamped to it.
  uint8_t in[kOptionBlockSize];
  std::memset(in, 'N', sizeof in);
  // The name length is read from bytes 4 to 7. Used as it came, this huge value would read far
  // beyond the name field.
  in[4] = 0x7F;  // length 0x7F4E4E4E
  const OptionBlock block = decode_option_block(in);
  EXPECT_EQ(option_request_name(block).size(), kOptionNameField);
  // Without a NUL the answer is read only to the field's end.
  EXPECT_EQ(option_answer_name(block).size(), kOptionNameField);

  OptionBlock answer;
  // No NUL is present beforehand, so the one checked in the last byte must have been written by
  // the call.
  std::memset(answer.name, 'z', sizeof answer.name);
  set_option_answer_name(&answer, std::string(200, 'a'));
  EXPECT_EQ(answer.name[kOptionNameField - 1], 0);
  EXPECT_EQ(option_answer_name(answer), std::string(kOptionNameField - 1, 'a'));
  // A shorter answer over a longer one needs its own NUL, or the old characters would follow
  // CANCEL.
  set_option_answer_name(&answer, "CANCEL");
  EXPECT_EQ(option_answer_name(answer), "CANCEL");
}

TEST(WireFormat, KeymapEntryIsTwentySixBigEndianWords) {
  uint16_t words[kKeymapEntryWords];
  // The words are filled with 0xFFFF, and only the first two differ. 274 is 0x112 and goes out as
  // 0x01, 0x12.
  for (size_t i = 0; i < kKeymapEntryWords; ++i) words[i] = 0xFFFF;
  words[0] = 274;
  words[1] = 0x170;
  uint8_t out[kKeymapEntrySize];
  encode_keymap_entry(words, out);
  EXPECT_EQ(bytes_of(out, 6), (Bytes{0x01, 0x12, 0x01, 0x70, 0xFF, 0xFF}));
  uint16_t back[kKeymapEntryWords];
  decode_keymap_entry(out, back);
  EXPECT_EQ(std::memcmp(back, words, sizeof words), 0);
}

TEST(WireFormat, ShowBlockMixesBigEndianAndSendersOrder) {
  // Most fields get a value of their own, so two swapped fields would show in the bytes.
  EditBlock block;
  block.flags = 0x0A;
  block.row = 5;
  block.col = 0x102;
  block.input_word = 0x11223344;
  block.unused = 0x55;
  // Fills the low 16 bits of a 32-bit field. The expected 0, 0, 0xFF, 0xFF shows that it is not
  // sign-extended to -1.
  block.key = 65535;
  block.status = 8;
  block.item_count = 2;
  uint8_t out[kShowBlockSize];
  encode_show_block(block, 0xA1B2C3D4, out);
  // Eleven fields of four bytes. The fields in the sender's order are written here as a
  // little-endian machine stores them, so these expected bytes hold only on such a machine.
  const Bytes want = {
      0, 0, 0, 0,                  // descriptor: the receiver's own
      0x0A, 0, 0, 0,               // flags, sender's order
      0xD4, 0xC3, 0xB2, 0xA1,      // keymap handle, the client's token
      0, 0, 0, 5,                  // row
      0, 0, 1, 2,                  // column
      0x11, 0x22, 0x33, 0x44,      // input word
      0x55, 0, 0, 0,               // unused, sender's order
      0, 0, 0xFF, 0xFF,            // key
      0, 0, 0, 8,                  // status
      0, 0, 0, 2,                  // item count
      0, 0, 0, 0};                 // items: the receiver's own
  EXPECT_EQ(bytes_of(out, kShowBlockSize), want);

  EditBlock back;
  uint32_t handle = 0;
  decode_show_block(out, &back, &handle);
  EXPECT_EQ(handle, 0xA1B2C3D4u);
  EXPECT_EQ(back.flags, block.flags);
  EXPECT_EQ(back.row, block.row);
  EXPECT_EQ(back.col, block.col);
  EXPECT_EQ(back.input_word, block.input_word);
  EXPECT_EQ(back.unused, block.unused);
  EXPECT_EQ(back.key, block.key);
  EXPECT_EQ(back.status, block.status);
  EXPECT_EQ(back.item_count, block.item_count);
  // Pointers mean nothing to the other side: both travel as zeros, and the decoded block has none
  // until the receiver sets its own.
  EXPECT_EQ(back.desc, nullptr);
  EXPECT_EQ(back.items, nullptr);
}

TEST(WireFormat, FrameItemIsFiveBigEndianWords) {
  // Joins the box flag with a low bit, so that both ends of the flags word are checked: the bytes
  // are 0x08, 0, 0, 1.
  FrameItem item{2, 3, 20, 79, kFrameBox | 1};
  uint8_t out[kFrameItemSize];
  encode_frame_item(item, out);
  EXPECT_EQ(bytes_of(out, kFrameItemSize),
            (Bytes{0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 20, 0, 0, 0, 79, 0x08, 0, 0, 1}));
  const FrameItem back = decode_frame_item(out);
  EXPECT_EQ(back.top, 2);
  EXPECT_EQ(back.left, 3);
  EXPECT_EQ(back.bottom, 20);
  EXPECT_EQ(back.right, 79);
  EXPECT_EQ(back.flags, item.flags);
}

}  // namespace
}  // namespace vorn
