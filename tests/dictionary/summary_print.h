// Readable failure output for the SUMMARY blocks of the tests.
#pragma once

#include <ostream>

#include "dictionary/summary_file.h"

namespace vorn {

// Prints the parts of a SUMMARY block for GoogleTest, which finds these overloads by
// argument-dependent lookup, so they must stay in the namespace of the types.
inline void PrintTo(const SummarySegment& s, std::ostream* os) {
  *os << "{" << s.element << " '" << s.order << "' " << s.field_no << " " << s.offset << " " << s.length << " "
      << s.type << "}";
}
inline void PrintTo(const SummaryKey& k, std::ostream* os) {
  *os << "{" << k.element << " '" << k.order << "' " << k.key_no << " " << k.flags << " [";
  for (const auto& s : k.segments) PrintTo(s, os);
  *os << "]}";
}
inline void PrintTo(const SummaryField& f, std::ostream* os) {
  *os << "{" << f.element << " " << f.count << " " << f.data_type << " " << f.offset << " " << f.length << "}";
}
// Shown as the writer's text, so a mismatch can be compared line by line.
inline void PrintTo(const SummaryBlock& b, std::ostream* os) {
  *os << write_summary_block(b);
}

}  // namespace vorn
