// The builders of the image instructions (600-649): cursor tests and moves,
// attribute verbs with their masks, BLANK and DISPLAY, the message verbs,
// the operand register loads and DEFINE and UNDEFINE. Each places exactly
// the instruction it is named after; loading the occurrences that some of
// them read from operand registers is the statement compiler's part
// (compiler/statements/image_statements.cpp). A builder answers false when
// the instruction cannot be placed (an internal error of module "SC") or
// when it is asked for a verb or register it has no instruction for (an
// internal error of module "IBIMG").
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/instructions/instruction_alloc.h"

namespace vorn {

// The field an instruction names: application (3) and name (22); blanks
// where the statement gives none.
struct ImageField {
  std::string_view appl = "   ";
  std::string_view name = "                      ";
};

// The three masks an attribute verb applies at run time: the attribute
// bits shown (1), the bits it changes (2), and the bits of the item's
// attribute word that are changed too where set (3).
struct AttributeMasks {
  uint32_t shown = 0;
  uint32_t change = 0;
  uint32_t where_set = 0;
};

// The masks of an attribute verb (BLINK, BRIGHT, DIM, INVERSE, NO INPUT, NO
// ULINE, NORMAL, OK INPUT, ULINE); false for any other verb.
bool bld_msks(uint16_t verb, AttributeMasks& out);

// 630-636: operand register reg (1-4) := value.
bool bld_ld_reg(sc& ctx, uint8_t reg, uint16_t value);

// The cursor instructions of AT FIELD and POSITION, by what the statement
// names: nothing (600 / 610), an application (602, AT FIELD only), a field
// (604 / 646), a field and its occurrence in the length of register 1 (606
// / 648), and also the item's count within the occurrence in the length of
// register 2 (608 / 612). Each carries the condition width.
enum class CursorForm : uint8_t { nothing, application, field, occurrence, item };
bool bld_img_cursor(sc& ctx, CursorForm form, bool position, const ImageField& field);

// The attribute verbs: 616 every item of the image, 618 one item by literal
// occurrences, 614 one item by the occurrences in registers 1 and 2.
bool bld_img_616(sc& ctx, uint16_t verb, uint8_t output);
bool bld_img_618(sc& ctx, uint16_t verb, const ImageField& field, uint32_t occ1, uint32_t occ2, uint8_t output);
bool bld_img_614(sc& ctx, uint16_t verb, const ImageField& field, uint8_t output);

// BLANK (blank true) and DISPLAY: 622 every item, 624 one item by literal
// occurrences, 620 one item by the occurrences in registers 1 and 2.
bool bld_img_622(sc& ctx, bool blank, uint8_t output);
bool bld_img_624(sc& ctx, bool blank, const ImageField& field, uint32_t occ1, uint32_t occ2, uint8_t output);
bool bld_img_620(sc& ctx, bool blank, const ImageField& field, uint8_t output);

// The message kinds of 626 and 628.
enum class MessageKind : uint32_t { message = 0, warning = 1, error = 2, cancel = 3 };
// 626 (in_field: the text is the field in operand register 1) or 628 (a
// constant text at data_address).
bool bld_img_626(sc& ctx, uint32_t data_address, uint16_t length, MessageKind kind, bool in_field);

// How DEFINE loaded an operand register: a literal value, or an occurrence
// field of "0LA" that is an integer or packed.
enum class RegisterLoad : uint16_t { literal = 0, integer_field = 1, packed_field = 2 };
// DEFINE: 638 (the item number found at run time) or 640 (the number in
// register 2, numbered), then 642 that adds the item from the record area
// whose reference is file.
bool bld_img_define(sc& ctx, const ImageField& field, bool numbered, uint32_t file, RegisterLoad occurrence,
                    RegisterLoad item);

// UNDEFINE: 644; kind 0 every run-time item, 1 the application's, 2 the
// field's, 3 also by the occurrence in register 1, 4 also by the item
// number in register 2.
bool bld_img_644(sc& ctx, const ImageField& field, uint8_t kind);

}  // namespace vorn
