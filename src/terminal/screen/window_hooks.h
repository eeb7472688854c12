// The small calls of the terminal window that a character terminal answers
// in its own way.
//
// A cell is the terminal's unit: the cell metrics are 1 x 1, so pixels and
// cells are the same numbers. There is no font or colour dialog, and no
// console to open for the flat-file load and unload. Around a program the
// engine runs on the same terminal, the terminal is given back and taken
// again, so the program sees a normal terminal and the screen comes back
// whole.
#pragma once

#include <cstdint>
#include <cstdio>

namespace vorn {

// Hooks of main and of operating-system commands: the start hook does
// nothing; tm_pre_exec gives the terminal back and tm_post_exec takes it
// again and shows the whole screen.
void tm_start_hook();
void tm_pre_exec();
void tm_post_exec();

// The flat-file utilities' console: the program already has one.
void tm_console(bool open);
void tm_console_end();

// A plain open, close-on-exec.
std::FILE* tm_fopen(const char* path, const char* mode);
bool tm_stub_true();

struct CellPoint {
  int32_t x = 0, y = 0;
};
struct CellPos {
  int32_t row = 0, col = 0;
};
// Cell (row, column) to its point and back (division toward zero).
void tm_cell_to_pixel(CellPoint* out, const CellPos* cell, int32_t row, int32_t col);
void tm_pixel_to_cell(CellPos* out, const CellPoint* point, int32_t y, int32_t x);

}  // namespace vorn
