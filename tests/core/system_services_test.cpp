/*
 * Exercises the services that stand between the engine and the operating system: day numbers and
 * time, the program path and data root, the login name, child processes, small string helpers and
 * the message loop step. Several of them read the environment or state shared by the whole
 * process, so the tests set that state and put it back or clear it afterwards. The child process
 * tests run a small shell script in place of the program and learn what it was given from a marker
 * file.
 */
#include "core/system_services.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_env.h"

namespace vorn {
namespace {

// A file that can't be opened gives an empty string, so a child that never wrote its marker shows
// up as a failed comparison.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Takes the length from the descriptor and doesn't look for a terminator. A null text counts as
// empty.
std::string text(txt_desc d) { return d.text ? std::string(d.text, d.len) : std::string(); }

TEST(Clock, DayNumbersOfKnownDates) {
  struct Case {
    int y, m, d;
    uint32_t day;
  } cases[] = {
      {1901, 1, 1, 693591 + 365 + 1},
      {1970, 1, 1, 719159},
      {1999, 12, 31, 730115},
      {2000, 1, 1, 730116},
      {2000, 3, 1, 730176},
      {2024, 2, 29, 738941},
      {2099, 12, 30, 766639},
      // 1900 takes the leap-year table: from 1 March on one day higher.
      {1900, 1, 1, 693592},
      {1900, 3, 1, 693652},
  };
  // The count runs on across year ends: 730115 for the last day of 1999, 730116 for the next. 1
  // March 2000 is 60 days later, 31 for January and 29 for February.
  for (const Case& c : cases) EXPECT_EQ(ss_day_number(c.y, c.m, c.d), c.day) << c.y << "-" << c.m << "-" << c.d;
}

TEST(Clock, TimeInHundredthsAndTheCurrentDay) {
  std::tm t{};
  // tm counts years from 1900 and months from 0, so this is 29 February 2024.
  t.tm_year = 124;
  t.tm_mon = 1;
  t.tm_mday = 29;
  t.tm_hour = 13;
  t.tm_min = 45;
  t.tm_sec = 30;
  uint32_t day = 0, hundredths = 0;
  // The second argument is in nanoseconds and is cut, not rounded: 987654321 gives 98 hundredths.
  // 13:45:30 is 49530 seconds, so the sum is 4953000 + 98.
  ss_datetime_of(t, 987654321, &day, &hundredths);
  EXPECT_EQ(day, 738941u);
  EXPECT_EQ(hundredths, 4953098u);

  auto today = [] {
    const time_t now = time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return ss_day_number(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  };
  // The day is taken before and after the call, so that a midnight in between doesn't fail the
  // test.
  const uint32_t before = today();
  ss_now(&day, &hundredths);
  const uint32_t after = today();
  EXPECT_TRUE(day == before || day == after);
  // A day has 24 * 360000 hundredths, and the value starts again from 0 at midnight.
  EXPECT_LT(hundredths, 8640000u);
}

TEST(Installation, ProgramPathAndDataRoot) {
  unsetenv("VORNPATH");
  // The spare descriptors start with a length of 3 so that the checks below can see them emptied.
  txt_desc spare1{3, "xyz"}, root{}, spare2{3, "xyz"};
  ASSERT_TRUE(ss_install_info("/opt/vorn/bin/vorn", &spare1, &root, &spare2));
  EXPECT_EQ(text(root), "/opt/vorn/bin/data");
  EXPECT_EQ(ss_program_path(), "/opt/vorn/bin/vorn");
  EXPECT_EQ(spare1.len, 0);
  EXPECT_EQ(spare2.len, 0);

  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // A bare program name is looked up along PATH. The first directory doesn't exist and has to be
  // passed over, and the data root then follows from where the program was found.
  setenv("PATH", "/nonexistent:/bin:/usr/bin", 1);
  ASSERT_TRUE(ss_install_info("sh", nullptr, &root, nullptr));
  EXPECT_EQ(ss_program_path(), "/bin/sh");
  EXPECT_EQ(text(root), "/bin/data");
  setenv("PATH", saved_path.c_str(), 1);

  // The variable wins over the program's directory. The closing slash is dropped and the blank is
  // kept.
  setenv("VORNPATH", "/srv/vorn data/", 1);
  ASSERT_TRUE(ss_install_info("/opt/vorn/bin/vorn", nullptr, &root, nullptr));
  EXPECT_EQ(text(root), "/srv/vorn data");
  unsetenv("VORNPATH");
}

// Keeps the name the dialog was offered, so the test can see that it starts from the system name.
std::string dialog_name;
bool fake_dialog(const std::string& initial, std::string* name) {
  dialog_name = initial;
  *name = "DIALOG USER";
  return true;
}

TEST(LoginName, TheSystemNameWinsOverVornuser) {
  test::fresh_engine();
  passwd* pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  const std::string system_name = pw->pw_name;
  setenv("VORNUSER", "admin", 1);
  EXPECT_EQ(text(ss_login_name()), system_name);

  // The login dialog only when asked for, the first switch deciding.
  const LoginDialog old = set_login_dialog(fake_dialog);
  char prog[] = "vorn", login[] = "-login", nologin[] = "/nologin";
  char* with_login[] = {prog, nologin, login, nullptr};
  // Both switches are present and /nologin comes first, so no dialog appears. Replacing it with
  // -login below turns the result round.
  ctl.arg_vector = with_login;
  ctl.arg_count = 3;
  EXPECT_EQ(text(ss_login_name()), system_name);
  with_login[1] = login;
  EXPECT_EQ(text(ss_login_name()), "DIALOG USER");
  EXPECT_EQ(dialog_name, system_name);
  set_login_dialog(old);
  // The argument vector lives on this test's stack, so the pointer has to be cleared before the
  // function returns.
  ctl.arg_vector = nullptr;
  ctl.arg_count = 0;
  unsetenv("VORNUSER");
}

// A program path with a blank in it, which a shell would split: the child
// session starts all the same and sees exactly one argument.
class ChildPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    script = root.path() + "/my prog";
    marker = root.path() + "/marker";
    // The script writes the number of arguments, then one argument per line, then what its
    // standard input is connected to. The marker's path reaches it through the environment, which
    // leaves the argument list to the code under test.
    std::ofstream(script) << "#!/bin/sh\n"
                             "printf '%s\\n' \"$#\" \"$@\" > \"$VORN_TEST_MARKER\"\n"
                             "readlink /proc/self/fd/0 >> \"$VORN_TEST_MARKER\"\n";
    chmod(script.c_str(), 0755);
    setenv("VORN_TEST_MARKER", marker.c_str(), 1);
    // Makes the script the program that ss_spawn_session starts.
    ASSERT_TRUE(ss_install_info(script.c_str(), nullptr, nullptr, nullptr));
  }
  void TearDown() override { unsetenv("VORN_TEST_MARKER"); }
  test::TempDataRoot root;
  std::string script, marker;
};

// Gives the exit code, or -1 when the child was ended by a signal or the wait failed, since the
// initial status of -1 doesn't count as a normal exit.
int wait_for(pid_t pid) {
  int status = -1;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ChildPrograms, SpawnedChildSessionGetsTheSessionKey) {
  // The key is eight characters padded with blanks, and the blanks are cut for the argument. A
  // shell would end the command at the semicolon.
  const pid_t pid = ss_spawn_session("AB12;X  ", nullptr, 0);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_for(pid), 0);
  // It shares the caller's standard input.
  char own_stdin[256] = {};
  // readlink writes no terminator. The zeroed buffer and the byte held back supply it.
  ASSERT_GT(readlink("/proc/self/fd/0", own_stdin, sizeof own_stdin - 1), 0);
  EXPECT_EQ(read_file(marker), "1\n-session=AB12;X\n" + std::string(own_stdin) + "\n");
}

