/*
 * Reads a list of accepted structure findings and compares it with what a check found, in both
 * directions: a finding that is not listed fails, and so does a listed line that is no longer
 * found, which keeps the list from going stale.
 */
#include "structure/known_exceptions.h"

#include <fstream>
#include <map>
#include <stdexcept>

namespace vorn::structure {

static const std::set<std::string> kKinds = {"root-file", "upward", "cycle-edge", "seam-table", "option-copy"};

KnownExceptions read_known_exceptions(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  KnownExceptions known;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // A kind alone, such as "upward", is unreadable, and so is a line with leading blanks, since
    // only trailing ones are stripped.
    if (kKinds.count(line.substr(0, line.find(' '))) && line.find(' ') != std::string::npos)
      known.keys.insert(line);
    else
      known.unreadable.push_back(line);
  }
  return known;
}

Comparison compare_with_known(const std::string& kind, const std::vector<Finding>& found, const KnownExceptions& known) {
  Comparison result;
  std::map<std::string, std::string> found_keys;
  // Findings with the same key count once, and the first one's detail is kept.
  for (const Finding& f : found) found_keys.emplace(f.key, f.detail);
  int known_of_kind = 0;
  for (const auto& [key, detail] : found_keys)
    if (!known.keys.count(key)) result.failures.push_back("new: " + key + " (" + detail + ")");
  for (const std::string& key : known.keys) {
    // Lines of other kinds are passed over, so each check answers only for its own.
    if (key.rfind(kind + " ", 0) != 0) continue;
    ++known_of_kind;
    if (!found_keys.count(key)) result.failures.push_back("gone, take its line out of the known exceptions: " + key);
  }
  result.summary = kind + ": " + std::to_string(found_keys.size()) + " found, " + std::to_string(known_of_kind) + " known";
  return result;
}

}  // namespace vorn::structure
