/*
 * Turns a "module,function" text into a routine address and calls such an address with a counted
 * array of words. Resolving looks in a process-wide cache first and loads the module only on a
 * miss. Only successes are cached, so a target that failed is tried again in full the next time.
 * The caller carries the routine and its convention from the resolving step to the call.
 */
#include "core/library_calls.h"

#include <string>
#include <vector>

#include "core/error_report.h"
#include "platform/dynamic_library.h"

namespace vorn {

namespace {

struct CachedRoutine {
  // Compared byte for byte, blanks included: "m,f" and "m, f" resolve to the same names but take
  // an entry each.
  std::string target;  // the call target as given
  void* module;
  void* routine;
  int convention;
};

std::vector<CachedRoutine>& cache() {
  static std::vector<CachedRoutine> entries;
  return entries;
}

std::string without_blanks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out.push_back(c);
  return out;
}

}  // namespace

bool ss_load_func(txt_desc target, void** routine, int* convention) {
  const std::string_view text = target.text ? std::string_view(target.text, target.len) : "";
  for (const CachedRoutine& e : cache()) {
    if (e.target == text) {
      *routine = e.routine;
      *convention = e.convention;
      return true;
    }
  }
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  const std::string module_name = without_blanks(text.substr(0, comma));
  std::string_view rest = text.substr(comma + 1);
  // Anything after a second comma is ignored: "lib,fn,x" gives the function "fn".
  std::string function = without_blanks(rest.substr(0, rest.find(',')));
  if (function.empty()) function = "DllMain";
  if (module_name.empty()) return false;
  void* module = load_library(module_name);
  if (!module) return false;
  void* address = library_routine(module, function);
  if (!address) return false;
  // Nothing here unloads the module, which the cached address points into.
  cache().push_back({std::string(text), module, address, 1});
  *routine = address;
  *convention = 1;
  return true;
}

uint32_t ss_call_func(const intptr_t* args, void* routine, int convention) {
  if (!args || !routine) {
    sys_err("SS", __LINE__, "ss_call_func() - no routine or no argument array");
    return 0;
  }
  const intptr_t n = args[0];
  if (n < 0 || n > kMaxCallArgs) {
    sys_err("SS", __LINE__, "ss_call_func() - %ld arguments, at most %d", static_cast<long>(n), kMaxCallArgs);
    return 0;
  }
  uint64_t result = 0;
  if (!call_with_words(routine, args + 1, static_cast<size_t>(n), &result)) {
    sys_err("SS", __LINE__, "ss_call_func() - cannot prepare a call of %ld arguments", static_cast<long>(n));
    return 0;
  }
  return static_cast<uint32_t>(result);
}

}  // namespace vorn
