#include "net/host_side.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "session/startup.h"
#include "net/buffer_pool.h"
#include "net/run_length.h"
#include "net/wire_format.h"
#include "net/wire_trace.h"
#include "net/wire_transport.h"
#include "platform/environment.h"
#include "platform/notice.h"
#include "terminal/editing/field_lookup.h"
#include "terminal/keymaps/keymap_records.h"
#include "terminal/keymaps/keymap_trie.h"
#include "terminal/screen/attributes.h"
#include "terminal/window_manager/window_manager.h"

namespace vorn {

namespace {

constexpr int kRows = kScreenRows, kCols = kScreenCols;
constexpr size_t kCells = size_t(kRows) * size_t(kCols);
// Attribute of a cell not written yet: differs from every attribute the
// window manager writes, so that the first SHOW sends each written one.
constexpr uint16_t kUnwritten = 0x2020;
constexpr size_t kMaxKeymapEntries = 999;

// A keymap the client loaded: the window manager holds the placeholder,
// the SHOW block carries the client's handle.
struct HostKeymap {
  tm_keymap placeholder;
  uint32_t client_handle = 0;
};

struct HostState {
  std::vector<uint8_t> sent_chars = std::vector<uint8_t>(kCells, ' ');
  std::vector<uint16_t> sent_attrs = std::vector<uint16_t>(kCells, kUnwritten);
  std::vector<uint8_t> change_chars = std::vector<uint8_t>(kCells, ' ');
  std::vector<uint16_t> change_attrs = std::vector<uint16_t>(kCells, kUnwritten);
  std::deque<HostKeymap> keymaps;  // stable addresses
};

HostState& host() {
  static HostState state;
  return state;
}

int host_fd() { return ctl.host_socket; }

// Set once the client is gone: nothing more is sent to it.
bool g_client_lost = false;

}  // namespace

void srv_client_lost(const char* what) {
  g_client_lost = true;
  if (tmnet_read_timed_out()) what = "the client sent part of a message and then nothing in the time allowed";
  tmnet_log(kTraceErrors, "srv: %s: the host run ends", what);
  // Said where the engine's other end-of-run reasons go: the listener's
  // output, or the terminal of whoever started the host run by hand.
  std::fprintf(stderr, "vorn: %s (connection %d); ending the program\n", what, host_fd());
  std::fflush(stderr);
  throw ProgramEnd(kExitClientLost);
}

namespace {

void send_or_end(uint16_t type, uint32_t length, const void* body) {
  if (!tmnet_send_msg(host_fd(), type, length, body)) srv_client_lost("the client cannot be reached");
}

void recv_or_end(uint16_t type, uint32_t length, void* buffer) {
  if (!tmnet_recv_msg(host_fd(), type, length, buffer)) srv_client_lost("no answer from the client");
}

// The first part of what the user typed: it may take as long as the user.
void recv_answer_or_end(uint16_t type, uint32_t length, void* buffer) {
  if (!tmnet_recv_answer(host_fd(), type, length, buffer)) srv_client_lost("no answer from the client");
}

size_t cell(int row, int col) { return size_t(row) * size_t(kCols) + size_t(col); }

// Sends a packed change plane: its length in a flagged part, then the bytes.
void send_packed(uint16_t type, const uint8_t* packed, size_t packed_len) {
  uint8_t length[2];
  put_u16be(length, 0, uint16_t(packed_len));
  send_or_end(kMsgFlagged | type, sizeof length, length);
  send_or_end(type, uint32_t(packed_len), packed);
}

// Cells whose current value differs from the one sent go into the change
// plane (every other cell unchanged) and the sent plane. True when any did.
template <typename Cell, typename Current>
bool collect_changes(Current current, std::vector<Cell>& sent, std::vector<Cell>& change, Cell unchanged) {
  std::fill(change.begin(), change.end(), unchanged);
  bool changed = false;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      const Cell now = current(r, c);
      if (now == sent[cell(r, c)]) continue;
      change[cell(r, c)] = sent[cell(r, c)] = now;
      changed = true;
    }
  return changed;
}

// UPDATE SCREEN when the current characters differ from those sent.
void send_screen_changes() {
  HostState& h = host();
  const ScreenImage& screen = tm_screen();
  if (!collect_changes<uint8_t>([&](int r, int c) { return screen.ch(r, c); }, h.sent_chars, h.change_chars, 0))
    return;
  PoolBuffer packed(packed_room(kCells));
  std::memcpy(packed.get(), h.change_chars.data(), kCells);
  send_packed(kMsgUpdateScreen, packed.get(), tmnet_pack(packed.get(), kCells));
}

// UPDATE ATTRIBUTE when the current attributes differ from those sent.
void send_attribute_changes() {
  HostState& h = host();
  const ScreenImage& screen = tm_screen();
  if (!collect_changes<uint16_t>([&](int r, int c) { return screen.attr(r, c); }, h.sent_attrs, h.change_attrs,
                                 0xFFFF))
    return;
  PoolBuffer packed(2 * packed_room(kCells));
  std::memcpy(packed.get(), h.change_attrs.data(), 2 * kCells);
  send_packed(kMsgUpdateAttribute, packed.get(), tmnet_pack16(reinterpret_cast<uint16_t*>(packed.get()), kCells));
}

uint32_t client_handle(const tm_keymap* keymap) {
  for (const HostKeymap& k : host().keymaps)
    if (&k.placeholder == keymap) return k.client_handle;
  return 0;
}

void send_block(const EditBlock& block) {
  uint8_t bytes[kShowBlockSize];
  encode_show_block(block, client_handle(block.keymap), bytes);
  send_or_end(kMsgFlagged | kMsgShow, sizeof bytes, bytes);
  for (uint32_t i = 0; i < block.item_count; ++i) {
    uint8_t item[kFrameItemSize];
    encode_frame_item(block.items[i], item);
    send_or_end(kMsgShow, sizeof item, item);
  }
}

// The client's typed characters: each goes into the field under its cell,
// but only where the host's own screen has an input cell; no client can
// write into text the screen only displays.
void apply_typed_characters() {
  HostState& h = host();
  uint8_t length[2];
  recv_answer_or_end(kMsgFlagged | kMsgShow, sizeof length, length);
  const uint16_t packed_len = get_u16be(length, 0);
  PoolBuffer packed(std::max<size_t>(packed_len, 2));
  recv_or_end(kMsgShow, packed_len, packed.get());
  std::fill(h.change_chars.begin(), h.change_chars.end(), 0);
  size_t produced = 0;
  if (!tmnet_unpack(packed.get(), packed_len, h.change_chars.data(), kCells, &produced))
    srv_client_lost("the client's typed characters do not fit the screen");
  ScreenImage& screen = tm_screen();
  for (size_t i = 0; i < kCells; ++i) {
    const uint8_t typed = h.change_chars[i];
    const int r = int(i / kCols), c = int(i % kCols);
    if (typed == 0 || !attr_is_input(screen.attr(r, c))) continue;
    FieldExtent field;
    if (tm_field_at(r + 1, c + 1, &field)) {
      *field.text = typed;
      *field.changed = 1;
    }
    screen.ch(r, c) = typed;
  }
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) h.sent_chars[cell(r, c)] = screen.ch(r, c);
}

