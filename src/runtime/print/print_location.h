// Where print files live: <data root>/PRINT/<user id>/, one directory per
// user, and the safety of the words that become part of those paths.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Whether word may be one component of a path: not empty, not "." or "..",
// and without "/", "\", NUL or control characters.
bool is_safe_path_component(std::string_view word);

// The logged-in user's print directory with a trailing "/" (PRINT itself
// for a blank user id), or empty (with a report) when the user id is not a
// safe path component.
std::string print_directory();

// The full path of the print file named by name (8 characters, blanks
// cut), or empty when the name or the user id is unsafe.
std::string print_file_path(std::string_view name);

// The data root as the session holds it.
std::string print_data_root();

}  // namespace vorn
