// The codes of the options the core itself waits for, as the TOKEN file's
// domain "OPT" gives them (session/option_tokens.h looks names and codes up).
#pragma once

#include <cstdint>

namespace vorn {

constexpr uint16_t kOptEnd = 274;
constexpr uint16_t kOptCancel = 278;
constexpr uint16_t kOptEnter = 304;

// What a name that is not an option gives: CANCEL's code.
constexpr uint32_t kUnknownOptionCode = kOptCancel;

}  // namespace vorn
