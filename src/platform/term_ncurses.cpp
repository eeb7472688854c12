// The ncurses backend: the engine's screen in a real terminal.
//
// ncurses does the output (terminfo, the alternate screen, colours, the
// caret, the bell) and switches the terminal's mouse reports on. Input is
// read raw from standard input, without ncurses' own key decoding, so that
// the terminal layer's key decoder turns the same bytes into the same key
// codes as in every other backend.
//
// The terminal is given back on every way out: stop, the program's normal
// exit (atexit), SIGTERM, SIGHUP, SIGINT and SIGQUIT (while the program waits
// for a key they end the wait and the program ends cleanly; otherwise the
// handler restores the terminal and lets the signal end the program), and
// the fatal signals (restored, then the signal goes on as before).
#include "platform/term_backend.h"
#include "platform/mapped_file.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/charset.h"

namespace vorn {

namespace {

// ---- state the signal handlers may touch (async-signal-safe only) ----

volatile sig_atomic_t g_active = 0;          // the terminal is ours
volatile sig_atomic_t g_waiting = 0;         // read_input is waiting for input
volatile sig_atomic_t g_end_signal = 0;      // SIGTERM, SIGHUP, ... received
volatile sig_atomic_t g_resized = 0;         // SIGWINCH received
int g_wake_pipe[2] = {-1, -1};               // the handlers wake the wait through it
termios g_saved_termios;                     // the terminal as it was found
bool g_have_termios = false;
char g_restore_text[256];                    // leaves the alternate screen, shows the caret, resets colours
size_t g_restore_len = 0;

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_old_end[4];
struct sigaction g_old_fatal[5];
struct sigaction g_old_winch;

// Puts the terminal back without ncurses: what may run inside a handler.
void emergency_restore() {
  if (!g_active) return;
  g_active = 0;
  if (g_restore_len) (void)!::write(STDOUT_FILENO, g_restore_text, g_restore_len);
  if (g_have_termios) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
}

void on_end_signal(int sig) {
  g_end_signal = sig;
  if (g_wake_pipe[1] >= 0) (void)!::write(g_wake_pipe[1], "s", 1);
  if (g_waiting) return;  // the wait ends and the program ends through its levels
  emergency_restore();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void on_fatal_signal(int sig) {
  // A file cut under a mapping faults a guarded copy: that copy answers it.
  mapped_fault_return(sig);
  emergency_restore();
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    if (kFatalSignals[i] == sig) ::sigaction(sig, &g_old_fatal[i], nullptr);
  // Returning repeats the fault (or abort raises again) under the old action.
}

void on_winch(int) {
  g_resized = 1;
  if (g_wake_pipe[1] >= 0) (void)!::write(g_wake_pipe[1], "w", 1);
}

void install(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, old);
}

void install_handlers() {
  for (size_t i = 0; i < std::size(kEndSignals); ++i) install(kEndSignals[i], on_end_signal, &g_old_end[i]);
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) install(kFatalSignals[i], on_fatal_signal, &g_old_fatal[i]);
  install(SIGWINCH, on_winch, &g_old_winch);
}

void remove_handlers() {
  for (size_t i = 0; i < std::size(kEndSignals); ++i) ::sigaction(kEndSignals[i], &g_old_end[i], nullptr);
  // A fatal signal whose action was replaced after ours (the mapped-file
  // guard takes SIGBUS and chains to us) keeps that action: restoring ours
  // would take the guard away while files are still mapped.
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    struct sigaction current {};
    ::sigaction(kFatalSignals[i], nullptr, &current);
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == on_fatal_signal)
      ::sigaction(kFatalSignals[i], &g_old_fatal[i], nullptr);
  }
  ::sigaction(SIGWINCH, &g_old_winch, nullptr);
}

void append_restore(const char* text) {
  if (!text || text == reinterpret_cast<const char*>(-1)) return;
  const size_t n = std::strlen(text);
  if (g_restore_len + n >= sizeof g_restore_text) return;
  std::memcpy(g_restore_text + g_restore_len, text, n);
  g_restore_len += n;
}

// The terminal's bytes that undo what start did, kept ready for a handler.
void prepare_restore_text() {
  g_restore_len = 0;
  append_restore("\033[?1006l\033[?1002l\033[?1000l");
  append_restore(tigetstr(const_cast<char*>("sgr0")));
  append_restore(tigetstr(const_cast<char*>("cnorm")));
  append_restore(tigetstr(const_cast<char*>("rmcup")));
}

uint64_t now_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// UTF-8 output needs a UTF-8 character type; the user's locale is taken when
// it is one, else the C library's own UTF-8 locale.
void choose_utf8_locale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset && std::strcmp(codeset, "UTF-8") == 0) return;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");
}

