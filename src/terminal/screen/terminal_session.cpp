/*
 * Owns the run's one backend and tracks whether it has the terminal. tm_open_backend chooses it,
 * tm_show_window starts it and repaints, and tm_close_window stops it but keeps the object, so it
 * can be started again. Suspending and resuming are a close and a show, joined by a flag that
 * remembers that the window was up.
 */
#include "terminal/screen/terminal_session.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/environment.h"
#include "session/startup.h"
#include "platform/notice.h"
#include "terminal/screen/key_file.h"
#include "terminal/profile/profile.h"
#include "terminal/screen/screen_output.h"

namespace vorn {

namespace {

// A terminal that cannot be taken over ends the run as a start-up failure.
constexpr int kExitNoTerminal = 1;

std::unique_ptr<TermBackend> g_backend;
bool g_started = false;
bool g_suspended = false;

// Attribute classes in colours (0x00BBGGRR): captions, highlight, alert and
// sunken cells fixed; the normal class is the terminal's own unless the
// user chose colours.
constexpr int32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kNavy = 0x800000, kGrey = 0xC0C0C0;
constexpr int32_t kDarkYellow = 0x00C0C0, kDarkRed = 0x0000C0;

}  // namespace

void tm_colour_table(ColourPair table[kColourClassCount]) {
  int32_t text = kTerminalColour, background = kTerminalColour;
  tm_ini_read("Text Color", &text);
  tm_ini_read("Background Color", &background);
  table[static_cast<int>(ColourClass::normal)] = {text, background};
  table[static_cast<int>(ColourClass::inactive_caption)] = {kBlack, kGrey};
  table[static_cast<int>(ColourClass::active_caption)] = {kWhite, kNavy};
  // Highlight and alert fix only the text colour; they take the same background as the normal
  // class.
  table[static_cast<int>(ColourClass::highlight)] = {kDarkYellow, background};
  table[static_cast<int>(ColourClass::sunken)] = {kBlack, kWhite};
  table[static_cast<int>(ColourClass::alert)] = {kDarkRed, background};
}

TermBackend* tm_backend() { return g_backend.get(); }

bool tm_open_backend() {
  if (g_backend) return true;
  std::unique_ptr<TermBackend> backend = open_term_backend();
  if (auto* headless = dynamic_cast<HeadlessBackend*>(backend.get())) {
    const char* key_file = env_value(EnvVar::key_file);
    std::string error;
    // The keys go into the backend while it is still local. If loading fails, g_backend stays null
    // and a later call starts over.
    if (key_file && *key_file && !load_key_file(key_file, headless, &error)) {
      show_notice("VORN Error Detected", error);
      return false;
    }
  }
  g_backend = std::move(backend);
  g_started = false;
  return true;
}

void tm_use_backend(std::unique_ptr<TermBackend> backend) {
  // The old backend has to give the terminal back first, since the assignment below destroys it.
  tm_close_window();
  g_backend = std::move(backend);
  g_started = false;
}

void tm_show_window() {
  if (!g_backend || g_started) return;
  // A row update can show the window before tm_resume_window is called; clearing the flag here
  // makes that later call do nothing.
  g_suspended = false;
  if (!g_backend->start()) {
    std::fprintf(stderr, "vorn: the terminal cannot be used (TERM=%s)\n", env_value(EnvVar::term) ? env_value(EnvVar::term) : "");
    throw ProgramEnd(kExitNoTerminal);
  }
  // Set only once start() has succeeded, so after a failure tm_close_window has nothing to stop.
  g_started = true;
  set_fullscreen_terminal_active(true);
  ColourPair table[kColourClassCount];
  tm_colour_table(table);
  // The colours go in before the repaint, so that the first cells are drawn with them.
  g_backend->set_colours(table);
  tm_repaint();
}

void tm_close_window() {
  if (!g_backend || !g_started) return;
  g_backend->stop();
  g_started = false;
  set_fullscreen_terminal_active(false);
}

}  // namespace vorn

namespace vorn {

void tm_suspend_window() {
  if (!g_started) return;
  tm_close_window();
  // Set only when the window was really up, so resuming never opens one that was not shown. A
  // second suspend returns early and leaves the flag set.
  g_suspended = true;
}

void tm_resume_window() {
  if (g_suspended) tm_show_window();
}

}  // namespace vorn
