// The SUMMARY text as every reader parses it: any bytes either give blocks
// that write back to a text that parses to the same blocks, or a fault with
// the line it lies on.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "dictionary/summary_file.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<SummaryBlock> blocks;
  SummaryError error;
  if (!parse_summary(text, &blocks, &error)) {
    if (error.line == 0 || error.fault == SummaryFault::none) std::abort();
    return 0;
  }
  std::string again = summary_header();
  for (const SummaryBlock& b : blocks) again += write_summary_block(b);
  std::vector<SummaryBlock> reread;
  if (!parse_summary(again, &reread, &error) || reread != blocks) std::abort();
  for (SummaryBlock& b : blocks) {
    summary_image_to_portable(b.initial.data(), b.initial.size(), b.fields);
    summary_image_from_portable(b.null_image.data(), b.null_image.size(), b.fields);
  }
  return 0;
}
