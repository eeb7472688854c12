// Native files as a user meets them through the real program: the header a
// freshly seeded root's files carry, and a change page ("%s.lck") damaged
// beside a data file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/bytes.h"
#include "support/program_run.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

test::ProgramRun vorn(const std::string& args, const std::string& dir) {
  return test::run_program(VORN_BINARY, args, dir);
}

// Before: the MESSAGE file of a fresh seed (variable-length, with an index)
// had flags 6 in its header, a bit the record-file format does not define.
TEST(NativeFilesRun, AFreshSeedsKeyedVariableLengthFileCarriesOnlyTheFormatsFlags) {
  test::TempDataRoot root;
  ASSERT_TRUE(test::seed_data_root(root.path()));
  const std::string message = root.path() + "/00/0LA/Data/MESSAGE";
  const std::string header = slurp(message + ".dat").substr(0, 16);
  ASSERT_EQ(header.size(), 16u);
  EXPECT_EQ(get_u16(reinterpret_cast<const uint8_t*>(header.data()), 0), 2) << "variable-length, current format";
  const test::ProgramRun r = vorn("-v=" + message, root.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");
}

// Before: a change page whose mutex is of a kind the C library aborts on
// (the fuzzer's input less its first 8 bytes, the change number it asks
// for) made `-v` end with an assertion of the C library. The copy alone
// with the page makes it afresh and the file is verified.
TEST(NativeFilesRun, ADamagedChangePageIsMadeAfreshAndTheFileVerified) {
  test::TempDataRoot root;
  std::ofstream(root.path() + "/f", std::ios::binary) << "first line\nsecond line\n";
  test::ProgramRun r = vorn("-i=f", root.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string crafted = slurp(VORN_SOURCE_DIR "/tests/fuzz/corpus/change_page/crafted-mutex-kind").substr(8);
  ASSERT_EQ(crafted.size(), 182u);
  std::ofstream(root.path() + "/f.lck", std::ios::binary | std::ios::trunc) << crafted;

  r = vorn("-v=f", root.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");
  const std::string page = slurp(root.path() + "/f.lck");
  EXPECT_EQ(page.substr(0, 8), "VORNLCK1");
  EXPECT_EQ(page.substr(16, 48), std::string(48, '\0')) << "the crafted sizes went with the page";
  r = vorn("-e=f", root.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(root.path() + "/f"), "first line\nsecond line\n");
}

}  // namespace
}  // namespace vorn
