/*
 * Looks up functions in the fixture library VORN_CALL_TARGET with ss_load_func and runs them with
 * ss_call_func, checking argument order, full-width values, failed look-ups and the argument
 * limit. Both calls belong together: the routine and the convention from the look-up are handed to
 * the call. Arguments travel as an array of intptr_t whose element 0 holds their count.
 */
#include "core/library_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_env.h"

namespace vorn {
namespace {

// Borrows the characters of s. A temporary string is fine as an argument, since it lives until the
// whole call has ended.
txt_desc desc(const std::string& s) { return {static_cast<uint16_t>(s.size()), s.c_str()}; }

// Resolves "<fixture library>,<function>" and calls it with args.
uint32_t call(const std::string& function, std::vector<intptr_t> args) {
  const std::string target = std::string(VORN_CALL_TARGET) + "," + function;
  void* routine = nullptr;
  int convention = 0;
  if (!ss_load_func(desc(target), &routine, &convention)) {
    ADD_FAILURE() << "cannot resolve " << target;
    return 0;
  }
  EXPECT_EQ(convention, 1);
  // The size is taken before the insertion, so the count does not include itself: {41} becomes {1,
  // 41}.
  args.insert(args.begin(), static_cast<intptr_t>(args.size()));
  return ss_call_func(args.data(), routine, convention);
}

TEST(LibraryCalls, ArgumentsArriveInOrder) {
  test::fresh_engine();
  EXPECT_EQ(call("vt_none", {}), 42u);
  EXPECT_EQ(call("vt_one", {41}), 42u);
  // Each argument ends up as its own decimal digit, the first one last, so any swap changes the
  // number.
  EXPECT_EQ(call("vt_five", {1, 2, 3, 4, 5}), 54321u);
  std::vector<intptr_t> sixteen;
  for (int i = 1; i <= 16; ++i) sixteen.push_back(i);
  EXPECT_EQ(call("vt_sixteen", sixteen), 0xFFFFu);
  // A negative argument and a negative result keep their bits.
  EXPECT_EQ(call("vt_one", {-5}), static_cast<uint32_t>(-4));
}

TEST(LibraryCalls, AddressesPassWhole) {
  char buffer[64] = {};
  // 21 is the length of the text without its NUL. An address cut to 32 bits would miss the buffer.
  EXPECT_EQ(call("vt_fill", {reinterpret_cast<intptr_t>(buffer), sizeof buffer}), 21u);
  EXPECT_STREQ(buffer, "filled by the library");
}

TEST(LibraryCalls, TargetsThatResolveAndThoseThatDoNot) {
  const std::string lib = VORN_CALL_TARGET;
  void* routine = nullptr;
  int convention = 0;
  // Blanks are dropped, an empty function name means DllMain.
  ASSERT_TRUE(ss_load_func(desc(lib + " , "), &routine, &convention));
  intptr_t none[] = {0};
  EXPECT_EQ(ss_call_func(none, routine, convention), 7u);
  ASSERT_TRUE(ss_load_func(desc(lib + ", vt_none ,ignored"), &routine, &convention));
  EXPECT_EQ(ss_call_func(none, routine, convention), 42u);
  // A second look-up of the same text gives the same routine.
  void* again = nullptr;
  ASSERT_TRUE(ss_load_func(desc(lib + ", vt_none ,ignored"), &again, &convention));
  EXPECT_EQ(again, routine);

  // The bare library name fails because it has no comma; with a comma and a blank name it resolved
  // above.
  for (const std::string& bad : {lib, lib + ",no_such_function", std::string("/nonexistent/libx.so,f"),
                                 std::string(",vt_none")}) {
    routine = nullptr;
    EXPECT_FALSE(ss_load_func(desc(bad), &routine, &convention)) << bad;
  }
}

TEST(LibraryCalls, MoreThan254ArgumentsAreRefused) {
  test::fresh_engine();
  test::CapturedReports reports;
  void* routine = nullptr;
  int convention = 0;
  ASSERT_TRUE(ss_load_func(desc(std::string(VORN_CALL_TARGET) + ",vt_none"), &routine, &convention));
  // One count and 255 arguments, so the array really holds as many as args[0] claims.
  std::vector<intptr_t> args(256, 0);
  args[0] = 255;
  EXPECT_EQ(ss_call_func(args.data(), routine, convention), 0u);
  args[0] = -1;
  EXPECT_EQ(ss_call_func(args.data(), routine, convention), 0u);
  EXPECT_EQ(reports.count(), 2u);
}

}  // namespace
}  // namespace vorn
