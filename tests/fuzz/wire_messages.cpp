// Every fixed-size message a peer sends, decoded: texts stay inside their
// fields, lengths are clamped, and decoding what was encoded gives it back.
// The input whole is a host's FINISH body too.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "net/wire_format.h"

using namespace vorn;

namespace {

// The input, cut or padded with zeros to a message's size.
template <size_t N>
struct Message {
  uint8_t bytes[N] = {};
  Message(const uint8_t* data, size_t size) { std::memcpy(bytes, data, size < N ? size : N); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Message<kLoginSize> login(data, size);
  const LoginRequest request = decode_login(login.bytes);
  if (request.user.size() > kLoginUserField || request.password.size() > kLoginPasswordField) __builtin_trap();
  uint8_t again[kLoginSize];
  encode_login(request, again);
  if (decode_login(again).user != request.user.substr(0, kLoginUserField - 1)) __builtin_trap();

  const Message<kOptionBlockSize> option(data, size);
  OptionBlock block = decode_option_block(option.bytes);
  if (option_request_name(block).size() > kOptionNameField) __builtin_trap();
  if (option_answer_name(block).size() > kOptionNameField) __builtin_trap();
  set_option_answer_name(&block, option_request_name(block));
  if (block.name[kOptionNameField - 1] != 0) __builtin_trap();

  const Message<kShowBlockSize> show(data, size);
  EditBlock edit;
  uint32_t handle = 0;
  decode_show_block(show.bytes, &edit, &handle);
  uint8_t encoded[kShowBlockSize];
  encode_show_block(edit, handle, encoded);
  // Everything but the two words a receiver replaces comes back unchanged.
  if (std::memcmp(encoded + 4, show.bytes + 4, 36) != 0) __builtin_trap();

  const Message<kFrameItemSize> item(data, size);
  uint8_t item_again[kFrameItemSize];
  encode_frame_item(decode_frame_item(item.bytes), item_again);
  if (std::memcmp(item_again, item.bytes, kFrameItemSize) != 0) __builtin_trap();

  const Message<kNetHeaderSize> header(data, size);
  (void)decode_net_header(header.bytes);

  HostFinish finish;
  if (decode_finish(data, size, &finish)) {
    if (finish.text.size() > kFinishTextMax) __builtin_trap();
    const std::vector<uint8_t> body = encode_finish(finish);
    if (size != 0 && (body.size() != size || std::memcmp(body.data(), data, size) != 0)) __builtin_trap();
  }
  return 0;
}
