#include "core/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "core/process_request.h"
#include "core/system_services.h"
#include "support/test_env.h"

namespace vorn {
namespace {

// One run of os_parse_args on a command line ("vorn" first).
struct Parsed {
  bool named = false;
  uint8_t mode = 99;
  int argc = 0;
  std::vector<std::string> kept;  // places 1.. after the call
  uint8_t request[kInvocReqSize];
  char cur_db[3];

  std::string field(const char* name) const { return std::string(field_text(request, kInvocReq.field(name))); }
  unsigned proc_type() const { return static_cast<unsigned>(get_uint(request, kInvocReq.field("proc_type"))); }
  std::string db() const { return std::string(cur_db, 3); }
};

Parsed parse(std::vector<std::string> args) {
  Parsed p;
  std::memset(p.request, 0, sizeof p.request);
  for (const char* f : {"application", "name"}) put_text(p.request, kInvocReq.field(f), "");
  std::memcpy(p.cur_db, "   ", 3);
  args.insert(args.begin(), "vorn");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  p.argc = static_cast<int>(args.size());
  p.named = os_parse_args(&p.argc, argv.data(), p.request, p.cur_db, &p.mode);
  for (int i = 1; i < p.argc; ++i) p.kept.push_back(argv[i]);
  return p;
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fresh_engine();
    unsetenv("VORN_KEYMAP");
    setenv("TERM", "xterm", 1);
  }
};

TEST_F(CommandLine, OptionsNamingTheFirstProcess) {
  Parsed p = parse({"-a=abc", "/D=xyz", "-p=my_menu"});
  EXPECT_TRUE(p.named);
  EXPECT_EQ(p.mode, kModeSession);
  EXPECT_EQ(p.field("application"), "ABC");
  EXPECT_EQ(p.db(), "XYZ");
  EXPECT_EQ(p.field("name"), "MY_MENU" + std::string(23, ' '));
  EXPECT_EQ(p.argc, 1);

  p = parse({"-P=" + std::string(40, 'n')});
  EXPECT_EQ(p.field("name"), std::string(30, 'N'));
  EXPECT_TRUE(parse({"-d=db1"}).named);
  EXPECT_FALSE(parse({"-k", "word"}).named);
}

TEST_F(CommandLine, ProcessTypes) {
  struct Case {
    const char* value;
    unsigned type;
  } cases[] = {{"action", kProcAction},     {"inquiry", kProcInquiry}, {"INQ", kProcInquiry},
               {"input", kProcInput},       {"iq", kProcInput},        {"i", kProcInput},
               {"job", kProcJob},           {"menu", kProcMenu},       {"output", kProcOutput},
               {"query", kProcQuery},       {"su", kProcSubroutine},   {"Subroutine", kProcSubroutine},
               {"status", kProcStatus},     {"s", kProcStatus},        {"update", kProcUpdate}};
  for (const Case& c : cases) {
    const Parsed p = parse({std::string("-t=") + c.value});
    EXPECT_TRUE(p.named) << c.value;
    EXPECT_EQ(p.proc_type(), c.type) << c.value;
  }
}

// An invalid a, d or t value stops parsing: no first process, the count as
// it was, later options unread; standard error names the option refused.
TEST_F(CommandLine, InvalidValuesStopParsing) {
  const std::string ignored = "; it and the options after it are ignored\n";
  const std::string types =
      "the process type is one of Menu, Job, Input, Output, Update, Action, Inquiry, Query, Status and Subroutine";
  struct Case {
    std::vector<std::string> args;
    std::string why;
  } cases[] = {
      {{"-p=menu", "-a=ab", "-d=xyz", "word"}, "an application id has 3 characters"},
      {{"-p=menu", "-d=abcd", "-d=xyz", "word"}, "a database id has 3 characters"},
      {{"-p=menu", "-t=x", "-d=xyz", "word"}, types},
      {{"-p=menu", "-t", "-d=xyz", "word"}, types},
      {{"-p=menu", "-a", "-d=xyz", "word"}, "an application id has 3 characters"},
  };
  for (const Case& c : cases) {
    const std::string& arg = c.args[1];
    ::testing::internal::CaptureStderr();
    const Parsed p = parse(c.args);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vorn: " + arg + ": " + c.why + ignored);
    EXPECT_FALSE(p.named) << arg;
    EXPECT_EQ(p.argc, 5) << arg;
    EXPECT_EQ(p.db(), "   ") << arg;
    EXPECT_EQ(p.field("name"), "MENU" + std::string(26, ' ')) << arg;
  }
  // Valid values say nothing.
  ::testing::internal::CaptureStderr();
  parse({"-a=abc", "-d=xyz", "-t=menu", "-p=menu"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(CommandLine, SessionKeyAndModes) {
  for (const char* arg : {"-session=ABCD1234", "-s=abcd1234", "/S=abcd12345678"}) {
    test::fresh_engine();
    const Parsed p = parse({arg});
    EXPECT_TRUE(p.named) << arg;
    EXPECT_EQ(std::string(session_key, 8), "ABCD1234") << arg;
    EXPECT_EQ(ctl.session_mode, 1) << arg;
  }
  test::fresh_engine();
  parse({"word"});
  EXPECT_EQ(std::string(session_key, 8), "        ");
  EXPECT_EQ(ctl.session_mode, 0);

  EXPECT_EQ(parse({"-k"}).mode, kModeKeyboard);
  EXPECT_EQ(parse({"/b"}).mode, kModeBootstrap);

  struct Socket {
    const char* arg;
    uint16_t value;
  } sockets[] = {{"-f=12", 12}, {"-f=7x", 7}, {"-f=x", 0}, {"-f", 0}, {"-f=99999999", 0}};
  for (const Socket& s : sockets) {
    ctl.host_socket = 5;
    parse({s.arg});
    EXPECT_EQ(ctl.host_socket, s.value) << s.arg;
  }
}

TEST_F(CommandLine, KeptArgumentsStayInOrder) {
  // "/usr" and "/tmp" name directories: paths, not the options u and t.
  const Parsed p = parse({"-z", "run.scr", "word", "-a=abc", "/tmp/file", "-login", "/nologin", "-c", "/", "/d2=x",
                          "/usr", "/tmp"});
  EXPECT_EQ(p.kept, (std::vector<std::string>{"-z", "run.scr", "word", "/tmp/file", "-login", "/nologin", "-c", "/",
                                              "/d2=x", "/usr", "/tmp"}));
  EXPECT_EQ(p.argc, 12);
  EXPECT_EQ(p.mode, kModeSession);
  EXPECT_EQ(p.field("application"), "ABC");
}

// An argument that looks like an option but is none of the program's stops
// the parsing: no session starts, standard error names it and shows the
// usage; the usage asked for by name goes to standard output.
TEST_F(CommandLine, UnknownOptionsAreRefusedWithTheUsage) {
  for (const char* arg : {"-x", "/x", "-", "-h2", "--helps", "-C", "-LOGIN", "-logout", "-nolog", "--", "-y=1"}) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const Parsed p = parse({"-p=menu", arg, "-d=xyz"});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << arg;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vorn: " + std::string(arg) + " is not an option of vorn\n" + std::string(usage_text()))
        << arg;
    EXPECT_EQ(p.mode, kModeBadOption) << arg;
    EXPECT_FALSE(p.named) << arg;
    EXPECT_EQ(p.db(), "   ") << arg;
  }
  for (const char* arg : {"-h", "/h", "--help", "-help"}) {
    ::testing::internal::CaptureStdout();
    const Parsed p = parse({arg});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), usage_text()) << arg;
    EXPECT_EQ(p.mode, kModeHelp) << arg;
  }
}

// The runs the start-up allows while the USER file cannot be read: verify
// and repair only, read by the same option rule as os_parse_args.
TEST_F(CommandLine, OnlyVerifyOptionsAreTheVerifyAndRepairUtilitiesAlone) {
  struct Case {
    std::vector<std::string> args;
    bool only_verify;
  };
  const Case cases[] = {
      {{"-v=USER"}, true},
      {{"-vr=USER"}, true},
      {{"/VR=USER"}, true},
      {{"-v", "USER", "MESSAGE"}, true},
      {{"-v=A", "-vr=B"}, true},
      {{}, false},
      {{"USER"}, false},
      {{"-d=ABC", "-vr=USER"}, false},
      {{"-vr=USER", "-u"}, false},
      {{"-e=USER"}, false},
      {{"-an=USER"}, false},
      {{"-", "-v=USER"}, false},
      {{"/usr", "-v=USER"}, true},  // a path, not the option u
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "vorn");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(only_verify_options(static_cast<int>(args.size()), argv.data()), c.only_verify)
        << ::testing::PrintToString(c.args);
  }
}

