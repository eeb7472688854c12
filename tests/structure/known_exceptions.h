// known_exceptions.txt: what the structure checks still find today and
// accept, one key a line, so that they pass now and fail on anything new.
#pragma once

#include "structure/layer_findings.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace vorn::structure {

struct KnownExceptions {
  std::set<std::string> keys;
  std::vector<std::string> unreadable;  // lines of no known kind
};

KnownExceptions read_known_exceptions(const std::filesystem::path& file);

// What a check reports against the known exceptions of its kind: each new
// finding and each known one no longer found (its line is to go), and the
// counts; empty "failures" when the two agree.
struct Comparison {
  std::vector<std::string> failures;
  std::string summary;
};
Comparison compare_with_known(const std::string& kind, const std::vector<Finding>& found, const KnownExceptions& known);

}  // namespace vorn::structure