// Nearest of the eight basic terminal colours to a 0x00BBGGRR colour.
short nearest_colour(int32_t colour) {
  if (colour == kTerminalColour) return -1;
  struct Basic {
    short index;
    int r, g, b;
  };
  static constexpr Basic kBasic[] = {{COLOR_BLACK, 0, 0, 0},       {COLOR_RED, 205, 0, 0},
                                     {COLOR_GREEN, 0, 205, 0},     {COLOR_YELLOW, 205, 205, 0},
                                     {COLOR_BLUE, 0, 0, 238},      {COLOR_MAGENTA, 205, 0, 205},
                                     {COLOR_CYAN, 0, 205, 205},    {COLOR_WHITE, 229, 229, 229}};
  const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  short best = COLOR_WHITE;
  long best_distance = -1;
  for (const Basic& c : kBasic) {
    const long d = long(r - c.r) * (r - c.r) + long(g - c.g) * (g - c.g) + long(b - c.b) * (b - c.b);
    if (best_distance < 0 || d < best_distance) {
      best_distance = d;
      best = c.index;
    }
  }
  return best;
}

// What a cell's byte looks like: controls would move the cursor, so they show
// as "?" (NUL as a blank).
// The line-drawing character of a frame cell (CellStyle::frame).
wchar_t frame_character(uint8_t frame) {
  static constexpr wchar_t kLines[] = {L' ', L'\u2500', L'\u2502', L'\u250C', L'\u2510', L'\u2514', L'\u2518'};
  return frame < std::size(kLines) ? kLines[frame] : L'+';
}

// Enter sends a carriage return and Ctrl-J a line feed; the terminal's own
// input mappings (icrnl, which raw mode leaves on, inlcr, igncr) would make
// them one key. Saved as ncurses' program mode, so that ncurses keeps it
// whenever it sets the terminal's modes again.
void keep_return_apart_from_line_feed() {
  termios modes;
  if (::tcgetattr(STDIN_FILENO, &modes) != 0) return;
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) def_prog_mode();
}

// Whether the current terminal can move the cursor to a cell.
bool addresses_cursor() {
  const char* cup = tigetstr(const_cast<char*>("cup"));
  return cup && cup != reinterpret_cast<const char*>(-1) && *cup;
}

wchar_t shown_character(uint8_t byte) {
  if (byte == 0) return L' ';
  const char32_t cp = cp1252_to_unicode(byte);
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return L'?';
  return static_cast<wchar_t>(cp);
}

class NcursesBackend : public TermBackend {
 public:
  ~NcursesBackend() override { stop(); }
  const char* name() const override { return "ncurses"; }

