/*
 * Prepares a data root and a bin directory so that printing ends in a file the test can read.
 */
#include "support/recording_printer.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace vorn::test {

// The loop leaves the last argument in f, so options before the file name are passed over.
const char* const kKeepingLp =
    "#!/bin/sh\nfor a; do f=$a; done\ncp \"$f\" \"$PRINTED.tmp\" && mv \"$PRINTED.tmp\" \"$PRINTED\"\n";
const char* const kKeepingLpWithName =
    "#!/bin/sh\nfor a; do f=$a; done\nbasename \"$f\" >\"$PRINTED.name\"\n"
    "cp \"$f\" \"$PRINTED.tmp\" && mv \"$PRINTED.tmp\" \"$PRINTED\"\n";

void install_recording_printer(const std::string& root, const std::string& bin_dir, const std::string& lp_script) {
  // copy_file throws when the target exists, so a root takes one install.
  fs::copy_file(std::string(VORN_SOURCE_DIR) + "/data/winprint", root + "/winprint");
  fs::permissions(root + "/winprint", fs::perms::owner_all);
  fs::create_directories(bin_dir);
  const std::string lp = bin_dir + "/lp";
  std::ofstream(lp) << lp_script;
  fs::permissions(lp, fs::perms::owner_all);
}

}  // namespace vorn::test
