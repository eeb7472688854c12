// Runs of the real program through its start-up: the exit codes and the
// start-up failure texts, against data roots built by each test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "core/command_line.h"
#include "core/file_description.h"
#include "core/file_paths.h"
#include "core/process_request.h"
#include "core/record_layout.h"
#include "core/system_records.h"
#include "core/system_services.h"
#include "files/record_file/record_file.h"
#include "support/program_run.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn {
namespace {

constexpr char kSysAdmin[] =
    "VORN Startup Failure: \n\tUnable to open System Administration files,\n\tcheck file protections and VORNPATH";

test::ProgramRun run_vorn(const std::string& args) { return test::run_program(VORN_BINARY, args); }

// Where a file of the data root lives.
std::string path_of(const std::string& root, const char* owner, const char* name, uint8_t kind) {
  FileIdentity id;
  std::memcpy(id.owner, owner, 3);
  std::memcpy(id.version, "00", 2);
  std::memset(id.name, ' ', 8);
  std::memcpy(id.name, name, std::strlen(name));
  std::memset(id.database, ' ', 3);
  std::memcpy(id.target_app, "0LA", 3);
  std::memcpy(id.target_ver, "00", 2);
  id.dir_kind = kind;
  const txt_desc p = ss_fname(id, {static_cast<uint16_t>(root.size()), root.c_str()}, nullptr, nullptr);
  return std::string(p.text);
}

std::string os_user() {
  const txt_desc name = ss_login_name();
  return std::string(name.text, name.len);
}

TEST(StartupRun, AFreshDataRootHasNoUserControlAndStopsAtTheMissingMessageFile) {
  test::TempDataRoot root;
  const test::ProgramRun r = run_vorn("");
  EXPECT_EQ(r.status, 1);
  // The report names the file looked for, and what to do about it.
  const std::string message = path_of(root.path(), "0LA", "MESSAGE", 1) + ".dat";
  EXPECT_NE(r.err.find(std::string(kSysAdmin) + "\n\t(" + message + " is missing: seed the data root with vornseed)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("USER"), std::string::npos) << r.err;
  // The usage is printed after the user match and before the messages.
  const test::ProgramRun u = run_vorn("-u");
  EXPECT_EQ(u.status, 1);
  EXPECT_EQ(u.out, usage_text());
  EXPECT_EQ(u.err, "");
  // A message file that is there but cannot be opened is named as such;
  // without its index, the report says that the index is missing.
  std::filesystem::create_directories(std::filesystem::path(message).parent_path());
  std::ofstream(message) << "not a record file";
  const std::string index = path_of(root.path(), "0LA", "MESSAGE", 1) + ".key";
  const test::ProgramRun no_index = run_vorn("");
  EXPECT_EQ(no_index.status, 1);
  EXPECT_NE(no_index.err.find(std::string(kSysAdmin) + "\n\t(" + message + " cannot be opened: its index " + index +
                              " is missing;\n\tput it back from a backup"),
            std::string::npos)
      << no_index.err;
  std::ofstream(index) << "not an index file";
  const test::ProgramRun damaged = run_vorn("");
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find(std::string(kSysAdmin) + "\n\t(" + message + " cannot be opened)"), std::string::npos)
      << damaged.err;
}

TEST(StartupRun, AUserFileThatCannotBeReadIsAStartUpFailure) {
  test::TempDataRoot root;
  const std::string user = path_of(root.path(), "0SA", "USER", 1) + ".dat";
  std::filesystem::create_directories(std::filesystem::path(user).parent_path());
  std::ofstream(user) << "this is not a record file";
  std::ofstream(path_of(root.path(), "0SA", "USER", 1) + ".key") << "nor is this an index";
  for (const char* args : {"", "-u"}) {
    SCOPED_TRACE(args);
    const test::ProgramRun r = run_vorn(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("VORN Startup Failure: \n\tUnable to read the USER file " + user + " (status "), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// The bootstrap import without KELDRAN (the letter in either case): refused
// with status 2 before the messages, nothing done.
TEST(StartupRun, BootstrapWithoutKeldranIsRefusedBeforeTheMessages) {
  test::TempDataRoot root;
  for (const char* args : {"-b", "-B"}) {
    SCOPED_TRACE(args);
    const test::ProgramRun r = run_vorn(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "VORN Error Detected: BS - Invalid command switch\n");
  }
}

TEST(StartupRun, OnlyAnOptionStartsTheThinClient) {
  test::TempDataRoot root;
  // The thin client starts with its login dialog, which without input
  // ends the run: no session starts.
  for (const char* args : {"-c", "/c=host", "-d=ABC -c"}) {
    SCOPED_TRACE(args);
    const test::ProgramRun r = run_vorn(args);
    EXPECT_EQ(r.status, 74);
    EXPECT_NE(r.err.find("input has ended"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(kSysAdmin), std::string::npos) << r.err;
  }
  // A file name whose second letter is "c", a path with a second "/" and a
  // path that exists ("/usr", not the usage option) are arguments of a
  // session.
  for (const char* args : {"acme.txt", "/cdrom/x", "/usr"}) {
    SCOPED_TRACE(args);
    const test::ProgramRun r = run_vorn(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(kSysAdmin), std::string::npos) << r.err;
  }
}

TEST(StartupRun, AnOperatingSystemUserMissingFromTheUserFileEndsWith200020) {
  test::TempDataRoot root;
  std::vector<uint8_t> other(kUser.size, ' ');
  put_text(other.data(), kUser.field("user_id"), "OTH");
  put_text(other.data(), kUser.field("os_name"), os_user() + "-somebody-else");
  ASSERT_TRUE(test::seed_data_root(root.path()));
  ASSERT_TRUE(test::seed_users(root.path(), {other}));
  for (const char* args : {"", "-u"}) {
    SCOPED_TRACE(args);
    const test::ProgramRun r = run_vorn(args);
    EXPECT_EQ(r.status, 84);  // 200020 modulo 256
    EXPECT_NE(r.err.find("exit code 200020"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("VORN Startup Failure: User System ID (" + os_user() + ") not found in USER File"),
              std::string::npos)
        << r.err;
  }
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A damaged USER file never looks empty (which would let everyone in), and
// start-up never mends a system file: it names the file and stops, leaving
// the bytes as they were.
TEST(StartupRun, ADamagedSystemFileIsAStartUpFailureThatNamesItAndIsLeftAlone) {
  struct Case {
    const char* what;
    const char* owner;
    const char* name;
    void (*damage)(std::string& bytes);
  } cases[] = {
      {"a USER file cut inside its record", "0SA", "USER", [](std::string& b) { b.resize(b.size() - 10); }},
      {"a USER header that says the file is new", "0SA", "USER", [](std::string& b) { b[2] = b[3] = '\xff'; }},
      {"a USER header with a broken end of file", "0SA", "USER", [](std::string& b) { b[12] = b[13] = 0; }},
      {"a USER record with a broken trailer", "0SA", "USER", [](std::string& b) { b[b.size() - 1] ^= 0x55; }},
      {"a MESSAGE file of no byte", "0LA", "MESSAGE", [](std::string& b) { b.clear(); }},
  };
  std::vector<uint8_t> other(kUser.size, ' ');
  put_text(other.data(), kUser.field("user_id"), "OTH");
  put_text(other.data(), kUser.field("os_name"), os_user() + "-somebody-else");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDataRoot root;
    ASSERT_TRUE(test::seed_data_root(root.path()));
    const std::string owner = c.owner;
    // Users that do not include this one: a USER file that looked empty
    // would let this user in. (The MESSAGE file is read after the user
    // match.)
    if (owner == "0SA") {
      ASSERT_TRUE(test::seed_users(root.path(), {other}));
    }
    const std::string dat = (owner == "0SA" ? root.path() + "/0SA/Data/" : root.path() + "/00/0LA/Data/") + c.name + ".dat";
    std::string bytes = slurp(dat);
    ASSERT_FALSE(bytes.empty());
    c.damage(bytes);
    std::ofstream(dat, std::ios::binary | std::ios::trunc) << bytes;
    const test::ProgramRun r = run_vorn("");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("VORN Startup Failure"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(dat), std::string::npos) << "names the file: " << r.err;
    EXPECT_EQ(slurp(dat), bytes) << "left as it was";
  }
}

// The default keymaps come with the system. A DFLTMAP that cannot be read,
// whether its header or a record is damaged, ends the start-up with the
// file's status as the exit code (200650, printed and taken modulo 256), a
// line that names the file and says it is damaged, and the file untouched.
TEST(StartupRun, ADamagedDefaultKeymapFileEndsWithItsStatusAndNamesIt) {
  struct Case {
    const char* what;
    void (*damage)(std::string& bytes);
  } cases[] = {
      {"cut to nothing", [](std::string& b) { b.clear(); }},
      {"cut inside its header", [](std::string& b) { b.resize(300); }},
      {"every record garbled behind a sound header", [](std::string& b) {
         for (size_t i = 512; i < b.size(); ++i) b[i] = static_cast<char>(i * 131 + 7);
       }},
      {"garbage from its first byte", [](std::string& b) {
         for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 131 + 7);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDataRoot root;
    ASSERT_TRUE(test::seed_data_root(root.path()));
    const std::string dat = root.path() + "/0SA/Data/DFLTMAP.dat";
    std::string bytes = slurp(dat);
    ASSERT_FALSE(bytes.empty());
    c.damage(bytes);
    std::ofstream(dat, std::ios::binary | std::ios::trunc) << bytes;
    const test::ProgramRun r = run_vorn("");
    EXPECT_EQ(r.status, 200650 % 256) << r.err;
    EXPECT_NE(r.err.find("exit code 200650"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("The default keymap file " + dat + " is damaged"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dat), bytes) << "left as it was";
  }
}

// A data root its user may read but not write: start-up reads USER, the
// messages, the parameters and the applications all the same, and changes
// nothing. The test runs as root, which ignores file modes, so the program
// runs as the ordinary user 65534 ("nobody").
TEST(StartupRun, ARootItsUserMayOnlyReadStartsAndIsLeftUnchanged) {
  if (geteuid() != 0 || !std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs root and setpriv";
  namespace fs = std::filesystem;
  constexpr unsigned kNobody = 65534;
  struct Case {
    const char* what;
    fs::perms system_mode;  // of the "0SA" files (the others are 0644)
    unsigned system_group;
    bool starts;
  } cases[] = {
      {"files of another user, 0644", fs::perms(0644), 0, true},
      {"system files 0640 for the user's group", fs::perms(0640), kNobody, true},
      {"system files 0640 for another group", fs::perms(0640), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The error display's answer and screens lie apart from the root (made
    // first: the root is the data root of the run).
    test::TempDataRoot answers;
    test::TempDataRoot root;
    ASSERT_TRUE(test::seed_data_root(root.path()));
    std::vector<uint8_t> nobody(kUser.size, ' ');
    put_text(nobody.data(), kUser.field("user_id"), "NOB");
    put_text(nobody.data(), kUser.field("os_name"), "nobody");
    ASSERT_TRUE(test::seed_users(root.path(), {nobody}));
    std::map<std::string, std::string> before;
    fs::permissions(root.path(), fs::perms(0755));
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root.path())) {
      if (e.is_directory()) {
        fs::permissions(e.path(), fs::perms(0755));
        continue;
      }
      const bool system = e.path().parent_path().parent_path().filename() == "0SA";
      fs::permissions(e.path(), system ? c.system_mode : fs::perms(0644));
      ASSERT_EQ(chown(e.path().c_str(), 0, system ? c.system_group : 0), 0);
      before[e.path().string()] = slurp(e.path().string());
    }
    // The main menu's answer (END) and its screens, in a directory the
    // user may write.
    fs::permissions(answers.path(), fs::perms(0777));
    const std::string script = answers.path() + "/end.scr", shots = answers.path() + "/shots";
    std::ofstream(script) << "#END\n";
    fs::permissions(script, fs::perms(0644));
    const std::string as_nobody = "VORN_SCRIPT_IN='" + script + "' VORN_TST_DIR='" + shots +
                                  "' /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                                  std::string(VORN_BINARY) + "'";
    const test::ProgramRun r = test::run_program("env", as_nobody, root.path());
    // A start-up that ran through shows the main menu, which END ends:
    // status 0.
    EXPECT_EQ(r.status, c.starts ? 0 : 1) << r.err;
    const std::string user = root.path() + "/0SA/Data/USER";
    if (c.starts) {
      // The whole start-up ran: the user was found in USER, and the main
      // menu showed. The only reports are the system directory's refusal
      // to be opened for writing (the front opens it so, to take the stamps
      // of restructured files): the data root now has one.
      EXPECT_EQ(r.err.find("Startup Failure"), std::string::npos) << r.err;
      const std::string refused =
          "VORN Error Detected: UNIXIO.C - u_open() - " + root.path() + "/0SA/Data/SYSDIR: reading and writing refused";
      for (size_t at = r.err.find("VORN Error Detected"); at != std::string::npos;
           at = r.err.find("VORN Error Detected", at + 1))
        EXPECT_EQ(r.err.compare(at, refused.size(), refused), 0) << r.err.substr(at, r.err.find('\n', at) - at);
      const std::string menu = slurp(shots + "/actual/screen.000");
      EXPECT_NE(menu.find("VORN MENU"), std::string::npos) << menu;
    } else {
      EXPECT_NE(r.err.find("u_open() - " + user + ": reading refused"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("VORN Startup Failure: \n\tUnable to read the USER file " + user + ".dat"), std::string::npos)
          << r.err;
    }
    std::map<std::string, std::string> after;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root.path()))
      if (!e.is_directory()) after[e.path().string()] = slurp(e.path().string());
    EXPECT_EQ(after, before) << "no file made, changed or removed";
  }
}

TEST(StartupRun, AChildSessionReadsItsSessionFileAtItsOffsets) {
  test::TempDataRoot root;
  ASSERT_TRUE(test::seed_data_root(root.path()));
  // The record: a request (144 bytes), the database at 144, then whatever.
  std::vector<uint8_t> rec(kInvocReqSize, 0);
  put_text(rec.data(), kInvocReq.field("application"), "INV");
  put_text(rec.data(), kInvocReq.field("version"), "03");
  put_uint(rec.data(), kInvocReq.field("proc_type"), kProcQuery);
  put_text(rec.data(), kInvocReq.field("name"), "STOCK QUERY");
  rec.insert(rec.end(), {'D', 'B', '7'});
  rec.resize(200, 'x');
  const std::string path = path_of(root.path(), "0LA", "K1234567", kDirSess);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  uint16_t status = 0;
  brf_file* file = brf_open(&status, path.c_str(), kBrfCreate | kBrfNoIndexFile, 0);
  ASSERT_NE(file, nullptr) << status;
  brf_access* access = brfaccess(&status, file, 0);
  ASSERT_NE(access, nullptr);
  ASSERT_EQ(brf_add(access, rec.data(), static_cast<uint32_t>(rec.size())), kBrfOk);
  brf_free_access(access);
  EXPECT_TRUE(brf_close(file));

  const test::ProgramRun r = run_vorn("-s=K1234567 -d=ZZZ");
  // The process of the session file is asked for in its database, which
  // this root does not have: the request does not resolve (result 20).
  EXPECT_NE(r.err.find("INV STOCK QUERY: database \"DB7\" has no DATABASE record"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 20) << r.err;
}

}  // namespace
}  // namespace vorn
