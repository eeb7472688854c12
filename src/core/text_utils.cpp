/*
 * Trims, pads, compares, centres and converts characters in fields whose width is passed beside
 * them, and also dumps bytes in hex and splits one rectangle by another. The routines keep no
 * state of their own and can be called in any order. Trimming and comparing read whole words
 * through eight_bytes and finish the odd bytes singly; ut_center and ut_atoi4 build on them.
 */
#include "core/text_utils.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>

#include "core/control_block.h"
#include "core/error_report.h"

namespace vorn {

namespace {

// Eight bytes at a time: masks and values of up to a hundred characters are
// looked at for every item a report line converts.
constexpr uint64_t kEachByte = 0x0101010101010101ull;

// memcpy makes the load valid at any alignment. The bytes come in the machine's own order, which
// matters to ut_trim_len but not to a pattern of eight equal bytes.
uint64_t eight_bytes(const char* text) {
  uint64_t word;
  std::memcpy(&word, text, sizeof word);
  return word;
}

}  // namespace

int ut_trim_len(const char* text, int width) {
  constexpr uint64_t kBlanks = kEachByte * ' ';
  // Eight bytes at a time from the end; the last one that is not a blank
  // is told by the highest byte that differs from a blank, not by stepping
  // back over the blanks before it one at a time. Print lines are mostly
  // blanks on the right.
  for (; width >= 8; width -= 8) {
    const uint64_t other = eight_bytes(text + width - 8) ^ kBlanks;
    if (other == 0) continue;
    // On a little-endian machine the last character is the top byte. For "ABC" and five blanks,
    // 'C' xor ' ' is 0x63 in byte 2, so the highest set bit is 22, 22 / 8 is 2 and the result is 0
    // + 2 + 1 = 3.
    if constexpr (std::endian::native == std::endian::little) return width - 8 + (63 - std::countl_zero(other)) / 8 + 1;
    else return width - 8 + (63 - std::countr_zero(other)) / 8 + 1;
  }
  while (width > 0 && text[width - 1] == ' ') --width;
  return width;
}

void ut_cpy_pad(char* field, const char* text, int width) {
  // The search stops at a terminator, so a terminated text may be shorter than width.
  const void* end = std::memchr(text, '\0', static_cast<size_t>(width));
  const int n = end ? static_cast<int>(static_cast<const char*>(end) - text) : width;
  std::memcpy(field, text, static_cast<size_t>(n));
  std::memset(field + n, ' ', static_cast<size_t>(width - n));
}

bool ut_all_chr(const char* text, char c, int count) {
  // Without the cast a character above 0x7F could be sign-extended and spoil the repeated pattern.
  const uint64_t pattern = kEachByte * static_cast<unsigned char>(c);
  int i = 0;
  for (; i + 8 <= count; i += 8)
    if (eight_bytes(text + i) != pattern) return false;
  for (; i < count; ++i)
    if (text[i] != c) return false;
  return true;
}

bool se_is_blank60(const char* area) {
  static const char zeros[60] = {};
  // A mixture of blanks and zero bytes matches neither and does not count as blank.
  return std::memcmp(area, ctl.blanks, 60) == 0 || std::memcmp(area, zeros, 60) == 0;
}

const char* ut_find_chr(const char* text, char c, int count) {
  // A negative count would become a huge size_t, so it is answered as not found.
  return count > 0 ? static_cast<const char*>(std::memchr(text, c, static_cast<size_t>(count))) : nullptr;
}

void ut_center(char* field, int width, const char* text, int length) {
  const int n = std::min(ut_trim_len(text, length), width);
  if (n <= 0) return;
  // An odd blank falls to the right: three characters in a width of 10 start at offset 3.
  std::memcpy(field + (width - n) / 2, text, static_cast<size_t>(n));
}

int cpy_case(char mode, char* dest, int dest_len, const char* src, int src_len) {
  const int n = std::min(dest_len, src_len);
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  switch (mode) {
    case 'U':
      std::memmove(dest, src, static_cast<size_t>(n));
      return n;
    case 'L':
      for (int i = 0; i < n; ++i) dest[i] = lower(src[i]);
      return n;
    case 'C':
      for (int i = 0; i < n; ++i) dest[i] = i == 0 ? src[i] : lower(src[i]);
      return n;
    default:
      sys_err("UT", __LINE__, "cpy_case() - bad cnv type");
      return 0;
  }
}

std::string ut_printable(std::string_view text, size_t max) {
  const bool cut = text.size() > max;
  if (cut) text = text.substr(0, max);
  std::string out;
  out.reserve(text.size() + 3);
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    out += b >= 0x20 && b < 0x7F ? c : '?';
  }
  return cut ? out + "..." : out;
}

void ut_hex_dump(const char* title, const void* data, int length, FILE* out) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (title) std::fprintf(out, "%s:\n", title);
  std::fprintf(out, "        ");
  std::fprintf(out, "  0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F\n");
  for (int line = 0; line < length; line += 16) {
    std::fprintf(out, "%6X   ", static_cast<unsigned>(line));
    const int n = std::min(16, length - line);
    for (int i = 0; i < 16; ++i) {
      // Blanks fill up a short last row so that its character column stays in line.
      if (i < n) std::fprintf(out, "%02x ", bytes[line + i]);
      else std::fprintf(out, "   ");
    }
    for (int i = 0; i < 16; ++i) {
      const uint8_t c = i < n ? bytes[line + i] : ' ';
      std::fputc(c >= 32 && c <= 126 ? c : '.', out);
    }
    std::fputc('\n', out);
  }
}

int ut_atoi4(const char* four) {
  if (ut_all_chr(four, ' ', 4)) return -1;
  int v = 0;
  for (int i = 0; i < 4; ++i)
    if (four[i] >= '0' && four[i] <= '9') v = v * 10 + (four[i] - '0');
  return v;
}

bool ut_rect_split(const Rect& p, const Rect& q, RectSplit* out) {
  if (q.end.a < p.start.a || p.end.a < q.start.a || q.end.b < p.start.b || q.start.b > p.end.b)
    return false;
  const RectPoint is{std::max(p.start.a, q.start.a), std::max(p.start.b, q.start.b)};
  const RectPoint ie{std::min(p.end.a, q.end.a), std::min(p.end.b, q.end.b)};
  out->starts[0] = is;
  out->ends[0] = ie;
  uint32_t n = 0;
  auto add = [&](RectPoint s, RectPoint e) {
    ++n;
    out->starts[n] = s;
    out->ends[n] = e;
  };
  // Ends are inclusive, hence the - 1. With p (2,2)-(4,4) and q (1,1)-(5,5) the pieces are
  // (1,1)-(1,5), (5,1)-(5,5), (2,1)-(4,1) and (2,5)-(4,5), which with the 3 x 3 intersection cover
  // the 25 cells once.
  if (q.start.a < p.start.a) add({q.start.a, q.start.b}, {p.start.a - 1, q.end.b});
  if (q.end.a > p.end.a) add({p.end.a + 1, q.start.b}, {q.end.a, q.end.b});
  // The last two pieces keep to the intersection's range in a, since the corners already belong to
  // the first two.
  if (q.start.b < p.start.b) add({is.a, q.start.b}, {ie.a, p.start.b - 1});
  if (q.end.b > p.end.b) add({is.a, p.end.b + 1}, {ie.a, q.end.b});
  out->count = n;
  return true;
}

}  // namespace vorn
