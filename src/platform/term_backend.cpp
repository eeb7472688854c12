/*
 * Picks the backend from the environment setting and isatty; a setting other than "headless" does
 * not force ncurses when input or output is redirected.
 */
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/term_backend.h"

#include "platform/environment.h"

namespace vorn {

bool stdio_is_terminal() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

std::unique_ptr<TermBackend> open_term_backend() {
  const char* choice = env_value(EnvVar::terminal);
  const bool headless = (choice && std::strcmp(choice, "headless") == 0) || !stdio_is_terminal();
  if (headless) return std::make_unique<HeadlessBackend>();
  return make_ncurses_backend();
}

}  // namespace vorn