TEST_F(ChildPrograms, BackgroundChildSessionDoesNotReadTheTerminal) {
  uint8_t process[700];
  std::memset(process, ' ', sizeof process);
  process[650] = '_';
  // With this buffer handed over the child gets /dev/null as its input, unlike the session above.
  const pid_t pid = ss_spawn_session("BG000001", process, sizeof process);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_for(pid), 0);
  EXPECT_EQ(read_file(marker), "1\n-session=BG000001\n/dev/null\n");
}

TEST_F(ChildPrograms, CommandLineRunsThroughTheShell) {
  // Changing directory and && need a shell, and the quotes keep a path with blanks in one piece.
  const std::string cmd = "cd '" + root.path() + "' && printf hi > out.txt";
  ASSERT_TRUE(ss_system({static_cast<uint16_t>(cmd.size()), cmd.c_str()}));
  // Comes before the read, which depends on the command having finished.
  ss_reap_children(true);
  EXPECT_EQ(read_file(root.path() + "/out.txt"), "hi");
}

TEST_F(ChildPrograms, MissingProgramIsReported) {
  // Setting the path succeeds although nothing is there. The failure appears at the start of the
  // session, as 0 in place of a process id.
  ASSERT_TRUE(ss_install_info((root.path() + "/no such program").c_str(), nullptr, nullptr, nullptr));
  EXPECT_EQ(ss_spawn_session("ABCDEFGH", nullptr, 0), 0);
}

