#include "net/thin_client.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "session/startup.h"
#include "net/buffer_pool.h"
#include "net/client_failure.h"
#include "net/option_requests.h"
#include "net/run_length.h"
#include "net/wire_format.h"
#include "net/wire_trace.h"
#include "net/wire_transport.h"
#include "platform/notice.h"
#include "platform/sockets.h"
#include "terminal/dialogs/login_dialogs.h"
#include "terminal/editing/field_editor.h"
#include "terminal/keymaps/keymap_trie.h"
#include "terminal/keys/key_input.h"
#include "terminal/profile/profile.h"
#include "terminal/screen/frame_lines.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/screen/window_hooks.h"
#include "terminal/test_scripts/test_script.h"
#include "terminal/window/terminal_window.h"

namespace vorn {

namespace {

// Keymap entries a host may send in one KEYMAP, and frame items in one
// SHOW: far more than any screen has, small enough that a peer's numbers
// cannot ask for unbounded memory.
constexpr size_t kMaxKeymapEntries = 999;
constexpr size_t kMaxFrameItems = 256;

constexpr size_t kUserMax = 19, kPasswordMax = 25, kHostMax = 29;

// The client's planes, sized at ATTACH (row-major, rows x columns).
struct ClientPlanes {
  int rows = 0, cols = 0;
  std::vector<uint8_t> chars, shown_chars, change_chars;
  std::vector<uint16_t> attrs, shown_attrs, change_attrs;
  size_t cells() const { return size_t(rows) * size_t(cols); }
};

struct ClientState {
  ClientLogin login;
  ClientLoginDialog dialog = nullptr;
  bool unresolved = false;  // the last conn_to_host found no address
  ClientRemap remap = nullptr;
  TermDesc desc;
  bool attached = false;
  ClientPlanes planes;
  // The keymaps the host had loaded; a handle on the wire is an index + 1
  // into this table, 0 for none.
  std::vector<tm_keymap*> keymaps;
};

ClientState& client() {
  static ClientState state;
  return state;
}

std::string cut(const char* text, size_t max) {
  std::string s = text ? text : "";
  return s.size() > max ? s.substr(0, max) : s;
}

uint16_t port_of(const char* text) {
  if (!text) return 0;
  if (const uint16_t service = socket_service_port(text)) return service;
  const uint16_t number = tm_port_number(text);
  return number ? byte_swap(number) : 0;
}

// Reads a u16 length (network order) that is the whole body of a part.
bool recv_length(int fd, uint16_t type, bool header_read, uint16_t* length) {
  uint8_t bytes[2];
  const bool ok = header_read ? tmnet_recv_body(fd, 2, bytes) : tmnet_recv_msg(fd, type, 2, bytes);
  *length = get_u16be(bytes, 0);
  return ok;
}

// Reads L packed bytes of a part of type and unpacks them into out (room for
// out_size items). A form that would overfill the plane is a receive failure.
template <typename Item>
bool recv_packed(int fd, uint16_t type, uint16_t packed_len, Item* out, size_t out_size) {
  PoolBuffer packed(std::max<size_t>(packed_len, 2));
  if (!tmnet_recv_msg(fd, type, packed_len, packed.get())) return false;
  size_t produced = 0;
  bool ok;
  if constexpr (sizeof(Item) == 1)
    ok = tmnet_unpack(packed.get(), packed_len, out, out_size, &produced);
  else
    ok = tmnet_unpack16(packed.get(), packed_len, out, out_size, &produced);
  if (!ok) tmnet_log(kTraceErrors, "cli: packed data of type %d does not fit its plane", type);
  return ok;
}

// ---- the handlers; each false when the host's stream cannot be followed

bool cli_init(int fd) {
  uint8_t start_flag = 0;
  if (!tmnet_recv_msg(fd, kMsgInit, 1, &start_flag)) return false;
  tm_register_class(start_flag == 1);
  uint8_t reply[kReplySize];
  encode_reply(false, reply);
  return tmnet_send_msg(fd, kMsgFlagged | kMsgReply, sizeof reply, reply);
}

bool cli_attach(int fd) {
  ClientState& c = client();
  c.desc = TermDesc{};
  tm_create_window(&c.desc);
  std::memcpy(c.desc.term_type, "vt320-k ", 8);
  c.attached = true;
  if (!tmnet_send_pair(fd, c.desc.screen_rows, c.desc.screen_cols) ||
      !tmnet_send_pair(fd, c.desc.first_row, c.desc.first_col) ||
      !tmnet_send_pair(fd, c.desc.window_rows, c.desc.window_cols))
    return false;
  ClientPlanes& p = c.planes;
  p.rows = int(std::min<uint32_t>(c.desc.window_rows, kScreenRows));
  p.cols = int(std::min<uint32_t>(c.desc.window_cols, kScreenCols));
  const size_t n = p.cells();
  p.chars.assign(n, ' ');
  p.attrs.assign(n, 0);
  p.shown_chars.assign(n, 0);
  p.shown_attrs.assign(n, 0x2020);
  p.change_chars.assign(n, ' ');
  p.change_attrs.assign(n, 0);
  return true;
}

// The handle of a keymap in the client's table (loading a name again gives
// the same keymap, and so the same handle).
uint32_t keymap_handle(tm_keymap* keymap) {
  auto& table = client().keymaps;
  const auto found = std::find(table.begin(), table.end(), keymap);
  if (found != table.end()) return uint32_t(found - table.begin()) + 1;
  table.push_back(keymap);
  return uint32_t(table.size());
}

tm_keymap* keymap_of(uint32_t handle) {
  const auto& table = client().keymaps;
  return handle >= 1 && handle <= table.size() ? table[handle - 1] : nullptr;
}

bool cli_keymap(int fd) {
  char name[kKeymapNameSize];
  uint8_t count_bytes[2];
  uint16_t packed_len = 0;
  if (!tmnet_recv_msg(fd, kMsgKeymap, sizeof name, name) || !tmnet_recv_msg(fd, kMsgKeymap, 2, count_bytes) ||
      !recv_length(fd, kMsgKeymap, false, &packed_len))
    return false;
  const size_t n = get_u16be(count_bytes, 0);
  if (n > kMaxKeymapEntries) {
    tmnet_log(kTraceErrors, "cli_keymap: %zu entries are more than a keymap holds", n);
    return false;
  }
  const size_t bytes = (n + 1) * kKeymapEntrySize;
  PoolBuffer entries(bytes);
  PoolBuffer words_buffer(bytes);
  size_t produced = 0;
  {
    PoolBuffer packed(std::max<size_t>(packed_len, 2));
    if (!tmnet_recv_msg(fd, kMsgKeymap, packed_len, packed.get())) return false;
    if (!tmnet_unpack(packed.get(), packed_len, entries.get(), n * kKeymapEntrySize, &produced) ||
        produced != n * kKeymapEntrySize) {
      tmnet_log(kTraceErrors, "cli_keymap: the packed entries do not make %zu entries", n);
      return false;
    }
  }
  std::vector<uint16_t> table((n + 1) * kKeymapEntryWords, 0xFFFF);
  for (size_t i = 0; i < n; ++i)
    decode_keymap_entry(entries.get() + i * kKeymapEntrySize, table.data() + i * kKeymapEntryWords);
  tm_keymap* keymap = tm_load_keymap(name, table.data());
  uint8_t handle[kKeymapHandleSize];
  put_u32(handle, 0, keymap ? keymap_handle(keymap) : 0);
  return tmnet_send_msg(fd, kMsgKeymap, sizeof handle, handle);
}

// UPDATE SCREEN and UPDATE ATTRIBUTE: the change plane unpacked, then every
// changed cell into the current plane.
template <typename Item>
bool apply_update(int fd, uint16_t type, std::vector<Item>& change, std::vector<Item>& current, Item unchanged) {
  uint16_t packed_len = 0;
  if (!recv_length(fd, type, true, &packed_len)) return false;
  std::fill(change.begin(), change.end(), unchanged);
  if (!recv_packed(fd, type, packed_len, change.data(), change.size())) return false;
  for (size_t i = 0; i < change.size(); ++i)
    if (change[i] != unchanged) current[i] = change[i];
  return true;
}

bool cli_upd_screen(int fd) {
  ClientPlanes& p = client().planes;
  return apply_update<uint8_t>(fd, kMsgUpdateScreen, p.change_chars, p.chars, 0);
}

bool cli_upd_attr(int fd) {
  ClientPlanes& p = client().planes;
  return apply_update<uint16_t>(fd, kMsgUpdateAttribute, p.change_attrs, p.attrs, 0xFFFF);
}

// Gives the terminal each row whose characters or attributes changed since
// the last paint, one attribute run per stretch of equal attributes.
void paint_changed_rows() {
  ClientState& c = client();
  ClientPlanes& p = c.planes;
  std::vector<AttrRun> runs;
  for (int r = 0; r < p.rows; ++r) {
    const size_t at = size_t(r) * size_t(p.cols);
    const bool same = std::equal(p.chars.begin() + at, p.chars.begin() + at + p.cols, p.shown_chars.begin() + at) &&
                      std::equal(p.attrs.begin() + at, p.attrs.begin() + at + p.cols, p.shown_attrs.begin() + at);
    if (same) continue;
    runs.clear();
    for (int col = 0; col < p.cols; ++col) {
      if (!runs.empty() && p.attrs[at + col] == runs.back().attr) {
        ++runs.back().len;
        continue;
      }
      runs.push_back(AttrRun{uint16_t(col + 1), 1, p.attrs[at + col], 0});
    }
    tm_upd_scr(RowUpdate{&c.desc, uint32_t(p.cols), reinterpret_cast<const char*>(p.chars.data() + at),
                         uint32_t(r + 1), 1, runs.data(), uint32_t(runs.size())});
  }
  p.shown_chars = p.chars;
  p.shown_attrs = p.attrs;
}

// The characters the edit typed: every cell of the terminal's plane that now
// differs from what was shown, into the change plane (0 elsewhere).
void collect_typed_characters() {
  ClientPlanes& p = client().planes;
  const ScreenImage& screen = tm_screen();
  std::fill(p.change_chars.begin(), p.change_chars.end(), 0);
  for (int r = 0; r < p.rows; ++r)
    for (int col = 0; col < p.cols; ++col) {
      const size_t i = size_t(r) * size_t(p.cols) + size_t(col);
      const uint8_t now = screen.ch(r, col);
      if (now == p.shown_chars[i]) continue;
      p.change_chars[i] = now;
      p.shown_chars[i] = p.chars[i] = now;
    }
}

// A host's frame item brought next to the screen: the terminal draws its
// lines cell by cell, and no item of a real screen lies further out than the
// ring around a window at the screen's edge.
FrameItem on_screen(FrameItem item) {
  item.top = std::clamp(item.top, 0, kScreenRows + 1);
  item.bottom = std::clamp(item.bottom, 0, kScreenRows + 1);
  item.left = std::clamp(item.left, 0, kScreenCols + 1);
  item.right = std::clamp(item.right, 0, kScreenCols + 1);
  return item;
}

bool cli_show(int fd) {
  ClientState& c = client();
  if (!c.attached) {
    tmnet_log(kTraceErrors, "cli_show: SHOW before ATTACH");
    return false;
  }
  uint8_t bytes[kShowBlockSize];
  if (!tmnet_recv_body(fd, sizeof bytes, bytes)) return false;
  EditBlock block;
  uint32_t handle = 0;
  decode_show_block(bytes, &block, &handle);
  block.desc = &c.desc;
  block.keymap = keymap_of(handle);
  if (block.item_count > kMaxFrameItems) {
    tmnet_log(kTraceErrors, "cli_show: %u frame items are more than a screen has", block.item_count);
    return false;
  }
  std::vector<FrameItem> items(block.item_count);
  for (FrameItem& item : items) {
    uint8_t wire[kFrameItemSize];
    if (!tmnet_recv_msg(fd, kMsgShow, sizeof wire, wire)) return false;
    item = on_screen(decode_frame_item(wire));
  }
  block.items = items.empty() ? nullptr : items.data();

  paint_changed_rows();
  const uint8_t result = tm_edit_field(&block) ? 1 : 0;
  collect_typed_characters();

  ClientPlanes& p = c.planes;
  const size_t n = p.cells();
  PoolBuffer packed(packed_room(n));
  std::memcpy(packed.get(), p.change_chars.data(), n);
  const size_t packed_len = tmnet_pack(packed.get(), n);
  uint8_t length[2];
  put_u16be(length, 0, uint16_t(packed_len));
  encode_show_block(block, handle, bytes);
  return tmnet_send_msg(fd, kMsgFlagged | kMsgShow, sizeof length, length) &&
         tmnet_send_msg(fd, kMsgShow, uint32_t(packed_len), packed.get()) &&
         tmnet_send_msg(fd, kMsgShow, sizeof bytes, bytes) && tmnet_send_msg(fd, kMsgShow, 1, &result);
}

// REMAP without the keyboard definition utility: its three parts are read
// and answered as by a user who stopped the utility.
bool cli_remap(int fd) {
  if (client().remap) {
    client().remap(fd);
    return true;
  }
  uint8_t ok[2], term_type[10], user[3];
  if (!tmnet_recv_msg(fd, kMsgRemap, sizeof ok, ok)) return false;
  if (ok[1] != 1) return true;  // the host could not open its keymap file and ended
  if (!tmnet_recv_msg(fd, kMsgRemap, sizeof term_type, term_type) || !tmnet_recv_msg(fd, kMsgKeymap, sizeof user, user))
    return false;
  show_notice("Remap Keyboard", "The keyboard definition utility is not part of this build.");
  const uint8_t stop[2] = {ok[0], 1};
  return tmnet_send_msg(fd, kMsgRemap, sizeof stop, stop);
}

// Says which command came and runs its handler; false ends the loop.
bool obey(int fd, uint8_t type) {
  switch (type) {
    case kMsgInit: tmnet_log(kTraceCalls, "cli_main: Command = INIT"); return cli_init(fd);
    case kMsgShow: tmnet_log(kTraceCalls, "cli_main: Command = SHOW"); return cli_show(fd);
    case kMsgAttach: tmnet_log(kTraceCalls, "cli_main: Command = ATTACH"); return cli_attach(fd);
    case kMsgKeymap: tmnet_log(kTraceCalls, "cli_main: Command = KEYMAP"); return cli_keymap(fd);
    case kMsgUpdateScreen: tmnet_log(kTraceCalls, "cli_main: Command = UPDATE SCREEN"); return cli_upd_screen(fd);
    case kMsgUpdateAttribute:
      tmnet_log(kTraceCalls, "cli_main: Command = UPDATE ATTRIBUTE");
      return cli_upd_attr(fd);
    case kMsgRemap: tmnet_log(kTraceCalls, "cli_main: Command = REMAP"); return cli_remap(fd);
    default: return true;  // an unknown command is skipped
  }
}

// Option names and codes come from the host while the client runs.
uint32_t code_from_host(std::string_view name) { return cli_get_opt_code(name); }
std::string name_from_host(uint32_t code) { return cli_get_opt_name(code); }

bool login_failed(const char* trace, const char* box) {
  tmnet_log(kTraceErrors, "%s", trace);
  cli_fail("Login Error", box);
  return false;
}

HostEnd lost(std::string what) {
  tmnet_log(kTraceErrors, "cli_main: %s", what.c_str());
  HostEnd end;
  end.failure = std::move(what);
  return end;
}

// The body of a FINISH whose header was read.
HostEnd finish_of(int fd, const NetHeader& header) {
  tmnet_log(kTraceCalls, "cli_main: Command = FINISH");
  if (header.length > kFinishMax) return lost("a FINISH longer than any the host sends");
  std::vector<uint8_t> body(header.length);
  HostEnd end;
  if (!tmnet_recv_body(fd, header.length, body.data())) return lost("the host's FINISH broke off");
  if (!decode_finish(body.data(), body.size(), &end.finish)) return lost("a FINISH of a form the host never sends");
  end.finished = true;
  return end;
}

// What the user is told of a session whose host did not end it normally;
// empty after a normal end.
std::string session_failure(const HostEnd& end) {
  if (!end.finished) return "The connection to the host was lost; the session has ended.";
  if (end.finish.exit_code == 0) return {};
  std::string text = "The host ended the session with exit code " + std::to_string(end.finish.exit_code) + ".";
  if (!end.finish.text.empty()) text += "\n" + end.finish.text;
  return text;
}

}  // namespace

int cli_set_login(const char* user, const char* password, const char* host, const char* port_text, uint8_t remap) {
  ClientLogin& l = client().login;
  l.user = cut(user, kUserMax);
  l.password = cut(password, kPasswordMax);
  l.host = cut(host, kHostMax);
  l.port = port_of(port_text);
  l.remap = remap != 0;
  return 1;
}

const ClientLogin& cli_login() { return client().login; }

ClientLoginDialog cli_set_login_dialog(ClientLoginDialog dialog) {
  const ClientLoginDialog old = client().dialog;
  client().dialog = dialog;
  return old;
}

ClientRemap cli_set_remap(ClientRemap remap) {
  const ClientRemap old = client().remap;
  client().remap = remap;
  return old;
}

const TermDesc& cli_desc() { return client().desc; }

int conn_to_host(const char* host, uint16_t port) {
  const uint32_t address = socket_host_address(host);
  if (address == 0 || address == 0xFFFFFFFFu) {
    tmnet_log(kTraceErrors, "conn_to_host: Can't Resolve Hostname");
    client().unresolved = true;
    return 0;
  }
  client().unresolved = false;
  const char* stage = "";
  const int fd = socket_connect(address, port, &stage);
  if (fd < 0) {
    tmnet_log(kTraceErrors, "conn_to_host: %s", std::strcmp(stage, "socket") == 0 ? "Socket() call failed"
                                                                                   : "Connect() call failed");
    return 0;
  }
  return fd;
}

HostEnd cli_await_finish(int fd) {
  NetHeader header;
  if (!tmnet_recv_command(fd, &header)) return lost("the connection ended without FINISH");
  if (header.type != kMsgFinish) return lost("the host sent command " + std::to_string(header.type) + ", not FINISH");
  return finish_of(fd, header);
}

HostEnd cli_command_loop(int fd) {
  cli_set_option_socket(fd);
  tm_set_option_lookup(code_from_host);
  tm_set_script_option_names({code_from_host, name_from_host});
  // The frame lines and buttons of the host's frame items, as a local
  // window manager has them placed.
  tm_set_button_scanner(tm_scan_buttons);
  for (;;) {
    NetHeader header;
    if (!tmnet_recv_command(fd, &header)) return lost("the connection ended without FINISH");
    tmnet_log(kTraceCalls, "cli_main: Received Command from Host.");
    if (header.type == kMsgFinish) return finish_of(fd, header);
    if (!obey(fd, header.type)) return lost("the host's command " + std::to_string(header.type) + " could not be followed");
  }
}

void cli_close(int fd) { socket_close(fd); }

bool cli_run() {
  const ClientLogin& l = client().login;
  if (l.port == 0) {
    cli_fail("Connect Error", "The server port is not a number from 1 to 65535 or a known service");
    return false;
  }
  tmnet_log(kTraceCalls, "cli_main: Connecting to host");
  const int fd = conn_to_host(l.host.c_str(), l.port);
  if (fd <= 0) {
    tmnet_log(kTraceErrors, "cli_main: Can't connect to host %s - connect error", l.host.c_str());
    cli_fail("Connect Error", client().unresolved ? "Can't Resolve Hostname\nCan't Connect to Host" : "Can't Connect to Host");
    return false;
  }
  ctl.host_socket = static_cast<uint16_t>(fd);
  tmnet_log(kTraceCalls, "cli_main: Connected to Host");
  tmnet_log(kTraceCalls, "Sending LOGIN block to host - uid=%s", l.user.c_str());
  uint8_t block[kLoginSize];
  encode_login(LoginRequest{l.user, l.password, l.remap}, block);
  const bool sent = tmnet_send_msg(fd, kMsgLogin, sizeof block, block);
  std::memset(block, 0, sizeof block);
  if (!sent) {
    cli_close(fd);
    return login_failed("cli_main: Failed to sent login to host.", "Send of Login Block Failed");
  }
  tmnet_log(kTraceCalls, "cli_main: Sent Login block to host.");
  uint8_t reply[kReplySize];
  if (!tmnet_recv_msg(fd, kMsgReply, sizeof reply, reply)) {
    cli_close(fd);
    return login_failed("cli_main: Failed to receive reply from host.", "Failed to get Login reply");
  }
  if (!reply_accepted(reply)) {
    cli_close(fd);
    return login_failed("cli_main: Login Rejected by host.", "Incorrect Login");
  }
  tmnet_log(kTraceCalls, "cli_main: Login Accepted by host.");
  // Only a host that took the login is worth remembering.
  tm_client_login_accepted();
  const HostEnd end = cli_command_loop(fd);
  cli_close(fd);
  if (const std::string failure = session_failure(end); !failure.empty()) {
    cli_fail(end.finished ? "Session Ended" : "Connection Lost", failure);
    return false;
  }
  if (client().attached) tm_save_winpos(&client().desc);
  tm_close_window();
  tmnet_log(kTraceCalls, "cli_main: Normal Termination of Client.");
  return true;
}

bool cli_main(int argc, char** argv) {
  if (!client().dialog) {
    std::fprintf(stderr, "vorn: the thin client's login dialog is not part of this build\n");
    throw ProgramEnd(1);
  }
  tmnet_init();
  tmnet_log(kTraceCalls, "cli_main: Initializing OS module");
  // os_init has said why it failed; a failed start is never a success.
  if (!os_init(argc, argv)) throw ProgramEnd(1);
  tmnet_log(kTraceCalls, "cli_main: Invoking Login function");
  client().dialog();
  return cli_run();
}

}  // namespace vorn
