/*
 * Turns a parsed source tree into findings, keyed strings that the structure tests compare with a
 * list of accepted ones. count_includes reduces the sources to a map from unit pairs to include
 * counts, and the upward, cycle and table functions work from that map, not from the files. The
 * seam and option checks match patterns against the source text instead, so they depend on how the
 * code is laid out. Seam tables are sought first by struct type and then by global name, with a
 * shared set that keeps a global from being reported both ways.
 */
#include "structure/layer_findings.h"

#include <algorithm>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>

namespace vorn::structure {

IncludeCounts count_includes(const SourceTree& tree) {
  IncludeCounts counts;
  for (const SourceFile& file : tree.files) {
    std::string from = unit_of_file(tree.order, file.path);
    // Files of tools/ are in the tree too, but unit_of_file gives them an empty unit, so their
    // includes are left out.
    if (from.empty()) continue;
    for (const std::string& target : src_includes(tree, file)) {
      std::string to = unit_of_dir(tree.order, target.substr(0, target.rfind('/')));
      // cycle_edges relies on self-edges being dropped here: with one, a unit alone in its
      // component would be reported as a cycle.
      if (to != from) ++counts[{from, to}];
    }
  }
  return counts;
}

std::vector<Finding> runtime_root_files(const SourceTree& tree) {
  static const std::regex wiring(R"([a-z0-9_]+_wiring\.(h|cpp))");
  std::vector<Finding> found;
  for (const SourceFile& file : tree.files) {
    // "src/runtime/" is 12 characters long, so the search starts just behind it. A further slash,
    // as in "src/runtime/process/phases.cpp", puts the file in a subfolder, not in the root.
    if (!is_under(file.path, "src/runtime") || file.path.find('/', 12) != std::string::npos) continue;
    std::string name = base_name(file.path);
    if (!std::regex_match(name, wiring)) found.push_back({"root-file " + name, file.path});
  }
  return found;
}

// The count stays out of the key and goes into the detail, so one more include along a known edge
// makes no new key.
static std::string edge_key(const std::string& kind, const std::string& from, const std::string& to) {
  return kind + " " + from + " -> " + to;
}

std::vector<Finding> upward_includes(const OrderList& order, const IncludeCounts& counts) {
  // Several units can answer to one node, so their counts are summed per pair of nodes.
  std::map<std::pair<std::string, std::string>, int> upward;
  for (const auto& [edge, count] : counts) {
    std::string from = node_of_unit(order, edge.first);
    std::string to = node_of_unit(order, edge.second);
    int from_at = order.position(from);
    int to_at = order.position(to);
    auto pending = order.pending.find(from);
    bool allowed = pending != order.pending.end() && pending->second.count(to);
    // Position 0 is the bottom. With base, app/low, app/high and app at 0 to 3, app/low ->
    // app/high is reported because 2 > 1. An unlisted source fails from_at >= 0, and an unlisted
    // target has -1, which is below such a from_at.
    if (from != to && from_at >= 0 && to_at > from_at && !allowed) upward[{from, to}] += count;
  }
  std::vector<Finding> found;
  for (const auto& [edge, count] : upward)
    found.push_back({edge_key("upward", edge.first, edge.second), std::to_string(count) + " includes"});
  return found;
}

// The strongly connected units (Tarjan): each unit's component number.
static std::map<std::string, int> components(const IncludeCounts& counts) {
  std::map<std::string, std::vector<std::string>> edges;
  for (const auto& [edge, count] : counts) {
    edges[edge.first].push_back(edge.second);
    // Gives a unit that includes nothing its empty list now, so that edges[unit] in visit adds no
    // entry to the map while the last loop walks it.
    edges[edge.second];
  }
  std::map<std::string, int> index, low, component;
  std::vector<std::string> stack;
  std::set<std::string> on_stack;
  int next_index = 0, next_component = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& unit) {
    // index is the order of discovery, low the smallest index the unit is known to reach on the
    // stack. They start equal, and low can only fall.
    index[unit] = low[unit] = next_index++;
    stack.push_back(unit);
    on_stack.insert(unit);
    for (const std::string& to : edges[unit]) {
      if (!index.count(to)) {
        visit(to);
        low[unit] = std::min(low[unit], low[to]);
      } else if (on_stack.count(to)) {
        // A visited unit that has left the stack belongs to a finished component with no way back
        // to this unit, so it must not lower low.
        low[unit] = std::min(low[unit], index[to]);
      }
    }
    // A low below the index means that an older unit on the stack can be reached. This unit then
    // stays on the stack until that component's root collects it.
    if (low[unit] != index[unit]) return;
    std::string member;
    // What lies above the root on the stack is its component. For app -> app/high -> app/low ->
    // app, app has index 0, the other two end with low 0, and the three are popped together.
    do {
      member = stack.back();
      stack.pop_back();
      on_stack.erase(member);
      component[member] = next_component;
    } while (member != unit);
    ++next_component;
  };
  for (const auto& [unit, targets] : edges)
    if (!index.count(unit)) visit(unit);
  return component;
}

