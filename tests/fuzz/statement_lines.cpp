// Statement display lines: typed into the editor, written in seed sources,
// and made from stored STMT records. The first byte chooses: even, the rest
// is a display line read back; odd, the rest is a 152-byte STMT record shown
// and its line read back into it. Bit 1 makes the process an OUTPUT process.
// Whatever a line reads as, showing it and reading it again gives the same
// statement: a load and save changes nothing.
#include <cstring>

#include "editors/display_line.h"
#include "editors/statement_parser.h"
#include "fuzz_support.h"

using namespace vorn;

namespace {

bool read_back(se_blk& blk, dstmt& s) {
  int col = 0, appl = 0;
  return se_degen_stmt(blk, s, &col, &appl);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  fuzz::Input in(data, size);
  const uint8_t mode = in.byte();
  se_blk blk;
  blk.bold = (mode & 2) != 0;
  dstmt s = blank_statement();
  if (mode & 1) {
    const std::string_view rec = in.take(kStmtLen);
    std::memcpy(s.bytes.data(), rec.data(), rec.size());
    se_gen_stmt(blk, s, 0, false);
  } else {
    std::memset(blk.line, ' ', sizeof blk.line);
    const std::string_view line = in.take(kLineLen);
    std::memcpy(blk.line, line.data(), line.size());
  }
  if (!read_back(blk, s)) return 0;
  // Shown and read again: the same bytes. A typed line is read into a
  // fresh statement; a stored one into itself, which keeps what its line
  // cannot show.
  const dstmt first = s;
  se_gen_stmt(blk, s, 0, false);
  dstmt again = blank_statement();
  std::memcpy(again.bytes.data(), first.bytes.data(), kStmtCondOffset);
  if (mode & 1) again = first;
  if (!read_back(blk, again)) __builtin_trap();
  if (std::memcmp(again.cond(), first.cond(), 5) != 0 || again.verb() != first.verb() ||
      std::memcmp(again.operands(), first.operands(), kOperandAreaLen) != 0)
    __builtin_trap();
  return 0;
}
