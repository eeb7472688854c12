// The transport on a real socket pair: framing with and without headers,
// receives of any type, option requests answered in the middle of another
// receive, exact-length sends and receives, the buffer pool and the trace.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "session/startup.h"
#include "net/buffer_pool.h"
#include "net/option_requests.h"
#include "net/wire_format.h"
#include "net/wire_trace.h"
#include "net/wire_transport.h"
#include "platform/sockets.h"
#include "support/front_fixture.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn {
namespace {

using Bytes = std::vector<uint8_t>;

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VORN_NET_LOG");
    unsetenv("VORN_NET_LOG_MASK");
    unsetenv("VORN_NET_HEADERS");
    ASSERT_TRUE(socket_pair(fds));
    tmnet_init();
  }
  void TearDown() override {
    tmnet_log_close();
    socket_close(fds[0]);
    socket_close(fds[1]);
  }
  // What arrived at the far end, exactly n bytes.
  Bytes take(size_t n) {
    Bytes got(n);
    EXPECT_EQ(readn(fds[1], n, got.data()), n);
    return got;
  }
  void give(const Bytes& bytes) { ASSERT_EQ(writen(fds[1], bytes.size(), bytes.data()), bytes.size()); }
  int near() const { return fds[0]; }

  int fds[2] = {-1, -1};
};

TEST_F(TransportTest, FlaggedPartsCarryTheHeaderAndBarePartsDoNot) {
  const uint8_t start_flag = 1;
  ASSERT_TRUE(tmnet_send_msg(near(), kMsgFlagged | kMsgInit, 0, nullptr));
  ASSERT_TRUE(tmnet_send_msg(near(), kMsgInit, 1, &start_flag));
  const uint8_t length[2] = {0, 7};
  ASSERT_TRUE(tmnet_send_msg(near(), kMsgFlagged | kMsgUpdateScreen, 2, length));
  ASSERT_TRUE(tmnet_send_pair(near(), 24, 80));
  EXPECT_EQ(take(8), (Bytes{0, 0, 0, 0, 10, 0, 0, 0}));
  EXPECT_EQ(take(1), (Bytes{1}));
  EXPECT_EQ(take(10), (Bytes{0, 0, 0, 2, 21, 0, 0, 0, 0, 7}));
  EXPECT_EQ(take(8), (Bytes{0, 0, 0, 24, 0, 0, 0, 80}));
}

TEST_F(TransportTest, ReceivesOfEachKind) {
  // Any type: the type byte, and the body stays for the next receive.
  give({0, 0, 0, 2, 21, 9, 9, 9, 0x01, 0x02});
  uint8_t buffer[8] = {};
  ASSERT_TRUE(tmnet_recv_msg(near(), kMsgFlagged | kMsgAny, 0, buffer));
  EXPECT_EQ(buffer[0], 21);
  ASSERT_TRUE(tmnet_recv_body(near(), 2, buffer));
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[1], 2);

  // Asked length 0: the low 16 bits of the header's length come back.
  give({0, 1, 0, 44, 12, 0, 0, 0});
  uint16_t header_length = 0;
  ASSERT_TRUE(tmnet_recv_msg(near(), kMsgFlagged | kMsgShow, 0, &header_length));
  EXPECT_EQ(header_length, 44);

  // A header of another type than asked is a failure.
  give({0, 0, 0, 2, 12, 0, 0, 0});
  EXPECT_FALSE(tmnet_recv_msg(near(), kMsgFlagged | kMsgReply, 2, buffer));

  // A pair, its numbers back in host order.
  give({0, 0, 0, 0, 0, 0, 0, 3});
  uint32_t a = 9, b = 9;
  ASSERT_TRUE(tmnet_recv_pair(near(), &a, &b));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 3u);
}

TEST_F(TransportTest, TheEndOfTheStreamFailsAReceive) {
  give({0, 0, 0});
  socket_close(fds[1]);
  fds[1] = -1;
  uint8_t buffer[8];
  EXPECT_EQ(readn(near(), 8, buffer), 3u);
  EXPECT_FALSE(tmnet_recv_msg(near(), kMsgPair, 8, buffer));
  EXPECT_FALSE(tmnet_recv_msg(near(), kMsgFlagged | kMsgAny, 0, buffer));
}

TEST_F(TransportTest, SendsToAClosedPeerFailWithoutEndingTheProgram) {
  socket_close(fds[1]);
  fds[1] = -1;
  const Bytes body(1000, 'x');
  EXPECT_FALSE(tmnet_send_msg(near(), kMsgFlagged | kMsgShow, body.size(), body.data()));
}

TEST_F(TransportTest, LargeBodiesCrossInManyPieces) {
  // More than the socket buffers hold: the sender waits for the reader and
  // writen goes on after each short send.
  Bytes body(3 * 1024 * 1024);
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 7);
  Bytes got(body.size());
  std::thread reader([&] { EXPECT_EQ(readn(fds[1], got.size(), got.data()), got.size()); });
  EXPECT_EQ(writen(near(), body.size(), body.data()), body.size());
  reader.join();
  EXPECT_EQ(got, body);
}

