// Field editing: the terminal's half of every show of the window manager.
//
// tm_edit_field takes the edit block (terminal/editing/edit_block.h), brings the
// frames and the screen up to date and, when the block asks for input,
// lets the user type into the screen's input fields with a caret until a
// key sequence gives an option code that ends the edit. Typed characters go
// into the field values (found through terminal/editing/field_lookup.h) and into
// the character plane; caret movement, insertion and deletion, the
// clipboard, keyboard macros and print screen all happen here and are
// never seen by the window manager.
//
// The editing codes (option codes from 20000) the editor handles itself:
//
//   20000 / 20001  next / previous field start
//   20002 / 20003  up / down a row (wrapping to the other edge, one column
//                  over)
//   20004 / 20005  one cell back / forward (wrapping at row and screen ends)
//   20006  insert a blank          20007  backspace
//   20008  delete to the start     20009  clear to the end
//   20010 / 20011  to the start / end of the field in this row
//   20012, 20013   repaint         20014  delete the character
//   20015  copy                    20016  paste
//   20020  define a macro (or resume a paused test script)
//   20023  caret to the clicked cell
//   20024  a double click: the edit ends with ENTER (304) at that cell
//   20025  the first input cell    20026  the first input cell of the next row
//
// Every other editing code beeps. Any other option code ends the edit (and
// takes a screen snapshot in test mode); 1-255 with a stored macro plays
// the macro instead, 277 prints the screen. On a screen without any input
// cell a typed character ends the edit the same way, as the option of its
// own code (1-255: a hot key), so that a menu takes the digit of an entry.
#pragma once

#include <string>

#include "terminal/editing/edit_block.h"

namespace vorn {

// One call: true after an edit or a pass; with flags exactly 32, whether
// the first 21 rows of the character plane differ from the shadow.
bool tm_edit_field(EditBlock* block);

// The clipboard the copy and paste codes use (plain text, in this process).
const std::string& tm_clipboard();
void tm_set_clipboard(std::string text);

// The frame lines and push buttons are placed anew from the frame items at
// the start of every call; the menu-bar and frame module installs that
// step (until then frames are only kept in the list).
using ButtonScanner = void (*)();
ButtonScanner tm_set_button_scanner(ButtonScanner scanner);

}  // namespace vorn
