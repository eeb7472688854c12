#include "vornseed/seed_rows.h"

#include <charconv>

namespace vorn::seed {

namespace {

constexpr std::string_view kLine = "line";

bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

}  // namespace

bool build_rows(const ImageRequest& req, const SeedBlock& block, std::vector<std::vector<uint8_t>>& images,
                std::vector<SeedError>& errors) {
  auto fail = [&](uint32_t line, std::string msg) {
    errors.push_back({*req.path, line, std::move(msg)});
    return false;
  };
  // The block's own fields make the key of every record; "row" the first
  // row's number.
  SeedBlock key{block.line, {}};
  std::vector<const SeedField*> lines;
  uint32_t row = 1;
  for (const SeedField& f : block.fields) {
    if (f.name == kLine) {
      if (f.append) return fail(f.line, "a line is given whole: \"line +=\" is not taken");
      lines.push_back(&f);
    } else if (f.name == "text") {
      return fail(f.line, "the text of a ROW block is given as its lines (\"line = ...\")");
    } else if (f.name == "row") {
      const auto [end, ec] = std::from_chars(f.value.data(), f.value.data() + f.value.size(), row);
      if (ec != std::errc() || end != f.value.data() + f.value.size() || row == 0)
        return fail(f.line, "row: \"" + f.value + "\" is not a row number (1 and up)");
    } else {
      key.fields.push_back(f);
    }
  }
  if (lines.empty()) return fail(block.line, "this ROW block gives no line");

  images.clear();
  bool ok = true;
  for (const SeedField* l : lines) {
    const uint32_t this_row = row++;
    if (blank(l->value)) continue;
    SeedBlock one = key;
    one.fields.push_back({"row", std::to_string(this_row), false, l->line, 0});
    one.fields.push_back({"text", l->value, false, l->line, l->value_column});
    const size_t before = errors.size();
    std::vector<uint8_t> image;
    if (build_image(req, one, image, errors)) {
      images.push_back(std::move(image));
      continue;
    }
    ok = false;
    // A fault of the key would repeat at every line: report it once.
    for (size_t i = before; i < errors.size(); ++i)
      if (errors[i].line != l->line) return false;
  }
  return ok;
}

}  // namespace vorn::seed
