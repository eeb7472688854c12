#include "sql/sql_dead_peers.h"

#include <string>

#include "sql/sql_connections.h"
#include "sql/sql_log.h"

namespace vorn {

namespace {

// One statement: the driver may prepare it on the server, and a prepared
// statement holds a single command. set_config's "false" keeps each value
// for the session, not only for the transaction around it.
const std::string kStatement =
    "select set_config('tcp_keepalives_idle', '" + std::to_string(kDeadPeerIdleSeconds) +
    "', false), set_config('tcp_keepalives_interval', '" + std::to_string(kDeadPeerIntervalSeconds) +
    "', false), set_config('tcp_keepalives_count', '" + std::to_string(kDeadPeerProbes) +
    "', false), set_config('tcp_user_timeout', '" + std::to_string(kDeadPeerUnackedMillis) + "', false)";

}  // namespace

const char* sb_dead_peer_statement() { return kStatement.c_str(); }

bool sb_bound_dead_peers(odbc::Handle connection, const std::string& dbms) {
  if (dbms != "PostgreSQL") return true;
  odbc::Handle statement = nullptr;
  if (!sb_ok(odbc::alloc_stmt(connection, &statement))) {
    sb_log(sql_log_class::kErrors, "no statement to bound dead peers on connection %p\n", connection);
    return false;
  }
  sb_log(sql_log_class::kStatements, "%p - %s\n", statement, kStatement.c_str());
  bool ok = sb_ok(odbc::prepare(statement, kStatement)) && sb_ok(odbc::execute(statement));
  if (!ok) {
    odbc::Diagnostic diagnostic;
    if (sb_ok(odbc::error(odbc::environment(), connection, statement, diagnostic)))
      sb_log(sql_log_class::kErrors, "%p - sqlstat = %s - err = %s\n", statement, diagnostic.state,
             diagnostic.text.c_str());
  }
  odbc::free_stmt(statement, odbc::kClose);
  odbc::free_stmt(statement, odbc::kDrop);
  return ok;
}

}  // namespace vorn
