/*
 * Builds the source tree that the structure checks read and answers their questions about paths.
 * read_tree and make_tree both leave the files split into lines and sorted by path, so a tree in
 * memory behaves like one from disk. A directory is mapped first to a unit and then to a node of
 * the order list, and both steps ask is_room whether a listed subfolder stands for itself.
 * src_includes finds targets by plain text search, without a preprocessor.
 */
#include "structure/source_tree.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace vorn::structure {
namespace fs = std::filesystem;

int OrderList::position(const std::string& node) const {
  auto it = std::find(nodes.begin(), nodes.end(), node);
  return it == nodes.end() ? -1 : static_cast<int>(it - nodes.begin());
}

bool OrderList::is_room(const std::string& node) const {
  return node.find('/') != std::string::npos && node.rfind("tools/", 0) != 0 && position(node) >= 0;
}

OrderList parse_order(const std::vector<std::string>& lines) {
  static const std::regex pending(R"(^pending\s+([a-z_/]+)\s*->\s*([a-z_/]+)\s*:.*)");
  // What follows the colon is not kept, so for "app/high: app/low" just the place among the node
  // lines counts. A line that fits neither pattern is skipped.
  static const std::regex node_line(R"(^([a-z_/]+)\s*:.*)");
  OrderList order;
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, pending))
      order.pending[m[1]].insert(m[2]);
    else if (std::regex_match(line, m, node_line))
      order.nodes.push_back(m[1]);
  }
  return order;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

static std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

static bool is_source(const fs::path& path) {
  return path.extension() == ".h" || path.extension() == ".cpp";
}

SourceTree read_tree(const fs::path& root) {
  SourceTree tree;
  for (const char* top : {"src", "tools"}) {
    // Both folders must exist under root, because the iterator throws on a missing one.
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      if (!entry.is_regular_file() || !is_source(entry.path())) continue;
      // generic_string gives forward slashes on Windows too, which the path tests below need.
      tree.files.push_back({fs::relative(entry.path(), root).generic_string(), split_lines(read_text(entry.path()))});
    }
  }
  // Directory iteration promises no order, and tree_has_folder needs a sorted list for its binary
  // search.
  std::sort(tree.files.begin(), tree.files.end(), [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
  tree.order = parse_order(split_lines(read_text(root / "cmake" / "folder_order.txt")));
  return tree;
}

SourceTree make_tree(const std::map<std::string, std::string>& files, const std::string& order) {
  SourceTree tree;
  // The map yields its paths in ascending order, so no sort is needed here.
  for (const auto& [path, text] : files) tree.files.push_back({path, split_lines(text)});
  tree.order = parse_order(split_lines(order));
  return tree;
}

std::string folder_of(const std::string& unit) { return unit.substr(0, unit.find('/')); }

std::string unit_of_dir(const OrderList& order, const std::string& dir) {
  size_t first_slash = dir.find('/');
  if (first_slash == std::string::npos) return dir;
  size_t end = dir.find('/', first_slash + 1);
  std::string unit = dir.substr(0, end);
  // Goes one directory deeper per round and lets a later room replace an earlier one, so the
  // longest wins. "app/low/deep" starts as app/low and stays that unless app/low/deep is listed.
  while (end != std::string::npos) {
    end = dir.find('/', end + 1);
    std::string deeper = dir.substr(0, end);
    if (order.is_room(deeper)) unit = deeper;
  }
  return unit;
}

std::string unit_of_file(const OrderList& order, const std::string& path) {
  if (!is_under(path, "src")) return "";
  std::string inner = path.substr(4);
  size_t slash = inner.rfind('/');
  return slash == std::string::npos ? "src" : unit_of_dir(order, inner.substr(0, slash));
}

std::string node_of_unit(const OrderList& order, const std::string& unit) {
  return order.is_room(unit) ? unit : folder_of(unit);
}

static bool tree_has_folder(const SourceTree& tree, const std::string& folder) {
  const std::string prefix = "src/" + folder + "/";
  // Paths with the prefix sort together from this point on, so looking at one is enough. The
  // closing slash of the prefix keeps "app" from matching "apps/".
  auto it = std::lower_bound(tree.files.begin(), tree.files.end(), prefix,
                             [](const SourceFile& f, const std::string& p) { return f.path < p; });
  return it != tree.files.end() && it->path.rfind(prefix, 0) == 0;
}

std::vector<std::string> src_includes(const SourceTree& tree, const SourceFile& file) {
  std::vector<std::string> targets;
  for (const std::string& line : file.lines) {
    size_t hash = line.find_first_not_of(" \t");
    if (hash == std::string::npos || line[hash] != '#' || line.find("include", hash) == std::string::npos) continue;
    size_t open = line.find('"');
    // npos is passed on when there is no opening quote, so the next test drops #include <vector>
    // as well as an unclosed name.
    size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos) continue;
    std::string target = line.substr(open + 1, close - open - 1);
    size_t slash = target.find('/');
    if (slash != std::string::npos && tree_has_folder(tree, target.substr(0, slash))) targets.push_back(target);
  }
  return targets;
}

bool is_under(const std::string& path, const std::string& dir) {
  // The slash test keeps "src/runtimes/other.cpp" from counting as under "src/runtime".
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned.
std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace vorn::structure