// The block as the client left it: cursor, input word, key and status. The
// host keeps its own frame items and their count, and the cursor stays on
// the screen.
void take_back_block(EditBlock* block) {
  uint8_t bytes[kShowBlockSize];
  recv_or_end(kMsgShow, sizeof bytes, bytes);
  EditBlock answer;
  uint32_t handle = 0;
  decode_show_block(bytes, &answer, &handle);
  block->row = std::clamp(answer.row, 1, kRows);
  block->col = std::clamp(answer.col, 1, kCols);
  block->input_word = answer.input_word;
  block->key = answer.key;
  block->status = answer.status;
}

}  // namespace

int srv_read_limit_ms() {
  const char* text = env_value(EnvVar::host_read_timeout);
  if (!text || !*text) return kDefaultReadLimitSeconds * 1000;
  char* end = nullptr;
  const long seconds = std::strtol(text, &end, 10);
  if (*end != '\0' || seconds < 0 || seconds > kMaxReadLimitSeconds) {
    std::fprintf(stderr,
                 "vorn: VORN_HOST_READ_TIMEOUT=%s is not a number of seconds from 0 to %d; the limit is %d seconds\n",
                 text, kMaxReadLimitSeconds, kDefaultReadLimitSeconds);
    return kDefaultReadLimitSeconds * 1000;
  }
  return static_cast<int>(seconds * 1000);
}

void srv_start() {
  tmnet_init();
  tmnet_set_read_limit(srv_read_limit_ms());
}

void srv_end_run(int64_t exit_code) {
  if (!host_fd() || g_client_lost) return;
  HostFinish finish;
  finish.exit_code = static_cast<int32_t>(std::clamp<int64_t>(exit_code, INT32_MIN, INT32_MAX));
  // Before the first screen the client has seen nothing of why; afterwards
  // the screens (the error window among them) have said it.
  if (!screen_shown()) finish.text = last_notice();
  const std::vector<uint8_t> body = encode_finish(finish);
  tmnet_log(kTraceCalls, "srv_end_run: FINISH with exit code %d", static_cast<int>(finish.exit_code));
  // A client that ended first (after a keyboard definition, say) no longer
  // reads: nothing is lost when this send fails.
  if (!tmnet_send_msg(host_fd(), kMsgFlagged | kMsgFinish, uint32_t(body.size()), body.data()))
    tmnet_log(kTraceErrors, "srv_end_run: the client did not take FINISH");
}

