// The engine's character set at the edge of the program.
//
// Inside, text is single bytes in Windows-1252: the planes of the screen,
// records, keymaps and the wire carry those bytes. Terminals speak UTF-8, so
// the terminal backends convert each cell on its way out and each typed
// character on its way in, through the one table here.
#pragma once

#include <cstdint>

namespace vorn {

// The Unicode code point of a Windows-1252 byte. The five bytes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to themselves (C1
// controls), as the platform's own conversion does.
char32_t cp1252_to_unicode(uint8_t byte);

// The Windows-1252 byte of a code point, or -1 when the code page has none.
int unicode_to_cp1252(char32_t code_point);

}  // namespace vorn
