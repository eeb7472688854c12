// REMAP over a real connection on 127.0.0.1: the host is "vorn -k" started
// on the accepted end ("-f=N"), the client's keyboard definition runs in the
// test's process on the headless terminal. The host writes the client's
// keymap for its own terminal type and user and keeps every other keymap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "session/startup.h"
#include "net/remap_client.h"
#include "net/thin_client.h"
#include "net/wire_format.h"
#include "net/wire_transport.h"
#include "platform/process_spawn.h"
#include "platform/sockets.h"
#include "support/fork_child.h"
#include "support/front_fixture.h"
#include "support/keymap_file_reader.h"
#include "support/seam_guard.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "support/thin_client_env.h"
#include "terminal/keymaps/keymap_combinations.h"
#include "terminal/screen/terminal_session.h"

namespace vorn {
namespace {

constexpr uint16_t key_of(int row) { return uint16_t(0x300 + row); }

// The answer's key codes: 25 per entry, packed with the word form; only a
// packing of exactly 25 codes per option code is taken back.
TEST(RemapAnswer, KeyCodesPackTwentyFiveAnEntry) {
  KeymapEntry cancel;
  cancel.option = 278;
  cancel.keys[0] = 0x305, cancel.keys[1] = 0x301;
  const std::vector<KeymapEntry> entries = {cancel, KeymapEntry{}};
  const std::vector<uint8_t> packed = pack_remap_keys(entries);
  // Two codes as a literal, then 48 end marks as one repeat.
  EXPECT_EQ(packed, (std::vector<uint8_t>{0x00, 0x01, 0x03, 0x05, 0x03, 0x01, 0x00, 0xAF, 0xFF, 0xFF}));
  std::vector<KeymapEntry> back;
  ASSERT_TRUE(unpack_remap_keys(std::vector<uint16_t>{278, 0xFFFF}, packed.data(), packed.size(), &back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].option, 278);
  EXPECT_EQ(back[0].keys, cancel.keys);
  EXPECT_EQ(back[1].option, 0xFFFF);
  EXPECT_EQ(back[1].length(), 0);
  for (const std::vector<uint16_t>& options : {std::vector<uint16_t>{278}, std::vector<uint16_t>{278, 1, 2}})
    EXPECT_FALSE(unpack_remap_keys(options, packed.data(), packed.size(), &back)) << options.size();
  EXPECT_FALSE(unpack_remap_keys(std::vector<uint16_t>(kRemapEntriesMax + 1, 1), packed.data(), packed.size(), &back));
}

class Remap : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::seed_data_root(root.path()));
    // The host's own old keymap and another user's. The engine started
    // here reads the file again after the host wrote it.
    ASSERT_TRUE(test::start_file_manager_on_native_driver(root));
    ASSERT_TRUE(test::put_one_key_keymap("VORN-TEST", "ABC", 7, 0x444));
    ASSERT_TRUE(test::put_one_key_keymap("VORN-TEST", "XYZ", 8, 0x555));
    before = test::stored_keymap_records();
    client_settings.emplace(work.path(), work.path() + "/client.log");
  }
  void TearDown() override { tm_close_window(); }

  // Connects over 127.0.0.1, starts the host on the accepted end and runs
  // the client's command loop with these keys; the client's and the host's
  // exit codes.
  std::pair<int64_t, int> remap(const std::vector<uint16_t>& keys, bool headers = false) {
    uint16_t port = 0;
    const int listener = socket_listen_loopback(&port);
    EXPECT_GE(listener, 0);
    uint8_t port_bytes[2];
    put_u16be(port_bytes, 0, port);
    uint16_t net_port = 0;
    std::memcpy(&net_port, port_bytes, 2);
    const char* stage = "";
    const int fd = socket_connect(socket_host_address("127.0.0.1"), net_port, &stage);
    EXPECT_GE(fd, 0) << stage;
    const int host_end = socket_accept(listener);
    socket_close(listener);
    EXPECT_TRUE(socket_set_inherited(host_end, true));
    // Header mode is on wherever the variable is set, even empty.
    const std::vector<std::string> args = {"env", "-u", "VORN_NET_HEADERS", "VORN_TERMINAL=headless",
                                           "VORNPATH=" + root.path(), "VORN_NET_LOG=" + work.path() + "/host.log",
                                           "VORN_NET_LOG_MASK=3", headers ? "VORN_NET_HEADERS=1" : "VORN_NET_LOG_MASK=3",
                                           VORN_BINARY, "-k", "-m=abc:vorn-test", "-f=" + std::to_string(host_end)};
    const pid_t host = spawn_program("/usr/bin/env", args, true);
    EXPECT_GT(host, 0);
    socket_close(host_end);
    auto backend = std::make_unique<HeadlessBackend>();
    for (uint16_t k : keys) backend->push_key(k);
    tm_use_backend(std::move(backend));
    if (headers) setenv("VORN_NET_HEADERS", "1", 1);
    tmnet_init();
    int64_t client = -1;
    try {
      cli_command_loop(fd);
    } catch (const ProgramEnd& end) {
      client = end.code();
    }
    socket_close(fd);
    return {client, test::wait_child(host)};
  }

  test::TempDataRoot root, work;
  std::optional<test::HeadlessClientSettings> client_settings;
  std::vector<test::StoredKeymapRecord> before;
  // The client's keyboard definition, for these tests only.
  test::InstalledSeam<ClientRemap, ClientRemap> utility{cli_set_remap, cli_keys_remap};
};

