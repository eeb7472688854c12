// The table of environment variables: the README lists exactly its
// variables, and a variable is read once and answered from that reading
// until the environment is read again.
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/test_env.h"

namespace vorn {
namespace {

// The names in the first column of the README's table of environment
// variables ("`VORN_X`, `VORN_Y` | meaning"); "`_2`" and such continue a
// name and are not names of their own.
std::set<std::string> readme_variables() {
  std::ifstream in(std::string(VORN_SOURCE_DIR) + "/README.md");
  std::set<std::string> names;
  bool in_section = false;
  const std::regex name(R"(`([A-Z][A-Z0-9_]*)`)");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) in_section = line == "## Environment variables";
    if (!in_section || !line.starts_with("| `")) continue;
    const std::string first = line.substr(1, line.find('|', 1) - 1);
    for (std::sregex_iterator it(first.begin(), first.end(), name), end; it != end; ++it) names.insert((*it)[1]);
  }
  return names;
}

TEST(Environment, TheReadmeListsTheTablesVariablesAndNoOthers) {
  std::set<std::string> table;
  for (const EnvVarInfo& v : env_table()) {
    EXPECT_TRUE(table.insert(v.name).second) << v.name << " twice in the table";
    EXPECT_NE(std::string(v.meaning), "") << v.name;
    EXPECT_NE(std::string(v.unset), "") << v.name;
  }
  const std::set<std::string> readme = readme_variables();
  ASSERT_FALSE(readme.empty()) << "no table of environment variables in README.md";
  for (const std::string& n : table) EXPECT_TRUE(readme.contains(n)) << n << " is missing from the README";
  for (const std::string& n : readme) EXPECT_TRUE(table.contains(n)) << n << " is not in the table";
}

// The README says which variables are for tests only: the table's marks.
TEST(Environment, TestHarnessSettingsAreMarkedInTheReadme) {
  std::ifstream in(std::string(VORN_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  for (const EnvVarInfo& v : env_table()) {
    const std::regex row("\\| `" + std::string(v.name) + "`[^\\n]*\\| for tests only");
    EXPECT_EQ(std::regex_search(text.str(), row), v.test_harness) << v.name;
  }
}

TEST(Environment, AVariableIsReadOnceUntilTheEnvironmentIsReadAgain) {
  ::setenv("VORN_FLAT_DIR", "/first", 1);
  env_reread();
  const char* first = env_value(EnvVar::flat_dir);
  ASSERT_STREQ(first, "/first");
  // Changed behind the program's back: still the first reading.
  ::setenv("VORN_FLAT_DIR", "/second", 1);
  EXPECT_STREQ(env_value(EnvVar::flat_dir), "/first");
  env_reread();
  EXPECT_STREQ(env_value(EnvVar::flat_dir), "/second");
  EXPECT_STREQ(first, "/first");  // a text answered before stays valid
  ::setenv("VORN_FLAT_DIR", "", 1);
  env_reread();
  EXPECT_TRUE(env_is_set(EnvVar::flat_dir));
  EXPECT_EQ(env_text(EnvVar::flat_dir), nullptr);
  // The tests' setenv reads again by itself.
  unsetenv("VORN_FLAT_DIR");
  EXPECT_FALSE(env_is_set(EnvVar::flat_dir));
}

}  // namespace
}  // namespace vorn
