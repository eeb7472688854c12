/*
 * Turns a cell attribute into the colour class and underline it is drawn with.
 */
#include "terminal/screen/attributes.h"

namespace vorn {

CellStyle attr_style(uint16_t attr) {
  CellStyle style;
  style.underline = (attr & kAttrUnderline) != 0;
  // The hidden bits lie inside the mask and the match is exact, so 0x0C0 with 0x010 added is 0x0D0
  // and draws as normal.
  switch (attr & kAttrColourMask) {
    case kClassInactiveCaption: style.colour = ColourClass::inactive_caption; break;
    case kClassActiveCaption: style.colour = ColourClass::active_caption; break;
    case kClassHighlight: style.colour = ColourClass::highlight; break;
    case kClassAlert: style.colour = attr_is_sunken(attr) ? ColourClass::sunken : ColourClass::alert; break;
    default: style.colour = ColourClass::normal; break;
  }
  return style;
}

}  // namespace vorn
