// Temporary files the program hands to other programs (print files).
#pragma once

#include <cstdio>
#include <string>

namespace vorn {

// Creates a new file of its own, readable only by the user, in dir (empty:
// TMPDIR, else /tmp) with a name that starts with prefix, and opens it for
// writing. The rest of the name is made by the system (mkstemp). Returns the
// stream and its path, or null with errno set.
std::FILE* create_temp_file(const std::string& dir, const char* prefix, std::string* path);

}  // namespace vorn
