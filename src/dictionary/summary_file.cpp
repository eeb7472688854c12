// The SUMMARY text: its writer, its one parser, and the conversion of the
// record images to and from the portable form the file carries.
#include "dictionary/summary_file.h"

#include <algorithm>
#include <bit>
#include <charconv>

#include "core/control_block.h"

namespace vorn {

namespace {

// Turns summary blocks into lines of text and back, and converts record images between the
// machine's form and a portable one. Writing goes through LineWriter, one temporary object per
// line; reading goes through Parser, which splits the text into lines and hands each to a
// LineReader that takes the values from left to right. The order of lines and values in
// write_summary_block and in the parse functions must stay the same. Counts on a FILE or KEY line
// tell the parser how many lines follow, and the record length on the FILE line sets the limits
// for segments, fields and images. Parsing stops at the first fault.
constexpr size_t kFileNameWidth = 8;
constexpr size_t kElementWidth = 22;

// Cuts a longer text and fills a shorter one with blanks: "ABC" at width 8 becomes "ABC" and five
// blanks. The parser takes names by width, so the length must be exact.
std::string fixed(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

void append_image(std::string& out, const std::vector<uint8_t>& image) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (size_t at = 0; at < image.size(); ++at) {
    out += kHex[image[at] >> 4];
    out += kHex[image[at] & 0x0F];
    // A line ends when it is full or the image is finished. One condition covers both, so an image
    // that exactly fills its last line gets no empty line after it, and an empty image writes
    // nothing.
    if ((at + 1) % kSummaryImageBytesPerLine == 0 || at + 1 == image.size()) out += '\n';
  }
}

// ---- the parser ----

// One line of the text, read from the left; every take checks that what it
// wants is there and never looks beyond the line.
class LineReader {
 public:
  LineReader(std::string_view line, size_t number, SummaryFault fault, SummaryError* error)
      : line_(line), number_(number), fault_(fault), error_(error) {}

  bool literal(std::string_view text) {
    // A line shorter than the expected text gives a shorter piece and fails the comparison. at_
    // never passes the end of the line, so taking the piece cannot throw.
    if (line_.substr(at_, text.size()) != text) return fail("expected \"" + std::string(text) + "\"");
    at_ += text.size();
    return true;
  }
  bool blank() { return literal(" "); }
  bool text(size_t width, std::string* out) {
    // Names are taken by width and not up to a blank, since a name may contain blanks and is
    // padded with them.
    if (line_.size() - at_ < width) return fail("the line ends inside a name of " + std::to_string(width) + " characters");
    *out = std::string(line_.substr(at_, width));
    if (out->find('\0') != std::string::npos) return fail("a name holds a NUL byte");
    at_ += width;
    return true;
  }
  bool character(char* out) {
    if (at_ >= line_.size()) return fail("the line ends before a one-character value");
    *out = line_[at_++];
    return true;
  }
  // An order character: "+" ascending, "-" descending, or a blank (a
  // segment that takes its key's order; a key on a header element).
  bool order(char* out) {
    if (!character(out)) return false;
    if (*out != '+' && *out != '-' && *out != ' ') return fail("the order is neither \"+\", \"-\" nor a blank");
    return true;
  }
  // Hands back the character itself, '0' to '9', and not its numeric value.
  bool digit(char* out) {
    if (!character(out)) return false;
    if (*out < '0' || *out > '9') return fail("a flag is not a digit");
    return true;
  }
  // A decimal number within [low, high], ended by a blank or the line's end.
  bool number(int low, int high, const char* what, int* out) {
    const char* first = line_.data() + at_;
    const char* last = line_.data() + line_.size();
    const char* stop = std::find(first, last, ' ');
    int value = 0;
    const auto [end, ec] = std::from_chars(first, stop, value);
    // Refuses an empty value (two blanks in a row), one too large for an int, and one with
    // anything behind the digits, such as "12x".
    if (first == stop || ec != std::errc() || end != stop) return fail(std::string("bad number for ") + what);
    if (value < low || value > high)
      return fail(std::string(what) + " " + std::to_string(value) + " is outside " + std::to_string(low) + " to " +
                  std::to_string(high));
    // Stops in front of the blank, which the caller then takes with blank(); this way a missing or
    // doubled separator is noticed.
    at_ += static_cast<size_t>(stop - first);
    *out = value;
    return true;
  }
  bool end() { return at_ == line_.size() || fail("unexpected text after the last value"); }
  // Returns false so that a caller can report and leave in one statement. In the chains of takes
  // joined by ||, nothing runs after the first failure, so its message stays.
  bool fail(const std::string& what) {
    *error_ = {fault_, number_, what};
    return false;
  }

