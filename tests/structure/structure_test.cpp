// The engine's own structure, counted from its sources: the runtime's root
// holds only its wiring, includes run down the folder order with no cycle
// between subfolders, no seam table lives only inside the runtime, and an
// option's code is defined once. What is still there today is listed in
// known_exceptions.txt; a check fails on anything new, and on a listed line
// whose finding is gone.
#include "structure/known_exceptions.h"
#include "structure/layer_findings.h"
#include "structure/source_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace vorn::structure {
namespace {

const SourceTree& engine_tree() {
  static const SourceTree tree = read_tree(VORN_SOURCE_DIR);
  return tree;
}

const KnownExceptions& known() {
  static const KnownExceptions list = read_known_exceptions(std::string(VORN_SOURCE_DIR) + "/tests/structure/known_exceptions.txt");
  return list;
}

// Prints every finding of a kind, then fails on each difference from the
// known exceptions.
void expect_only_known(const std::string& kind, const std::vector<Finding>& found) {
  Comparison comparison = compare_with_known(kind, found, known());
  std::cout << comparison.summary << "\n";
  for (const Finding& f : found) std::cout << "  " << f.key << " (" << f.detail << ")\n";
  for (const std::string& failure : comparison.failures) ADD_FAILURE() << failure;
}

TEST(EngineStructure, TreeOrderAndKnownExceptionsAreRead) {
  EXPECT_FALSE(engine_tree().files.empty());
  EXPECT_FALSE(engine_tree().order.nodes.empty());
  for (const std::string& line : known().unreadable) ADD_FAILURE() << "not a known kind of exception: " << line;
}

TEST(EngineStructure, RuntimeRootHoldsOnlyItsWiring) {
  expect_only_known("root-file", runtime_root_files(engine_tree()));
}

TEST(EngineStructure, IncludesRunDownTheOrderWithoutCycles) {
  IncludeCounts counts = count_includes(engine_tree());
  ASSERT_FALSE(counts.empty());
  std::cout << include_table(counts);
  expect_only_known("upward", upward_includes(engine_tree().order, counts));
  expect_only_known("cycle-edge", cycle_edges(counts));
}

TEST(EngineStructure, NoSeamTableIsDeclaredAndFilledOnlyInsideTheRuntime) {
  expect_only_known("seam-table", runtime_seam_tables(engine_tree()));
}

TEST(EngineStructure, OptionCodesHaveOneDefinition) {
  // The codes are those of this file; without it nothing would be found.
  const auto& files = engine_tree().files;
  ASSERT_TRUE(std::any_of(files.begin(), files.end(), [](const SourceFile& f) { return f.path == "src/core/option_codes.h"; }));
  expect_only_known("option-copy", option_code_copies(engine_tree()));
}

// The checks themselves, on small trees.

std::vector<std::string> keys(const std::vector<Finding>& found) {
  std::vector<std::string> list;
  for (const Finding& f : found) list.push_back(f.key);
  std::sort(list.begin(), list.end());
  return list;
}

const char* const kSmallOrder =
    "base:\n"
    "app/low:\n"
    "app/high: app/low\n"
    "app: base app/low app/high\n"
    "pending app/low -> app: the log still calls back\n";

TEST(StructureChecks, UnitsCountsUpwardIncludesAndCycles) {
  SourceTree tree = make_tree(
      {
          {"src/base/base.h", ""},
          {"src/app/low/low.h", "#include \"app/high/high.h\"\n#include \"app/main.h\"\n"},
          {"src/app/low/deep/more.h", "#include \"app/high/high.h\"\n#include <vector>\n"},
          {"src/app/high/high.h", "#include \"app/low/low.h\"\n#include \"base/base.h\"\n"},
          {"src/app/main.h", "#include \"app/high/high.h\"\n"},
          {"src/app/side/side.h", "#include \"app/main.h\"\n#include \"nowhere/x.h\"\n"},
          {"src/main.cpp", "#include \"app/main.h\"\n"},
      },
      kSmallOrder);
  IncludeCounts counts = count_includes(tree);
  // A deeper folder counts with its room; an include of a folder the tree
  // does not have is not counted.
  EXPECT_EQ((counts[{"app/low", "app/high"}]), 2);
  EXPECT_EQ((counts[{"app/high", "base"}]), 1);
  EXPECT_EQ((counts[{"src", "app"}]), 1);
  EXPECT_EQ(counts.size(), 7u);
  // The pending edge low -> app is allowed; the unlisted subfolder side
  // answers to its folder's line.
  EXPECT_EQ(keys(upward_includes(tree.order, counts)), (std::vector<std::string>{"upward app/low -> app/high"}));
  EXPECT_EQ(keys(cycle_edges(counts)),
            (std::vector<std::string>{"cycle-edge app -> app/high", "cycle-edge app/high -> app/low", "cycle-edge app/low -> app",
                                      "cycle-edge app/low -> app/high"}));
}

TEST(StructureChecks, RuntimeRootFilesOtherThanWiring) {
  SourceTree tree = make_tree({{"src/runtime/runtime_wiring.cpp", ""},
                               {"src/runtime/runtime_wiring.h", ""},
                               {"src/runtime/invocation.cpp", ""},
                               {"src/runtime/process/phases.cpp", ""},
                               {"src/runtimes/other.cpp", ""}},
                              "");
  EXPECT_EQ(keys(runtime_root_files(tree)), (std::vector<std::string>{"root-file invocation.cpp"}));
}

TEST(StructureChecks, SeamTablesFilledOnlyInsideTheRuntime) {
  SourceTree tree = make_tree(
      {
          {"src/runtime/frames/frames.h", "struct FrameSeams {\n  void (*exec)();\n};\nextern FrameSeams frame_seams;\n"},
          {"src/runtime/types/output.cpp", "void install_output() {\n  frame_seams.exec = run;\n  table[3].start = go;\n}\n"},
          {"src/runtime/process/table.h", "extern std::array<Routines, 9> table;\n"},
          {"src/runtime/process/process_types.h", "extern std::array<ProcessType, 9> process_types;\n"},
          {"src/runtime/types/menu.cpp", "void install_menu() {\n  process_types[1] = ProcessType{.start = go};\n}\n"},
          {"src/runtime/stamps.h", "struct StampSeams {\n  long (*now)();\n};\nextern StampSeams stamp_seams;\n"},
          {"src/engine_wiring.cpp", "void wire() { stamp_seams.now = clock_now; }\n"},
          {"src/runtime/log.h", "struct LogSeams { void (*print)(); };\nextern LogSeams log_seams;\n"},
          {"src/runtime/log.cpp", "void install_log() { file_systems.query = q; if (log_seams.print == nullptr) go(); }\n"},
          {"src/files/front.h", "extern FileSystems file_systems;\n"},
      },
      "");
  // Filled by the wiring, a table is a seam between layers; a global of
  // another folder is not the runtime's; a comparison fills nothing; the
  // process types' table is where a type's steps belong, no seam.
  EXPECT_EQ(keys(runtime_seam_tables(tree)),
            (std::vector<std::string>{"seam-table FrameSeams", "seam-table LogSeams", "seam-table table"}));
}

TEST(StructureChecks, OptionCodeCopies) {
  SourceTree tree = make_tree(
      {
          {"src/core/option_codes.h", "constexpr uint16_t kOptEnd = 274;\nconstexpr uint16_t kOptCancel = 278;\n"},
          {"src/a/keys.h", "constexpr uint32_t kAdd = 265, kEnd = 274, kHelp = 280,\n    kCancel = 278;\n"},
          {"src/b/form.h", "enum Button { kButtonCancel = 278, kButtonOk = 274 };\n#define OPT_END 274\n"},
          {"src/c/other.cpp", "constexpr int kBufferSize = 278;\nif (code == 278) return;\nint end = 274;\n"},
      },
      "");
  EXPECT_EQ(keys(option_code_copies(tree)),
            (std::vector<std::string>{"option-copy form.h OPT_END 274", "option-copy form.h kButtonCancel 278",
                                      "option-copy keys.h kCancel 278", "option-copy keys.h kEnd 274"}));
}

TEST(StructureChecks, ComparisonNamesNewAndGoneLines) {
  KnownExceptions list{{"root-file a.cpp", "root-file gone.cpp", "seam-table X"}, {}};
  Comparison same = compare_with_known("root-file", {{"root-file a.cpp", ""}, {"root-file gone.cpp", ""}}, list);
  EXPECT_TRUE(same.failures.empty());
  Comparison changed = compare_with_known("root-file", {{"root-file a.cpp", ""}, {"root-file new.cpp", "src/runtime/new.cpp"}}, list);
  EXPECT_EQ(changed.failures, (std::vector<std::string>{"new: root-file new.cpp (src/runtime/new.cpp)",
                                                        "gone, take its line out of the known exceptions: root-file gone.cpp"}));
  EXPECT_EQ(changed.summary, "root-file: 2 found, 2 known");
}

}  // namespace
}  // namespace vorn::structure
