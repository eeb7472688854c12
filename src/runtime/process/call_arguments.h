// What the run-time services make of the arguments a CALL hands them.
//
// Every argument comes with the length of the field it was passed from
// (compiled/call_args.h). A routine reads a text no further than its first
// zero byte or that length, and writes nothing past it: a length or a size
// that ILF code passes in another argument is only ever held to the field.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "compiled/call_args.h"
#include "files/driver_interface/access_block.h"

namespace vorn::services {

// True when argument i exists with an address and at least min_length bytes.
bool has_arg(std::span<const CallArg> args, size_t i, uint32_t min_length = 1);

// The argument's bytes up to its first zero byte or its length.
std::string_view arg_text(const CallArg& a);
// The same without trailing blanks.
std::string_view arg_name(const CallArg& a);

// Blanks the argument and copies text into it, cut at its length.
void put_arg_text(const CallArg& a, std::string_view text);

// An unsigned number held in the argument's first 1, 2 or 4 bytes (as many
// as it has, at most 4); nothing for an argument without bytes.
std::optional<uint32_t> arg_uint(const CallArg& a);
// Stores value in the argument's own width (1, 2 or 4 bytes, at most 4),
// cut to that width.
void put_arg_uint(const CallArg& a, uint32_t value);
// Stores value in exactly `width` bytes; false (nothing written) when the
// argument is shorter.
bool put_arg_exact(const CallArg& a, uint32_t value, uint32_t width);

// The open access block of a file argument (class 2: its file control
// area); null when the argument is no file or the file is not open.
arb* arg_file(const CallArg& a);

}  // namespace vorn::services
