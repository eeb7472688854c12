// A terminal on the headless backend for tests: a fresh engine, the screen
// created, and the backend kept at hand to feed keys and read what it shows.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/term_backend.h"
#include "terminal/keys/key_input.h"
#include "terminal/screen/screen_image.h"
#include "terminal/screen/terminal_session.h"
#include "row_writer.h"
#include "support/test_env.h"
#include "terminal/window/terminal_window.h"

namespace vorn::test {

inline std::string read_text_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_engine();
    auto backend = std::make_unique<HeadlessBackend>();
    headless = backend.get();
    tm_use_backend(std::move(backend));
    tm_reset_input();
    ASSERT_EQ(tm_create_window(&desc), kScreenRows);
  }

  // Writes text at a row and column (from 1) with the given runs.
  void put(uint32_t row, uint32_t col, const std::string& text, std::vector<AttrRun> runs = {},
           TermDesc* d = nullptr) {
    write_row(d ? d : &desc, row, col, text, std::move(runs));
  }

  // The character plane's row (from 0), 80 characters.
  static std::string plane_row(int row) {
    return std::string(reinterpret_cast<const char*>(&tm_screen().ch(row, 0)), kScreenCols);
  }

  TermDesc desc;
  HeadlessBackend* headless = nullptr;
};

}  // namespace vorn::test
