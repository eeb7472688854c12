// How long a PostgreSQL server keeps the sessions of a host that died
// without closing its connections (power lost, network cut, kernel hung).
//
// Such a session keeps its open transaction, and with it the row locks of
// every record the host held: other hosts wait for them, or get "locked",
// until the server gives the session up. Left to the operating system that
// takes about two hours. Every connection the driver makes to a PostgreSQL
// server therefore asks the server to probe its end of the connection:
// after kDeadPeerIdleSeconds without traffic, every kDeadPeerIntervalSeconds,
// giving up after kDeadPeerProbes unanswered probes; and to give up, too,
// when data it sent stays unacknowledged for kDeadPeerUnackedMillis. So a
// dead host's session, its transaction and its row locks end within
// kDeadPeerBoundSeconds.
//
// A living host that merely waits (a user thinking over a held record)
// answers the probes in its kernel and keeps its locks. A session that ends
// normally, or a process that is killed, closes its connection, and the
// server ends the session at once.
#pragma once

#include <string>

#include "platform/odbc_library.h"

namespace vorn {

constexpr int kDeadPeerIdleSeconds = 10;
constexpr int kDeadPeerIntervalSeconds = 5;
constexpr int kDeadPeerProbes = 3;
constexpr int kDeadPeerUnackedMillis = 25000;
constexpr int kDeadPeerBoundSeconds = kDeadPeerIdleSeconds + kDeadPeerIntervalSeconds * kDeadPeerProbes;
static_assert(kDeadPeerUnackedMillis <= kDeadPeerBoundSeconds * 1000);

// Sets the limits above on a new connection to a server of product dbms
// (as the driver reports it). Other servers are left as they are. False,
// with the reason in the SQL error log, when the server refused them.
bool sb_bound_dead_peers(odbc::Handle connection, const std::string& dbms);

// The statement that sets them, for the log and the tests.
const char* sb_dead_peer_statement();

}  // namespace vorn
