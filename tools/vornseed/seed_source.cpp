#include "vornseed/seed_source.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vorn::seed {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Every line and both sides of every "=" are trimmed: compared a character
// at a time against the three blanks, rather than searched for in a set.
std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '[' || c == ']';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The empty lines of the text ("\n\n"); lines of blanks alone are not counted.
size_t count_blank_lines(std::string_view text) {
  size_t n = 0;
  for (size_t at = text.find("\n\n"); at != std::string_view::npos; at = text.find("\n\n", at + 1)) ++n;
  return n;
}

}  // namespace

std::string unquote(std::string_view v, std::string& out) {
  if (v.size() < 2 || v.back() != '"') return "a quoted text must end with a quote";
  v = v.substr(1, v.size() - 2);
  out.clear();
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (c == '"') return "a quote inside a quoted text must be written \\\"";
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == v.size()) return "a backslash ends the quoted text";
    const char e = v[i];
    if (e == '\\' || e == '"') {
      out += e;
    } else if (e == 'x') {
      const int hi = i + 1 < v.size() ? hex_digit(v[i + 1]) : -1;
      const int lo = i + 2 < v.size() ? hex_digit(v[i + 2]) : -1;
      if (hi < 0 || lo < 0) return "\\x must be followed by two hexadecimal digits";
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      return std::string("unknown escape \\") + e + " (use \\\\, \\\" or \\xHH)";
    }
  }
  return {};
}

namespace {

// Parses one "name = value" line; empty error text on success. `indent`
// is the number of characters before the line's first one in the source.
std::string parse_line(std::string_view line, size_t indent, SeedField& f) {
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return "expected \"name = value\"";
  std::string_view name = line.substr(0, eq);
  f.append = false;
  if (!name.empty() && name.back() == '+') {
    f.append = true;
    name.remove_suffix(1);
  }
  name = trim(name);
  if (name.empty()) return "a field name is missing before \"=\"";
  for (char c : name)
    if (!is_name_char(c))
      return "\"" + std::string(name) + "\" is not a field name (lower-case letters, digits, _ . [ ])";
  f.name.assign(name);
  const std::string_view value = trim(line.substr(eq + 1));
  const size_t at = value.empty() ? line.size() : static_cast<size_t>(value.data() - line.data());
  f.value_column = static_cast<uint32_t>(indent + at + 1);
  if (!value.empty() && value.front() == '"') {
    ++f.value_column;
    return unquote(value, f.value);
  }
  f.value.assign(value);
  return {};
}

// Reads a text block by block from a place in it. A block is filled in
// place: the fields and strings of the block before are written over, so
// that blocks of one shape (the records of one file) need no allocation.
class BlockReader {
 public:
  BlockReader(const std::string& path, std::string_view text, size_t pos, uint32_t line_no,
              std::vector<SeedError>& errors)
      : path_(path), text_(text), pos_(pos), line_no_(line_no), errors_(errors) {}

  // The next block without faults into `b`; the faults of the blocks
  // passed over go into the errors. False at the end of the text.
  bool next(SeedBlock& b) {
    size_t n = 0;  // fields of the block so far
    bool bad = false;
    while (!done_) {
      size_t nl = text_.find('\n', pos_);
      if (nl == std::string_view::npos) nl = text_.size();
      const std::string_view raw = text_.substr(pos_, nl - pos_);
      done_ = nl == text_.size();
      pos_ = nl + 1;
      ++line_no_;
      const std::string_view line = trim(raw);
      if (line.empty()) {
        if (n != 0 && !bad) return ended(b, n);
        n = 0;
        bad = false;
        continue;
      }
      if (line.front() == '#') continue;
      if (n == b.fields.size()) b.fields.emplace_back();
      SeedField& f = b.fields[n];
      f.line = line_no_;
      const std::string err = parse_line(line, static_cast<size_t>(line.data() - raw.data()), f);
      if (!err.empty()) {
        errors_.push_back({path_, line_no_, err});
        bad = true;
        continue;
      }
      if (n == 0) b.line = line_no_;
      ++n;
    }
    return n != 0 && !bad && ended(b, n);
  }

  size_t pos() const { return done_ ? text_.size() : pos_; }
  uint32_t line_no() const { return line_no_; }

 private:
  static bool ended(SeedBlock& b, size_t n) {
    b.fields.resize(n);
    return true;
  }

  const std::string& path_;
  std::string_view text_;
  size_t pos_;
  uint32_t line_no_;
  std::vector<SeedError>& errors_;
  bool done_ = false;
};

// parse_source, with the records of a header naming `records_later` left
// in the text (SeedSource::records_unread): true, and out.records_at says
// where they begin.
bool parse(std::string_view path, std::string_view text, SeedSource& out, std::vector<SeedError>& errors,
           std::string_view records_later) {
  out = SeedSource{};
  out.path = std::string(path);
  const size_t errors_before = errors.size();
  BlockReader reader(out.path, text, 0, 0, errors);
  // The first block is the header; it names the target file.
  const bool header = reader.next(out.header) && out.header.fields.front().name == "file";
  if (header && !records_later.empty() && out.header_value("file") == records_later) {
    out.records_unread = true;
    out.records_at = reader.pos();
    out.records_line = reader.line_no();
    return errors.size() == errors_before;
  }
  // As many blocks as blank lines, near enough: the list made once at its
  // size, rather than grown by copies that leave the heap's free space in
  // pieces every later allocation of the parse has to search.
  std::vector<SeedBlock> blocks;
  blocks.reserve(count_blank_lines(text.substr(reader.pos())) + 1);
  SeedBlock block;
  while (reader.next(block)) {
    const size_t fields = block.fields.size();
    blocks.push_back(std::move(block));
    block = SeedBlock{};
    // The next block is likely of the same size (records of one file).
    block.fields.reserve(fields);
  }
  if (!header) {
    const uint32_t at = out.header.fields.empty() ? 1 : out.header.line;
    out.header = SeedBlock{};
    if (errors.size() == errors_before)
      errors.push_back({out.path, at, "the first block must begin with \"file = <name of the file>\""});
    return false;
  }
  out.records = std::move(blocks);
  return errors.size() == errors_before;
}

// The first bytes of a source read for its header.
constexpr size_t kHeadBytes = 64 * 1024;

// Reads at most `most` bytes of the file from `from` into `out`, in one
// piece; `whole` says whether that reached the file's end.
bool read_text(const std::string& path, size_t from, size_t most, std::string& out, bool& whole) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<size_t>(size) < from) return false;
  const size_t length = std::min(static_cast<size_t>(size) - from, most);
  whole = length == static_cast<size_t>(size) - from;
  out.assign(length, '\0');
  in.seekg(static_cast<std::streamoff>(from), std::ios::beg);
  return static_cast<bool>(in.read(out.data(), static_cast<std::streamsize>(length)));
}

}  // namespace

