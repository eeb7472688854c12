/*
 * Looks up options across the connection with one fixed-size block each way. A client lookup fills
 * in either the name or the code, sends the block on the shared socket and waits; the host adds
 * the other half from its tokens and returns the block. The socket has to be set before the first
 * lookup.
 */
#include "net/option_requests.h"

#include "session/option_tokens.h"
#include "net/wire_format.h"
#include "net/wire_trace.h"
#include "net/wire_transport.h"

namespace vorn {

namespace {

int g_option_socket = 0;

// One request and its answer; false when either side of it failed.
bool ask_host(OptionBlock* block) {
  uint8_t bytes[kOptionBlockSize];
  encode_option_block(*block, bytes);
  if (!tmnet_send_msg(g_option_socket, kMsgFlagged | kMsgOption, sizeof bytes, bytes)) return false;
  // The answer overwrites the request bytes, but the caller's block changes only after both
  // transfers have succeeded.
  if (!tmnet_recv_msg(g_option_socket, kMsgOptionAnswer, sizeof bytes, bytes)) return false;
  *block = decode_option_block(bytes);
  return true;
}

}  // namespace

bool srv_get_opt(int fd) {
  uint8_t bytes[kOptionBlockSize];
  if (!tmnet_recv_body(fd, sizeof bytes, bytes)) return false;
  OptionBlock block = decode_option_block(bytes);
  const std::string_view asked = option_request_name(block);
  tmnet_log(kTraceCalls, "srv_get_opt: len=%d, opt=%d, nam=%.*s", static_cast<int>(block.name_length),
            static_cast<int>(block.code), static_cast<int>(asked.size()), asked.data());
  // The first name byte picks the direction: zero means that the code was sent and its name is
  // wanted, anything else that the name is to be turned into a code.
  if (block.name[0] == 0) {
    set_option_answer_name(&block, ut_get_token(block.code));
    tmnet_log(kTraceCalls, "srv_get_opt: name=%s, opt=%d", option_answer_name(block).c_str(),
              static_cast<int>(block.code));
  } else {
    block.code = ut_get_token(asked);
    tmnet_log(kTraceCalls, "srv_get_opt: name=%.*s, opt=%d", static_cast<int>(asked.size()), asked.data(),
              static_cast<int>(block.code));
  }
  encode_option_block(block, bytes);
  return tmnet_send_msg(fd, kMsgOptionAnswer, sizeof bytes, bytes);
}

void cli_set_option_socket(int fd) { g_option_socket = fd; }

uint32_t cli_get_opt_code(std::string_view name) {
  OptionBlock block = option_request_by_name(name);
  return ask_host(&block) ? block.code : kUnknownOptionCode;
}

std::string cli_get_opt_name(uint32_t code) {
  OptionBlock block = option_request_by_code(code);
  return ask_host(&block) ? option_answer_name(block) : std::string();
}

}  // namespace vorn
