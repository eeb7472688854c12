// What the process loader shows while it gets a process for pi_exec: the
// one-row message while it compiles (300560) and saves (300570) a process,
// and the compile errors of a build that failed.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorn {

struct pc;

// The message centred in a one-row window across the screen, with the
// process's title and the name of its process type as parameters, shown
// once without input; the window goes again at once and the next screen of
// the process is drawn without it. Nothing is shown before the window
// manager has started.
void show_loader_message(uint32_t message, std::string_view title, uint8_t proc_type);

// A one-row window of the line at row and column (from 1) of the screen,
// shown once without input and gone again at once. Nothing is shown before
// the window manager has started.
void show_line_once(std::string_view line, int32_t row, int32_t column);

// The compile errors of the process of a failed build: through the display
// process "EM BUILD ERRORS"; when that cannot run, each error's text in the
// core's error window, so that none is lost.
void show_compile_errors(pc& p);

}  // namespace vorn
