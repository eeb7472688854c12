// Stand-ins for the runtime's services in one test: the guard keeps the set
// in use when it is made and puts it back when it goes, whatever the test
// changed meanwhile.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/bytes.h"
#include "runtime/process/process_control.h"
#include "runtime/process/runtime_environment.h"

namespace vorn::test {

class RuntimeServicesGuard {
 public:
  RuntimeServicesGuard() : saved_(runtime_services_in_use()) {}
  template <typename Change>
  explicit RuntimeServicesGuard(Change change) : RuntimeServicesGuard() {
    set(change);
  }
  ~RuntimeServicesGuard() { use_runtime_services(saved_); }
  RuntimeServicesGuard(const RuntimeServicesGuard&) = delete;
  RuntimeServicesGuard& operator=(const RuntimeServicesGuard&) = delete;

  // Changes the services in use from here on (until the guard goes).
  template <typename Change>
  void set(Change change) {
    RuntimeServices services = runtime_services_in_use();
    change(services);
    use_runtime_services(services);
  }

 private:
  RuntimeServices saved_;
};

// A process runner that plays the requested process instead of running it:
// Play gets the process's name (without trailing blanks) and answers the
// result the request takes back.
template <uint32_t (*Play)(std::string_view name)>
bool play_process(uint8_t* request) {
  std::string_view name(reinterpret_cast<const char*>(request + req::kName), 30);
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  put_u32(request, req::kResult, Play(name));
  return true;
}

}  // namespace vorn::test