std::vector<Finding> cycle_edges(const IncludeCounts& counts) {
  std::map<std::string, int> component = components(counts);
  std::map<int, std::vector<std::string>> members;
  for (const auto& [unit, number] : component) members[number].push_back(unit);
  std::vector<Finding> found;
  for (const auto& [edge, count] : counts) {
    int number = component[edge.first];
    // Units of one component reach each other, so an edge inside it lies on a cycle. An edge that
    // leaves it, such as app/high -> base, is passed over.
    if (number != component[edge.second]) continue;
    std::string cycle;
    // members was filled from a sorted map, so the text has a fixed order: "app app/high app/low".
    for (const std::string& unit : members[number]) cycle += (cycle.empty() ? "" : " ") + unit;
    found.push_back({edge_key("cycle-edge", edge.first, edge.second), std::to_string(count) + " includes, in the cycle of " + cycle});
  }
  return found;
}

// The files (outside tests) that assign to a global or one of its members:
// "name = ", "name.slot = ", "name[i] = ", "name[i].slot = ".
static std::set<std::string> files_filling(const SourceTree& tree, const std::string& global) {
  // The character before the name may not be a word character, a dot or '>', so other.table and
  // p->table do not count. The [^=] keeps out "table == x". The name goes in unescaped, which
  // works because the callers take it from \w+ matches.
  const std::regex assignment("(^|[^A-Za-z0-9_.>])" + global + R"(\s*(\[[^\]]*\])?\s*(\.\s*[A-Za-z_]\w*)*\s*=[^=])");
  std::set<std::string> fillers;
  for (const SourceFile& file : tree.files) {
    for (const std::string& line : file.lines) {
      if (line.find(global) != std::string::npos && std::regex_search(line, assignment)) {
        fillers.insert(file.path);
        break;
      }
    }
  }
  return fillers;
}

// True for an empty set as well, so a table that no file fills is a finding too, with "filled
// nowhere" as its detail.
static bool only_in_runtime(const std::set<std::string>& paths) {
  return std::all_of(paths.begin(), paths.end(), [](const std::string& p) { return is_under(p, "src/runtime"); });
}

static std::string listed(const std::set<std::string>& paths) {
  if (paths.empty()) return "filled nowhere";
  std::string text = "filled in";
  for (const std::string& path : paths) text += " " + path;
  return text;
}

// The globals of a type: "extern Type name;" anywhere in src/.
static std::vector<std::string> globals_of_type(const SourceTree& tree, const std::string& type) {
  const std::regex declaration(R"(^\s*extern\s+)" + type + R"(\s+(\w+)\s*;)");
  std::vector<std::string> names;
  for (const SourceFile& file : tree.files)
    for (const std::string& line : file.lines) {
      std::smatch m;
      if (line.find(type) != std::string::npos && std::regex_search(line, m, declaration)) names.push_back(m[1]);
    }
  return names;
}

