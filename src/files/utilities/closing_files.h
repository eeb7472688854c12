// The end of a utility's work on a record file: the file closes once no
// access to it is left. One that does not close is named on stderr, as the
// utilities report every other failure, and the work counts as failed.
#pragma once

#include <cstdio>
#include <string>

#include "files/record_file/record_file.h"

namespace vorn {

inline bool close_record_file(brf_file* file, const std::string& base) {
  if (brf_close(file)) return true;
  std::fprintf(stderr, "%s:  File could not be closed (an access is still open)\n", base.c_str());
  return false;
}

}  // namespace vorn
