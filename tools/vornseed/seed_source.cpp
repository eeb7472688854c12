#include "vornseed/seed_source.h"

#include <fstream>
#include <sstream>

namespace vorn::seed {

namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view trim(std::string_view s) {
  const size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(kBlanks);
  return s.substr(b, e - b + 1);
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
  f.name = std::string(name);
  const std::string_view value = trim(line.substr(eq + 1));
  const size_t at = value.empty() ? line.size() : static_cast<size_t>(value.data() - line.data());
  f.value_column = static_cast<uint32_t>(indent + at + 1);
  if (!value.empty() && value.front() == '"') {
    ++f.value_column;
    return unquote(value, f.value);
  }
  f.value = std::string(value);
  return {};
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
  out = SeedSource{};
  out.path = std::string(path);
  const size_t errors_before = errors.size();
  std::vector<SeedBlock> blocks;
  // As many blocks as blank lines, near enough: the list made once at its
  // size, rather than grown by copies that leave the heap's free space in
  // pieces every later allocation of the parse has to search.
  blocks.reserve(count_blank_lines(text) + 1);
  SeedBlock cur;
  bool cur_bad = false;
  auto end_block = [&] {
    const size_t fields = cur.fields.size();
    if (fields != 0 && !cur_bad) blocks.push_back(std::move(cur));
    cur = SeedBlock{};
    // The next block is likely of the same size (records of one file).
    cur.fields.reserve(fields);
    cur_bad = false;
  };

  uint32_t line_no = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view raw = text.substr(pos, nl - pos);
    pos = nl + 1;
    ++line_no;
    const std::string_view line = trim(raw);
    if (line.empty()) {
      end_block();
      if (nl == text.size()) break;
      continue;
    }
    if (line.front() == '#') continue;
    SeedField f;
    f.line = line_no;
    const std::string err = parse_line(line, static_cast<size_t>(line.data() - raw.data()), f);
    if (!err.empty()) {
      errors.push_back({out.path, line_no, err});
      cur_bad = true;
      continue;
    }
    if (cur.fields.empty()) cur.line = line_no;
    cur.fields.push_back(std::move(f));
    if (nl == text.size()) break;
  }
  end_block();

  // The first block is the header; it names the target file.
  if (blocks.empty() || blocks.front().fields.front().name != "file") {
    const uint32_t at = blocks.empty() ? 1 : blocks.front().line;
    if (errors.size() == errors_before)
      errors.push_back({out.path, at, "the first block must begin with \"file = <name of the file>\""});
    return false;
  }
  out.header = std::move(blocks.front());
  blocks.erase(blocks.begin());
  out.records = std::move(blocks);
  return errors.size() == errors_before;
}

bool read_source(const std::string& path, SeedSource& out, std::vector<SeedError>& errors) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errors.push_back({path, 0, "cannot be read"});
    return false;
  }
  // Read whole in one piece: a DATA source of many records is megabytes.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size < 0 || !in.read(text.data(), size)) {
    errors.push_back({path, 0, "cannot be read"});
    return false;
  }
  return parse_source(path, text, out, errors);
}

}  // namespace vorn::seed
