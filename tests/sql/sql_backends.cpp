#include "sql/sql_backends.h"

#include <arpa/inet.h>
#include <glob.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vorn::test {

namespace {

const char* kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
const char* kPostgresDriver = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so";

int free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(s);
  return port;
}

std::string make_directory() {
  char pattern[] = "/tmp/vorn-sql-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) return {};
  std::filesystem::permissions(made, std::filesystem::perms(0755));
  return made;
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The drivers stay loaded after their last connection ends ("DontDLClose"),
// so that what they keep for the life of the process is still theirs when
// the leak checker looks.
std::string driver_entry(const char* name, const char* library) {
  return std::string("[") + name + "]\nDriver=" + library + "\nDontDLClose=1\n";
}

// The directory of the ODBC settings files, one for the whole test
// process: the driver manager reads ODBCSYSINI once, at its first use, and
// keeps that path for the life of the process, so the variables are set
// before any test runs and every back end of a test program run whole
// writes its files there. Removed when the process ends (a forked child
// leaves through _exit and leaves it alone).
class OdbcDirectory {
 public:
  OdbcDirectory() : path(make_directory()) {
    setenv("ODBCSYSINI", path.c_str(), 1);
    setenv("ODBCINI", (path + "/odbc.ini").c_str(), 1);
  }
  ~OdbcDirectory() { std::filesystem::remove_all(path); }
  const std::string path;
};

const OdbcDirectory odbc_directory;

// Points the driver manager at the drivers and data sources given; they
// replace those of the back end before. The driver manager also keeps what
// it looked up in them (a data source's database, port), so each back end
// names its data sources afresh (source_name).
void use_odbc_files(const std::string& drivers, const std::string& sources) {
  write_file(odbc_directory.path + "/odbcinst.ini", drivers);
  write_file(odbc_directory.path + "/odbc.ini", sources);
}

// A data source name of this process not used before: "vorn_<kind>_<n>".
std::string source_name(const char* kind) {
  static int made = 0;
  return std::string("vorn_") + kind + "_" + std::to_string(++made);
}

class SqliteBackend : public SqlBackend {
 public:
  explicit SqliteBackend(std::string directory) : dsn_(source_name("sqlite")), gone_(source_name("sqlite")) {
    directory_ = std::move(directory);
    use_odbc_files(driver_entry("VornSQLite", kSqliteDriver),
                   "[" + dsn_ + "]\nDriver=VornSQLite\nDatabase=" + directory_ + "/test.db\n\n[" + gone_ +
                       "]\nDriver=VornSQLite\nDatabase=" + directory_ + "/missing/dir/test.db\nNoCreat=1\n");
  }
  ~SqliteBackend() override { std::filesystem::remove_all(directory_); }
  const char* name() const override { return "sqlite"; }
  std::string dsn() const override { return dsn_; }
  std::string unreachable_dsn() const override { return gone_; }

 private:
  const std::string dsn_, gone_;
};

std::string postgres_bin() {
  glob_t found{};
  std::string bin;
  if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 && found.gl_pathc > 0)
    bin = std::filesystem::path(found.gl_pathv[found.gl_pathc - 1]).parent_path();
  globfree(&found);
  return bin;
}

class PostgresBackend : public SqlBackend {
 public:
  PostgresBackend(std::string directory, std::string bin)
      : bin_(std::move(bin)), dsn_(source_name("pg")), gone_(source_name("pg")) {
    directory_ = std::move(directory);
  }
  ~PostgresBackend() override {
    if (started_) as_postgres(bin_ + "/pg_ctl -D " + data() + " -m immediate -w stop");
    std::filesystem::remove_all(directory_);
  }
  const char* name() const override { return "postgres"; }
  std::string dsn() const override { return dsn_; }
  std::string user() const override { return "vorn_app"; }
  std::string password() const override { return "pw;with}odd{chars"; }
  std::string unreachable_dsn() const override { return gone_; }

