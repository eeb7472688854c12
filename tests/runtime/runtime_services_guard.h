// Stand-ins for the runtime's services in one test: the guard keeps the set
// in use when it is made and puts it back when it goes, whatever the test
// changed meanwhile.
#pragma once

#include <cstdint>
#include <string>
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

// A system process a process starts as its subprocess, played instead of
// run: it gets the caller (the request's parent; null for a block the
// runtime did not make), the process's name (without trailing blanks), its
// type and its first-frame exit, and answers the result.
using SubprocessPlay = uint32_t (*)(ProcessControl* caller, const std::string& name, uint8_t type,
                                    uint8_t first_frame_exit);

inline SubprocessPlay subprocess_play = nullptr;

inline bool play_subprocess(uint8_t* request) {
  std::string name(reinterpret_cast<const char*>(request + req::kName), 30);
  name.erase(name.find_last_not_of(' ') + 1);
  ProcessControl* caller = process_of_handle(get_u32(request, req::kParent));
  put_u32(request, req::kResult,
          subprocess_play(caller, name, request[req::kType], request[kInvocReq.field("first_frame_exit").offset]));
  return true;
}

// Makes the guard's process runner play every request with play.
inline void play_subprocesses(RuntimeServicesGuard& guard, SubprocessPlay play) {
  subprocess_play = play;
  guard.set([](RuntimeServices& s) { s.run_process = play_subprocess; });
}

}  // namespace vorn::test
