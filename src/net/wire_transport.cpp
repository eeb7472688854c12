#include "net/wire_transport.h"

#include <cstring>

#include "net/buffer_pool.h"
#include "net/option_requests.h"
#include "net/wire_format.h"
#include "net/wire_trace.h"
#include "platform/sockets.h"

namespace vorn {

namespace {

// Whether a message of this type travels behind a header.
bool has_header(uint16_t type) {
  return type_number(type) != 0 && (is_flagged(type) || tmnet_header_mode());
}

}  // namespace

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
    if (sent < 1) return 0;
    p += sent;
    left -= static_cast<size_t>(sent);
  }
  return n;
}

size_t readn(int fd, size_t n, void* buffer) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  size_t got = 0;
  while (got < n) {
    const long r = socket_recv(fd, p + got, n - got);
    if (r < 0) return 0;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

bool tmnet_send_msg(int fd, uint16_t type, uint32_t length, const void* body) {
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
  if (!has_header(type)) return tmnet_recv_body(fd, length, buffer);
  const uint16_t asked = type_number(type);
  for (;;) {
    uint8_t bytes[kNetHeaderSize];
    if (readn(fd, sizeof bytes, bytes) != sizeof bytes) {
      tmnet_log(kTraceErrors, "tmnet_recv_msg: readn failed!");
      return false;
    }
    const NetHeader header = decode_net_header(bytes);
    if (header.type == kMsgOption) {
      if (!srv_get_opt(fd)) return false;
      continue;
    }
    if (asked == kMsgAny) {
      static_cast<uint8_t*>(buffer)[0] = header.type;
      return true;
    }
    if (header.type != asked) {
      tmnet_log(kTraceErrors, "recv_msg: Packet Header Error, expected %d, got %d", asked, header.type);
      return false;
    }
    if (length == 0) {
      const uint16_t low = static_cast<uint16_t>(header.length);
      std::memcpy(buffer, &low, sizeof low);
      return true;
    }
    if (readn(fd, length, buffer) == length) return true;
    tmnet_log(kTraceErrors, "tmnet_recv_msg: readn(2) failed");
    return false;
  }
}

bool tmnet_send_pair(int fd, uint32_t first, uint32_t second) {
  uint8_t body[kPairSize];
  encode_pair(first, second, body);
  return tmnet_send_msg(fd, kMsgPair, sizeof body, body);
}

bool tmnet_recv_pair(int fd, uint32_t* first, uint32_t* second) {
  uint8_t body[kPairSize];
  if (!tmnet_recv_msg(fd, kMsgPair, sizeof body, body)) return false;
  decode_pair(body, first, second);
  return true;
}

}  // namespace vorn
