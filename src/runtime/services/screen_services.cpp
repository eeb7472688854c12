// The screen: its size and the panning switches of ctl.pan_mode.
#include "core/control_block.h"
#include "runtime/process/call_arguments.h"
#include "runtime/services/runtime_services.h"

namespace vorn {

using namespace services;

namespace {

constexpr uint8_t kPanAllowed = 0x01;
// This bit has the opposite sense to kPanAllowed: set means not allowed. With both bits clear,
// panning is off and vertical panning is on.
constexpr uint8_t kVerticalPanForbidden = 0x02;
constexpr uint16_t kNarrowColumns = 80;

}  // namespace

uint32_t RT_SCREEN_SIZE(pcb*, std::span<const CallArg> args) {
  // Both fields are checked before either is stored, so a bad second argument leaves the first
  // unchanged.
  if (!has_arg(args, 0, 4) || !has_arg(args, 1, 4)) return 0;
  put_arg_exact(args[0], ctl.screen_rows, 4);
  put_arg_exact(args[1], ctl.screen_cols, 4);
  return 1;
}

// Exactly 80 columns still answers 0; 81 answers 1.
uint32_t RT_WIDE_SCREEN(pcb*, std::span<const CallArg>) { return ctl.screen_cols > kNarrowColumns ? 1 : 0; }

uint32_t RT_PAN(pcb*, std::span<const CallArg> args) {
  if (!has_arg(args, 0)) return 0;
  if (args[0].address[0] == '1') ctl.pan_mode |= kPanAllowed;
  if (args[0].address[0] == '0') ctl.pan_mode &= static_cast<uint8_t>(~kPanAllowed);
  // A character other than "1" or "0" changes nothing and still answers 1.
  return 1;
}

uint32_t RT_VPAN(pcb*, std::span<const CallArg> args) {
  if (!has_arg(args, 0)) return 0;
  if (args[0].address[0] == '1') ctl.pan_mode &= static_cast<uint8_t>(~kVerticalPanForbidden);
  if (args[0].address[0] == '0') ctl.pan_mode |= kVerticalPanForbidden;
  return 1;
}

}  // namespace vorn
