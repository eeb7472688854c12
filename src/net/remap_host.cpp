#include "net/remap_host.h"

#include <string>

#include "core/bytes.h"
#include "core/control_block.h"
#include "net/host_side.h"
#include "net/wire_format.h"
#include "net/wire_trace.h"
#include "net/wire_transport.h"
#include "platform/notice.h"
#include "terminal/keymaps/keymap_file.h"
#include "terminal/keymaps/keymap_records.h"

namespace vorn {

bool recv_remap_answer(int fd, std::vector<KeymapEntry>* entries) {
  uint8_t reply[kRemapReplySize], word[4];
  // The answer begins once the user has pressed every key: no limit on that.
  if (!tmnet_recv_answer(fd, kMsgRemap, sizeof reply, reply)) return false;  // not examined
  if (!tmnet_recv_msg(fd, kMsgRemap, 2, word)) return false;
  const size_t count = get_u16be(word, 0);
  if (count > kRemapEntriesMax) return false;
  std::vector<uint16_t> options(count);
  for (uint16_t& option : options) {
    if (!tmnet_recv_msg(fd, kMsgRemap, 2, word)) return false;
    option = get_u16be(word, 0);
  }
  if (!tmnet_recv_msg(fd, kMsgRemap, 4, word)) return false;
  const uint32_t packed_len = get_u32be(word, 0);
  if (packed_len > kMaxBodySize) return false;
  std::vector<uint8_t> packed(packed_len);
  if (!tmnet_recv_msg(fd, kMsgRemap, packed_len, packed.data())) return false;
  return unpack_remap_keys(options, packed.data(), packed.size(), entries);
}

int vornkeys() {
  srv_start();
  const int fd = ctl.host_socket;
  tmnet_send_msg(fd, kMsgFlagged | kMsgRemap, 0, nullptr);
  KeymapFile file;
  const bool ok = file.open();
  if (!ok) tmnet_log(kTraceErrors, "vornkeys: Can't create keymap file");
  const uint8_t reply[kRemapReplySize] = {2, static_cast<uint8_t>(ok ? 1 : 0)};
  tmnet_send_msg(fd, kMsgRemap, sizeof reply, reply);
  if (!ok) return 0;

  const KeymapOwner owner = keymap_owner_of_run();
  tmnet_send_msg(fd, kMsgRemap, kRemapTermTypeSize, owner.term_type.data());
  tmnet_send_msg(fd, kMsgKeymap, kRemapUserSize, owner.user.data());
  if (!file.attach(owner)) {
    tmnet_log(kTraceErrors, "vornkeys: Can't attach to the keymap file (%u)", file.status());
    return 0;
  }
  std::vector<KeymapEntry> entries;
  if (!recv_remap_answer(fd, &entries)) {
    // A client that broke off in the middle of its answer is lost; one
    // whose user stopped sent its reply alone and closed: nothing changes.
    if (tmnet_read_timed_out()) srv_client_lost("no whole answer to REMAP");
    return 0;
  }
  std::string failed_mode;
  if (file.replace(entries, &failed_mode)) return 1;
  // The notice goes to the client with FINISH.
  const char* what = failed_mode == kMenuEntryMode ? "Menu Keymap not written" : "Entry Keymap not written";
  tmnet_log(kTraceErrors, "%s", what);
  show_notice("Remap Keyboard", std::string(what) + " (status " + std::to_string(file.status()) + ")");
  return 0;
}

}  // namespace vorn