TEST(SystemServices, StringHelpers) {
  struct Seq {
    const char* in;
    const char* out;
  } seqs[] = {{"X09", "X10"}, {"X99", "100"}, {"A", "1"}, {"12", "13"}, {"", ""}};
  for (const Seq& s : seqs) {
    char buf[16];
    std::strcpy(buf, s.in);
    // Counts up in place and keeps the length: the carry from X99 takes over the letter's position
    // and gives 100, and an empty string stays empty.
    ss_next_seq(buf);
    EXPECT_STREQ(buf, s.out) << s.in;
  }
  char dest[32];
  // Drops the last eight characters, here 0300002A. A text shorter than eight leaves nothing.
  ss_cut_tail8(dest, "/tmp/ABC.0300002A");
  EXPECT_STREQ(dest, "/tmp/ABC.");
  ss_cut_tail8(dest, "short");
  EXPECT_STREQ(dest, "");

  EXPECT_STREQ(ss_strerror(2), "No such file or directory");
  EXPECT_STREQ(ss_strerror(100000), "No message string for #100000");
}

TEST(SystemServices, HostInfoAndSessionKey) {
  txt_desc serial, processor, model, name;
  EXPECT_EQ(ss_host_info(&serial, &processor, &model, &name), 1);
  EXPECT_EQ(text(serial).size(), 10u);
  EXPECT_EQ(text(serial).substr(0, 2), "0-");
  EXPECT_EQ(text(model), "PC Compatible");
  EXPECT_LE(name.len, 15);
  EXPECT_TRUE(text(processor) == "Pentium" || text(processor) == "Unknown");

  // Filled first, so that the blanks found afterwards must come from ss_init.
  std::memset(session_key, 'x', 8);
  EXPECT_TRUE(ss_init());
  EXPECT_EQ(std::string(session_key, 8), "        ");
}

PumpResult next_message;
PumpResult fake_pump() { return next_message; }

TEST(SystemServices, MessageLoopStep) {
  EXPECT_TRUE(ss_peek_msg());  // no terminal yet: no messages
  const MessagePump old = set_message_pump(fake_pump);
  struct Case {
    PumpResult message;
    bool result, pumping;
  } cases[] = {{PumpResult::none, true, false},
               {PumpResult::other, true, false},
               {PumpResult::quit, false, false},
               {PumpResult::key, false, true}};
  for (const Case& c : cases) {
    next_message = c.message;
    // A quit and a key both return false. ss_pumping tells them apart, as it is true for the key
    // alone.
    EXPECT_EQ(ss_peek_msg(), c.result) << static_cast<int>(c.message);
    EXPECT_EQ(ss_pumping(), c.pumping) << static_cast<int>(c.message);
  }
  set_message_pump(old);
}

}  // namespace
}  // namespace vorn
