/*
 * Reads, edits and rewrites ini text while keeping the lines it does not understand. Parsing sorts
 * lines into sections, each line holding its raw text beside the key and value taken from it.
 * Lookups use the key and value and writing uses the raw text, so comments and spacing survive an
 * edit elsewhere. Edits stay in memory until a save replaces the file.
 */
#include "terminal/profile/ini_file.h"

#include <cstdio>

#include "platform/os_error.h"
#include "platform/temp_file.h"
#include "terminal/profile/text_lines.h"

namespace vorn {

namespace {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A line break in a name or value would start another line at the next parse, and a "]" would end
// a section name early, so each becomes a blank.
std::string one_line(std::string_view text, bool in_header) {
  std::string out(trim_line(text));
  for (char& c : out)
    if (c == '\n' || c == '\r' || (in_header && c == ']')) c = ' ';
  return out;
}

}  // namespace

IniFile IniFile::parse(std::string_view text) {
  IniFile ini;
  while (!text.empty()) {
    const std::string_view raw = next_line(&text);
    const std::string_view line = trim_line(raw);
    // Line ends of either kind are written back as "\n".
    std::string_view kept = raw;
    while (kept.ends_with('\r')) kept.remove_suffix(1);
    Line entry{std::string(kept), {}, {}};
    if (line.starts_with('[') && line.find(']') != std::string_view::npos) {
      Section section;
      // The name ends at the first "]": "[ Keys ] x" is section "Keys", while the header keeps its
      // full text.
      section.name = std::string(trim_line(line.substr(1, line.find(']') - 1)));
      section.header = entry.raw;
      ini.sections_.push_back(std::move(section));
      continue;
    }
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos && !line.starts_with(';') && !line.starts_with('#')) {
      entry.key = std::string(trim_line(line.substr(0, eq)));
      std::string_view value = trim_line(line.substr(eq + 1));
      // One pair of quotes is dropped; the size test keeps a lone quote from counting as both
      // ends.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      entry.value = std::string(value);
    }
    ini.sections_.back().lines.push_back(std::move(entry));
  }
  return ini;
}

std::string IniFile::text() const {
  std::string out;
  for (const Section& section : sections_) {
    if (!section.header.empty()) out.append(section.header).push_back('\n');
    for (const Line& line : section.lines) out.append(line.raw).push_back('\n');
  }
  return out;
}

// Index 0 holds the lines before any header, so the search starts at 1. Of sections with the same
// name, the first is found.
IniFile::Section* IniFile::find(std::string_view section) {
  for (size_t i = 1; i < sections_.size(); ++i)
    if (same_name(sections_[i].name, section)) return &sections_[i];
  return nullptr;
}

const IniFile::Section* IniFile::find(std::string_view section) const {
  return const_cast<IniFile*>(this)->find(section);
}

std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
  const Section* s = find(trim_line(section));
  if (!s) return std::nullopt;
  for (const Line& line : s->lines)
    if (!line.key.empty() && same_name(line.key, trim_line(key))) return line.value;
  return std::nullopt;
}

void IniFile::set(std::string_view section_name, std::string_view key_name, std::string_view value_text) {
  const std::string name = one_line(section_name, true);
  const std::string key = one_line(key_name, false);
  const std::string value = one_line(value_text, false);
  Section* section = find(name);
  if (!section) {
    sections_.push_back(Section{name, "[" + name + "]", {}});
    section = &sections_.back();
  }
  Line fresh{key + "=" + value, key, value};
  size_t after_last_key = 0;
  for (size_t i = 0; i < section->lines.size(); ++i) {
    Line& line = section->lines[i];
    if (line.key.empty()) continue;
    if (same_name(line.key, key)) {
      line = std::move(fresh);
      return;
    }
    // A new key goes right after the last one: with a key at 0 and a blank line at 1 it is
    // inserted at 1, and the blank line stays below.
    after_last_key = i + 1;
  }
  section->lines.insert(section->lines.begin() + static_cast<std::ptrdiff_t>(after_last_key), std::move(fresh));
}

// *out is emptied first, so a failed open or read leaves no earlier content in it.
bool IniFile::load(const std::string& path, IniFile* out) {
  *out = IniFile{};
  std::FILE* f = std::fopen(path.c_str(), "rbe");
  if (!f) return last_os_error().kind == OsErrorKind::no_such_file;  // missing: an empty document
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return false;
  *out = parse(text);
  return true;
}

bool IniFile::save(const std::string& path) const {
  const size_t slash = path.rfind('/');
  // "/a.ini" gives "/" and "a.ini" gives ".". The temporary file shares the target's directory
  // because rename cannot cross file systems; until then the old file stays whole.
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string temp;
  std::FILE* f = create_temp_file(dir, ".vorn-ini-", &temp);
  if (!f) return false;
  const std::string body = text();
  const bool written = std::fwrite(body.data(), 1, body.size(), f) == body.size();
  if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace vorn
