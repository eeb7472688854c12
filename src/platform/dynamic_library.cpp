/*
 * Finds shared libraries and their routines by name, and calls a routine whose argument count is
 * known only at run time.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <ffi.h>

#include <vector>

namespace vorn {

void* load_library(const std::string& name) {
  // RTLD_NOLOAD only finds a library already in the process; a handle found this way still counts
  // as a reference.
  if (void* m = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD)) return m;
  return dlopen(name.c_str(), RTLD_NOW);
}

void* library_routine(void* library, const std::string& name) { return dlsym(library, name.c_str()); }

bool call_with_words(void* routine, const intptr_t* words, size_t count, uint64_t* result) {
  static_assert(sizeof(intptr_t) == sizeof(int64_t));
  std::vector<ffi_type*> types(count, &ffi_type_sint64);
  std::vector<intptr_t> copies(words, words + count);
  std::vector<void*> values(count);
  // libffi takes pointers to the arguments, not their values, so each points into the copies.
  for (size_t i = 0; i < count; ++i) values[i] = &copies[i];
  ffi_cif cif;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count), &ffi_type_sint64, types.data()) != FFI_OK)
    return false;
  ffi_arg answer = 0;
  ffi_call(&cif, reinterpret_cast<void (*)()>(routine), &answer, values.data());
  *result = static_cast<uint64_t>(answer);
  return true;
}

}  // namespace vorn
