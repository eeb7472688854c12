/*
 * Keeps the screen as arrays of characters and styles that put_cells writes and the accessors read
 * back at once, with no flush needed. Input is a first-in, first-out queue: the push methods wrap
 * bytes, keys and mouse reports as TermInput, and read_input hands them out in that order.
 */
#include <algorithm>
#include <cstring>

#include "platform/term_backend.h"

namespace vorn {

HeadlessBackend::HeadlessBackend() {
  std::memset(chars_, ' ', sizeof chars_);
}

bool HeadlessBackend::start() {
  started_ = true;
  return true;
}

void HeadlessBackend::stop() { started_ = false; }

void HeadlessBackend::set_colours(const ColourPair* table) {
  std::copy(table, table + kColourClassCount, colours_);
}

void HeadlessBackend::put_cells(int row, int col, const uint8_t* chars, const CellStyle* styles, int count) {
  if (row < 0 || row >= kRows || col < 0) return;
  // Cells past the right edge are dropped: 5 cells from column 78 fill only 78 and 79.
  for (int i = 0; i < count && col + i < kCols; ++i) {
    chars_[row][col + i] = chars[i];
    styles_[row][col + i] = styles[i];
  }
}

void HeadlessBackend::set_caret(int row, int col, bool visible) {
  caret_row_ = row;
  caret_col_ = col;
  caret_visible_ = visible;
}

TermInput HeadlessBackend::read_input(int) {
  // The timeout is ignored, since nothing could arrive during a wait.
  if (queue_.empty()) return TermInput::of(TermInput::Kind::end);
  TermInput input = std::move(queue_.front());
  queue_.pop_front();
  return input;
}

void HeadlessBackend::push_bytes(std::string_view bytes) {
  TermInput input = TermInput::of(TermInput::Kind::bytes);
  input.bytes.assign(bytes);
  push(std::move(input));
}

void HeadlessBackend::push_key(uint16_t key) {
  TermInput input = TermInput::of(TermInput::Kind::key);
  input.key = key;
  push(std::move(input));
}

void HeadlessBackend::push_mouse(const MouseReport& mouse, uint64_t time_ms) {
  TermInput input = TermInput::of(TermInput::Kind::mouse);
  input.mouse = mouse;
  input.time_ms = time_ms;
  push(std::move(input));
}

std::string HeadlessBackend::shown_row(int row) const {
  return std::string(reinterpret_cast<const char*>(chars_[row]), kCols);
}

}  // namespace vorn
