// The host side against a scripted client on a socket pair: the client's
// answers are written before the host asks, the host's messages read after.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "session/startup.h"
#include "net/host_side.h"
#include "net/run_length.h"
#include "net/wire_format.h"
#include "net/wire_transport.h"
#include "platform/sockets.h"
#include "support/test_env.h"
#include "terminal/editing/field_lookup.h"
#include "terminal/keymaps/keymap_trie.h"

namespace vorn {
namespace {

using Bytes = std::vector<uint8_t>;

// The attribute these tests give a cell that may be typed into. A cell with 0x0000 is the
// counterpart that must refuse typing.
constexpr uint16_t kInput = 0x000F;

// One thread plays both ends of the socket pair: fds[0] is the host's, fds[1] the client's. An
// answer has to lie in the socket before the host call that reads it, since nobody could supply it
// during the call.
class HostSideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Header mode is on wherever its variable is set, even empty, and would add bytes to the exact
    // streams compared below, so it is removed rather than blanked.
    unsetenv("VORN_NET_HEADERS");
    unsetenv("VORN_NET_LOG");
    test::fresh_engine();
    ASSERT_TRUE(socket_pair(fds));
    ctl.host_socket = static_cast<uint16_t>(fds[0]);
  }
  void TearDown() override {
    // The lookup one test installs points into that test's own statics, so it must not stay for
    // the next test.
    tm_set_field_lookup(nullptr);
    socket_close(fds[0]);
    socket_close(fds[1]);
  }
  // The client's side: bytes written to the host, bytes the host sent.
  void client_says(const Bytes& bytes) { ASSERT_EQ(writen(fds[1], bytes.size(), bytes.data()), bytes.size()); }
  // Takes exactly n bytes off the stream, so calls must follow the order of the host's messages.
  // What is left unread shows up in the next call or in host_silent().
  Bytes host_said(size_t n) {
    Bytes got(n);
    EXPECT_EQ(readn(fds[1], n, got.data()), n);
    return got;
  }
  // Nothing more waits from the host.
  bool host_silent() { return socket_wait_readable(fds[1], 0) == 0; }

  // Queues both answers, then reads off the host's 17 opening bytes, so that a test's first
  // host_said() starts at the message it provoked itself.
  void start_and_attach() {
    client_says({0, 0, 0, 2, 3, 0, 0, 0, 0, 0});  // REPLY to INIT
    client_says(pairs(24, 80, 0, 0, 24, 80));
    ASSERT_TRUE(srv_init(true));
    TermDesc desc;
    ASSERT_EQ(srv_attach(&desc), 24);
    EXPECT_EQ(desc.window_rows, 24u);
    EXPECT_EQ(desc.window_cols, 80u);
    EXPECT_EQ(host_said(8 + 1 + 8), (Bytes{0, 0, 0, 0, 10, 0, 0, 0, 1, 0, 0, 0, 0, 17, 0, 0, 0}));
  }
  // Six 32-bit numbers, high byte first, 24 bytes in all, as the client reports its screen.
  static Bytes pairs(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) {
    Bytes out(24);
    const uint32_t v[6] = {a, b, c, d, e, f};
    for (int i = 0; i < 6; ++i) put_u32be(out.data(), 4 * i, v[i]);
    return out;
  }
  // The client's answer to a SHOW: typed characters (cell, character), the
  // block with the key and the cursor, the result.
  static Bytes show_answer(const std::vector<std::pair<int, uint8_t>>& typed, uint32_t key, int row, int col) {
    // Sized for the packed form, not just the 1920 cells, because tmnet_pack leaves its result in
    // this same buffer. A cell left at 0 was not typed into.
    std::vector<uint8_t> plane(packed_room(24 * 80), 0);
    for (auto [cell, ch] : typed) plane[cell] = ch;
    const size_t len = tmnet_pack(plane.data(), 24 * 80);
    // The header's length of 2 covers only the packed length that follows it, not the packed bytes
    // themselves.
    Bytes out = {0, 0, 0, 2, 12, 0, 0, 0, uint8_t(len >> 8), uint8_t(len)};
    out.insert(out.end(), plane.begin(), plane.begin() + len);
    EditBlock answer;
    answer.key = key;
    answer.status = kEditStatusReturned;
    answer.row = row, answer.col = col;
    uint8_t block[kShowBlockSize];
    encode_show_block(answer, 0, block);
    out.insert(out.end(), block, block + sizeof block);
    out.push_back(1);
    return out;
  }

