#include "runtime/report/output/output_state.h"

#include <map>
#include <memory>

#include "conversions/conversion_block.h"
#include "session/messages.h"

namespace vorn {

namespace {

std::map<uint32_t, std::unique_ptr<OutputState>>& states() {
  static std::map<uint32_t, std::unique_ptr<OutputState>> by_serial;
  return by_serial;
}

// The state found last and its serial: a report asks for the same block's
// state several times for every record it prints. A state stays where it
// is until drop_freed takes it out, which forgets this too.
struct FoundState {
  uint32_t serial = 0;
  OutputState* state = nullptr;
};
FoundState found_last;

// The states of blocks freed since: their serials name no block any more.
void drop_freed() {
  found_last = {};
  std::erase_if(states(), [](const auto& entry) { return pcb_of_serial(entry.first) == nullptr; });
}

OutputState* look_up(uint32_t serial) {
  if (found_last.state && found_last.serial == serial) return found_last.state;
  auto it = states().find(serial);
  if (it == states().end()) return nullptr;
  found_last = {serial, it->second.get()};
  return found_last.state;
}

}  // namespace

OutputState& output_state(ProcessControl& p) {
  if (OutputState* state = look_up(p.serial)) return *state;
  drop_freed();
  return *states().emplace(p.serial, std::make_unique<OutputState>()).first->second;
}

OutputState* find_output_state(const ProcessControl& p) { return look_up(p.serial); }

ProcessControl& report_owner(ProcessControl& p) {
  const OutputState* state = find_output_state(p);
  return state && state->owner ? *state->owner : p;
}

bool is_total_item(const uint8_t* cimg, const uint8_t* citm) {
  constexpr size_t kValueIndirect = kCitm.field("cnv_head").offset + kCnvImage.field("value_indirect").offset;
  constexpr size_t kHasTotal = kCimg.field("has_total").offset;
  return cimg[kHasTotal] != 0 && citm[kValueIndirect] == 0;
}

std::string message_text(uint32_t number) {
  txt_desc d;
  la_xlate(number, &d);
  return d.text ? std::string(d.text, d.len) : std::string();
}

}  // namespace vorn
