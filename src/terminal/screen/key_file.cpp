/*
 * Turns key file text into the inputs that a headless backend plays back. load_key_file reads the
 * whole file, parse_key_file walks it line by line, and parse_line picks an entry's form by its
 * opening characters, with a key code as the last choice. The inputs gather in a local vector and
 * reach the backend only after the whole text has parsed, so a file with one bad line queues
 * nothing.
 */
#include "terminal/screen/key_file.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/text_utils.h"
#include "terminal/profile/text_lines.h"

namespace vorn {

namespace {

// How much of a line that cannot be read its error shows.
constexpr size_t kShownLineMax = 60;

// The escapes of raw lines and texts.
bool unescape(std::string_view text, std::string* out) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out->push_back(text[i]);
      continue;
    }
    // Steps onto the character after the backslash; a backslash that ends the text has none, and
    // the whole text fails.
    if (++i == text.size()) return false;
    switch (text[i]) {
      case 'e': out->push_back('\x1B'); break;
      case 'r': out->push_back('\r'); break;
      case 'n': out->push_back('\n'); break;
      case 't': out->push_back('\t'); break;
      case '\\': out->push_back('\\'); break;
      case '"': out->push_back('"'); break;
      case 'x': {
        // Exactly two digits are needed, and one past the end counts as -1. \x41 gives 4 * 16 + 1
        // = 65, the letter A; a third digit would be plain text.
        const int hi = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

bool parse_number(std::string_view text, long low, long high, long* out) {
  const std::string s(text);
  char* end = nullptr;
  // Base 0 lets the prefix decide: 0x170 is 368, 12 is twelve, and a leading 0 means octal. A
  // number too big for a long comes back as its largest or smallest value, which the range test
  // then refuses, and *end catches anything left after the digits.
  const long v = std::strtol(s.c_str(), &end, 0);
  if (s.empty() || *end || v < low || v > high) return false;
  *out = v;
  return true;
}

// Splits at the first blank, so "5 12" gives row 5 and column 12. Both numbers are read before *m
// is written, so a failure leaves it as it was.
bool parse_cell(std::string_view text, MouseReport* m) {
  text = trim_line(text);
  const size_t blank = text.find(' ');
  long row, col;
  if (blank == std::string_view::npos || !parse_number(trim_line(text.substr(0, blank)), 0, 0xFFFF, &row) ||
      !parse_number(trim_line(text.substr(blank + 1)), 0, 0xFFFF, &col))
    return false;
  m->row = static_cast<uint16_t>(row);
  m->col = static_cast<uint16_t>(col);
  return true;
}

bool parse_line(std::string_view line, std::vector<TermInput>* inputs) {
  if (line.starts_with('"')) {
    // The length test is for a lone quote mark, which would otherwise count as both the opening
    // and the closing one.
    if (line.size() < 2 || !line.ends_with('"')) return false;
    TermInput in = TermInput::of(TermInput::Kind::bytes);
    if (!unescape(line.substr(1, line.size() - 2), &in.bytes)) return false;
    inputs->push_back(std::move(in));
    return true;
  }
  if (line.starts_with("raw ")) {
    TermInput in = TermInput::of(TermInput::Kind::bytes);
    // An empty raw entry is an error, whereas "" above is accepted and queues an input without
    // bytes.
    if (!unescape(trim_line(line.substr(4)), &in.bytes) || in.bytes.empty()) return false;
    inputs->push_back(std::move(in));
    return true;
  }
  const bool dclick = line.starts_with("dclick ");
  if (dclick || line.starts_with("click ")) {
    MouseReport m;
    if (!parse_cell(line.substr(dclick ? 7 : 6), &m)) return false;
    TermInput in = TermInput::of(TermInput::Kind::mouse);
    if (dclick) {
      m.action = MouseReport::Action::double_click;
      in.mouse = m;
      inputs->push_back(in);
      return true;
    }
    // One click line becomes two inputs on the same cell, the press and then the release; a double
    // click above is a single input.
    m.action = MouseReport::Action::press;
    in.mouse = m;
    inputs->push_back(in);
    in.mouse.action = MouseReport::Action::release;
    inputs->push_back(in);
    return true;
  }
  long code;
  if (!parse_number(line, 1, 0xFFFE, &code)) return false;
  TermInput in = TermInput::of(TermInput::Kind::key);
  in.key = static_cast<uint16_t>(code);
  inputs->push_back(in);
  return true;
}

}  // namespace

bool parse_key_file(std::string_view text, std::vector<TermInput>* inputs, std::string* error) {
  int number = 0;
  while (!text.empty()) {
    // Comments and blank lines count too, so the number in an error is the line's place in the
    // file.
    ++number;
    const std::string_view line = trim_line(next_line(&text));
    if (line.empty() || line.starts_with('#')) continue;
    // Entries read before the bad line stay in *inputs; the caller has to drop them.
    if (!parse_line(line, inputs)) {
      *error = "line " + std::to_string(number) + ": cannot read \"" + ut_printable(line, kShownLineMax) + "\"";
      return false;
    }
  }
  return true;
}

bool load_key_file(const std::string& path, HeadlessBackend* backend, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open the key file " + path;
    return false;
  }
  // A directory opens like a file but reads as nothing, which would pass
  // for an empty key file and end the run as if its keys were used up.
  in.peek();
  if (in.bad()) {
    *error = "cannot read the key file " + path;
    return false;
  }
  std::ostringstream text;
  // An empty file only sets the fail bit of text here; its string is still empty, which parses as
  // no inputs and succeeds.
  text << in.rdbuf();
  std::vector<TermInput> inputs;
  if (!parse_key_file(text.str(), &inputs, error)) {
    *error = path + ", " + *error;
    return false;
  }
  for (TermInput& input : inputs) backend->push(std::move(input));
  return true;
}

}  // namespace vorn