TEST_F(CommandLine, TerminalTypeAndKeymap) {
  std::memcpy(ctl.user_id, "JOE", 3);
  setenv("TERM", "xterm-256color", 1);
  parse({});
  EXPECT_EQ(std::string(ctl.term_type, 10), "xterm-256c");
  EXPECT_EQ(std::string(ctl.keymap_name, 10), "xterm-256c");
  EXPECT_EQ(std::string(ctl.keymap_user, 3), "JOE");

  unsetenv("TERM");
  parse({});
  EXPECT_EQ(std::string(ctl.term_type, 10), "Windows   ");

  // The environment's value is parsed, not cut: child sessions inherit it whole.
  setenv("VORN_KEYMAP", "ab:mymap", 1);
  parse({});
  EXPECT_EQ(std::string(ctl.keymap_user, 3), "AB ");
  EXPECT_EQ(std::string(ctl.keymap_name, 10), "MYMAP     ");
  EXPECT_STREQ(std::getenv("VORN_KEYMAP"), "ab:mymap");

  parse({"-m=vt100keys_long"});
  EXPECT_EQ(std::string(ctl.keymap_user, 3), "AB ");
  EXPECT_EQ(std::string(ctl.keymap_name, 10), "VT100KEYS_");
  parse({"-m=:x:y"});
  EXPECT_EQ(std::string(ctl.keymap_user, 3), "   ");
  EXPECT_EQ(std::string(ctl.keymap_name, 10), "X:Y       ");
  unsetenv("VORN_KEYMAP");
}

