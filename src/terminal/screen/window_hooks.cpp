#include "terminal/screen/window_hooks.h"

#include <string>

#include "terminal/screen/terminal_session.h"

namespace vorn {

namespace {

// The size of a cell in the terminal's points.
constexpr int32_t kCellWidth = 1;
constexpr int32_t kCellHeight = 1;

}  // namespace

void tm_start_hook() {}

void tm_pre_exec() { tm_suspend_window(); }

void tm_post_exec() { tm_resume_window(); }

void tm_console(bool) {}

void tm_console_end() {}

std::FILE* tm_fopen(const char* path, const char* mode) {
  // Close-on-exec whatever the caller asked: no child inherits the file.
  std::string with_cloexec = mode ? mode : "r";
  if (with_cloexec.find('e') == std::string::npos) with_cloexec += 'e';
  return std::fopen(path, with_cloexec.c_str());
}

bool tm_stub_true() { return true; }

void tm_cell_to_pixel(CellPoint* out, const CellPos* cell, int32_t row, int32_t col) {
  if (cell) {
    row = cell->row;
    col = cell->col;
  }
  *out = {col * kCellWidth, row * kCellHeight};
}

void tm_pixel_to_cell(CellPos* out, const CellPoint* point, int32_t y, int32_t x) {
  if (point) {
    y = point->y;
    x = point->x;
  }
  *out = {y / kCellHeight, x / kCellWidth};
}

}  // namespace vorn