  int fds[2] = {-1, -1};
};

TEST_F(HostSideTest, OnlyA24By80ScreenIsTaken) {
  // Each geometry breaks one thing: a 25th row, an empty last pair, a third number that is not 0.
  for (const Bytes& geometry : {pairs(25, 80, 0, 0, 25, 80), pairs(24, 80, 0, 0, 0, 0), pairs(24, 80, 1, 0, 24, 80)}) {
    client_says(geometry);
    TermDesc desc;
    try {
      srv_attach(&desc);
      ADD_FAILURE() << "a screen other than 24x80 was taken";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.code(), kExitClientLost);
    }
    // The host's request went out before the answer was refused. It is taken off here so the next
    // round starts with an empty stream.
    host_said(8);
  }
}

TEST_F(HostSideTest, AShowSendsOnlyWhatChangedSinceTheLastOne) {
  start_and_attach();
  tm_screen().ch(0, 0) = 'A';
  tm_screen().ch(0, 1) = 'B';
  tm_screen().attr(0, 0) = 0x0003;
  EditBlock block;
  block.row = 1, block.col = 3;
  // One answer is enough for the whole call: the two updates sent ahead of the SHOW get no reply.
  client_says(show_answer({}, 274, 1, 3));
  EXPECT_TRUE(srv_show(&block));

  // UPDATE SCREEN: 'A', 'B' and 1918 unchanged cells (14 x 128 + 126).
  Bytes screen = {0, 0, 0, 2, 21, 0, 0, 0, 0, 33, 1, 'A', 'B'};
  // A control byte of 128 or more repeats the next byte, 127 less than its value: 255 gives 128
  // copies, 253 gives 126. A low one starts literals, one more than its value, so 1 precedes 'A',
  // 'B'. Together 3 + 28 + 2 = 33 bytes, the length sent above.
  for (int i = 0; i < 14; ++i) screen.insert(screen.end(), {255, 0});
  screen.insert(screen.end(), {253, 0});
  EXPECT_EQ(host_said(screen.size()), screen);
  // UPDATE ATTRIBUTE: only the attribute written; a cell never given one
  // stays as sent.
  Bytes attrs = host_said(10);
  EXPECT_EQ(Bytes(attrs.begin(), attrs.begin() + 8), (Bytes{0, 0, 0, 2, 22, 0, 0, 0}));
  const size_t attr_len = get_u16be(attrs.data(), 8);
  const Bytes packed = host_said(attr_len);
  std::vector<uint16_t> plane(24 * 80);
  size_t produced = 0;
  ASSERT_TRUE(tmnet_unpack16(packed.data(), packed.size(), plane.data(), plane.size(), &produced));
  EXPECT_EQ(plane[0], 0x0003);
  // 0xFFFF marks an unchanged attribute, where the character plane uses 0. This cell had its
  // character written but no attribute, so the two planes are compared separately.
  EXPECT_EQ(plane[1], 0xFFFF);
  EXPECT_EQ(std::count(plane.begin(), plane.end(), 0xFFFF), 24 * 80 - 1);
  // SHOW: the block, no items.
  const Bytes show = host_said(8 + 44);
  EXPECT_EQ(Bytes(show.begin(), show.begin() + 8), (Bytes{0, 0, 0, 44, 12, 0, 0, 0}));
  EXPECT_EQ(block.key, 274u);
  EXPECT_TRUE(host_silent());

  // The second show with nothing written: the block alone.
  client_says(show_answer({}, 304, 1, 3));
  srv_show(&block);
  EXPECT_EQ(host_said(8)[4], kMsgShow);
  host_said(44);
  EXPECT_TRUE(host_silent());
  EXPECT_EQ(block.key, 304u);
}

