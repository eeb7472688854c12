// The display of an item's field read from the dictionary: the ELEMENT
// record of the item's application (the edited application at its
// version, a system application at "00", another at the edited version),
// its screen conversion built with the item's own options and compiled.
#pragma once

#include <string_view>

#include "editors/image/item_size.h"

namespace vorn::image_editor {

ElementDisplayLookup element_display_lookup(std::string_view edited_appl, std::string_view edited_ver);

}  // namespace vorn::image_editor
