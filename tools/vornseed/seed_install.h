// Seeding a data root that already holds files without ever leaving it half
// replaced: the seed writes a whole new root beside the old files (the
// staging root, inside the data root so that the moves stay on one file
// system), and the files move into place only when every one was written.
// The move keeps each old file under a second name until every new file is
// in place; a move that fails puts back what the moves before it changed.
#pragma once

#include <string>

namespace vorn::seed {

// Where the seed of `root` is written first.
std::string staging_root(const std::string& root);

// Moves every file under `staging` to the same place under `root`,
// replacing the file there, then removes `staging`. False, with the cause
// (the path and the system's reason) in `error` and `root` as it was.
bool install_staged(const std::string& staging, const std::string& root, std::string& error);

// Seeding an application into a root that holds others: the staging root
// starts as a copy of `root`, so that the seed adds to what is there (and
// the processes compile against it) and the move puts it all back. False
// with the cause in `error`.
bool stage_copy_of(const std::string& root, const std::string& staging, std::string& error);

// Removes a staging root (a failed run's, or one left by a killed run).
void discard_staged(const std::string& staging);

}  // namespace vorn::seed
