// Test scripts: any text is made into replay entries or refused with the
// line that failed, and what is made replays to its end without reading
// outside the script's text.
#include <string>

#include "fuzz_support.h"
#include "terminal/keys/replay_queue.h"
#include "terminal/test_scripts/test_script.h"

using namespace vorn;

namespace {

// A few option names, so that option lines are both accepted and refused.
uint32_t code_of(std::string_view name) {
  if (name == "END") return 274;
  if (name == "TAB") return 20000;
  if (name == "CANCEL") return 278;
  return 278;
}
std::string name_of(uint32_t code) { return code == 278 ? "CANCEL" : ""; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  tm_set_script_option_names({code_of, name_of});
  LoadedScript script;
  std::string error;
  if (!parse_test_script({reinterpret_cast<const char*>(data), size}, &script, &error)) return 0;
  tm_replay() = ReplayQueue{};
  tm_replay_start(script.entries.data(), script.text.data());
  // Key codes for the keyboard's place are taken as tm_getkey takes them.
  int32_t key;
  uint8_t is_option;
  uint16_t code;
  while (tm_macro_next(&key, &is_option) || tm_replay_key(&code)) {
  }
  return 0;
}
