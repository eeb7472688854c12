// A small INI document: "[section]" headers and "key=value" lines.
//
// Sections and keys are found without regard to ASCII case, blanks around
// keys and values do not count, and a value in matching double quotes loses
// them (as the profile strings of the system this engine came from read
// them). Everything else in the file (comments, unknown lines, order) is
// kept as it was when the document is written back; a changed value rewrites
// only its own line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

class IniFile {
 public:
  static IniFile parse(std::string_view text);
  std::string text() const;

  std::optional<std::string> get(std::string_view section, std::string_view key) const;
  // Sets a value, adding the key (at the end of its section) or the section
  // (at the end) when missing. Line ends in names or values become blanks,
  // and "]" in a section name too, so nothing can add lines of its own.
  void set(std::string_view section, std::string_view key, std::string_view value);

  // Reads a file; a missing file is an empty document. False when it exists
  // but cannot be read.
  static bool load(const std::string& path, IniFile* out);
  // Writes the document to a new file beside path and puts it in place, so a
  // reader sees the old or the new file whole. False on failure.
  bool save(const std::string& path) const;

 private:
  struct Line {
    std::string raw;   // the line as read or written
    std::string key;   // trimmed key, empty for other lines
    std::string value;
  };
  struct Section {
    std::string name;  // empty for the lines before the first header
    std::string header;
    std::vector<Line> lines;
  };
  Section* find(std::string_view section);
  const Section* find(std::string_view section) const;

  std::vector<Section> sections_{Section{}};
};

}  // namespace vorn
