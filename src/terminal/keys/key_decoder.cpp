#include "terminal/keys/key_decoder.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "platform/charset.h"
#include "terminal/keys/key_codes.h"

namespace vorn {

namespace {

constexpr char kEsc = '\x1B';
// No key sends a longer sequence: one is dropped whole. One that has not
// ended after kEndlessSequence bytes is dropped as far as it came.
constexpr size_t kLongestSequence = 32;
constexpr size_t kEndlessSequence = 4096;

struct LetterKey {
  char letter;
  uint16_t vk;
};
struct NumberKey {
  int number;
  uint16_t vk;
};

// Letters that end a CSI or an SS3 sequence.
constexpr LetterKey kLetterKeys[] = {
    {'A', kVkUp},   {'B', kVkDown},     {'C', kVkRight},    {'D', kVkLeft},     {'H', kVkHome}, {'F', kVkEnd},
    {'E', kVkClear}, {'P', kVkF1},      {'Q', kVkF1 + 1},   {'R', kVkF1 + 2},   {'S', kVkF1 + 3},
};

// The application keypad (SS3 only).
constexpr LetterKey kKeypadKeys[] = {
    {'p', kVkNumpad0},     {'q', kVkNumpad0 + 1}, {'r', kVkNumpad0 + 2}, {'s', kVkNumpad0 + 3},
    {'t', kVkNumpad0 + 4}, {'u', kVkNumpad0 + 5}, {'v', kVkNumpad0 + 6}, {'w', kVkNumpad0 + 7},
    {'x', kVkNumpad0 + 8}, {'y', kVkNumpad0 + 9}, {'j', kVkMultiply},    {'k', kVkAdd},
    {'l', kVkSeparator},   {'m', kVkSubtract},    {'n', kVkDecimal},     {'o', kVkDivide},
    {'M', kVkReturn},
};

// The Linux console's function keys: CSI [ A to E.
constexpr LetterKey kConsoleKeys[] = {
    {'A', kVkF1}, {'B', kVkF1 + 1}, {'C', kVkF1 + 2}, {'D', kVkF1 + 3}, {'E', kVkF1 + 4},
};

// CSI n ~ (VT220 numbering of the function keys).
constexpr NumberKey kTildeKeys[] = {
    {1, kVkHome},       {2, kVkInsert},     {3, kVkDelete},     {4, kVkEnd},        {5, kVkPrior},
    {6, kVkNext},       {7, kVkHome},       {8, kVkEnd},        {11, kVkF1},        {12, kVkF1 + 1},
    {13, kVkF1 + 2},    {14, kVkF1 + 3},    {15, kVkF1 + 4},    {17, kVkF1 + 5},    {18, kVkF1 + 6},
    {19, kVkF1 + 7},    {20, kVkF1 + 8},    {21, kVkF1 + 9},    {23, kVkF1 + 10},   {24, kVkF1 + 11},
    {25, kVkF1 + 12},   {26, kVkF1 + 13},   {28, kVkF1 + 14},   {29, kVkF1 + 15},   {31, kVkF1 + 16},
    {32, kVkF1 + 17},   {33, kVkF1 + 18},   {34, kVkF1 + 19},
};

template <typename Table, typename Key>
int find_vk(const Table& table, Key key) {
  for (const auto& entry : table) {
    if constexpr (std::is_same_v<Key, char>) {
      if (entry.letter == key) return entry.vk;
    } else {
      if (entry.number == key) return entry.vk;
    }
  }
  return -1;
}

// The modifier parameter m of xterm's sequences: bits of m - 1.
uint16_t modifier_bits(int m) {
  if (m < 2) return 0;
  const int bits = m - 1;
  uint16_t out = 0;
  if (bits & 1) out |= kKeyShift;
  if (bits & (2 | 8)) out |= kKeyAlt;
  if (bits & 4) out |= kKeyCtrl;
  return out;
}

size_t key(DecodedInput* out, uint16_t code, size_t used) {
  out->kind = DecodedInput::Kind::key;
  out->key = code;
  return used;
}

size_t nothing(DecodedInput* out, size_t used) {
  out->kind = DecodedInput::Kind::nothing;
  return used;
}

size_t mouse(DecodedInput* out, int button_bits, bool press, int x, int y, size_t used) {
  // Motion and wheel reports are not clicks.
  if (button_bits & (32 | 64)) return nothing(out, used);
  out->kind = DecodedInput::Kind::mouse;
  static constexpr MouseReport::Button kButtons[] = {MouseReport::Button::left, MouseReport::Button::middle,
                                                     MouseReport::Button::right, MouseReport::Button::unknown};
  out->mouse.button = kButtons[button_bits & 3];
  out->mouse.action = press && (button_bits & 3) != 3 ? MouseReport::Action::press : MouseReport::Action::release;
  out->mouse.col = static_cast<uint16_t>(std::clamp(x - 1, 0, 0xFFFF));
  out->mouse.row = static_cast<uint16_t>(std::clamp(y - 1, 0, 0xFFFF));
  return used;
}

// Single bytes below 0x80.
uint16_t plain_byte(uint8_t b) {
  switch (b) {
    case 0x00: return special_key(kVkSpace, kKeyCtrl);
    case 0x08:
    case 0x7F: return special_key(kVkBack);
    case 0x09: return special_key(kVkTab);
    // Enter sends CR; LF is Ctrl-J, a control character like the others
    // (the key of "TAB 2" in the default keymaps).
    case 0x0D: return special_key(kVkReturn);
    case 0x1B: return special_key(kVkEscape);
    case 0x20: return special_key(kVkSpace);
    default: return b;
  }
}

// A UTF-8 character; a byte that does not begin a valid one stands for
// itself (a terminal that sends Windows-1252 or Latin-1).
size_t decode_utf8(std::string_view bytes, bool complete, DecodedInput* out) {
  const auto lead = static_cast<uint8_t>(bytes[0]);
  const size_t need = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (need == 0 || lead >= 0xF5) return key(out, lead, 1);
  char32_t cp = lead & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < need; ++i) {
    if (i >= bytes.size()) return complete ? key(out, lead, 1) : 0;
    const auto b = static_cast<uint8_t>(bytes[i]);
    if ((b & 0xC0) != 0x80) return key(out, lead, 1);
    cp = (cp << 6) | (b & 0x3F);
  }
  if ((need == 3 && cp < 0x800) || (need == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return key(out, lead, 1);
  const int byte = unicode_to_cp1252(cp);
  return byte < 0 ? nothing(out, need) : key(out, static_cast<uint16_t>(byte), need);
}

// Numeric parameters separated by ";" (an empty one is 0).
std::vector<int> parameters(std::string_view text) {
  std::vector<int> out{0};
  for (char c : text) {
    if (c == ';') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9') {
      out.back() = std::min(out.back() * 10 + (c - '0'), 99999);
    }
  }
  return out;
}

// ESC [ ...: bytes[0..1] are ESC and "[".
size_t decode_csi(std::string_view bytes, bool complete, DecodedInput* out) {
  if (bytes.size() < 3) return complete ? nothing(out, bytes.size()) : 0;
  if (bytes[2] == '[') {  // the Linux console's F1-F5
    if (bytes.size() < 4) return complete ? nothing(out, bytes.size()) : 0;
    const int vk = find_vk(kConsoleKeys, bytes[3]);
    return vk < 0 ? nothing(out, 4) : key(out, special_key(static_cast<uint16_t>(vk)), 4);
  }
  if (bytes[2] == 'M') {  // X10 mouse: three bytes, each 32 more than its value
    if (bytes.size() < 6) return complete ? nothing(out, bytes.size()) : 0;
    const int b = static_cast<uint8_t>(bytes[3]) - 32;
    return mouse(out, b, true, static_cast<uint8_t>(bytes[4]) - 32, static_cast<uint8_t>(bytes[5]) - 32, 6);
  }
  // Parameter bytes, intermediate bytes, then the final byte.
  size_t i = 2;
  while (i < bytes.size() && static_cast<uint8_t>(bytes[i]) >= 0x20 && static_cast<uint8_t>(bytes[i]) <= 0x3F) {
    if (i >= kEndlessSequence) return nothing(out, i);
    ++i;
  }
  if (i == bytes.size()) return complete ? nothing(out, i) : 0;
  const auto final_byte = static_cast<uint8_t>(bytes[i]);
  if (final_byte < 0x40 || final_byte > 0x7E) return nothing(out, i);  // broken: drop what came before
  const size_t used = i + 1;
  if (used > kLongestSequence) return nothing(out, used);
  const std::string_view params_text = bytes.substr(2, i - 2);
  const char final_char = static_cast<char>(final_byte);
  if (params_text.starts_with('<')) {
    if (final_char != 'M' && final_char != 'm') return nothing(out, used);
    const std::vector<int> p = parameters(params_text.substr(1));
    if (p.size() != 3) return nothing(out, used);
    return mouse(out, p[0], final_char == 'M', p[1], p[2], used);
  }
  if (!params_text.empty() && (params_text[0] < '0' || params_text[0] > ';')) return nothing(out, used);
  const std::vector<int> p = parameters(params_text);
  const uint16_t mods = p.size() >= 2 ? modifier_bits(p[1]) : 0;
  if (final_char == '~') {
    const int vk = find_vk(kTildeKeys, p[0]);
    return vk < 0 ? nothing(out, used) : key(out, special_key(static_cast<uint16_t>(vk), mods), used);
  }
  if (final_char == 'Z') return key(out, special_key(kVkTab, static_cast<uint16_t>(kKeyShift | mods)), used);
  const int vk = find_vk(kLetterKeys, final_char);
  return vk < 0 ? nothing(out, used) : key(out, special_key(static_cast<uint16_t>(vk), mods), used);
}

// ESC O ...: an optional modifier digit, then a letter.
size_t decode_ss3(std::string_view bytes, bool complete, DecodedInput* out) {
  size_t i = 2;
  int m = 0;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i < 4) m = m * 10 + (bytes[i++] - '0');
  if (i == bytes.size()) return complete ? nothing(out, i) : 0;
  const char letter = bytes[i];
  int vk = find_vk(kLetterKeys, letter);
  if (vk < 0) vk = find_vk(kKeypadKeys, letter);
  return vk < 0 ? nothing(out, i + 1) : key(out, special_key(static_cast<uint16_t>(vk), modifier_bits(m)), i + 1);
}

}  // namespace

