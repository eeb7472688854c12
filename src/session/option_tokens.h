// Option names and codes: the tokens of the domain "OPT" in the TOKEN file
// of application "0LA", version "00" ("END" is 274, "CANCEL" 278, ...).
//
// The file is opened at the system level on first use and stays open. When
// it cannot be opened the failure is reported ("can't open token file") and
// the look-up answers as for an unknown option: 278 for a name, an empty
// text for a code.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/option_codes.h"

namespace vorn {

// The code of an option name (at most 30 characters, cut beyond), or 278.
uint32_t ut_get_token(std::string_view name);
// The name of an option code without trailing blanks, in a static buffer
// that the next look-up overwrites; an empty text for an unknown code.
const char* ut_get_token(uint32_t code);

// Forgets the open token file (when the file manager was started again).
void ut_forget_token_file();

}  // namespace vorn
