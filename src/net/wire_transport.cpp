/*
 * Sends and receives whole messages over a stream socket, which may deliver bytes in pieces of any
 * size. writen and readn loop until the count is met; the message calls add or strip the header
 * around them. Receives of typed messages meet in recv_msg, and recv_header answers option
 * requests until another header arrives. The read limit and the timeout flag are shared by the
 * whole process. After a failed call the position in the stream is unknown, so the connection
 * cannot simply be read on.
 */
#include "net/wire_transport.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "net/buffer_pool.h"
#include "net/option_requests.h"
#include "net/wire_format.h"
#include "net/wire_trace.h"
#include "platform/sockets.h"

namespace vorn {

namespace {

int g_read_limit_ms = 0;
bool g_timed_out = false;

// Whether a message of this type travels behind a header.
bool has_header(uint16_t type) {
  // The number is tested first: 0x800C is type 12 with a header, while 0x8000 has number 0 and
  // travels bare despite its flag.
  return type_number(type) != 0 && (is_flagged(type) || tmnet_header_mode());
}

using Clock = std::chrono::steady_clock;

// Waits until fd has bytes (or its end) before the deadline; false, traced,
// when the time runs out or the wait fails.
bool readable_before(int fd, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // The test for left > 0 matters: a negative wait means no limit, as in answer_begun, so a passed
  // deadline must not reach the call.
  const int ready = left > 0 ? socket_wait_readable(fd, static_cast<int>(left)) : 0;
  if (ready == 0) {
    g_timed_out = true;
    tmnet_log(kTraceErrors, "readn: nothing more came within %d ms", g_read_limit_ms);
  }
  return ready == 1;
}

// The wait for the first byte of a user's answer: no limit.
bool answer_begun(int fd) { return socket_wait_readable(fd, -1) == 1; }

// Reads headers until one that is not an option request (those are
// answered on the way).
bool recv_header(int fd, bool patient, NetHeader* header) {
  for (;;) {
    // Repeated in each round, because the user may still be thinking after an option request was
    // answered. Once a byte is there, readn applies its limit to the rest.
    if (patient && !answer_begun(fd)) return false;
    uint8_t bytes[kNetHeaderSize];
    if (readn(fd, sizeof bytes, bytes) != sizeof bytes) {
      tmnet_log(kTraceErrors, "tmnet_recv_msg: readn failed!");
      return false;
    }
    *header = decode_net_header(bytes);
    if (header->type != kMsgOption) return true;
    // The next round takes the following 8 bytes as a header, so srv_get_opt has to consume the
    // whole body of the request.
    if (!srv_get_opt(fd)) return false;
  }
}

bool recv_msg(int fd, uint16_t type, uint32_t length, void* buffer, bool patient) {
  if (!has_header(type)) {
    if (patient && !answer_begun(fd)) return false;
    return tmnet_recv_body(fd, length, buffer);
  }
  const uint16_t asked = type_number(type);
  NetHeader header;
  if (!recv_header(fd, patient, &header)) return false;
  if (asked == kMsgAny) {
    static_cast<uint8_t*>(buffer)[0] = header.type;
    return true;
  }
  if (header.type != asked) {
    tmnet_log(kTraceErrors, "recv_msg: Packet Header Error, expected %d, got %d", asked, header.type);
    return false;
  }
  if (length == 0) {
    // Writes two bytes although length is 0, so buffer needs room for them. Bodies hold at most
    // 32767 bytes, which fits 16 bits.
    const uint16_t low = static_cast<uint16_t>(header.length);
    std::memcpy(buffer, &low, sizeof low);
    return true;
  }
  // The caller's length decides how much is read; it must match the body sent, or the next receive
  // starts in the middle of a message.
  if (readn(fd, length, buffer) == length) return true;
  tmnet_log(kTraceErrors, "tmnet_recv_msg: readn(2) failed");
  return false;
}

}  // namespace

void tmnet_set_read_limit(int milliseconds) { g_read_limit_ms = std::max(milliseconds, 0); }

bool tmnet_read_timed_out() { return g_timed_out; }

void tmnet_init() {
  tmnet_log_init();
  tmnet_pool_reset();
}

bool tmnet_peer_name(int fd, std::string* name) { return socket_peer_name(fd, name); }

size_t writen(int fd, size_t n, const void* buffer) {
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  size_t left = n;
  while (left > 0) {
    const long sent = socket_send(fd, p, left);
    // A send may take part of the bytes. A failure returns 0 even when earlier rounds already sent
    // some.
    if (sent < 1) return 0;
    p += sent;
    left -= static_cast<size_t>(sent);
  }
  return n;
}

size_t readn(int fd, size_t n, void* buffer) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  size_t got = 0;
  g_timed_out = false;
  // One deadline covers all rounds: with a limit of 5000 ms, a byte arriving after 4 s leaves 1 s
  // for the others, so a slow trickle cannot extend it.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(g_read_limit_ms);
  while (got < n) {
    if (g_read_limit_ms > 0 && !readable_before(fd, deadline)) return 0;
    const long r = socket_recv(fd, p + got, n - got);
    if (r < 0) return 0;
    // End of stream returns what came, say 3 of 8 bytes; callers compare the count with what they
    // asked for.
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

bool tmnet_send_msg(int fd, uint16_t type, uint32_t length, const void* body) {
  // The signed cast shows flagged types as negative numbers: 0x800C appears as -32756.
  tmnet_log(kTraceCalls, "tmnet_send_msg: servfd=%d, type=%d, len=%d", fd, static_cast<int16_t>(type),
            static_cast<int>(length));
  if (has_header(type)) {
    uint8_t header[kNetHeaderSize];
    encode_net_header(NetHeader{length, static_cast<uint8_t>(type_number(type))}, header);
    if (writen(fd, sizeof header, header) != sizeof header) {
      tmnet_log(kTraceErrors, "tmnet_send_msg: writen failed!");
      return false;
    }
  }
  // With a null body the header still announces length, and the caller can send the bytes
  // afterwards.
  if (body && length != 0 && writen(fd, length, body) != length) {
    tmnet_log(kTraceErrors, "tmnet_send_msg: writen(2) failed!");
    return false;
  }
  return true;
}

bool tmnet_recv_body(int fd, uint32_t length, void* buffer) {
  if (readn(fd, length, buffer) == length) return true;
  tmnet_log(kTraceErrors, "tmnet_recv_msg: readn(3) failed");
  return false;
}

bool tmnet_recv_msg(int fd, uint16_t type, uint32_t length, void* buffer) {
  return recv_msg(fd, type, length, buffer, false);
}

bool tmnet_recv_answer(int fd, uint16_t type, uint32_t length, void* buffer) {
  return recv_msg(fd, type, length, buffer, true);
}

bool tmnet_recv_command(int fd, NetHeader* header) { return recv_header(fd, false, header); }

bool tmnet_send_pair(int fd, uint32_t first, uint32_t second) {
  uint8_t body[kPairSize];
  encode_pair(first, second, body);
  return tmnet_send_msg(fd, kMsgPair, sizeof body, body);
}

bool tmnet_recv_pair(int fd, uint32_t* first, uint32_t* second) {
  uint8_t body[kPairSize];
  // On failure first and second keep their old values.
  if (!tmnet_recv_msg(fd, kMsgPair, sizeof body, body)) return false;
  decode_pair(body, first, second);
  return true;
}

}  // namespace vorn
