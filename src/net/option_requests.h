// Option names and codes across the wire: a thin client has no token file,
// so it asks its host, which answers from its own.
//
// The client sends OPTION (flagged, type 23, the 132-byte option block of
// net/wire_format.h) and reads OPTION ANSWER (type 34, 132 bytes). The host
// answers inside whatever flagged receive it is waiting in
// (net/wire_transport.h), so requests may come at any point of an exchange.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// Host: reads one option block (its header already read), answers it and
// sends it back. False when the block cannot be read or the answer sent.
bool srv_get_opt(int fd);

// Client: the socket its requests go to (0: none yet).
void cli_set_option_socket(int fd);

// Client: an option's code by name (its first length characters) or, with
// a null name, its name by code; the answer of the host. A failed exchange
// answers as an unknown option would: 278, or an empty name.
uint32_t cli_get_opt_code(std::string_view name);
std::string cli_get_opt_name(uint32_t code);

}  // namespace vorn
