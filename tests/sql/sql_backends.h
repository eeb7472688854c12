// The two real back ends of the SQL tests, each with its data in a
// temporary directory of its own and its ODBC set-up in the test process's
// temporary settings directory (the system's odbcinst.ini is not touched):
//   sqlite    SQLite's ODBC driver on a database file in that directory
//   postgres  psqlODBC on a private PostgreSQL cluster that the fixture
//             makes (initdb), starts on a free port of 127.0.0.1 as the
//             unprivileged user "postgres", and stops and removes again;
//             its database is SQL_ASCII with C ordering, its login needs a
//             password
// ODBCSYSINI and ODBCINI point the driver manager at that directory's files,
// which each back end rewrites with its own driver and data sources.
#pragma once

#include <memory>
#include <string>

namespace vorn::test {

class SqlBackend {
 public:
  virtual ~SqlBackend() = default;
  virtual const char* name() const = 0;
  // The data source the tests use, and a login it accepts (empty for none).
  virtual std::string dsn() const = 0;
  virtual std::string user() const { return {}; }
  virtual std::string password() const { return {}; }
  // A data source of this kind that cannot be reached.
  virtual std::string unreachable_dsn() const = 0;
  const std::string& directory() const { return directory_; }

 protected:
  std::string directory_;
};

// The "FMS Group" settings text that names the back end's data source and
// login.
std::string fms_group_text(const SqlBackend& backend);

// Null, with why set, when the back end cannot run on this machine (a
// missing real component: the driver or the server binaries).
std::unique_ptr<SqlBackend> make_sql_backend(const std::string& kind, std::string& why);

}  // namespace vorn::test
