// Writing print lines: the movement before each line and the text with its
// attributes as overstrikes, through a buffer of one piece per file.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/text_utils.h"
#include "platform/file_io.h"
#include "platform/os_error.h"
#include "runtime/print/print_manager.h"

namespace vorn {

namespace {

constexpr char kBackspace = 8;
constexpr char kLineFeed = 10;
constexpr char kFormFeed = 12;

bool has_bits(uint32_t attribute, uint32_t bits) { return (attribute & bits) == bits; }

// Writes out a full buffer as one piece. A failed piece is dropped with its
// error kept: the file is incomplete from here on, and the submit says so.
void write_piece(pm_ctl* ctl) {
  if (ctl->write_error == 0 && file_write_full(ctl->fd, ctl->buffer, ctl->buffered) != ctl->buffered) {
    ctl->write_error = last_os_error().number;
    if (ctl->write_error == 0) ctl->write_error = 5;  // EIO: a short write the system gave no reason for
  }
  ctl->buffered = 0;
}

// Bytes go straight into the file's buffer: a print line costs no
// allocation, however long the report.
struct FileBytes {
  pm_ctl* ctl;
  void put(char c) {
    ctl->buffer[ctl->buffered++] = static_cast<uint8_t>(c);
    if (ctl->buffered == kPrintWritePiece) write_piece(ctl);
  }
  void put(char c, size_t count) {
    // The line feed before each line is one byte: no call for it.
    if (count == 1) return put(c);
    while (count > 0) {
      const size_t take = std::min(count, kPrintWritePiece - ctl->buffered);
      std::memset(ctl->buffer + ctl->buffered, c, take);
      advance(take);
      count -= take;
    }
  }
  void put(const char* bytes, size_t count) {
    while (count > 0) {
      const size_t take = std::min(count, kPrintWritePiece - ctl->buffered);
      std::memcpy(ctl->buffer + ctl->buffered, bytes, take);
      advance(take);
      bytes += take;
      count -= take;
    }
  }

 private:
  void advance(size_t count) {
    ctl->buffered += static_cast<uint32_t>(count);
    if (ctl->buffered == kPrintWritePiece) write_piece(ctl);
  }
};

// The bytes of one position: its glyph (the character, a blank or the
// block glyph), struck three times when bold, each glyph character
// followed by an underscore when underlined.
void encode_cell(const pm_req& req, char c, const pm_run* run, FileBytes& out) {
  if (!run) {
    out.put(c);
    return;
  }
  std::string_view glyph(&c, 1);
  if (has_bits(run->attribute, kPrintBlankBits)) {
    glyph = " ";
  } else if (has_bits(run->attribute, kPrintBlockBits)) {
    glyph = std::string_view(req.glyph, std::min<size_t>(req.glyph_length, sizeof req.glyph));
    if (glyph.empty()) glyph = " ";
  }
  const bool underline = (run->attribute & kPrintUnderline) != 0;
  const int strikes = (run->attribute & kPrintBold) != 0 ? 3 : 1;
  for (int strike = 0; strike < strikes; ++strike) {
    if (strike > 0) out.put(kBackspace);
    for (size_t i = 0; i < glyph.size(); ++i) {
      if (i > 0) out.put(kBackspace);
      out.put(glyph[i]);
      if (underline) {
        out.put(kBackspace);
        out.put('_');
      }
    }
  }
}

// The columns written: the text to its last non-blank character, or to
// the end of a run that reaches further.
size_t written_length(const pm_line& line) {
  size_t length = static_cast<size_t>(ut_trim_len(line.text, line.length));
  for (uint8_t i = 0; i < line.run_count; ++i) {
    const pm_run& run = line.runs[i];
    if (run.length == 0 || run.column == 0) continue;
    length = std::max<size_t>(length, size_t{run.column} + run.length - 1);
  }
  return length;
}

// Whether a run changes how its cells are written (blanked, block glyphs,
// underlined or struck bold); a run of other bits writes its characters.
bool run_changes_cells(const pm_run& run) {
  return has_bits(run.attribute, kPrintBlankBits) || has_bits(run.attribute, kPrintBlockBits) ||
         (run.attribute & (kPrintUnderline | kPrintBold)) != 0;
}

void encode_text(const pm_req& req, const pm_line& line, FileBytes& out) {
  const size_t length = written_length(line);
  if (std::none_of(line.runs, line.runs + line.run_count, run_changes_cells)) {
    // Plain text, the common line: its characters are its bytes, and blanks
    // where a run reaches beyond the text.
    const size_t text = std::min(length, size_t{line.length});
    out.put(line.text, text);
    out.put(' ', length - text);
    return;
  }
  uint8_t next = 0;
  for (size_t column = 1; column <= length; ++column) {
    // Runs come in ascending columns: one whose last column lies behind is
    // done with.
    while (next < line.run_count &&
           (line.runs[next].length == 0 || size_t{line.runs[next].column} + line.runs[next].length - 1 < column)) {
      ++next;
    }
    const pm_run* run = next < line.run_count && line.runs[next].column <= column ? &line.runs[next] : nullptr;
    const char c = column <= line.length ? line.text[column - 1] : ' ';
    encode_cell(req, c, run, out);
  }
}

void encode_movement(pm_req* req, const pm_line& line, FileBytes& out) {
  switch (line.control) {
    case kPrintNewPage:
      req->line = 0;
      ++req->pages;
      if (req->pages > 1) out.put(kFormFeed);
      break;
    case kPrintAdvance:
      out.put(kLineFeed, line.count);
      req->line += line.count;
      break;
    case kPrintAtLine:
      if (req->line < line.count) {
        out.put(kLineFeed, line.count - req->line);
        req->line = line.count;
      }
      break;
  }
}

}  // namespace

bool pm_write(pm_ctl* ctl, const void* bytes, size_t count) {
  if (!ctl) return false;
  if (count > 0) {
    FileBytes{ctl}.put(static_cast<const char*>(bytes), count);
  } else if (ctl->buffered > 0) {
    write_piece(ctl);
  }
  return ctl->write_error == 0;
}

bool pm_write_line(pm_req* req, const pm_line* line) {
  if (!req->ctl || !line) return false;
  if (line->control < kPrintNewPage || line->control > kPrintAtLine) return false;
  FileBytes out{req->ctl};
  encode_movement(req, *line, out);
  if (line->text && line->length > 0) encode_text(*req, *line, out);
  return req->ctl->write_error == 0;
}

}  // namespace vorn
