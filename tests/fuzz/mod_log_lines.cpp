// The lines of a modification log (STDMLOG) as its reader takes them: any
// bytes, cut into lines of the stored length (the last one maybe shorter),
// either group into operations whose lines encode back to the same bytes,
// or are refused with the number of a line that exists and a reason.
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "runtime/types/input/modification_log_record.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::span<const uint8_t>> lines;
  for (size_t at = 0; at < size; at += kMlogRec.size)
    lines.emplace_back(data + at, std::min<size_t>(kMlogRec.size, size - at));
  const MlogParsed parsed = parse_mlog(lines);
  if (parsed.bad_line) {
    if (parsed.bad_line > lines.size() || parsed.why.empty() || !parsed.entries.empty()) std::abort();
    return 0;
  }
  size_t line = 0;
  const auto same_bytes = [&](const MlogLine& l) {
    const MlogImage image = encode_mlog_line(l);
    return std::memcmp(image.data(), lines[line++].data(), image.size()) == 0;
  };
  for (const MlogEntry& entry : parsed.entries) {
    if (entry.header.operation == mlog_op::kField || !same_bytes(entry.header)) std::abort();
    for (const MlogLine& field : entry.fields)
      if (field.operation != mlog_op::kField || !same_bytes(field)) std::abort();
  }
  if (line != lines.size()) std::abort();
  return 0;
}
