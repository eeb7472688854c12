#include "interpreter/engine_functions.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "conversions/date_mask_translation.h"
#include "conversions/edit_mask.h"
#include "interpreter/internal_functions.h"
#include "interpreter/runtime_params.h"

namespace vorn {

namespace {

// A mask translation works on its area in place: a 60-character mask and a
// 32-bit result word. A shorter field is refused.
constexpr uint32_t kMaskAreaSize = 64;
static_assert(kMaskAreaSize == kDateMaskAreaSize);

template <int (*Translate)(void*, uint8_t*)>
uint32_t mask_translation(pcb*, std::span<const CallArg> args) {
  if (args.empty() || !args[0].address || args[0].length < kMaskAreaSize) return 0;
  return static_cast<uint32_t>(Translate(nullptr, args[0].address));
}

// RT_GETPARAM (name and value field, its length as a 2-byte binary): the
// length the caller gives is held to the field it passed.
uint32_t get_param(pcb*, std::span<const CallArg> args) {
  if (args.size() < 2 || !args[0].address || !args[1].address || args[1].length < sizeof(uint16_t)) return 0;
  uint16_t width = 0;
  std::memcpy(&width, args[1].address, sizeof width);
  const auto held = static_cast<uint16_t>(std::min<uint32_t>(width, args[0].length));
  uint16_t length = held;
  const int found = RT_GETPARAM(nullptr, reinterpret_cast<char*>(args[0].address), &length);
  if (length != held) std::memcpy(args[1].address, &length, sizeof length);
  return static_cast<uint32_t>(found);
}

}  // namespace

void ii_install_engine_functions() {
  ii_set_internal_function("CV_XLATE_NUM_MSK", mask_translation<CV_XLATE_NUM_MSK>);
  ii_set_internal_function("CV_UNXLATE_NUM_MSK", mask_translation<CV_UNXLATE_NUM_MSK>);
  ii_set_internal_function("CV_XLATE_DAT_MSK", mask_translation<CV_XLATE_DAT_MSK>);
  ii_set_internal_function("CV_UNXLATE_DAT_MSK", mask_translation<CV_UNXLATE_DAT_MSK>);
  ii_set_internal_function("RT_GETPARAM", get_param);
}

}  // namespace vorn
