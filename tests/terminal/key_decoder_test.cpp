/*
 * Checks how terminal input bytes become key codes and mouse reports. A table pairs chunks of
 * input with the codes expected, and decode() runs such chunks through one KeyDecoder, flattening
 * keys and mouse reports into a single list of numbers that can be compared. The table is run
 * twice, once in its own chunks and once byte by byte, because the result may not depend on where
 * a read happens to end. The last test calls decode_key_bytes directly to see when it asks for
 * more input.
 */
#include "terminal/keys/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "terminal/keys/key_codes.h"

namespace vorn {
namespace {

// Decodes chunks as separate reads, then ends the input; an empty chunk is
// the wait for the rest of a sequence running out. Key codes, with mouse
// reports written as 0x10000 + press bit, button, row and column.
std::vector<uint32_t> decode(const std::vector<std::string>& chunks) {
  // One decoder serves all chunks, since the start of a split sequence has to be kept until a
  // later feed brings the rest.
  KeyDecoder decoder;
  std::vector<uint32_t> out;
  DecodedInput d;
  auto take = [&](bool complete) {
    // A chunk can hold several keys, so the decoder is drained before the next feed. While
    // complete is false it may hold back an unfinished sequence; true makes it settle what is
    // left.
    while (decoder.next(&d, complete)) {
      if (d.kind == DecodedInput::Kind::key) {
        out.push_back(d.key);
      } else {
        // The column takes the low 7 bits, the row the 5 above them, the button starts at bit 12
        // and a press sets bit 15. Row 23 and column 79 give 23 * 128 + 79 = 3023, still below the
        // button bits.
        out.push_back(0x10000u | (d.mouse.action == MouseReport::Action::press ? 0x8000u : 0u) |
                      (static_cast<uint32_t>(d.mouse.button) << 12) | (d.mouse.row << 7) | d.mouse.col);
      }
    }
  };
  for (const std::string& chunk : chunks) {
    decoder.feed(chunk);
    take(chunk.empty());
  }
  // At the end of input a held Escape comes out as the key 0x11B, while an unfinished "\x1b[1;"
  // gives nothing.
  take(true);
  return out;
}

// Packs a click the way decode() does, so the two layouts must change together. Row and column
// count from 0, whereas SGR reports send the column first and count from 1: "10;5" is row 4,
// column 9.
uint32_t click(bool press, MouseReport::Button button, uint32_t row, uint32_t col) {
  return 0x10000u | (press ? 0x8000u : 0u) | (static_cast<uint32_t>(button) << 12) | (row << 7) | col;
}

// When adding chunks, mind that a \x escape swallows every hex digit after it: ESC followed by the
// letter b has to be written as two adjacent literals.
struct Case {
  const char* what;
  std::vector<std::string> chunks;
  std::vector<uint32_t> keys;
};

// In the X10 rows each byte is sent with 32 added: after the button, "#" (35) is column 3 and "!"
// (33) is row 1, so column 2 and row 0 here. A release sends button code 3, which names no button,
// hence unknown.
constexpr auto L = MouseReport::Button::left;

// Modifiers are added to the plain key code: Shift 0x200, Ctrl 0x400, Alt 0x800. The sequence
// carries them as a parameter of 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl, so "15;7" is F5
// with Ctrl and Alt, 0x174 + 0xC00 = 0xD74. Alt with a small letter uses the capital's code: 0x58
// + 0x800 for x.
const Case kCases[] = {
    // Characters and the single-byte keys.
    {"letter", {"a"}, {97}},
    {"Ctrl+A", {"\x01"}, {1}},
    {"Ctrl+Z", {"\x1a"}, {26}},
    {"space", {" "}, {0x120}},
    {"Ctrl+space", {std::string(1, '\0')}, {0x520}},
    {"DEL is Backspace", {"\x7f"}, {0x108}},
    {"BS is Backspace", {"\x08"}, {0x108}},
    {"Tab", {"\t"}, {0x109}},
    {"Enter (CR)", {"\r"}, {0x10D}},
    {"LF is Ctrl+J, not Enter", {"\n"}, {0x0A}},
    {"digits and punctuation", {"7;"}, {'7', ';'}},
    {"lone Escape", {"\x1b"}, {0x11B}},
    {"two Escapes", {"\x1b\x1b"}, {0x11B, 0x11B}},
    {"Escape, the wait, then a key", {"\x1b", "", "x"}, {0x11B, 'x'}},
    // UTF-8 into Windows-1252, split or whole.
    {"e acute", {"\xc3\xa9"}, {0xE9}},
    {"euro sign", {"\xe2\x82\xac"}, {0x80}},
    {"euro sign split over three reads", {"\xe2", "\x82", "\xac"}, {0x80}},
    {"a character Windows-1252 lacks types nothing", {"\xe4\xb8\xad", "b"}, {'b'}},
    {"a stray continuation byte stands for itself", {"\xa9"}, {0xA9}},
    {"Latin-1 byte before ASCII", {"\xe9x"}, {0xE9, 'x'}},
    // Cursor and editing keys.
    {"Up", {"\x1b[A"}, {0x126}},
    {"Down (SS3)", {"\x1bOB"}, {0x128}},
    {"Right", {"\x1b[C"}, {0x127}},
    {"Left (SS3)", {"\x1bOD"}, {0x125}},
    {"Home", {"\x1b[H"}, {0x124}},
    {"End (SS3)", {"\x1bOF"}, {0x123}},
    {"Home (1~)", {"\x1b[1~"}, {0x124}},
    {"End (4~)", {"\x1b[4~"}, {0x123}},
    {"Insert", {"\x1b[2~"}, {0x12D}},
    {"Delete", {"\x1b[3~"}, {0x12E}},
    {"Page Up", {"\x1b[5~"}, {0x121}},
    {"Page Down", {"\x1b[6~"}, {0x122}},
    {"keypad 5", {"\x1b[E"}, {0x10C}},
    // Function keys.
    {"F1 (SS3)", {"\x1bOP"}, {0x170}},
    {"F4 (SS3)", {"\x1bOS"}, {0x173}},
    {"F1 (11~)", {"\x1b[11~"}, {0x170}},
    {"F5", {"\x1b[15~"}, {0x174}},
    {"F6", {"\x1b[17~"}, {0x175}},
    {"F10", {"\x1b[21~"}, {0x179}},
    {"F12", {"\x1b[24~"}, {0x17B}},
    {"F13", {"\x1b[25~"}, {0x17C}},
    {"F20", {"\x1b[34~"}, {0x183}},
    {"F1 on the Linux console", {"\x1b[[A"}, {0x170}},
    {"F5 on the Linux console", {"\x1b[[E"}, {0x174}},
    // Modifiers.
    {"Shift+F1", {"\x1b[1;2P"}, {0x370}},
    {"Shift+F1 (SS3 form)", {"\x1bO2P"}, {0x370}},
    {"Ctrl+Delete", {"\x1b[3;5~"}, {0x52E}},
    {"Ctrl+Shift+Right", {"\x1b[1;6C"}, {0x727}},
    {"Alt+Up", {"\x1b[1;3A"}, {0x926}},
    {"Alt+Up (ESC prefix)", {"\x1b\x1b[A"}, {0x926}},
    {"Ctrl+Alt+F5", {"\x1b[15;7~"}, {0xD74}},
    {"Shift+Tab", {"\x1b[Z"}, {0x309}},
    {"Alt+Enter", {"\x1b\r"}, {0x90D}},
    {"Alt+letter: a menu's mnemonic", {"\x1bx", "y"}, {0x858, 'y'}},
    {"Alt+capital goes nowhere", {"\x1bX", "y"}, {'y'}},
    // The application keypad.
    {"keypad 0", {"\x1bOp"}, {0x160}},
    {"keypad 9", {"\x1bOy"}, {0x169}},
    {"keypad *", {"\x1bOj"}, {0x16A}},
    {"keypad /", {"\x1bOo"}, {0x16F}},
    {"keypad Enter", {"\x1bOM"}, {0x10D}},
    // Sequences split between reads.
    {"Shift+F1 split after the parameter", {"\x1b[1;", "2P"}, {0x370}},
    {"Delete split after ESC", {"\x1b", "[3~"}, {0x12E}},
    {"keys around a split sequence", {"a\x1b[", "Bb"}, {'a', 0x128, 'b'}},
    // Broken and unknown sequences type nothing.
    {"unknown final", {"\x1b[99~", "z"}, {'z'}},
    {"focus report", {"\x1b[I"}, {}},
    {"private sequence", {"\x1b[?1;2c", "q"}, {'q'}},
    {"sequence broken by a new one", {"\x1b[1\x1b[A"}, {0x126}},
    {"unfinished at the end", {"\x1b[1;"}, {}},
    {"endless parameters", {"\x1b[" + std::string(40, '1') + "~q"}, {'q'}},
    // Mouse reports.
    {"SGR press and release", {"\x1b[<0;10;5M\x1b[<0;10;5m"}, {click(true, L, 4, 9), click(false, L, 4, 9)}},
    {"SGR right release", {"\x1b[<2;1;1m"}, {click(false, MouseReport::Button::right, 0, 0)}},
    {"SGR split", {"\x1b[<0;8", "0;24M"}, {click(true, L, 23, 79)}},
    {"SGR wheel and motion are not clicks", {"\x1b[<64;1;1M\x1b[<32;2;2M"}, {}},
    {"X10 press and release", {"\x1b[M #!\x1b[M##!"}, {click(true, L, 0, 2), click(false, MouseReport::Button::unknown, 0, 2)}},
};

TEST(KeyDecoder, EverySequenceOfTheTable) {
  // Keeps a table that was cut short from passing unnoticed.
  ASSERT_GE(std::size(kCases), 40u);
  for (const Case& c : kCases) EXPECT_EQ(decode(c.chunks), c.keys) << c.what;
}

// Fed one byte at a time, every sequence decodes as it does whole (what a
// slow line or a busy terminal does to it).
TEST(KeyDecoder, OneByteAtATimeGivesTheSameKeys) {
  for (const Case& c : kCases) {
    std::string whole;
    for (const std::string& chunk : c.chunks) whole += chunk;
    // Joining the chunks loses the wait: Escape, wait, x would become ESC x, which is Alt+x
    // (0x858) and not two keys.
    if (std::find(c.chunks.begin(), c.chunks.end(), "") != c.chunks.end()) continue;  // waits count
    std::vector<std::string> bytes;
    // Built by length, so the zero byte of Ctrl+space stays a chunk of one byte instead of an
    // empty one, which would mean a wait.
    for (char b : whole) bytes.emplace_back(1, b);
    EXPECT_EQ(decode(bytes), c.keys) << c.what;
  }
}

// The return value is the number of bytes used, and 0 asks for more. The three starts are a bare
// Escape, a sequence cut after its parameter and two of the euro sign's three bytes; only the
// complete flag turns the same Escape into a key.
TEST(KeyDecoder, AnEscapeWaitsForMoreUntilTheInputIsComplete) {
  DecodedInput d;
  EXPECT_EQ(decode_key_bytes("\x1b", false, &d), 0u);
  EXPECT_EQ(decode_key_bytes("\x1b[1;", false, &d), 0u);
  EXPECT_EQ(decode_key_bytes("\xe2\x82", false, &d), 0u);
  ASSERT_EQ(decode_key_bytes("\x1b", true, &d), 1u);
  EXPECT_EQ(d.key, 0x11B);
}

}  // namespace
}  // namespace vorn