 private:
  std::string_view line_;
  size_t at_ = 0;
  size_t number_;
  SummaryFault fault_;
  SummaryError* error_;
};

// A data file's name leads to its path: nothing that could leave its place.
bool safe_file_name(const std::string& name) {
  // Only printable ASCII passes, without either kind of slash.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E || c == '/' || c == '\\')
      return false;
  // For a name of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so the trimmed name
  // is empty and refused. Two dots in a row are refused anywhere, as in "A..B".
  const std::string trimmed = name.substr(0, name.find_last_not_of(' ') + 1);
  return !trimmed.empty() && trimmed.find("..") == std::string::npos && trimmed != ".";
}

class Parser {
 public:
  Parser(std::string_view text, SummaryError* error) : text_(text), error_(error) {}

  bool run(std::vector<SummaryBlock>* blocks) {
    std::string_view line;
    if (!next(&line, SummaryFault::header)) return fault(SummaryFault::header, "no header line");
    // The line must be exactly "1", so a carriage return before the newline is a fault as well. A
    // text with nothing after this line is valid and gives no blocks.
    if (line != "1") return fault(SummaryFault::header, "the header line is not \"1\"");
    while (at_ < text_.size()) {
      SummaryBlock block;
      if (!parse_block(&block)) return false;
      blocks->push_back(std::move(block));
    }
    return true;
  }

 private:
  // The next line without its newline; a line must end with one.
  bool next(std::string_view* line, SummaryFault kind) {
    // The end of the text returns false without recording a fault, while a last line without a
    // newline records one. next_of tells the two apart by looking at error_.
    if (at_ >= text_.size()) return false;
    const size_t newline = text_.find('\n', at_);
    ++line_no_;
    if (newline == std::string_view::npos) {
      at_ = text_.size();
      return fault(kind, "the last line has no newline");
    }
    *line = text_.substr(at_, newline - at_);
    at_ = newline + 1;
    return true;
  }
  bool next_of(SummaryFault kind, const char* what, std::string_view* line) {
    if (next(line, kind)) return true;
    if (error_->fault != SummaryFault::none) return false;
    ++line_no_;  // the line that is missing
    return fault(kind, std::string("the text ends before ") + what);
  }
  bool fault(SummaryFault kind, const std::string& what) {
    // The first fault is kept, so a caller further up can add its general message without hiding
    // the precise one. With an empty text no line has been counted yet, hence the minimum of 1.
    if (error_->fault == SummaryFault::none) *error_ = {kind, std::max<size_t>(line_no_, 1), what};
    return false;
  }