bool srv_init(bool start_flag) {
  srv_start();
  std::string peer;
  if (tmnet_peer_name(host_fd(), &peer)) {
    std::memset(ctl.term_id, ' ', sizeof ctl.term_id);
    std::memcpy(ctl.term_id, peer.data(), std::min(peer.size(), sizeof ctl.term_id));
  }
  tmnet_log(kTraceCalls, "srv_init: Function Called");
  const uint8_t flag = start_flag ? 1 : 0;
  send_or_end(kMsgFlagged | kMsgInit, 0, nullptr);
  send_or_end(kMsgInit, 1, &flag);
  uint8_t reply[kReplySize];
  recv_or_end(kMsgFlagged | kMsgReply, sizeof reply, reply);
  return true;
}

int srv_attach(TermDesc* desc) {
  tmnet_log(kTraceCalls, "srv_attach: Attach function called");
  send_or_end(kMsgFlagged | kMsgAttach, 0, nullptr);
  uint32_t pairs[6];
  for (int i = 0; i < 6; i += 2)
    if (!tmnet_recv_pair(host_fd(), &pairs[i], &pairs[i + 1])) srv_client_lost("no geometry from the client");
  // Every client has a 24 x 80 screen; the window manager's layout (the
  // last three rows for status lines) is built on it.
  if (pairs[0] != uint32_t(kRows) || pairs[1] != uint32_t(kCols) || pairs[2] != 0 || pairs[3] != 0 ||
      pairs[4] != uint32_t(kRows) || pairs[5] != uint32_t(kCols)) {
    tmnet_log(kTraceErrors, "srv_attach: the client's screen %ux%u at %u,%u (window %ux%u) is not 24x80", pairs[0],
              pairs[1], pairs[2], pairs[3], pairs[4], pairs[5]);
    srv_client_lost("a screen other than 24x80");
  }
  desc->screen_rows = pairs[0], desc->screen_cols = pairs[1];
  desc->first_row = pairs[2], desc->first_col = pairs[3];
  desc->window_rows = pairs[4], desc->window_cols = pairs[5];

  ScreenImage& screen = tm_screen();
  screen.clear();
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) screen.attr(r, c) = kUnwritten;
  HostState& h = host();
  h.sent_chars.assign(kCells, ' ');
  h.sent_attrs.assign(kCells, kUnwritten);
  return kRows;
}

tm_keymap* srv_keymap(const char name[10], const uint16_t* table) {
  size_t n = 0;
  while (n < kMaxKeymapEntries && int16_t(table[n * kKeymapEntryWords]) >= 0) ++n;
  const size_t bytes = n * kKeymapEntrySize;
  PoolBuffer entries(bytes + 10 * kKeymapEntrySize);  // room for the packed form
  for (size_t i = 0; i < n; ++i) encode_keymap_entry(table + i * kKeymapEntryWords, entries.get() + i * kKeymapEntrySize);
  const size_t packed_len = tmnet_pack(entries.get(), bytes);
  uint8_t count[2], length[2];
  put_u16be(count, 0, uint16_t(n));
  put_u16be(length, 0, uint16_t(packed_len));
  send_or_end(kMsgFlagged | kMsgKeymap, 0, nullptr);
  send_or_end(kMsgKeymap, kKeymapNameSize, name);
  send_or_end(kMsgKeymap, sizeof count, count);
  send_or_end(kMsgKeymap, sizeof length, length);
  send_or_end(kMsgKeymap, uint32_t(packed_len), entries.get());
  uint8_t handle[kKeymapHandleSize];
  recv_or_end(kMsgKeymap, sizeof handle, handle);

  // Loading a mode again gives the same keymap, as on a local terminal.
  auto& keymaps = host().keymaps;
  auto same = std::find_if(keymaps.begin(), keymaps.end(),
                           [&](const HostKeymap& k) { return std::memcmp(k.placeholder.name, name, 10) == 0; });
  if (same == keymaps.end()) {
    keymaps.emplace_back();
    same = keymaps.end() - 1;
    std::memcpy(same->placeholder.name, name, 10);
  }
  same->client_handle = get_u32(handle, 0);
  return &same->placeholder;
}

bool srv_show(EditBlock* block) {
  tmnet_log(kTraceCalls, "srv_show: Show function called");
  send_screen_changes();
  send_attribute_changes();
  send_block(*block);
  apply_typed_characters();
  take_back_block(block);
  uint8_t result = 0;
  recv_or_end(kMsgShow, 1, &result);
  return result != 0;
}

void srv_pre_exec() {}
void srv_post_exec() {}

uint32_t srv_wm_init() {
  if (ctl.host_socket) {
    wm_set_terminal_calls({srv_init, srv_attach, srv_show, srv_pre_exec, srv_post_exec});
    wm_set_keymap_builder(srv_keymap);
  }
  return wm_init();
}

}  // namespace vorn