TEST_F(TransportTest, HeaderModePutsAHeaderBeforeEveryTypedPart) {
  setenv("VORN_NET_HEADERS", "", 1);
  tmnet_init();
  const uint8_t flag = 0;
  ASSERT_TRUE(tmnet_send_msg(near(), kMsgInit, 1, &flag));
  ASSERT_TRUE(tmnet_send_msg(near(), 0, 1, &flag));  // type 0 stays bare
  EXPECT_EQ(take(10), (Bytes{0, 0, 0, 1, 10, 0, 0, 0, 0, 0}));

  give({0, 0, 0, 8, 40, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0, 80});
  uint32_t a = 0, b = 0;
  ASSERT_TRUE(tmnet_recv_pair(near(), &a, &b));
  EXPECT_EQ(a, 24u);
  EXPECT_EQ(b, 80u);
  give({0, 0, 0, 8, 41, 0, 0, 0});
  EXPECT_FALSE(tmnet_recv_pair(near(), &a, &b));
}

TEST_F(TransportTest, BufferPoolReusesMemoryAndEndsTheProgramWhenExhausted) {
  uint8_t* first = alloc_buffer(100);
  free_buffer(first);
  EXPECT_EQ(alloc_buffer(50), first);  // kept with its slot and reused
  free_buffer(first);
  std::vector<uint8_t*> held;
  for (int i = 0; i < kBufferSlots; ++i) held.push_back(alloc_buffer(10));
  EXPECT_EQ(tmnet_buffers_in_use(), kBufferSlots);
  try {
    alloc_buffer(10);
    ADD_FAILURE() << "a 31st buffer was handed out";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code(), 1);
  }
  for (uint8_t* p : held) free_buffer(p);
  uint8_t stranger = 0;
  try {
    free_buffer(&stranger);
    ADD_FAILURE() << "memory of no slot was released";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code(), 1);
  }
}

class TraceTest : public TransportTest {
 protected:
  std::string read_trace() {
    tmnet_log_close();
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  test::TempDataRoot dir;
  std::string path = dir.path() + "/net.log";
};

TEST_F(TraceTest, EntriesAreTheTimeANewlineAndTheText) {
  setenv("VORN_NET_LOG", path.c_str(), 1);
  setenv("VORN_NET_LOG_MASK", "0x3", 1);
  tmnet_init();
  uint8_t buffer[2];
  give({0, 0, 0, 2, 12, 0, 0, 0});
  EXPECT_FALSE(tmnet_recv_msg(near(), kMsgFlagged | kMsgReply, 2, buffer));
  ASSERT_TRUE(tmnet_send_msg(near(), kMsgFlagged | kMsgShow, 0, nullptr));
  const std::string stamp = R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n: )";
  const std::regex want(stamp + R"(\*\*\* VORN NET logging Started: mask=       3 \*\*\*\n)" + stamp +
                        R"(recv_msg: Packet Header Error, expected 3, got 12\n)" + stamp +
                        R"(tmnet_send_msg: servfd=\d+, type=-32756, len=0\n)");
  const std::string trace = read_trace();
  EXPECT_TRUE(std::regex_match(trace, want)) << trace;
}

TEST_F(TraceTest, TheMaskSelectsClassesInAnyBase) {
  struct Case {
    const char* mask;
    bool calls, errors;
  };
  for (const Case c : {Case{"1", true, false}, Case{"02", false, true}, Case{"0x3", true, true}, Case{"0", false, false},
                       Case{"010", false, false}}) {
    std::remove(path.c_str());
    setenv("VORN_NET_LOG", path.c_str(), 1);
    setenv("VORN_NET_LOG_MASK", c.mask, 1);
    tmnet_init();
    tmnet_log(kTraceCalls, "a call");
    tmnet_log(kTraceErrors, "a failure");
    const std::string trace = read_trace();
    EXPECT_EQ(trace.find(": a call\n") != std::string::npos, c.calls) << c.mask;
    EXPECT_EQ(trace.find(": a failure\n") != std::string::npos, c.errors) << c.mask;
  }
}

TEST_F(TraceTest, AnUnopenableTraceFileEndsTheProgram) {
  const std::string bad = dir.path() + "/no/such/dir/net.log";
  setenv("VORN_NET_LOG", bad.c_str(), 1);
  testing::internal::CaptureStderr();
  try {
    tmnet_init();
    ADD_FAILURE() << "the start-up went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code(), 1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not open logfile " + bad + "\n");
}