size_t decode_key_bytes(std::string_view bytes, bool complete, DecodedInput* out) {
  *out = DecodedInput{};
  if (bytes.empty()) return 0;
  const auto first = static_cast<uint8_t>(bytes[0]);
  if (first >= 0x80) return decode_utf8(bytes, complete, out);
  if (first != 0x1B) return key(out, plain_byte(first), 1);
  if (bytes.size() == 1) return complete ? key(out, special_key(kVkEscape), 1) : 0;
  if (bytes[1] == '[') return decode_csi(bytes, complete, out);
  if (bytes[1] == 'O') return decode_ss3(bytes, complete, out);
  // ESC before something else: Alt held with it. Two ESCs are two Escapes.
  DecodedInput inner;
  const size_t used = decode_key_bytes(bytes.substr(1), complete, &inner);
  if (used == 0) return 0;
  if (bytes[1] == kEsc && used == 1) return key(out, special_key(kVkEscape), 1);
  if (inner.kind == DecodedInput::Kind::key && inner.key >= kKeySpecial) {
    return key(out, static_cast<uint16_t>(inner.key | kKeyAlt), used + 1);
  }
  // Alt with a lower-case letter: a menu's mnemonic (ESC and an upper-case
  // letter stays nothing: ESC O begins a key's sequence).
  if (inner.kind == DecodedInput::Kind::key && inner.key >= 'a' && inner.key <= 'z')
    return key(out, static_cast<uint16_t>(kKeyAlt | (inner.key - 'a' + 'A')), used + 1);
  return nothing(out, used + 1);
}

bool KeyDecoder::next(DecodedInput* out, bool complete) {
  while (!held_.empty()) {
    const size_t used = decode_key_bytes(held_, complete, out);
    if (used == 0) return false;
    held_.erase(0, used);
    if (out->kind != DecodedInput::Kind::nothing) return true;
  }
  return false;
}

}  // namespace vorn
