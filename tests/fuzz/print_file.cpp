// Print files as the print view reads them back: any bytes as a print file
// in the user's print directory, read line by line to the end and then
// positioned on pages and lines the input asks for. Every line read holds
// at most the characters the reader keeps, its attribute words stay within
// their area, and reading always ends.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/control_block.h"
#include "fuzz_support.h"
#include "runtime/print/print_manager.h"

using namespace vorn;

namespace {

struct Line {
  char text[kPrintLineChars + 1];
  uint32_t attributes[kPrintLineChars + 1];
  pm_line line;
  Line() {
    line.text = text;
    line.attributes = attributes;
    text[kPrintLineChars] = '#';
    attributes[kPrintLineChars] = 0xFEEDu;
  }
  // The guard element past the reader's area is untouched.
  void check() const {
    if (line.length > kPrintLineChars || text[kPrintLineChars] != '#' || attributes[kPrintLineChars] != 0xFEEDu)
      std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  static std::string root;
  if (root.empty()) {
    root = fuzz::scratch_dir();
    ctl.data_path = {static_cast<uint16_t>(root.size()), root.c_str()};
    std::memcpy(ctl.user_id, "FZZ", 3);
    std::filesystem::create_directories(root + "/PRINT/FZZ");
  }
  fuzz::Input input(data, size);
  const uint8_t page_wanted = input.byte();
  const uint8_t line_wanted = input.byte();
  fuzz::write_file(root + "/PRINT/FZZ/FUZZ0000", input.rest());

  pm_req req;
  pm_reset_request(&req);
  std::memcpy(req.name, "FUZZ0000", 8);
  std::memcpy(req.glyph, "amw", 3);
  req.glyph_length = 3;
  if (!pm_open(&req)) std::abort();
  Line l;
  size_t lines = 0;
  while (pm_read_next(&req, &l.line)) {
    l.check();
    if (++lines > size + 1) std::abort();  // every line takes at least one byte
  }
  if (req.error != kPrintEndOfFile) std::abort();

  req.pages = page_wanted % 8;
  req.line = 0;
  if (pm_goto_page(&req, &l.line) && req.pages != page_wanted % 8 && page_wanted % 8 != 0) std::abort();
  l.check();
  req.pages = 0;
  req.line = line_wanted;
  (void)pm_goto_page(&req, &l.line);
  l.check();
  if (!pm_close(&req)) std::abort();
  return 0;
}
