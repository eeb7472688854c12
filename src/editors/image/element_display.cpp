/*
 * Builds a callable that works out how long an item's field is on the screen and whether it shows
 * as alpha. For each item it reads the element from the dictionary, builds a screen conversion
 * from it and compiles that.
 */
#include "editors/image/element_display.h"

#include <memory>
#include <string>

#include "conversions/conversion_block.h"
#include "core/bytes.h"
#include "editors/statement_dictionary.h"

namespace vorn::image_editor {

namespace {

bool shows_as_alpha(uint8_t data_type) { return data_type == 1 || data_type == 2; }

}  // namespace

ElementDisplayLookup element_display_lookup(std::string_view edited_appl, std::string_view edited_ver) {
  // Copies of the callable share this one dictionary, and the strings below outlive the caller's
  // views.
  auto dictionary = std::make_shared<FileStatementDictionary>(edited_appl, edited_ver);
  const std::string appl(edited_appl), ver(edited_ver);
  return [dictionary, appl, ver](const MemItem& item) -> std::optional<ElementDisplay> {
    element_record element{};
    std::string name(field_text(item.bytes.data(), kMemItem.field("field_name")));
    // No value means the element was not found; a conversion that fails instead gives length 0
    // with a status.
    if (dictionary->element(item.appl(), name, element) != dict_answer::kFound) return std::nullopt;
    // The length before any wrapping: the item's sizes are left out, the
    // editor derives the area itself.
    ItemBytes shape = item.bytes;
    put_u32(shape.data(), kMemItem.field("rows").offset, 0);
    put_u32(shape.data(), kMemItem.field("cols").offset, 0);
    const std::string item_ver = dictionary_version(item.appl(), appl, ver);
    const std::string item_appl(item.appl());
    sitm source;
    cnv block;
    if (!cv_bld_sitm(source, element.data(), shape.data(), item_appl.c_str(), item_ver.c_str()) ||
        !cv_cmpl(block, source, nullptr))
      return ElementDisplay{0, false, block.status != 0 ? block.status : kCnvStatusNoConversion};
    // The length is the whole area, so 2 rows of 30 columns give 60.
    return ElementDisplay{block.rows * block.columns, shows_as_alpha(source.data_type)};
  };
}

}  // namespace vorn::image_editor
