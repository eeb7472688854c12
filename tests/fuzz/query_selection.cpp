// The selection expressions of a query's QPARM record (text a user types,
// stored in the record): parsed, built into the tree with selection lines,
// compiled into jumps and run; the jumps must agree with the tree, and a
// bad text gives its error and an offset inside the text. The pointer
// records of a pointer file decode from any bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "runtime/types/query/pointer_file.h"
#include "runtime/types/query/selection_code.h"
#include "runtime/types/query/selection_tree.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 800));
  SelectionParse parsed = parse_selection(text, [](uint32_t line) { return line % 7 != 0; });
  if (parsed.error && parsed.error_offset > text.size()) std::abort();
  if (parsed.tree) {
    SelectionCode code = compile_selection(parsed.tree.get());
    for (uint32_t truth = 0; truth < 8; ++truth) {
      auto line_true = [truth](uint32_t line) { return ((truth >> (line % 3)) & 1) != 0; };
      if (run_selection(code, line_true) != evaluate_selection(*parsed.tree, line_true)) std::abort();
    }
  }
  std::vector<SelectionLine> lines = {{.kind = 8, .number = 1, .has_right = true},
                                      {.kind = 9, .number = 2, .switched_off = true},
                                      {.kind = 8, .number = 3, .empty = true}};
  build_selection(text, text, lines);
  if (size >= 6) decode_pointer_record(data, static_cast<uint32_t>(size - 6));
  return 0;
}