std::vector<uint16_t> all_keys() {
  std::vector<uint16_t> keys;
  for (int r = 0; r < kKeyTableRows; ++r) keys.push_back(key_of(r));
  keys.push_back('Y');
  return keys;
}

TEST_F(Remap, TheHostWritesTheClientsKeymapAndKeepsOtherUsers) {
  const auto [client, host] = remap(all_keys());
  EXPECT_EQ(client, 1);
  EXPECT_EQ(host, 1);
  const std::vector<test::StoredKeymapRecord> after = test::stored_keymap_records();
  size_t own = 0, other = 0;
  for (const test::StoredKeymapRecord& r : after) {
    EXPECT_EQ(r.term, "VORN-TEST ");
    (r.user == "ABC" ? own : other)++;
  }
  EXPECT_EQ(own, 36u) << "18 records in each mode";
  EXPECT_EQ(other, 2u);
  EXPECT_TRUE(test::has_single_key(after, "XYZ", 8, 0x555));
  EXPECT_FALSE(test::has_single_key(after, "ABC", 7, 0x444));
  EXPECT_TRUE(test::has_single_key(after, "ABC", 20026, key_of(36)));
  EXPECT_TRUE(test::has_single_key(after, "ABC", 274, key_of(1)));
}

// Header mode on both ends: every part travels behind its header, typed as
// the wire format says, and the keymap arrives the same.
TEST_F(Remap, HeaderModeOnBothEndsWorksAlike) {
  const auto [client, host] = remap(all_keys(), true);
  EXPECT_EQ(client, 1);
  EXPECT_EQ(host, 1);
  EXPECT_TRUE(test::has_single_key(test::stored_keymap_records(), "ABC", 20026, key_of(36)));
}

// The client's user stops at the fifth key: the host hears only the reply
// and changes nothing.
TEST_F(Remap, AStoppedClientChangesNothingOnTheHost) {
  const auto [client, host] = remap({key_of(0), key_of(1), key_of(2), key_of(3), key_of(1), 'y'});
  EXPECT_EQ(client, 0);
  EXPECT_EQ(host, 0);
  const std::vector<test::StoredKeymapRecord> after = test::stored_keymap_records();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(test::has_single_key(after, "ABC", 7, 0x444));
}

}  // namespace
}  // namespace vorn