  bool parse_block(SummaryBlock* block) {
    std::string_view line;
    if (!next_of(SummaryFault::file, "a FILE line", &line)) return false;
    LineReader r(line, line_no_, SummaryFault::file, error_);
    int keys = 0, fields = 0;
    // The record length goes into the parser's own member and not into the block, as the segment,
    // field and image lines that follow are checked against it. Each FILE line sets it anew.
    if (!r.literal("FILE:  ") || !r.text(kFileNameWidth, &block->name) || !r.blank() ||
        !r.number(1, 2, "storage kind", &block->storage_kind) || !r.blank() ||
        !r.number(1, 3, "organisation", &block->org) || !r.blank() || !r.digit(&block->flag14) || !r.blank() ||
        !r.number(1, kSummaryMaxRecord, "record length", &record_length_) || !r.blank() ||
        !r.digit(&block->var_len) || !r.blank() || !r.number(0, kSummaryMaxKeys, "key count", &keys) ||
        !r.blank() || !r.number(0, kSummaryMaxRecord, "field count", &fields) || !r.end())
      return false;
    if (!safe_file_name(block->name)) return r.fail("the file name cannot name a file");
    for (int k = 0; k < keys; ++k) {
      SummaryKey key;
      if (!parse_key(&key)) return false;
      block->keys.push_back(std::move(key));
    }
    for (int f = 0; f < fields; ++f) {
      SummaryField field;
      if (!parse_field(&field)) return false;
      block->fields.push_back(std::move(field));
    }
    // Both images are read with the same record length, the initial one first.
    return parse_image(&block->initial) && parse_image(&block->null_image);
  }

  bool parse_key(SummaryKey* key) {
    std::string_view line;
    if (!next_of(SummaryFault::key, "a KEY line", &line)) return false;
    LineReader r(line, line_no_, SummaryFault::key, error_);
    int segments = 0;
    if (!r.literal("KEY:  ") || !r.text(kElementWidth, &key->element) || !r.blank() || !r.order(&key->order) ||
        !r.blank() || !r.number(0, kSummaryMaxKeyNo, "key number", &key->key_no) || !r.blank() ||
        !r.number(0, 255, "key flags", &key->flags) || !r.blank() ||
        !r.number(1, kSummaryMaxSegments, "segment count", &segments) || !r.end())
      return false;
    for (int s = 0; s < segments; ++s) {
      SummarySegment segment;
      if (!parse_segment(&segment)) return false;
      key->segments.push_back(std::move(segment));
    }
    return true;
  }

  bool parse_segment(SummarySegment* s) {
    std::string_view line;
    if (!next_of(SummaryFault::segment, "a SEGMENT line", &line)) return false;
    LineReader r(line, line_no_, SummaryFault::segment, error_);
    // The offset has to be read before the length, whose upper limit depends on it. In a record of
    // 100 bytes, offset 90 allows lengths from 1 to 10, so a segment cannot reach past the record.
    if (!r.literal("SEGMENT:  ") || !r.text(kElementWidth, &s->element) || !r.blank() || !r.order(&s->order) ||
        !r.blank() || !r.number(0, 65535, "field number", &s->field_no) || !r.blank() ||
        !r.number(0, record_length_ - 1, "segment offset", &s->offset) || !r.blank() ||
        !r.number(1, record_length_ - s->offset, "segment length", &s->length) || !r.blank() ||
        !r.number(1, 8, "segment type", &s->type) || !r.end())
      return false;
    // The range 1 to 8 still lets through the values between, which are refused here with a
    // message of their own.
    if (s->type != 1 && s->type != 8) return r.fail("segment type " + std::to_string(s->type) + " is neither 1 nor 8");
    return true;
  }

  bool parse_field(SummaryField* f) {
    std::string_view line;
    if (!next_of(SummaryFault::field, "a field line", &line)) return false;
    LineReader r(line, line_no_, SummaryFault::field, error_);
    if (!r.text(kElementWidth, &f->element) || !r.blank() || !r.number(0, kSummaryMaxRecord, "count", &f->count) ||
        !r.blank() || !r.number(0, 255, "data type", &f->data_type) || !r.blank() ||
        !r.number(0, kSummaryMaxRecord, "offset", &f->offset) || !r.blank() ||
        !r.number(0, kSummaryMaxRecord, "length", &f->length) || !r.end())
      return false;
    // Computed in 64 bits, as count and length may each be as large as a whole record. Offset 10
    // with 3 occurrences of 20 bytes ends at 70, which must not exceed the record length.
    const int64_t end = f->offset + int64_t{f->count} * f->length;
    if (end > record_length_) return r.fail("the field ends at " + std::to_string(end) + ", beyond the record");
    return true;
  }

