// The host side of the thin client as it reads its client: the REPLY to
// INIT, the three PAIRs of ATTACH, the handle KEYMAP gets back and the
// answers to SHOW (typed characters, the block, the result), with option
// requests anywhere between them. Input: the client's bytes, in order.
//
// Whatever arrives, the host ends its run as a lost client, or it took a
// 24 x 80 screen, wrote typed characters only into input cells and left
// the cursor on the screen.
#include <cstring>
#include <vector>

#include "core/control_block.h"
#include "fuzz_support.h"
#include "net/host_side.h"
#include "session/startup.h"
#include "terminal/editing/field_lookup.h"
#include "terminal/keymaps/keymap_trie.h"
#include "terminal/screen/attributes.h"

using namespace vorn;

namespace {

constexpr int kShows = 3;
// One input field: row 2, columns 5 to 12 (from 1).
constexpr int kFieldRow = 2, kFieldCol = 5, kFieldWidth = 8;
uint8_t field_value[kFieldWidth];
uint8_t field_changed;

bool field_lookup(int32_t row, int32_t col, FieldExtent* out) {
  if (row != kFieldRow || col < kFieldCol || col >= kFieldCol + kFieldWidth) return false;
  out->text = &field_value[col - kFieldCol];
  out->length = kFieldCol + kFieldWidth - col;
  out->changed = &field_changed;
  return true;
}

// The screen the host shows: text everywhere, the field's cells for input.
void lay_out_screen() {
  ScreenImage& screen = tm_screen();
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c) {
      screen.ch(r, c) = static_cast<uint8_t>('A' + (r + c) % 26);
      screen.attr(r, c) = 0x0001;
    }
  for (int c = kFieldCol - 1; c < kFieldCol - 1 + kFieldWidth; ++c) screen.attr(kFieldRow - 1, c) = kAttrInput;
  std::memset(field_value, ' ', sizeof field_value);
  field_changed = 0;
}

// Only input cells may have changed since lay_out_screen.
void check_screen() {
  const ScreenImage& screen = tm_screen();
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c)
      if (!attr_is_input(screen.attr(r, c)) && screen.ch(r, c) != static_cast<uint8_t>('A' + (r + c) % 26))
        __builtin_trap();
}

// The host's run against the client: every step it takes in a session's
// start and its first screens.
void run_host() {
  if (!srv_init(true)) __builtin_trap();
  TermDesc desc;
  if (srv_attach(&desc) != kScreenRows || desc.window_rows != kScreenRows || desc.window_cols != kScreenCols)
    __builtin_trap();
  std::vector<uint16_t> table(3 * kKeymapEntryWords, 0xFFFF);
  table[0] = 274, table[1] = 0x11B;
  table[kKeymapEntryWords] = 304, table[kKeymapEntryWords + 1] = 0x10D;
  tm_keymap* keymap = srv_keymap("DATA ENTRY", table.data());
  FrameItem item{};
  for (int i = 0; i < kShows; ++i) {
    lay_out_screen();
    EditBlock block;
    block.keymap = keymap;
    block.items = &item;
    block.item_count = 1;
    srv_show(&block);
    if (block.row < 1 || block.row > kScreenRows || block.col < 1 || block.col > kScreenCols) __builtin_trap();
    if (block.items != &item || block.item_count != 1) __builtin_trap();
    check_screen();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    // The file manager answers the option requests (no TOKEN file: none known).
    fuzz::start_file_manager(false);
    tm_set_field_lookup(field_lookup);
    return true;
  }();
  (void)started;
  // The client's side: the input, then the end of its sending.
  fuzz::SocketPeer client(data, size);
  if (!client.ok()) return 0;
  ctl.host_socket = static_cast<uint16_t>(client.fd());
  try {
    run_host();
  } catch (const ProgramEnd& end) {
    if (end.code() != kExitClientLost) __builtin_trap();
  }
  ctl.host_socket = 0;
  return 0;
}
