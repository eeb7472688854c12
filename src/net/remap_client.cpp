/*
 * Lets the keyboard definition utility work on a keymap that the host stores. The utility calls
 * open first, which keeps the host's two-byte reply; replace and abandon both build their closing
 * message from it. Each step reports by its returned text, empty for success, while failures of
 * the host are also kept for standard error until the terminal is free again.
 */
#include "net/remap_client.h"

#include <cstdio>
#include <vector>

#include "core/bytes.h"
#include "net/client_failure.h"
#include "net/thin_client.h"
#include "session/startup.h"
#include "net/wire_format.h"
#include "net/wire_trace.h"
#include "net/wire_transport.h"
#include "terminal/keymaps/keymap_records.h"

namespace vorn {

namespace {

constexpr const char* kNoHostFile = "\n\nUnable to Create a KeyMap File\n\n";
constexpr const char* kLostTitle = "Connection Lost";
constexpr const char* kNotWritten = "The keymap was not written.";

}  // namespace

std::string HostKeymapTarget::failed(const std::string& title, const std::string& text) {
  failure_ = cli_failure_line(title, text);
  tmnet_log(kTraceErrors, "cli_remap: %s", failure_.c_str());
  cli_failure_box(title, text);
  return "\n\n" + text + "\n\n";
}

std::string HostKeymapTarget::open() {
  char term_type[kRemapTermTypeSize], user[kRemapUserSize];
  // The terminal type and user follow only when the second reply byte is 1; reading them otherwise
  // would wait for parts not announced.
  if (!tmnet_recv_msg(fd_, kMsgRemap, sizeof reply_, reply_) ||
      (reply_[1] == 1 && (!tmnet_recv_msg(fd_, kMsgRemap, sizeof term_type, term_type) ||
                          !tmnet_recv_msg(fd_, kMsgKeymap, sizeof user, user))))
    return failed(kLostTitle, "The connection to the host was lost.");
  if (reply_[1] != 1) return kNoHostFile;
  owner_ = KeymapOwner{std::string(term_type, sizeof term_type), std::string(user, sizeof user)};
  return {};
}

std::string HostKeymapTarget::replace(std::span<const KeymapEntry> entries) {
  const std::vector<KeymapEntry> ended = keymap_with_end_mark(entries);
  // Packed before anything is sent, so an empty result returns with the exchange not yet begun.
  const std::vector<uint8_t> packed = pack_remap_keys(ended);
  if (packed.empty()) return "\n\nUnable to Send the Keymap to the Host\n\n";
  const uint8_t done[2] = {reply_[0], 1};
  uint8_t word[4];
  bool sent = tmnet_send_msg(fd_, kMsgRemap, sizeof done, done);
  put_u16be(word, 0, static_cast<uint16_t>(ended.size()));
  // From the first failed send on, the remaining ones are skipped and the result counts as a lost
  // connection.
  sent = sent && tmnet_send_msg(fd_, kMsgRemap, 2, word);
  for (const KeymapEntry& e : ended) {
    put_u16be(word, 0, e.option);
    sent = sent && tmnet_send_msg(fd_, kMsgRemap, 2, word);
  }
  put_u32be(word, 0, static_cast<uint32_t>(packed.size()));
  sent = sent && tmnet_send_msg(fd_, kMsgRemap, 4, word) &&
         tmnet_send_msg(fd_, kMsgRemap, static_cast<uint32_t>(packed.size()), packed.data());
  // Whether the host wrote the keymap only its end says: exit code 1.
  const HostEnd end = sent ? cli_await_finish(fd_) : HostEnd{};
  if (!end.finished) return failed(kLostTitle, std::string("The connection to the host was lost. ") + kNotWritten);
  if (end.finish.exit_code == 1) return {};
  // Any code but 1 lands here, 0 included: code 74 gives "The keymap was not written. The host
  // ended with exit code 74.", with the host's own text on the next line.
  std::string text = std::string(kNotWritten) + " The host ended with exit code " +
                     std::to_string(end.finish.exit_code) + ".";
  if (!end.finish.text.empty()) text += "\n" + end.finish.text;
  return failed("Remap Keyboard", text);
}

void HostKeymapTarget::abandon() { tmnet_send_msg(fd_, kMsgRemap, sizeof reply_, reply_); }

void cli_keys_remap(int fd) {
  HostKeymapTarget target(fd);
  const int code = keys_run(target);
  // The utility has given the terminal back: what failed stays readable.
  if (!target.failure().empty()) {
    // Standard output is flushed first so that its pending text comes before the failure line.
    std::fflush(stdout);
    std::fputs(target.failure().c_str(), stderr);
    std::fflush(stderr);
  }
  throw ProgramEnd(code);
}

}  // namespace vorn
