/*
 * Each wrapper changes the environment, then re-reads it even when the change failed, and returns
 * the C library's result.
 */
#include "support/env_settings.h"

#include <cstdlib>

#include "platform/environment.h"

namespace vorn {

int setenv(const char* name, const char* value, int overwrite) {
  const int result = ::setenv(name, value, overwrite);
  env_reread();
  return result;
}

int unsetenv(const char* name) {
  const int result = ::unsetenv(name);
  env_reread();
  return result;
}

}  // namespace vorn
