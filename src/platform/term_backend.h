// The terminal backend: the one interface between the engine's screen and a
// real (or pretend) terminal.
//
// Everything above it is portable: the planes of the screen image, the key
// decoder, keymaps and macros live in src/terminal. A backend only shows
// cells, places the caret, beeps and hands over what the user typed. Two
// exist: ncurses (ncursesw, for people at a terminal) and headless (planes
// in memory and a queue of input, for tests, scripts and host mode).
//
// Characters cross this interface as Windows-1252 bytes, the engine's own
// character set; the ncurses backend converts them to UTF-8 on the way out.
// Input crosses it raw (the bytes a terminal sends): the terminal layer runs
// them through its key decoder, the same for every backend. The headless
// queue may also hold key codes and mouse reports already decoded.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace vorn {

// What the attribute of a cell asks for, in colours (the terminal layer
// decides which class an attribute belongs to).
enum class ColourClass : uint8_t {
  normal,            // the user's text on the user's background
  inactive_caption,  // a caption of a window that is not active
  active_caption,    // the caption of the active window
  highlight,         // dark yellow text
  sunken,            // button text on white inside a sunken frame
  alert,             // dark red text
};
constexpr int kColourClassCount = 6;

// A colour as 0x00BBGGRR, or kTerminalColour for the terminal's own.
constexpr int32_t kTerminalColour = -1;
struct ColourPair {
  int32_t text = kTerminalColour;
  int32_t background = kTerminalColour;
};

struct CellStyle {
  ColourClass colour = ColourClass::normal;
  bool underline = false;
  // A frame line in a free cell, drawn with a line-drawing character where
  // the terminal has one: 1 horizontal, 2 vertical, 3-6 the corners top
  // left, top right, bottom left, bottom right. The cell's character is
  // its plain form ("-", "|", "+").
  uint8_t frame = 0;
  // A cell of a push button (a key legend, a window's END button): shown
  // raised from the screen, in reverse video where the terminal has it. The
  // cell's character is the button's caption.
  bool button = false;
  bool operator==(const CellStyle&) const = default;
};

// A mouse button report, rows and columns from 0.
struct MouseReport {
  enum class Action : uint8_t { press, release, double_click };
  enum class Button : uint8_t { left, middle, right, unknown };
  Action action = Action::release;
  Button button = Button::left;
  uint16_t row = 0;
  uint16_t col = 0;
};

struct TermInput {
  enum class Kind : uint8_t {
    bytes,      // raw bytes as the terminal sent them
    key,        // a key code, already decoded
    mouse,      // a mouse report, already decoded
    resize,     // the terminal changed size: everything must be shown again
    timeout,    // nothing arrived in the time given
    end,        // no more input will come (end of file, the queue is empty)
    hangup,     // the terminal went away (SIGHUP, read error)
    terminate,  // the program was asked to end (SIGTERM)
  };
  Kind kind = Kind::timeout;
  std::string bytes;
  uint16_t key = 0;
  MouseReport mouse{};
  uint64_t time_ms = 0;  // when it arrived, in milliseconds of a steady clock

  static TermInput of(Kind kind) {
    TermInput input;
    input.kind = kind;
    return input;
  }
};

class TermBackend {
 public:
  virtual ~TermBackend() = default;
  virtual const char* name() const = 0;
  // Takes over the terminal (raw keys, alternate screen, mouse); false when
  // it cannot. stop gives it back as it was found; calling it twice is safe.
  virtual bool start() = 0;
  virtual void stop() = 0;
  // Colours per class, kColourClassCount entries.
  virtual void set_colours(const ColourPair* table) = 0;
  // Shows count cells of a row (from 0) from a column (from 0).
  virtual void put_cells(int row, int col, const uint8_t* chars, const CellStyle* styles, int count) = 0;
  virtual void set_caret(int row, int col, bool visible) = 0;
  // Makes what was put visible.
  virtual void flush() = 0;
  virtual void beep() = 0;
  // Waits for input up to timeout_ms milliseconds (-1: as long as it takes,
  // 0: not at all).
  virtual TermInput read_input(int timeout_ms) = 0;
  // Passes bytes to the terminal as they are, after what was put before:
  // the exchange with a terminal emulator that reads them (the KEATERM
  // processes of VORN_KEATERM). False when they could not be written.
  virtual bool pass_through(std::string_view bytes) = 0;
};

// True when standard input and output are both terminals.
bool stdio_is_terminal();

// The backend for this run: headless when VORN_TERMINAL is "headless" or
// standard input or output is not a terminal, ncurses otherwise.
std::unique_ptr<TermBackend> open_term_backend();

std::unique_ptr<TermBackend> make_ncurses_backend();

// The headless backend: 24 rows of 80 cells in memory and a queue of input.
// An empty queue reads as the end of input, never as a wait.
class HeadlessBackend : public TermBackend {
 public:
  static constexpr int kRows = 24;
  static constexpr int kCols = 80;

  HeadlessBackend();
  const char* name() const override { return "headless"; }
  bool start() override;
  void stop() override;
  void set_colours(const ColourPair* table) override;
  void put_cells(int row, int col, const uint8_t* chars, const CellStyle* styles, int count) override;
  void set_caret(int row, int col, bool visible) override;
  void flush() override { ++flushes_; }
  void beep() override { ++beeps_; }
  TermInput read_input(int timeout_ms) override;
  bool pass_through(std::string_view bytes) override {
    passed_through_ += bytes;
    return true;
  }

  void push(TermInput input) { queue_.push_back(std::move(input)); }
  void push_bytes(std::string_view bytes);
  void push_key(uint16_t key);
  void push_mouse(const MouseReport& mouse, uint64_t time_ms = 0);
  size_t queued() const { return queue_.size(); }

  // What is shown.
  uint8_t shown_char(int row, int col) const { return chars_[row][col]; }
  CellStyle shown_style(int row, int col) const { return styles_[row][col]; }
  std::string shown_row(int row) const;
  int caret_row() const { return caret_row_; }
  int caret_col() const { return caret_col_; }
  bool caret_visible() const { return caret_visible_; }
  int beeps() const { return beeps_; }
  int flushes() const { return flushes_; }
  bool started() const { return started_; }
  // Everything passed through, in order.
  const std::string& passed_through() const { return passed_through_; }
  const ColourPair& colours(ColourClass c) const { return colours_[static_cast<int>(c)]; }

 private:
  std::deque<TermInput> queue_;
  std::string passed_through_;
  uint8_t chars_[kRows][kCols];
  CellStyle styles_[kRows][kCols];
  ColourPair colours_[kColourClassCount];
  int caret_row_ = 0, caret_col_ = 0;
  bool caret_visible_ = false;
  int beeps_ = 0, flushes_ = 0;
  bool started_ = false;
};

}  // namespace vorn
