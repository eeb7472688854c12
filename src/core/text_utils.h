// Helpers for fixed-width, blank-padded, unterminated texts, and the other
// small routines every module shares (hex dump, rectangle split).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace vorn {

// Width without the trailing blanks (0 for an all-blank text).
int ut_trim_len(const char* text, int width);

// Copies text up to its terminator (looked for within width) and blank-pads
// the field; without a terminator within width, copies exactly width bytes.
void ut_cpy_pad(char* field, const char* text, int width);

// True when all count characters equal c (true for count 0).
bool ut_all_chr(const char* text, char c, int count);

// True when the 60-byte area (a mask or a name field of a design record) is
// all blanks or all zero bytes. The conversion blocks and the editors ask it.
bool se_is_blank60(const char* area);

// First occurrence of c within count characters, or null.
const char* ut_find_chr(const char* text, char c, int count);

// Copies text without its trailing blanks into field at offset
// (width - trimmed length) / 2; the rest of the field is left alone. A text
// longer than the field is cut to the field.
void ut_center(char* field, int width, const char* text, int length);

// Copies min(dest_len, src_len) bytes: mode 'U' as they are, 'L' lower-cased,
// 'C' first as it is and the rest lower-cased. Returns the copied length; any
// other mode is an internal error and copies nothing (returns 0).
int cpy_case(char mode, char* dest, int dest_len, const char* src, int src_len);

// The text with every byte outside printable ASCII shown as "?", cut to
// max bytes with "..." after it: a text read from a file or a peer, fit to
// be written into a message or a log without steering the terminal.
std::string ut_printable(std::string_view text, size_t max = std::string_view::npos);

// Hex dump of data in lines of 16 bytes, with an optional title.
void ut_hex_dump(const char* title, const void* data, int length, FILE* out = stdout);

// -1 for four blanks; else the decimal value of the digits, others skipped.
int ut_atoi4(const char* four);

struct RectPoint {
  int32_t a;
  int32_t b;
};
struct Rect {
  RectPoint start;  // top-left, inclusive
  RectPoint end;    // bottom-right, inclusive
};
struct RectSplit {
  uint32_t count;          // pieces after the intersection, 0..4
  RectPoint starts[5];     // the intersection first, then the pieces
  RectPoint ends[5];
};

// False when p and q do not overlap; else the intersection and the parts of
// q outside p (before and after p in a, then before and after p in b).
bool ut_rect_split(const Rect& p, const Rect& q, RectSplit* out);

}  // namespace vorn