  bool parse_image(std::vector<uint8_t>* image) {
    image->clear();
    while (image->size() < static_cast<size_t>(record_length_)) {
      std::string_view line;
      if (!next_of(SummaryFault::image, "the record image", &line)) return false;
      // Every line but the last must be full. If one byte is left for the last line, it must have
      // exactly 2 digits.
      const size_t bytes = std::min(kSummaryImageBytesPerLine, record_length_ - image->size());
      LineReader r(line, line_no_, SummaryFault::image, error_);
      if (line.size() != 2 * bytes)
        return r.fail("an image line of " + std::to_string(bytes) + " bytes must have " + std::to_string(2 * bytes) +
                      " hexadecimal digits");
      for (size_t i = 0; i < bytes; ++i) {
        uint8_t value = 0;
        const auto [end, ec] = std::from_chars(line.data() + 2 * i, line.data() + 2 * i + 2, value, 16);
        // from_chars stops at the first character it cannot use and still reports success, so "4G"
        // would read as 4. Comparing the end position catches that.
        if (ec != std::errc() || end != line.data() + 2 * i + 2) return r.fail("not a hexadecimal byte");
        image->push_back(value);
      }
    }
    return true;
  }

  std::string_view text_;
  SummaryError* error_;
  size_t at_ = 0;
  size_t line_no_ = 0;
  int record_length_ = 0;
};

// ---- images ----

void reverse(uint8_t* bytes, size_t length) { std::reverse(bytes, bytes + length); }

// Applies fix to every occurrence of every field that lies in the image.
template <typename Fix>
void for_each_occurrence(uint8_t* image, size_t length, const std::vector<SummaryField>& fields, Fix fix) {
  for (const SummaryField& f : fields)
    for (int i = 0; i < f.count; ++i) {
      const size_t at = static_cast<size_t>(f.offset) + static_cast<size_t>(i) * f.length;
      // Occurrences lie one behind the other: offset 10 and length 4 put the third one at 18. The
      // first that does not fit ends this field, as later ones lie further out still, and the next
      // field is then tried. It also keeps lengths of zero or less away from fix.
      if (f.length <= 0 || at + f.length > length) break;
      fix(image + at, f);
    }
}

// Between the machine's byte order and big-endian.
void swap_binary(uint8_t* value, const SummaryField& f) {
  if constexpr (std::endian::native == std::endian::big) return;
  // Reversing twice restores the value, so the same function serves both directions. Other lengths
  // are left untouched.
  if (f.data_type == 5 && (f.length == 2 || f.length == 4)) reverse(value, f.length);
  if ((f.data_type == 6 || f.data_type == 7) && (f.length == 4 || f.length == 8)) {
    reverse(value, 4);
    // Eight bytes are two separate words of 4: each is reversed in place and their order stays. 01
    // 02 03 04 05 06 07 08 becomes 04 03 02 01 08 07 06 05.
    if (f.length == 8) reverse(value + 4, 4);
  }
}

// The byte of a packed field that carries its sign nibble; null for others.
uint8_t* sign_byte(uint8_t* value, const SummaryField& f) {
  // The sign is in the last byte for types 8 to 10 and in the one before it for type 12, so a type
  // 12 field of 5 bytes has it at index 3. The length is at least 1 here, because
  // for_each_occurrence passes on nothing shorter.
  if (f.data_type >= 8 && f.data_type <= 10) return value + f.length - 1;
  if (f.data_type == 12 && f.length >= 2) return value + f.length - 2;
  return nullptr;
}

// Replaces the low half of the byte and keeps the digit in the high half: 0x5D with nibble 0x0C
// becomes 0x5C.
void set_sign(uint8_t* byte, uint8_t nibble) { *byte = static_cast<uint8_t>((*byte & 0xF0) | nibble); }

}  // namespace

// Belongs once at the head of the text, before the first block; Parser::run compares the first
// line with it, and write_summary_block does not write it.
std::string summary_header() { return "1\n"; }

namespace {

// One line of values, each after a blank. Built by length, so that any
// byte a block holds reaches the text (which the parser then judges).
class LineWriter {
 public:
  // The constructor writes the prefix and the destructor the newline. Used as a temporary, the
  // object ends with its statement, so each chain of calls makes exactly one line.
  LineWriter(std::string& out, std::string_view prefix) : out_(out) { out_ += prefix; }
  ~LineWriter() { out_ += '\n'; }
  LineWriter& text(const std::string& value, size_t width) {
    // Adds no blank of its own, unlike the other writers, because a name comes first on its line
    // or right after the prefix.
    out_ += fixed(value, width);
    return *this;
  }
  LineWriter& character(char value) {
    out_ += ' ';
    out_ += value;
    return *this;
  }
  LineWriter& number(int value) {
    out_ += ' ';
    out_ += std::to_string(value);
    return *this;
  }

