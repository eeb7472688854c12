// The thin client's command loop against a scripted host on a socket pair:
// the host's commands are written first, then the host stops sending, which
// ends the loop once they are used up; the client's answers are read after.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "core/bytes.h"
#include "net/run_length.h"
#include "net/thin_client.h"
#include "net/wire_format.h"
#include "net/wire_transport.h"
#include "platform/sockets.h"
#include "support/test_env.h"
#include "support/thin_client_env.h"
#include "terminal/screen/frame_lines.h"
#include "terminal/screen/screen_image.h"
#include "terminal/screen/terminal_session.h"

namespace vorn {
namespace {

using Bytes = std::vector<uint8_t>;

class ThinClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fresh_engine();
    client_settings.emplace(dir.path(), log);
    ASSERT_TRUE(socket_pair(fds));
    tmnet_init();
  }
  void TearDown() override {
    tm_close_window();
    socket_close(fds[0]);
    socket_close(fds[1]);
  }
  // Runs the loop over commands; the client's answers come back.
  Bytes run_client(const Bytes& commands) {
    EXPECT_EQ(writen(fds[1], commands.size(), commands.data()), commands.size());
    EXPECT_TRUE(socket_shutdown_send(fds[1]));
    end = cli_command_loop(fds[0]);
    socket_shutdown_send(fds[0]);
    Bytes answers;
    uint8_t chunk[4096];
    for (long n; (n = socket_recv(fds[1], chunk, sizeof chunk)) > 0;) answers.insert(answers.end(), chunk, chunk + n);
    return answers;
  }
  std::string trace() {
    std::ifstream in(log);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void add(Bytes* to, const Bytes& more) { to->insert(to->end(), more.begin(), more.end()); }
  static Bytes start() {
    return {0, 0, 0, 0, 10, 0, 0, 0, 1,  // INIT, start flag 1
            0, 0, 0, 0, 17, 0, 0, 0};    // ATTACH
  }
  static Bytes start_answers() {
    return {0, 0, 0, 2, 3, 0, 0, 0, 0, 0,                    // REPLY {0, 0}
            0, 0, 0, 24, 0, 0, 0, 80, 0, 0, 0, 0, 0, 0, 0, 0,  // screen, first row and column
            0, 0, 0, 24, 0, 0, 0, 80};                         // window
  }
  // A flagged part of type with a u16 length, then the packed bytes.
  static Bytes packed_part(uint8_t type, const Bytes& packed) {
    Bytes out = {0, 0, 0, 2, type, 0, 0, 0, uint8_t(packed.size() >> 8), uint8_t(packed.size())};
    add(&out, packed);
    return out;
  }
  static Bytes keymap(uint16_t count, const Bytes& packed) {
    Bytes out = {0, 0, 0, 0, 19, 0, 0, 0, 'D', 'A', 'T', 'A', ' ', 'E', 'N', 'T', 'R', 'Y'};
    add(&out, {uint8_t(count >> 8), uint8_t(count), uint8_t(packed.size() >> 8), uint8_t(packed.size())});
    add(&out, packed);
    return out;
  }

  test::TempDataRoot dir;
  std::string log = dir.path() + "/net.log";
  std::optional<test::HeadlessClientSettings> client_settings;
  int fds[2] = {-1, -1};
  HostEnd end;  // how the last run_client's loop ended
};

TEST_F(ThinClientTest, StartKeymapAndScreenChangesAreFollowedAndAnswered) {
  Bytes commands = start();
  uint16_t entry[26];
  std::fill(entry, entry + 26, 0xFFFF);
  entry[0] = 274, entry[1] = 0x11B;
  Bytes packed(packed_room(52));
  encode_keymap_entry(entry, packed.data());
  packed.resize(tmnet_pack(packed.data(), 52));
  add(&commands, keymap(1, packed));
  Bytes plane(packed_room(1920), 0);
  plane[81] = 'H', plane[82] = 'i';
  plane.resize(tmnet_pack(plane.data(), 1920));
  add(&commands, packed_part(21, plane));
  add(&commands, {0, 0, 0, 0, 99, 0, 0, 0});  // an unknown command is skipped

  Bytes want = start_answers();
  add(&want, {1, 0, 0, 0});  // the first keymap's handle
  EXPECT_EQ(run_client(commands), want);
  EXPECT_EQ(std::string(cli_desc().term_type, 8), "vt320-k ");
  const std::string t = trace();
  for (const char* line : {"cli_main: Command = INIT", "cli_main: Command = ATTACH", "cli_main: Command = KEYMAP",
                           "cli_main: Command = UPDATE SCREEN"})
    EXPECT_NE(t.find(line), std::string::npos) << line;
  EXPECT_EQ(t.find("could not be followed"), std::string::npos) << t;
}

// Peer data is unpacked only into the plane or table it is meant for; what
// would not fit ends the loop before anything past it is obeyed.
TEST_F(ThinClientTest, OversizeOrCutPeerDataEndsTheLoop) {
  struct Case {
    const char* what;
    Bytes command;
  };
  Bytes screen_too_big;
  for (int i = 0; i < 16; ++i) add(&screen_too_big, {255, 'x'});  // 2048 cells
  Bytes attrs_too_big;
  for (int i = 0; i < 16; ++i) add(&attrs_too_big, {0, 255, 0, 7});
  Bytes cut_short = {5, 'a', 'b'};
  Bytes show_many_items = {0, 0, 0, 44, 12, 0, 0, 0};
  EditBlock block;
  block.item_count = 100000;
  uint8_t wire[kShowBlockSize];
  encode_show_block(block, 0, wire);
  show_many_items.insert(show_many_items.end(), wire, wire + sizeof wire);
  const Case cases[] = {
      {"screen beyond the plane", packed_part(21, screen_too_big)},
      {"attributes beyond the plane", packed_part(22, attrs_too_big)},
      {"a run cut short", packed_part(21, cut_short)},
      {"a keymap of 1000 entries", keymap(1000, {})},
      {"a keymap whose entries unpack short", keymap(2, {0, 'x'})},
      {"a show with 100000 frame items", show_many_items},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Bytes commands = start();
    add(&commands, c.command);
    add(&commands, {0, 0, 0, 0, 17, 0, 0, 0});  // an ATTACH after it is never obeyed
    EXPECT_EQ(run_client(commands), start_answers());
    EXPECT_NE(trace().find("could not be followed"), std::string::npos);
    for (int col = 0; col < kScreenCols; ++col) ASSERT_EQ(tm_screen().ch(0, col), ' ');
  }
}

TEST_F(ThinClientTest, AShowPaintsTheChangedRowsAndSendsBackTheBlock) {
  Bytes commands = start();
  Bytes plane(packed_room(1920), 0);
  plane[80 + 4] = 'O', plane[80 + 5] = 'K';
  plane.resize(tmnet_pack(plane.data(), 1920));
  add(&commands, packed_part(21, plane));
  std::vector<uint16_t> attrs(packed_room(1920), 0xFFFF);
  attrs[80 + 4] = 0x0003, attrs[80 + 5] = 0x0003;
  const size_t attr_len = tmnet_pack16(attrs.data(), 1920);
  const uint8_t* attr_bytes = reinterpret_cast<const uint8_t*>(attrs.data());
  add(&commands, packed_part(22, Bytes(attr_bytes, attr_bytes + attr_len)));
  EditBlock block;
  block.flags = kEditShowOnly;  // one pass, no keys
  block.row = 2, block.col = 5;
  block.item_count = 1;
  uint8_t wire[kShowBlockSize];
  encode_show_block(block, 7, wire);  // a handle the client never gave
  add(&commands, {0, 0, 0, 44, 12, 0, 0, 0});
  commands.insert(commands.end(), wire, wire + sizeof wire);
  uint8_t item[kFrameItemSize];
  encode_frame_item(FrameItem{1, 1, 5, 40, kFrameBox}, item);
  commands.insert(commands.end(), item, item + sizeof item);

  const Bytes answers = run_client(commands);
  EXPECT_EQ(tm_screen().ch(1, 4), 'O');
  EXPECT_EQ(tm_screen().ch(1, 5), 'K');
  EXPECT_EQ(tm_screen().attr(1, 4), 0x0003);
  // The answer: the typed characters (none), the block, the result.
  const Bytes head = start_answers();
  ASSERT_GT(answers.size(), head.size() + 10);
  const uint8_t* a = answers.data() + head.size();
  EXPECT_EQ(Bytes(a, a + 8), (Bytes{0, 0, 0, 2, 12, 0, 0, 0}));
  const size_t len = get_u16be(a, 8);
  Bytes typed(1920);
  size_t produced = 0;
  ASSERT_TRUE(tmnet_unpack(a + 10, len, typed.data(), typed.size(), &produced));
  EXPECT_EQ(std::count(typed.begin(), typed.end(), 0), 1920);
  ASSERT_EQ(answers.size(), head.size() + 10 + len + kShowBlockSize + 1);
  EditBlock back;
  uint32_t handle = 0;
  decode_show_block(a + 10 + len, &back, &handle);
  EXPECT_EQ(handle, 7u);  // sent back as it came
  EXPECT_EQ(back.item_count, 1u);
}

// A host's frame items reach the terminal only next to the screen: its
// lines are drawn cell by cell, and coordinates near the integer limits
// would have it count (and overflow) far past any screen.
TEST_F(ThinClientTest, FrameItemsFarOffTheScreenAreBroughtToIt) {
  Bytes commands = start();
  EditBlock block;
  block.flags = kEditShowOnly;
  block.item_count = 2;
  uint8_t wire[kShowBlockSize];
  encode_show_block(block, 0, wire);
  add(&commands, {0, 0, 0, 44, 12, 0, 0, 0});
  commands.insert(commands.end(), wire, wire + sizeof wire);
  for (const FrameItem& item : {FrameItem{2, 3, 0x7FFFFFFF, 0x7FFFFFFF, kFrameBox},
                                FrameItem{int32_t(0x80000000), -5, 4, 10, kFrameBox | 1}}) {
    uint8_t bytes[kFrameItemSize];
    encode_frame_item(item, bytes);
    commands.insert(commands.end(), bytes, bytes + sizeof bytes);
  }
  run_client(commands);
  const std::vector<FrameItem>& items = tm_screen().frame_items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].top, 2);
  EXPECT_EQ(items[0].left, 3);
  EXPECT_EQ(items[0].bottom, kScreenRows + 1);
  EXPECT_EQ(items[0].right, kScreenCols + 1);
  EXPECT_EQ(items[1].top, 0);
  EXPECT_EQ(items[1].left, 0);
  EXPECT_EQ(items[1].bottom, 4);
  EXPECT_EQ(items[1].right, 10);
}