TEST_F(HostSideTest, TypedCharactersReachOnlyInputCells) {
  start_and_attach();
  // Row 3, columns 10-12 an input field; column 20 only displayed.
  for (int c = 9; c < 12; ++c) tm_screen().attr(2, c) = kInput;
  tm_screen().attr(2, 19) = 0x0000;
  // Static so that the lookup can reach them without a capture. They outlive a run of the test and
  // are therefore reset by hand.
  static uint8_t value[3];
  static uint8_t changed;
  std::memset(value, ' ', 3);
  changed = 0;
  // Rows and columns count from 1 here but from 0 in tm_screen(). The extent runs from the asked
  // column to the field's end: column 10 gives length 3, column 12 gives 1.
  tm_set_field_lookup([](int32_t row, int32_t col, FieldExtent* out) {
    if (row != 3 || col < 10 || col > 12) return false;
    out->text = &value[col - 10];
    out->length = 13 - col;
    out->changed = &changed;
    return true;
  });
  EditBlock block;
  // Cells count from 0 across the screen: 2 * 80 + 9 = 169 is row 3, column 10.
  client_says(show_answer({{2 * 80 + 9, 'a'}, {2 * 80 + 10, 'b'}, {2 * 80 + 11, 'c'}, {2 * 80 + 19, 'X'}}, 304,
                          999, -5));
  srv_show(&block);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(value), 3), "abc");
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(tm_screen().ch(2, 9), 'a');
  EXPECT_NE(tm_screen().ch(2, 19), 'X');
  // A cursor off the screen is brought back onto it.
  EXPECT_EQ(block.row, 24);
  // Each coordinate goes to its nearest edge on its own: row 999 to 24, column -5 to 1.
  EXPECT_EQ(block.col, 1);
}

TEST_F(HostSideTest, AClientThatBreaksTheProtocolOrGoesAwayEndsTheRun) {
  start_and_attach();
  EditBlock block;
  // Typed characters that would expand past the screen.
  client_says({0, 0, 0, 2, 12, 0, 0, 0, 0, 32});
  Bytes oversize;
  for (int i = 0; i < 16; ++i) oversize.insert(oversize.end(), {255, 'x'});
  client_says(oversize);
  try {
    srv_show(&block);
    ADD_FAILURE() << "the show went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code(), kExitClientLost);
  }
  // A closed connection.
  socket_close(fds[1]);
  // Keeps TearDown from closing this number again, which by then could belong to another
  // descriptor.
  fds[1] = -1;
  try {
    srv_show(&block);
    ADD_FAILURE() << "the show went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code(), kExitClientLost);
  }
}

TEST_F(HostSideTest, KeymapsTravelPackedAndTheClientsHandleReturnsInEachShow) {
  start_and_attach();
  // Each entry is 26 codes, the option first and then its keys. The third, left at 0xFFFF, ends
  // the table and is not counted among the two sent.
  std::vector<uint16_t> table(3 * 26, 0xFFFF);
  table[0] = 274, table[1] = 0x11B;
  table[26] = 304, table[27] = 0x10D;
  // The client's handle for the keymap, queued as the answer to srv_keymap. The same four bytes
  // must come back in the same order in the SHOW block.
  client_says({0xD4, 0xC3, 0xB2, 0xA1});
  tm_keymap* keymap = srv_keymap("DATA ENTRY", table.data());
  ASSERT_NE(keymap, nullptr);
  EXPECT_EQ(host_said(8), (Bytes{0, 0, 0, 0, 19, 0, 0, 0}));
  // Ten bytes of name, two for the number of entries, two for the packed length.
  const Bytes head = host_said(14);
  EXPECT_EQ(std::string(head.begin(), head.begin() + 10), "DATA ENTRY");
  EXPECT_EQ(get_u16be(head.data(), 10), 2);
  const Bytes packed = host_said(get_u16be(head.data(), 12));
  // Two entries of 26 two-byte codes, so the second option stands at offset 52.
  uint8_t entries[104];
  size_t produced = 0;
  ASSERT_TRUE(tmnet_unpack(packed.data(), packed.size(), entries, sizeof entries, &produced));
  ASSERT_EQ(produced, 104u);
  EXPECT_EQ(get_u16be(entries, 0), 274);
  EXPECT_EQ(get_u16be(entries, 2), 0x11B);
  EXPECT_EQ(get_u16be(entries, 52), 304);

  EditBlock block;
  block.keymap = keymap;
  client_says(show_answer({}, 304, 1, 1));
  srv_show(&block);
  host_said(8);
  const Bytes wire = host_said(44);
  EXPECT_EQ(Bytes(wire.begin() + 8, wire.begin() + 12), (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
}

}  // namespace
}  // namespace vorn
