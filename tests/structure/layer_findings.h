// What the structure checks find in a source tree. Each finding has the key
// a line of known_exceptions.txt names it by ("<kind> <what>") and a detail
// for the report. Keys avoid directories where a move would change them.
#pragma once

#include "structure/source_tree.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vorn::structure {

struct Finding {
  std::string key;
  std::string detail;
};

// Includes from one unit to another (never to itself), counted.
using IncludeCounts = std::map<std::pair<std::string, std::string>, int>;
IncludeCounts count_includes(const SourceTree& tree);

// "root-file <name>": a file directly in src/runtime not named *_wiring.*.
std::vector<Finding> runtime_root_files(const SourceTree& tree);
// "upward <from> -> <to>": includes from a node of the order list to one
// whose line comes later, unless a pending line allows them.
std::vector<Finding> upward_includes(const OrderList& order, const IncludeCounts& counts);
// "cycle-edge <from> -> <to>": an edge between two units that include each
// other, directly or around a longer cycle.
std::vector<Finding> cycle_edges(const IncludeCounts& counts);
// "seam-table <name>": a table of function slots the runtime declares and
// that only the runtime fills: a struct named *Seams by its type's name, a
// global that the runtime's install_* functions fill by the global's name.
std::vector<Finding> runtime_seam_tables(const SourceTree& tree);
// "option-copy <file name> <constant> <code>": a constant named like an
// option with the code src/core/option_codes.h defines for that option.
std::vector<Finding> option_code_copies(const SourceTree& tree);

// The include counts as a table, a row per pair: the pairs inside each
// folder by unit, the pairs between folders summed.
std::string include_table(const IncludeCounts& counts);

}  // namespace vorn::structure