  bool start(std::string& why) {
    const std::string pg = directory_ + "/pg";
    std::filesystem::create_directories(pg + "/sock");
    write_file(pg + "/pwfile", "superpw\n");
    if (std::system(("chown -R postgres:postgres " + pg).c_str()) != 0) return fail(why, "chown");
    if (!as_postgres(bin_ + "/initdb -N -D " + data() + " -U postgres -E SQL_ASCII --locale=C" +
                     " --auth-local=trust --auth-host=scram-sha-256 --pwfile=" + pg + "/pwfile"))
      return fail(why, "initdb");
    // The free port is free only when it is looked up: a test beside this
    // one may bind it before the server does. The server that lost the race
    // does not start, and the next free port is tried.
    int port = 0;
    for (int attempt = 0; attempt < 5 && !started_; ++attempt) {
      port = free_port();
      started_ = as_postgres(bin_ + "/pg_ctl -D " + data() + " -w -t 60 -l " + pg + "/server.log -o \"-p " +
                             std::to_string(port) + " -k " + pg +
                             "/sock -c listen_addresses=127.0.0.1 -c fsync=off\" start");
    }
    if (!started_) return fail(why, "pg_ctl start");
    const std::string psql = bin_ + "/psql -X -q -h " + pg + "/sock -p " + std::to_string(port) + " -U postgres";
    if (!as_postgres(psql + " -c \"create role vorn_app login password 'pw;with}odd{chars'\"") ||
        !as_postgres(psql + " -c \"create database vorn owner vorn_app encoding 'SQL_ASCII' lc_collate 'C' "
                            "lc_ctype 'C' template template0\""))
      return fail(why, "psql");
    // The engine's bytes pass unchanged only when the client side does not
    // ask for another encoding.
    const std::string source =
        "Driver=VornPostgres\nServername=127.0.0.1\nDatabase=vorn\n"
        "ConnSettings=set client_encoding to 'SQL_ASCII'\nPort=";
    use_odbc_files(driver_entry("VornPostgres", kPostgresDriver),
                   "[" + dsn_ + "]\n" + source + std::to_string(port) + "\n\n[" + gone_ + "]\n" + source +
                       std::to_string(free_port()) + "\n");
    return true;
  }

 private:
  std::string data() const { return directory_ + "/pg/data"; }
  bool as_postgres(const std::string& command) const {
    const std::string line = "runuser -u postgres -- " + command + " >>" + directory_ + "/pg/commands.log 2>&1";
    return std::system(line.c_str()) == 0;
  }
  bool fail(std::string& why, const char* step) const {
    std::ifstream log(directory_ + "/pg/commands.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    why = std::string("PostgreSQL cluster could not be started (") + step + "): " +
          text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    return false;
  }
  std::string bin_;
  const std::string dsn_, gone_;
  bool started_ = false;
};

}  // namespace

// The driver manager closes a driver's library after its last connection
// (SQLite's driver ignores "DontDLClose"); the leak checker then cannot tell
// whose memory it finds. In the SQL tests no library is ever closed. (What
// the libraries keep for the life of the process is left out of the leak
// reports where the platform layer names them.)
extern "C" int dlclose(void*) { return 0; }

std::unique_ptr<SqlBackend> make_sql_backend(const std::string& kind, std::string& why) {
  if (kind == "sqlite") {
    if (access(kSqliteDriver, R_OK) != 0) {
      why = std::string("SQLite ODBC driver not installed: ") + kSqliteDriver;
      return nullptr;
    }
    return std::make_unique<SqliteBackend>(make_directory());
  }
  const std::string bin = postgres_bin();
  if (bin.empty()) {
    why = "PostgreSQL server binaries (initdb) not installed under /usr/lib/postgresql";
    return nullptr;
  }
  if (access(kPostgresDriver, R_OK) != 0) {
    why = std::string("psqlODBC driver not installed: ") + kPostgresDriver;
    return nullptr;
  }
  auto backend = std::make_unique<PostgresBackend>(make_directory(), bin);
  if (!backend->start(why)) {
    // A cluster that cannot start is a failure, not a skip.
    why = "FAIL: " + why;
    return nullptr;
  }
  return backend;
}

std::string fms_group_text(const SqlBackend& backend) {
  std::string text = "dsn=" + backend.dsn() + ":";
  if (!backend.user().empty())
    text += "terminator=|:login_name=" + backend.user() + "|login_pwd=" + backend.password() + "|terminator=:|";
  return text;
}

}  // namespace vorn::test