static void add_seam_structs(const SourceTree& tree, std::vector<Finding>& found, std::set<std::string>& seen) {
  static const std::regex seam_struct(R"(^\s*struct\s+(\w+Seams)\s*\{)");
  for (const SourceFile& file : tree.files) {
    if (!is_under(file.path, "src/runtime")) continue;
    for (const std::string& line : file.lines) {
      std::smatch m;
      if (!std::regex_search(line, m, seam_struct)) continue;
      std::set<std::string> fillers;
      for (const std::string& global : globals_of_type(tree, m[1])) {
        // Recorded even when the type gives no finding, because the type's result settles the
        // matter for this global.
        seen.insert(global);
        fillers.merge(files_filling(tree, global));
      }
      // The fillers of the type's globals are pooled, so one file outside src/runtime clears the
      // type: stamp_seams filled in src/engine_wiring.cpp leaves StampSeams unreported.
      if (only_in_runtime(fillers)) found.push_back({"seam-table " + m[1].str(), listed(fillers)});
    }
  }
}

// The globals an install_* function of the runtime assigns to, each with
// the file that defines the function.
static std::map<std::string, std::string> installed_globals(const SourceTree& tree) {
  // The function must start in the first column and take no parameters. The group catches what
  // follows the brace on that line.
  static const std::regex install_start(R"(^void\s+install_\w+\(\)\s*\{(.*)$)");
  static const std::regex assignment(R"(^\s*(\w+)\s*(\[[^\]]*\])?\s*(\.\s*\w+)*\s*=[^=])");
  std::map<std::string, std::string> globals;
  for (const SourceFile& file : tree.files) {
    if (!is_under(file.path, "src/runtime") || !file.path.ends_with(".cpp")) continue;
    for (size_t i = 0; i < file.lines.size(); ++i) {
      std::smatch m;
      if (!std::regex_match(file.lines[i], m, install_start)) continue;
      std::string body = m[1];
      // A one-line function already has its '}' in body, so no further line is added.
      for (size_t j = i + 1; body.find('}') == std::string::npos && j < file.lines.size() && file.lines[j] != "}"; ++j)
        body += "\n" + file.lines[j];
      std::istringstream statements(body);
      for (std::string statement; std::getline(statements, statement, ';');) {
        // The pattern accepts leading blanks but no '{'. For a blank statement the search gives
        // npos, and erase then empties it.
        statement.erase(0, statement.find_first_not_of(" \t\n{"));
        std::smatch target;
        // The name must open the statement: "frame_seams.exec = run" gives frame_seams, while "if
        // (log_seams.print == nullptr) go()" and "int n = 3" give nothing. emplace keeps the first
        // file for a name.
        if (std::regex_search(statement, target, assignment)) globals.emplace(target[1], file.path);
      }
    }
  }
  return globals;
}

// Whether the runtime declares a global: "extern ... name;" or "extern ... name[...];".
static bool declared_in_runtime(const SourceTree& tree, const std::string& global) {
  // A blank, '>' or '*' must stand before the name, so a longer name that ends in it does not
  // match.
  const std::regex declaration(R"(^\s*extern\s.*[\s>*])" + global + R"(\s*(\[[^\]]*\])?\s*;)");
  for (const SourceFile& file : tree.files) {
    if (!is_under(file.path, "src/runtime")) continue;
    for (const std::string& line : file.lines)
      if (line.find(global) != std::string::npos && std::regex_search(line, declaration)) return true;
  }
  return false;
}

// The process types' table: one ProcessType per type, each filled by its
// type's own room. It is the one place a type's steps belong, not a seam
// between rooms, so it is no finding.
static constexpr std::string_view kProcessTypeTable = "process_types";

