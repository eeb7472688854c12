// setenv and unsetenv for tests. The program reads its environment once
// (platform/environment.h); these change the environment and then read it
// again, as a program started with the new setting would. Declared in
// namespace vorn, where every test is, they stand in for the C library's
// functions of the same names in the tests' own calls.
#pragma once

namespace vorn {

int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);

}  // namespace vorn
