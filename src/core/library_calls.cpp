#include "core/library_calls.h"

#include <dlfcn.h>
#include <ffi.h>

#include <string>
#include <vector>

#include "core/error_report.h"

namespace vorn {

namespace {

struct CachedRoutine {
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

// A module already loaded is used as it is; otherwise it is loaded with its
// symbols resolved now, so that a missing dependency fails here and not in
// the middle of a call.
void* open_module(const std::string& name) {
  if (void* m = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD)) return m;
  return dlopen(name.c_str(), RTLD_NOW);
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
  std::string function = without_blanks(rest.substr(0, rest.find(',')));
  if (function.empty()) function = "DllMain";
  if (module_name.empty()) return false;
  void* module = open_module(module_name);
  if (!module) return false;
  void* address = dlsym(module, function.c_str());
  if (!address) return false;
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
  ffi_type* types[kMaxCallArgs];
  void* values[kMaxCallArgs];
  intptr_t words[kMaxCallArgs];
  for (intptr_t i = 0; i < n; ++i) {
    types[i] = &ffi_type_sint64;
    words[i] = args[i + 1];
    values[i] = &words[i];
  }
  static_assert(sizeof(intptr_t) == sizeof(int64_t));
  ffi_cif cif;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(n), &ffi_type_sint64, types) != FFI_OK) {
    sys_err("SS", __LINE__, "ss_call_func() - cannot prepare a call of %ld arguments", static_cast<long>(n));
    return 0;
  }
  ffi_arg result = 0;
  ffi_call(&cif, reinterpret_cast<void (*)()>(routine), &result, values);
  return static_cast<uint32_t>(result);
}

void ss_release_func() {}

uint32_t os_call_argv(const intptr_t* args, void* routine, int convention) {
  return ss_call_func(args, routine, convention);
}

}  // namespace vorn
