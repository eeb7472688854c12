// A print destination of a test's own: the shipped winprint copied into a
// data root, and an `lp` on the test's PATH that keeps what winprint hands
// it, so that a test compares the print file a real run printed.
#pragma once

#include <string>

namespace vorn::test {

// An lp that copies the file it is given to $PRINTED (whole, through a
// temporary name, so a waiting test never reads half of it).
extern const char* const kKeepingLp;
// The same, and the file's own name into $PRINTED.name.
extern const char* const kKeepingLpWithName;

// Copies data/winprint into root and writes lp_script as bin_dir/lp (both
// executable); bin_dir is made when missing.
void install_recording_printer(const std::string& root, const std::string& bin_dir,
                               const std::string& lp_script = kKeepingLp);

}  // namespace vorn::test
