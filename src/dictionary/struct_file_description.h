// The description of a data file as the stored structure beside it says:
// the root description the file utilities take (-i makes the file so, -v
// and -vr refuse a file the engine would not open). The data file
// ".../<database>/<application>/Data/<name>" has its structure in
// ".../<database>/<application>/Struct/<name>", written when the file was
// made; a file elsewhere, or without that structure, has no description.
#pragma once

#include <optional>
#include <string>

#include "files/utilities/root_description.h"

namespace vorn {

std::optional<RootDescription> struct_file_description(const std::string& base);

}  // namespace vorn