// An option request that arrives while the host waits for an answer is
// answered from the token file first; the wait then goes on.
TEST_F(TransportTest, OptionRequestsAreAnsweredInsideAnotherReceive) {
  test::TempDataRoot root;
  ASSERT_TRUE(test::seed_data_root(root.path()));
  ASSERT_TRUE(test::start_file_manager_on_native_driver(root));

  uint8_t request[kOptionBlockSize];
  Bytes traffic;
  auto add = [&](std::initializer_list<uint8_t> b) { traffic.insert(traffic.end(), b); };
  add({0, 0, 0, 132, 23, 0, 0, 0});
  encode_option_block(option_request_by_code(274), request);
  traffic.insert(traffic.end(), request, request + sizeof request);
  add({0, 0, 0, 132, 23, 0, 0, 0});
  encode_option_block(option_request_by_name("ENDXYZ"), request);
  request[7] = 3;  // only "END" counts
  traffic.insert(traffic.end(), request, request + sizeof request);
  add({0, 0, 0, 2, 12, 0, 0, 0, 0, 5});
  give(traffic);

  uint8_t answer[2] = {};
  ASSERT_TRUE(tmnet_recv_msg(near(), kMsgFlagged | kMsgShow, 2, answer));
  EXPECT_EQ(answer[1], 5);

  uint8_t reply[kOptionBlockSize];
  ASSERT_EQ(readn(fds[1], sizeof reply, reply), sizeof reply);
  EXPECT_EQ(option_answer_name(decode_option_block(reply)), "END");
  ASSERT_EQ(readn(fds[1], sizeof reply, reply), sizeof reply);
  EXPECT_EQ(decode_option_block(reply).code, 274u);
  EXPECT_EQ(reply[8 + 3], 'X');  // the rest of the block comes back as it was
}

// The host's read limit: a receive whose bytes stop coming fails once the
// limit has passed. The wait for the first byte of a user's answer has no
// limit, nor has the wait for the next header after an option request the
// user's typing asked (a click on a word).
TEST_F(TransportTest, TheReadLimitEndsAHalfMessageButNeverTheWaitForTheUser) {
  test::TempDataRoot root;
  ASSERT_TRUE(test::seed_data_root(root.path()));
  ASSERT_TRUE(test::start_file_manager_on_native_driver(root));
  struct ReadLimit {
    explicit ReadLimit(int ms) { tmnet_set_read_limit(ms); }
    ~ReadLimit() { tmnet_set_read_limit(0); }
  } limit(200);

  give({0, 0, 0, 2, 12});  // five bytes of an eight-byte header, then nothing
  uint8_t answer[2] = {};
  EXPECT_FALSE(tmnet_recv_msg(near(), kMsgFlagged | kMsgShow, 2, answer));
  EXPECT_TRUE(tmnet_read_timed_out());
  TearDown();  // a connection out of step: a fresh one for the rest
  SetUp();

  Bytes request = {0, 0, 0, 132, 23, 0, 0, 0};
  uint8_t block[kOptionBlockSize];
  encode_option_block(option_request_by_code(274), block);
  request.insert(request.end(), block, block + sizeof block);
  const Bytes show_answer = {0, 0, 0, 2, 12, 0, 0, 0, 0, 5};
  // The user thinks for longer than the limit, clicks a word, thinks again.
  std::thread user([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    writen(fds[1], request.size(), request.data());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    writen(fds[1], show_answer.size(), show_answer.data());
  });
  const bool received = tmnet_recv_answer(near(), kMsgFlagged | kMsgShow, 2, answer);
  user.join();
  EXPECT_TRUE(received);
  EXPECT_FALSE(tmnet_read_timed_out());
  EXPECT_EQ(answer[1], 5);
  // The request was answered on the way.
  uint8_t reply[kOptionBlockSize];
  ASSERT_EQ(readn(fds[1], sizeof reply, reply), sizeof reply);
  EXPECT_EQ(decode_option_block(reply).code, 274u);
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// The peer's name is one that leads back to its address; a local socket
// pair has none and leaves the name as it was.
TEST(PeerName, ANameIsTakenOnlyWhenItLeadsBackToThePeer) {
  uint16_t port = 0;
  const int listener = socket_listen_loopback(&port);
  ASSERT_GE(listener, 0);
  const char* stage = "";
  const int client = socket_connect(socket_host_address("127.0.0.1"), uint16_t((port >> 8) | (port << 8)), &stage);
  ASSERT_GE(client, 0) << stage;
  const int served = socket_accept(listener);
  ASSERT_GE(served, 0);
  std::string name = "unchanged";
  ASSERT_TRUE(tmnet_peer_name(served, &name));
  EXPECT_EQ(socket_host_address(name.c_str()), socket_host_address("127.0.0.1")) << name;
  for (int fd : {client, served, listener}) socket_close(fd);

  int pair[2];
  ASSERT_TRUE(socket_pair(pair));
  name = "unchanged";
  EXPECT_FALSE(tmnet_peer_name(pair[0], &name));
  EXPECT_EQ(name, "unchanged");
  socket_close(pair[0]);
  socket_close(pair[1]);
}

}  // namespace
}  // namespace vorn
