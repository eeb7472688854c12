// "vorn.ini": any text read as a profile is written back in a form that
// reads and writes back unchanged, before and after a value set from any
// text.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "terminal/profile/ini_file.h"

using namespace vorn;

namespace {

void check_stable(const IniFile& ini) {
  const std::string written = ini.text();
  if (IniFile::parse(written).text() != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const std::string section(in.part('\0')), key(in.part('\0')), value(in.part('\0'));
  IniFile ini = IniFile::parse(in.rest());
  check_stable(ini);
  (void)ini.get(section, key);
  ini.set(section, key, value);
  check_stable(ini);
  return 0;
}
