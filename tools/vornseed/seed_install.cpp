/*
 * Fills a staging directory from a data root and later moves the staged files into that root by
 * renames that can be undone. install_staged lists the files as Move entries, renames the old
 * files aside, then renames the new ones in; the flags in each entry tell put_back how far that
 * file got. A run that adds to a root calls stage_copy_of before it writes its own files and
 * install_staged after.
 */
#include "vornseed/seed_install.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace vorn::seed {

namespace {

namespace fs = std::filesystem;

struct Move {
  fs::path staged, target, kept;  // kept: the old target while the moves run
  bool old_kept = false;
  bool placed = false;
};

// Undoes the moves made so far, the last first.
void put_back(std::vector<Move>& moves) {
  std::error_code ignored;
  for (auto m = moves.rbegin(); m != moves.rend(); ++m) {
    // The new file must leave the target first, since the old one returns to that same name.
    if (m->placed) fs::rename(m->target, m->staged, ignored);
    if (m->old_kept) fs::rename(m->kept, m->target, ignored);
  }
}

}  // namespace

std::string staging_root(const std::string& root) { return (fs::path(root) / ".vornseed-new").string(); }

bool stage_copy_of(const std::string& root, const std::string& staging, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    error = root + " is not a data root to add to";
    return false;
  }
  fs::create_directories(staging, ec);
  for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // The staging root lies inside the root being copied; without this skip it would be copied
    // into itself.
    if (fs::equivalent(it->path(), staging, ec)) continue;
    // Existing files are not overwritten but reported as errors, so the staging root must not hold
    // files of an earlier run.
    fs::copy(it->path(), fs::path(staging) / it->path().filename(), fs::copy_options::recursive, ec);
    if (ec) break;
  }
  if (ec) error = "cannot copy " + root + " to add to it: " + ec.message();
  return !ec;
}

void discard_staged(const std::string& staging) {
  std::error_code ignored;
  fs::remove_all(staging, ignored);
}

bool install_staged(const std::string& staging, const std::string& root, std::string& error) {
  // The list is complete before the first rename, so the directory walk never runs over a tree
  // that is changing.
  std::vector<Move> moves;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(staging, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    Move m;
    m.staged = it->path();
    // The path below the staging root is kept: "a/b" there becomes "a/b" under the root, and the
    // old file "a/b.vornseed-old".
    m.target = fs::path(root) / fs::relative(it->path(), staging);
    m.kept = m.target;
    m.kept += ".vornseed-old";
    moves.push_back(m);
  }
  if (ec) {
    error = "cannot read " + staging + ": " + ec.message();
    return false;
  }
  auto fail = [&](const char* what, const fs::path& path) {
    error = std::string(what) + " " + path.string() + ": " + ec.message() + "; " + root + " is left as it was";
    put_back(moves);
    return false;
  };
  // First every old file steps aside (which fails where the root cannot be
  // written), then every new one takes its place.
  for (Move& m : moves) {
    fs::create_directories(m.target.parent_path(), ec);
    if (ec) return fail("cannot make the directory", m.target.parent_path());
    const fs::file_status old = fs::symlink_status(m.target, ec);
    if (!fs::exists(old)) {
      ec.clear();
      continue;
    }
    if (ec) return fail("cannot look at", m.target);
    if (fs::is_directory(old)) {
      // No call has failed here, so the code is set by hand for fail to have a reason to print.
      ec = std::make_error_code(std::errc::is_a_directory);
      return fail("cannot replace", m.target);
    }
    fs::rename(m.target, m.kept, ec);
    if (ec) return fail("cannot replace", m.target);
    m.old_kept = true;
  }
  for (Move& m : moves) {
    fs::rename(m.staged, m.target, ec);
    if (ec) return fail("cannot write", m.target);
    m.placed = true;
  }
  // Every new file is in place, so the old copies are no longer needed for put_back.
  for (Move& m : moves)
    if (m.old_kept) fs::remove(m.kept, ec);
  discard_staged(staging);
  return true;
}

}  // namespace vorn::seed
