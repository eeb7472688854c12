/*
 * Turns a block of screen lines into one record per non-blank line. The fields are split into
 * lines, a starting row and a shared key; the key is tried out once, then build_image makes each
 * record from a copy of it plus row number and text.
 */
#include "vornseed/seed_rows.h"

#include <charconv>

namespace vorn::seed {

namespace {

constexpr std::string_view kLine = "line";

bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

}  // namespace

bool build_rows(const ImageRequest& req, const SeedBlock& block, std::vector<std::vector<uint8_t>>& images,
                std::vector<SeedError>& errors) {
  bool ok = true;
  auto fail = [&](uint32_t line, std::string msg) {
    errors.push_back({*req.path, line, std::move(msg)});
    ok = false;
  };
  // The block's own fields make the key of every record; "row" the first
  // row's number.
  SeedBlock key{block.line, {}};
  std::vector<const SeedField*> lines;
  uint32_t row = 1;
  for (const SeedField& f : block.fields) {
    if (f.name == kLine) {
      if (f.append) fail(f.line, "a line is given whole: \"line +=\" is not taken");
      else lines.push_back(&f);
    } else if (f.name == "text") {
      fail(f.line, "the text of a ROW block is given as its lines (\"line = ...\")");
    } else if (f.name == "row") {
      // The whole value must be digits: "3x" stops early and "-1" does not parse, so both fail.
      const auto [end, ec] = std::from_chars(f.value.data(), f.value.data() + f.value.size(), row);
      if (ec != std::errc() || end != f.value.data() + f.value.size() || row == 0)
        fail(f.line, "row: \"" + f.value + "\" is not a row number (1 and up)");
    } else {
      key.fields.push_back(f);
    }
  }
  if (lines.empty()) fail(block.line, "this ROW block gives no line");

  images.clear();
  // The key is checked once, also for a block whose lines are all blank.
  {
    SeedBlock probe = key;
    probe.fields.push_back({"row", std::to_string(row), false, block.line, 0});
    std::vector<uint8_t> image;
    // Runs before ok is tested, so errors in the key are reported together with those found above.
    if (!build_image(req, probe, image, errors)) return false;
  }
  if (!ok) return false;
  for (const SeedField* l : lines) {
    // Counts before the blank test: from row 5, three lines with the second blank give records 5
    // and 7.
    const uint32_t this_row = row++;
    if (blank(l->value)) continue;
    SeedBlock one = key;
    one.fields.push_back({"row", std::to_string(this_row), false, l->line, 0});
    one.fields.push_back({"text", l->value, false, l->line, l->value_column});
    std::vector<uint8_t> image;
    // A failed line does not stop the rest, so images may be partly filled when the answer is
    // false.
    if (build_image(req, one, image, errors)) images.push_back(std::move(image));
    else ok = false;
  }
  return ok;
}

}  // namespace vorn::seed
