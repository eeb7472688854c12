#include "net/remap_client.h"

#include <vector>

#include "core/bytes.h"
#include "session/startup.h"
#include "net/wire_format.h"
#include "net/wire_transport.h"
#include "terminal/keymap_records.h"

namespace vorn {

namespace {

constexpr const char* kNoHostFile = "\n\nUnable to Create a KeyMap File\n\n";

}  // namespace

std::string HostKeymapTarget::open() {
  char term_type[kRemapTermTypeSize], user[kRemapUserSize];
  if (!tmnet_recv_msg(fd_, kMsgRemap, sizeof reply_, reply_) || reply_[1] == 0) return kNoHostFile;
  if (!tmnet_recv_msg(fd_, kMsgRemap, sizeof term_type, term_type) ||
      !tmnet_recv_msg(fd_, kMsgKeymap, sizeof user, user))
    return kNoHostFile;
  owner_ = KeymapOwner{std::string(term_type, sizeof term_type), std::string(user, sizeof user)};
  return {};
}

std::string HostKeymapTarget::replace(std::span<const KeymapEntry> entries) {
  const std::vector<KeymapEntry> ended = keymap_with_end_mark(entries);
  const std::vector<uint8_t> packed = pack_remap_keys(ended);
  const uint8_t done[2] = {reply_[0], 1};
  uint8_t word[4];
  bool sent = !packed.empty() && tmnet_send_msg(fd_, kMsgRemap, sizeof done, done);
  put_u16be(word, 0, static_cast<uint16_t>(ended.size()));
  sent = sent && tmnet_send_msg(fd_, kMsgRemap, 2, word);
  for (const KeymapEntry& e : ended) {
    put_u16be(word, 0, e.option);
    sent = sent && tmnet_send_msg(fd_, kMsgRemap, 2, word);
  }
  put_u32be(word, 0, static_cast<uint32_t>(packed.size()));
  sent = sent && tmnet_send_msg(fd_, kMsgRemap, 4, word) &&
         tmnet_send_msg(fd_, kMsgRemap, static_cast<uint32_t>(packed.size()), packed.data());
  if (sent) return {};
  return "\n\nUnable to Send the Keymap to the Host\n\n";
}

void HostKeymapTarget::abandon() { tmnet_send_msg(fd_, kMsgRemap, sizeof reply_, reply_); }

void cli_keys_remap(int fd) {
  HostKeymapTarget target(fd);
  throw ProgramEnd(keys_run(target));
}

}  // namespace vorn