std::string SeedError::text() const {
  std::ostringstream s;
  s << file << ':';
  if (line != 0) s << line << ':';
  if (line != 0 && column != 0) s << column << ':';
  s << ' ' << message;
  return s.str();
}

std::string SeedSource::header_value(std::string_view name) const {
  for (const SeedField& f : header.fields)
    if (f.name == name) return f.value;
  return {};
}

bool parse_source(std::string_view path, std::string_view text, SeedSource& out, std::vector<SeedError>& errors) {
  return parse(path, text, out, errors, {});
}

bool read_source(const std::string& path, SeedSource& out, std::vector<SeedError>& errors,
                 std::string_view records_later) {
  std::string text;
  if (!records_later.empty()) {
    // A header is in the first lines: a source whose records are read later
    // is not read beyond them now (a DATA source of many records is tens of
    // megabytes, and a run that is handed its records built never reads
    // them). A header the first piece does not end is read with the rest.
    std::vector<SeedError> head_errors;
    bool whole = false;
    if (!read_text(path, 0, kHeadBytes, text, whole)) {
      errors.push_back({path, 0, "cannot be read"});
      return false;
    }
    const bool ok = parse(path, text, out, head_errors, records_later);
    // The header ended in the piece when the text after it begins there.
    if (whole || (out.records_unread && out.records_at < text.size())) {
      errors.insert(errors.end(), head_errors.begin(), head_errors.end());
      return ok;
    }
  }
  bool whole = false;
  if (!read_text(path, 0, SIZE_MAX, text, whole)) {
    errors.push_back({path, 0, "cannot be read"});
    return false;
  }
  return parse(path, text, out, errors, records_later);
}

namespace {

// The records of a source are read a piece at a time into one buffer used
// again and again: a source of many records held whole would fault in
// fresh memory for every byte of it.
constexpr size_t kRecordPieceBytes = 1024 * 1024;

// Where the last blank line of a text ends (before its newline), so that
// the text up to there holds whole blocks; npos when no complete line of
// it is blank.
size_t end_of_last_blank_line(std::string_view text) {
  size_t end = text.rfind('\n');
  while (end != std::string_view::npos) {
    const size_t start = end == 0 ? 0 : text.rfind('\n', end - 1);
    const size_t first = start == std::string_view::npos || end == 0 ? 0 : start + 1;
    if (trim(text.substr(first, end - first)).empty()) return end;
    if (first == 0) break;
    end = first - 1;
  }
  return std::string_view::npos;
}

// The file opened at `from`, which must lie within it; `rest` is what
// follows.
bool open_at(const std::string& path, size_t from, std::ifstream& in, size_t& rest) {
  in.open(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<size_t>(size) < from) return false;
  rest = static_cast<size_t>(size) - from;
  in.seekg(static_cast<std::streamoff>(from), std::ios::beg);
  return static_cast<bool>(in);
}

}  // namespace

void for_each_record(const SeedSource& src, std::vector<SeedError>& errors,
                     const std::function<void(const SeedBlock&)>& each) {
  if (!src.records_unread) {
    for (const SeedBlock& block : src.records) each(block);
    return;
  }
  std::ifstream in;
  size_t rest = 0;
  if (!open_at(src.path, src.records_at, in, rest)) {
    errors.push_back({src.path, 0, "cannot be read"});
    return;
  }
  // Each piece is parsed up to its last blank line, where a block ends and
  // the reader's state is that of a fresh one; the rest waits for the next
  // piece. A block longer than the buffer makes it grow. A small source
  // takes a buffer of its size (and one byte more, so that its one read
  // meets the end).
  std::vector<char> buffer(std::min(kRecordPieceBytes, rest + 1));
  size_t held = 0;
  uint32_t line = src.records_line;
  SeedBlock block;
  for (;;) {
    if (held == buffer.size()) buffer.resize(buffer.size() * 2);
    in.read(buffer.data() + held, static_cast<std::streamsize>(buffer.size() - held));
    held += static_cast<size_t>(in.gcount());
    if (in.bad()) {
      errors.push_back({src.path, 0, "cannot be read"});
      return;
    }
    const bool at_end = in.eof();
    const std::string_view text(buffer.data(), held);
    const size_t cut = at_end ? held : end_of_last_blank_line(text);
    if (cut == std::string_view::npos) continue;
    BlockReader reader(src.path, text.substr(0, cut), 0, line, errors);
    while (reader.next(block)) each(block);
    if (at_end) return;
    line = reader.line_no();
    const size_t next = cut + 1;  // after the blank line's newline
    std::memmove(buffer.data(), buffer.data() + next, held - next);
    held -= next;
  }
}

}  // namespace vorn::seed