  bool start() override {
    if (screen_) return true;
    choose_utf8_locale();
    g_have_termios = ::tcgetattr(STDIN_FILENO, &g_saved_termios) == 0;
    if (g_wake_pipe[0] < 0 && ::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    install_handlers();  // before ncurses, which then leaves SIGWINCH to us
    screen_ = newterm(nullptr, stdout, stdin);
    if (!screen_) {
      remove_handlers();
      return false;
    }
    set_term(screen_);
    if (!addresses_cursor()) {
      // A terminal type without cursor addressing ("dumb", a printing
      // terminal) would draw every screen on one line: refused like a
      // terminal type terminfo does not know.
      endwin();
      delscreen(screen_);
      screen_ = nullptr;
      if (g_have_termios) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
      remove_handlers();
      return false;
    }
    raw();
    noecho();
    nonl();
    keep_return_apart_from_line_feed();
    keypad(stdscr, FALSE);
    meta(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    curs_set(0);
    if (has_colors()) {
      start_color();
      use_default_colors();
    }
    mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON3_PRESSED | BUTTON3_RELEASED, nullptr);
    // ncurses reads nothing itself; the raw bytes are ours.
    prepare_restore_text();
    g_end_signal = 0;
    g_resized = 0;
    g_active = 1;
    static bool at_exit_registered = false;
    if (!at_exit_registered) {
      std::atexit([] { emergency_restore(); });
      at_exit_registered = true;
    }
    refresh();
    return true;
  }

  void stop() override {
    if (!screen_) return;
    mousemask(0, nullptr);
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    g_active = 0;
    // endwin leaves the modes as ncurses found them; the saved state is the
    // one the user had.
    if (g_have_termios) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    remove_handlers();
  }

  void set_colours(const ColourPair* table) override {
    if (!screen_ || !has_colors()) return;
    for (int i = 0; i < kColourClassCount; ++i)
      init_pair(static_cast<short>(i + 1), nearest_colour(table[i].text), nearest_colour(table[i].background));
  }

  void put_cells(int row, int col, const uint8_t* chars, const CellStyle* styles, int count) override {
    if (!screen_) return;
    for (int i = 0; i < count; ++i) {
      const wchar_t text[2] = {styles[i].frame ? frame_character(styles[i].frame) : shown_character(chars[i]), L'\0'};
      const attr_t attrs = (styles[i].underline ? A_UNDERLINE : A_NORMAL) | (styles[i].button ? A_REVERSE : A_NORMAL);
      const short pair = has_colors() ? static_cast<short>(static_cast<int>(styles[i].colour) + 1) : 0;
      cchar_t cell;
      setcchar(&cell, text, attrs, pair, nullptr);
      // The last cell of the screen is written in place: adding it would
      // move the cursor past the end.
      if (row == LINES - 1 && col + i == COLS - 1)
        mvwins_wch(stdscr, row, col + i, &cell);
      else
        mvwadd_wch(stdscr, row, col + i, &cell);
    }
  }

  void set_caret(int row, int col, bool visible) override {
    caret_row_ = row;
    caret_col_ = col;
    caret_visible_ = visible;
  }

  void flush() override {
    if (!screen_) return;
    curs_set(caret_visible_ ? 1 : 0);
    wmove(stdscr, caret_row_, caret_col_);
    wrefresh(stdscr);
  }

  void beep() override {
    if (screen_) ::beep();
  }

  // The screen's pending output goes first, then the bytes, through the
  // same standard output ncurses writes to.
  bool pass_through(std::string_view bytes) override {
    if (screen_) refresh();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    return std::fflush(stdout) == 0 && written;
  }

  TermInput read_input(int timeout_ms) override {
    for (;;) {
      if (TermInput early; pending_event(&early)) return early;
      g_waiting = 1;
      if (TermInput early; pending_event(&early)) {
        g_waiting = 0;
        return early;
      }
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
      const int n = ::poll(fds, 2, timeout_ms);
      g_waiting = 0;
      if (n < 0 && errno != EINTR) return TermInput::of(TermInput::Kind::hangup);
      if (n <= 0) {
        if (n == 0) return TermInput::of(TermInput::Kind::timeout);
        continue;
      }
      if (fds[1].revents) {
        char drain[16];
        while (::read(g_wake_pipe[0], drain, sizeof drain) > 0) {
        }
        continue;
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return read_bytes();
    }
  }

 private:
  bool pending_event(TermInput* out) {
    if (g_end_signal) {
      *out = TermInput::of(g_end_signal == SIGHUP ? TermInput::Kind::hangup : TermInput::Kind::terminate);
      return true;
    }
    if (g_resized) {
      g_resized = 0;
      winsize ws{};
      if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row && ws.ws_col) resize_term(ws.ws_row, ws.ws_col);
      clearok(curscr, TRUE);
      *out = TermInput::of(TermInput::Kind::resize);
      return true;
    }
    return false;
  }

  TermInput read_bytes() {
    char buf[256];
    ssize_t n;
    do n = ::read(STDIN_FILENO, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    if (n == 0) return TermInput::of(TermInput::Kind::end);
    if (n < 0) return TermInput::of(errno == EAGAIN ? TermInput::Kind::timeout : TermInput::Kind::hangup);
    TermInput input = TermInput::of(TermInput::Kind::bytes);
    input.bytes.assign(buf, static_cast<size_t>(n));
    input.time_ms = now_ms();
    return input;
  }

  SCREEN* screen_ = nullptr;
  int caret_row_ = 0, caret_col_ = 0;
  bool caret_visible_ = false;
};

}  // namespace

std::unique_ptr<TermBackend> make_ncurses_backend() { return std::make_unique<NcursesBackend>(); }

}  // namespace vorn

#if defined(__SANITIZE_ADDRESS__)
#define VORN_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_LEAK_CHECKED 1
#endif
#endif
#ifdef VORN_LEAK_CHECKED
// In the sanitizer build, what other libraries keep and never free is not
// reported as the engine's leak: the block ncurses keeps for a terminal type
// it began and then cannot set up (newterm returning null; no call frees
// it), and what the ODBC driver manager and drivers allocate for the life of
// the process (configuration caches, driver-wide state). Every other leak is
// still reported. (One definition for the whole program, here because every
// program that can leak through these links this file.)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:new_prescr\nleak:libodbc.so\nleak:libodbcinst.so\nleak:libsqlite3odbc\nleak:psqlodbca.so\nleak:libpq.so\n";
}
// The program's output stays what the user sees: no list of suppressions used.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
