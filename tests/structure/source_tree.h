// The engine's sources as the structure checks see them: every file of src/
// and tools/ with its lines, and the folder order of cmake/folder_order.txt.
// A tree is read from disk or made from a few files in memory.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vorn::structure {

struct SourceFile {
  std::string path;  // from the tree's root: "src/runtime/invocation.cpp"
  std::vector<std::string> lines;
};

// The order list: its nodes bottom first and the pending edges it allows.
struct OrderList {
  std::vector<std::string> nodes;
  std::map<std::string, std::set<std::string>> pending;

  // The place of a node's line, -1 for a node without one.
  int position(const std::string& node) const;
  bool is_room(const std::string& node) const;
};

struct SourceTree {
  std::vector<SourceFile> files;  // sorted by path
  OrderList order;
};

OrderList parse_order(const std::vector<std::string>& lines);
std::vector<std::string> split_lines(const std::string& text);
SourceTree read_tree(const std::filesystem::path& root);
// A tree of the files given (path -> text) and an order list's text.
SourceTree make_tree(const std::map<std::string, std::string>& files, const std::string& order);

// The folder of src/ a unit or node belongs to: "runtime" for
// "runtime/services" and for "runtime".
std::string folder_of(const std::string& unit);

// The unit a directory of src/ ("runtime/services/x" without "src/")
// belongs to: the longest room the list names for it, else its first
// subfolder, else the folder itself.
std::string unit_of_dir(const OrderList& order, const std::string& dir);
// The unit of a file of src/: by its directory; "src" directly under src/;
// "" outside src/.
std::string unit_of_file(const OrderList& order, const std::string& path);
// The node of the order list a unit answers to: the longest room named for
// it, else its folder.
std::string node_of_unit(const OrderList& order, const std::string& unit);

// The folder-relative targets of a file's includes that name a folder of the
// tree's src/: "runtime/services/x.h" gives "runtime/services/x.h".
std::vector<std::string> src_includes(const SourceTree& tree, const SourceFile& file);

bool is_under(const std::string& path, const std::string& dir);
std::string base_name(const std::string& path);

}  // namespace vorn::structure
