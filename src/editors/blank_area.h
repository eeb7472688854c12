#pragma once

namespace vorn {

// True when the 60-byte area is all blanks or all zero bytes.
bool se_is_blank60(const char* area);

}  // namespace vorn