// Without the keyboard definition utility the client answers REMAP as a
// user who stopped it: the host then writes no keymap.
TEST_F(ThinClientTest, RemapWithoutTheUtilityAnswersAsStopped) {
  Bytes commands = {0, 0, 0, 0, 24, 0, 0, 0, 2, 1};
  add(&commands, {'x', 't', 'e', 'r', 'm', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '});
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_client(commands), (Bytes{2, 1}));
  testing::internal::GetCapturedStderr();
  // A host that could not open its keymap file says so and ends: nothing
  // more is read or answered.
  TearDown();
  SetUp();
  EXPECT_EQ(run_client({0, 0, 0, 0, 24, 0, 0, 0, 2, 0}), Bytes{});
}

// The host's FINISH ends the loop with its exit code and message; a
// connection that ends without it, or a FINISH of a form no host sends,
// is a lost host.
TEST_F(ThinClientTest, TheLoopEndsAtTheHostsFinishOrFindsTheHostLost) {
  struct Case {
    const char* what;
    Bytes tail;
    bool finished;
    int32_t exit_code;
    std::string text;
  };
  Bytes long_text = {0, 0, 0x04, 0x05, 14, 0, 0, 0, 0, 0, 0, 0};
  long_text.resize(8 + 1029, 'x');
  const Case cases[] = {
      {"a FINISH without a body", {0, 0, 0, 0, 14, 0, 0, 0}, true, 0, ""},
      {"a FINISH with exit code 1 and the host's message", {0, 0, 0, 6, 14, 0, 0, 0, 0, 0, 0, 1, 'n', 'o'}, true, 1, "no"},
      {"a FINISH with exit code 200020", {0, 0, 0, 4, 14, 0, 0, 0, 0, 3, 0x0D, 0x54}, true, 200020, ""},
      {"the end of the connection", {}, false, 0, ""},
      {"a FINISH of two bytes", {0, 0, 0, 2, 14, 0, 0, 0, 0, 0}, false, 0, ""},
      {"a FINISH longer than any host sends", long_text, false, 0, ""},
      {"a FINISH cut short", {0, 0, 0, 9, 14, 0, 0, 0, 0, 0}, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Bytes commands = start();
    add(&commands, c.tail);
    if (c.finished) add(&commands, {0, 0, 0, 0, 17, 0, 0, 0});  // an ATTACH after FINISH is never obeyed
    EXPECT_EQ(run_client(commands), start_answers());
    EXPECT_EQ(end.finished, c.finished) << end.failure;
    EXPECT_EQ(end.finish.exit_code, c.exit_code);
    EXPECT_EQ(end.finish.text, c.text);
    EXPECT_EQ(end.failure.empty(), c.finished);
  }
}

TEST_F(ThinClientTest, ThePortIsAServiceNameOrANumber) {
  struct Case {
    const char* text;
    uint16_t port;  // host order
  };
  for (const Case c : {Case{"8080", 8080}, Case{"1", 1}, Case{"65535", 65535}, Case{"x12", 0}, Case{"12x", 0},
                       Case{"127.0.0.1", 0}, Case{"0", 0}, Case{"70000", 0}, Case{"", 0}}) {
    cli_set_login("u", "p", "h", c.text, 0);
    EXPECT_EQ(cli_login().port, uint16_t((c.port >> 8) | (c.port << 8))) << c.text;
  }
  // Entries are cut to what the login block and the dialog hold.
  cli_set_login(std::string(30, 'u').c_str(), std::string(40, 'p').c_str(), std::string(50, 'h').c_str(), "1", 1);
  EXPECT_EQ(cli_login().user.size(), 19u);
  EXPECT_EQ(cli_login().password.size(), 25u);
  EXPECT_EQ(cli_login().host.size(), 29u);
  EXPECT_TRUE(cli_login().remap);

  if (socket_service_port("ssh") == 0) GTEST_SKIP() << "the services database (/etc/services) has no ssh entry";
  cli_set_login("u", "p", "h", "ssh", 0);
  EXPECT_EQ(cli_login().port, uint16_t((22 >> 8) | (22 << 8)));
}

}  // namespace
}  // namespace vorn