 private:
  std::string& out_;
};

}  // namespace

// The record length written is the size of the initial image, and the parser reads both images
// with it, so null_image must have the same size. The counts come from the vectors and so agree
// with the lines that follow. Values are not checked against the parser's ranges here.
std::string write_summary_block(const SummaryBlock& b) {
  std::string out;
  LineWriter(out, "FILE:  ")
      .text(b.name, kFileNameWidth)
      .number(b.storage_kind)
      .number(b.org)
      .character(b.flag14)
      .number(static_cast<int>(b.initial.size()))
      .character(b.var_len)
      .number(static_cast<int>(b.keys.size()))
      .number(static_cast<int>(b.fields.size()));
  for (const SummaryKey& k : b.keys) {
    LineWriter(out, "KEY:  ")
        .text(k.element, kElementWidth)
        .character(k.order)
        .number(k.key_no)
        .number(k.flags)
        .number(static_cast<int>(k.segments.size()));
    for (const SummarySegment& s : k.segments)
      LineWriter(out, "SEGMENT:  ")
          .text(s.element, kElementWidth)
          .character(s.order)
          .number(s.field_no)
          .number(s.offset)
          .number(s.length)
          .number(s.type);
  }
  for (const SummaryField& f : b.fields)
    LineWriter(out, "").text(f.element, kElementWidth).number(f.count).number(f.data_type).number(f.offset).number(
        f.length);
  append_image(out, b.initial);
  append_image(out, b.null_image);
  return out;
}

bool parse_summary(std::string_view text, std::vector<SummaryBlock>* blocks, SummaryError* error) {
  *error = {};
  // Clearing the error just before is required, since the parser keeps the first fault it finds
  // set. After a failure, blocks still holds the blocks read before the faulty one, so the caller
  // must go by the result.
  blocks->clear();
  return Parser(text, error).run(blocks);
}

void summary_image_to_portable(uint8_t* image, size_t length, const std::vector<SummaryField>& fields) {
  for_each_occurrence(image, length, fields, [](uint8_t* value, const SummaryField& f) {
    swap_binary(value, f);
    // Any nibble other than the machine's negative one becomes 0x0C, so a nibble that is no sign
    // at all is written as positive.
    if (uint8_t* sign = sign_byte(value, f)) set_sign(sign, (*sign & 0x0F) == pd_negative_nibble() ? 0x0D : 0x0C);
  });
}

void summary_image_from_portable(uint8_t* image, size_t length, const std::vector<SummaryField>& fields) {
  for_each_occurrence(image, length, fields, [](uint8_t* value, const SummaryField& f) {
    swap_binary(value, f);
    // The reverse rule: 0x0D becomes the machine's negative nibble and everything else its
    // positive one. The byte swap and the sign apply to different data types, so no value is
    // changed by both.
    if (uint8_t* sign = sign_byte(value, f))
      set_sign(sign, (*sign & 0x0F) == 0x0D ? pd_negative_nibble() : pd_positive_nibble());
  });
}

}  // namespace vorn
