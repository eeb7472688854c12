/*
 * Compares all 60 bytes with each pattern whole, so a mix of blanks and zeros fails.
 */
#include "editors/blank_area.h"

#include <cstring>

#include "core/control_block.h"

namespace vorn {

bool se_is_blank60(const char* area) {
  static const char zeros[60] = {};
  return std::memcmp(area, ctl.blanks, 60) == 0 || std::memcmp(area, zeros, 60) == 0;
}

}  // namespace vorn