TEST_F(CommandLine, CopyAndSkipHelpers) {
  char field[6];
  ss_copy_opt(field, "a\"b_c\"defgh", 6);
  EXPECT_EQ(std::string(field, 6), "AB_CDE");
  ss_copy_opt(field, "x", 6);
  EXPECT_EQ(std::string(field, 6), "X     ");

  const char* p = "-d=a=b";
  ss_skip_to(&p, '=');
  EXPECT_STREQ(p, "a=b");
  p = "-k";
  ss_skip_to(&p, '=');
  EXPECT_STREQ(p, "");
}

TEST_F(CommandLine, UsageTextByteForByte) {
  const std::string expected =
      R"(Usage:  -k                          define a new keymap
        -m=<[user_id:]keymap_name>  override keymap ID
        -d=<database_id>            override startup database
        -a=<application_id>         override startup application
        -t=<process_type>           override startup process type
        -p=<process_name>           override startup process name
        -login                      ask for the user name and password first
        -nologin                    do not ask for them (the default)
        -c                          run as thin client of an engine on a host
        -z <script>                 replay a test script in place of the
                                    keyboard (only as the first option)
        -b                          bootstrap import (only with KELDRAN set)
        -i=<flat_file_name>         convert a flat file into a native data file
        -e=<data_file_name>         convert a native data file into a flat file
        -v=<data_file_name>         verify the integrity of a native data file
        -vr=<data_file_name>        rebuild the indexes of a native data file,
                                    then verify it
        -an=<data_file_name>        analyze a native data file
        -u, -h, --help              print this text
  The engine itself starts a child session with -session=<key> and the
  host side of a thin client with -f=<connection>.
Restrictions:
  An application_id and process_type must always be included when specifying
  a process_name.  If an application_id is included without specifying a
  process_type/name, the startup menu for the application will be used.

  If no application_id is specified, the startup application and menu for the
  database will be used.  If no database_id is specified, the startup database
  defined for the user within System Administration is used.  If the startup
  database is also unspecified, the Vorn main menu is used.

  The valid process_types are Menu, Job, Input, Output, Update, Action,
  Inquiry, Query, Status, and Subroutine.
  Quote a value that holds blanks: -p="CUSTOMER LIST".
)";
  testing::internal::CaptureStdout();
  const Parsed p = parse({"-u"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
  EXPECT_EQ(p.mode, kModeUsage);
  EXPECT_EQ(usage_text(), expected);
}

// ---- the file utilities end the program ----

bool fake_load(const char* file) {
  std::fprintf(stderr, "load [%s]\n", file);
  return std::strcmp(file, "bad") != 0;
}
bool fake_unload(const char* file) {
  std::fprintf(stderr, "unload [%s]\n", file);
  return std::strcmp(file, "bad") != 0;
}
bool fake_anal(const char* file, AnalyseMode mode) {
  std::fprintf(stderr, "%s [%s]\n", mode == AnalyseMode::verify ? "verify" : "analyse", file);
  return std::strcmp(file, "bad") != 0;
}

using CommandLineDeathTest = CommandLine;

TEST_F(CommandLineDeathTest, UtilitiesRunOnTheirFilesAndEndTheProgram) {
  file_utilities = {fake_load, fake_unload, fake_anal};
  EXPECT_EXIT(parse({"-e", "a", "b"}), testing::ExitedWithCode(0), "unload \\[a\\]\nunload \\[b\\]\n");
  EXPECT_EXIT(parse({"word", "-i=flat.txt", "-k"}), testing::ExitedWithCode(0), "^load \\[flat.txt\\]\n$");
  EXPECT_EXIT(parse({"/v=/tmp/f"}), testing::ExitedWithCode(0), "^verify \\[/tmp/f\\]\n$");
  EXPECT_EXIT(parse({"-AN=data"}), testing::ExitedWithCode(0), "^analyse \\[data\\]\n$");
  // A failure is never reported as success.
  EXPECT_EXIT(parse({"-i", "bad", "good"}), testing::ExitedWithCode(1), "load \\[bad\\]\nload \\[good\\]\n");
  // Without a file name: a usage error, not a silent success.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-e="}, {"-e=", "a"}, {"-v"}, {"-i"}, {"/an"}, {"-v", "good", ""}})
    EXPECT_EXIT(parse(args), testing::ExitedWithCode(1), "needs a file name") << args[0];
  file_utilities = {};
  EXPECT_EXIT(parse({"-v=f"}), testing::ExitedWithCode(1), "option -v is not available in this build");
}

}  // namespace
}  // namespace vorn