std::vector<Finding> runtime_seam_tables(const SourceTree& tree) {
  std::vector<Finding> found;
  std::set<std::string> seen;
  // Has to run before the loop, which skips the globals this call puts into seen.
  add_seam_structs(tree, found, seen);
  for (const auto& [global, file] : installed_globals(tree)) {
    if (global == kProcessTypeTable) continue;
    // A global that an install function fills but another folder declares, such as file_systems in
    // src/files, is not the runtime's table.
    if (seen.count(global) || !declared_in_runtime(tree, global)) continue;
    std::set<std::string> fillers = files_filling(tree, global);
    if (only_in_runtime(fillers)) found.push_back({"seam-table " + global, listed(fillers)});
  }
  return found;
}

// The options src/core/option_codes.h defines: code -> the option's name
// in lower case ("kOptCancel = 278" gives 278 -> "cancel").
static std::map<long, std::string> defined_options(const SourceTree& tree) {
  static const std::regex option(R"(constexpr\s+\w+\s+kOpt(\w+)\s*=\s*(\d+)\s*;)");
  std::map<long, std::string> options;
  for (const SourceFile& file : tree.files) {
    if (file.path != "src/core/option_codes.h") continue;
    for (const std::string& line : file.lines) {
      std::smatch m;
      if (!std::regex_search(line, m, option)) continue;
      std::string name = m[1];
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      // If two options share a code, the one read last gives the name.
      options[std::stol(m[2])] = name;
    }
  }
  return options;
}

std::vector<Finding> option_code_copies(const SourceTree& tree) {
  // A constant is "kName = code" or "NAME = code" (a declaration, an
  // enumerator, a continued list) or "#define NAME code".
  static const std::regex constant(R"((^|[^=!<>\w])(k[A-Z]\w*|[A-Z][A-Z0-9_]*)\s*=\s*(\d+)\b|#\s*define\s+(\w+)\s+(\d+)\b)");
  std::map<long, std::string> options = defined_options(tree);
  std::vector<Finding> found;
  for (const SourceFile& file : tree.files) {
    if (file.path == "src/core/option_codes.h") continue;
    for (const std::string& line : file.lines) {
      // A line can hold several constants: "kAdd = 265, kEnd = 274, kHelp = 280," gives three
      // matches.
      for (std::sregex_iterator it(line.begin(), line.end(), constant), end; it != end; ++it) {
        const std::smatch& m = *it;
        // Groups 2 and 3 belong to the assignment form, 4 and 5 to the #define form.
        std::string name = m[2].matched ? m[2].str() : m[4].str();
        long code = std::stol(m[3].matched ? m[3].str() : m[5].str());
        auto option = options.find(code);
        if (option == options.end()) continue;
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // An equal number alone is no copy. With 278 defined as "cancel", kBufferSize = 278 is
        // passed over and kCancel = 278 is reported. A name containing "opt" is reported for
        // whichever defined code it has.
        if (lower.find(option->second) == std::string::npos && lower.find("opt") == std::string::npos) continue;
        found.push_back({"option-copy " + base_name(file.path) + " " + name + " " + std::to_string(code), file.path});
      }
    }
  }
  return found;
}

std::string include_table(const IncludeCounts& counts) {
  std::map<std::pair<std::string, std::string>, int> inside, between;
  for (const auto& [edge, count] : counts) {
    // app/low -> app/high stays a pair of units inside app, while app/high -> base is added to the
    // folder pair app -> base.
    std::string from = folder_of(edge.first), to = folder_of(edge.second);
    if (from == to)
      inside[edge] += count;
    else
      between[{from, to}] += count;
  }
  std::ostringstream text;
  text << "includes between the units of a folder (a unit is a room, else a first subfolder, else the folder's own files):\n";
  for (const auto& [edge, count] : inside) text << "  " << edge.first << " -> " << edge.second << ": " << count << "\n";
  text << "includes between folders:\n";
  for (const auto& [edge, count] : between) text << "  " << edge.first << " -> " << edge.second << ": " << count << "\n";
  return text.str();
}

}  // namespace vorn::structure
