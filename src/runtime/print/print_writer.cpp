// Writing print lines: the movement before each line and the text with its
// attributes as overstrikes, through a buffer of one piece per file.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/file_io.h"
#include "platform/os_error.h"
#include "runtime/print/print_manager.h"

namespace vorn {

namespace {

constexpr char kBackspace = 8;
constexpr char kLineFeed = 10;
constexpr char kFormFeed = 12;

bool has_bits(uint32_t attribute, uint32_t bits) { return (attribute & bits) == bits; }

// The bytes of one position: its glyph (the character, a blank or the
// block glyph), struck three times when bold, each glyph character
// followed by an underscore when underlined.
void encode_cell(const pm_req& req, char c, const pm_run* run, std::string* out) {
  if (!run) {
    out->push_back(c);
    return;
  }
  std::string glyph(1, c);
  if (has_bits(run->attribute, kPrintBlankBits)) {
    glyph = " ";
  } else if (has_bits(run->attribute, kPrintBlockBits)) {
    glyph.assign(req.glyph, std::min<size_t>(req.glyph_length, sizeof req.glyph));
    if (glyph.empty()) glyph = " ";
  }
  const bool underline = (run->attribute & kPrintUnderline) != 0;
  const int strikes = (run->attribute & kPrintBold) != 0 ? 3 : 1;
  for (int strike = 0; strike < strikes; ++strike) {
    if (strike > 0) out->push_back(kBackspace);
    for (size_t i = 0; i < glyph.size(); ++i) {
      if (i > 0) out->push_back(kBackspace);
      out->push_back(glyph[i]);
      if (underline) {
        out->push_back(kBackspace);
        out->push_back('_');
      }
    }
  }
}

// The columns written: the text to its last non-blank character, or to
// the end of a run that reaches further.
size_t written_length(const pm_line& line) {
  size_t length = line.length;
  while (length > 0 && line.text[length - 1] == ' ') --length;
  for (uint8_t i = 0; i < line.run_count; ++i) {
    const pm_run& run = line.runs[i];
    if (run.length == 0 || run.column == 0) continue;
    length = std::max<size_t>(length, size_t{run.column} + run.length - 1);
  }
  return length;
}

std::string encode_text(const pm_req& req, const pm_line& line) {
  std::string out;
  const size_t length = written_length(line);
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
    encode_cell(req, c, run, &out);
  }
  return out;
}

std::string movement(pm_req* req, const pm_line& line) {
  std::string out;
  switch (line.control) {
    case kPrintNewPage:
      req->line = 0;
      ++req->pages;
      if (req->pages > 1) out.push_back(kFormFeed);
      break;
    case kPrintAdvance:
      out.append(line.count, kLineFeed);
      req->line += line.count;
      break;
    case kPrintAtLine:
      if (req->line < line.count) {
        out.append(line.count - req->line, kLineFeed);
        req->line = line.count;
      }
      break;
  }
  return out;
}

}  // namespace

bool pm_write(pm_ctl* ctl, const void* bytes, size_t count) {
  if (!ctl) return false;
  const auto* from = static_cast<const uint8_t*>(bytes);
  const bool flush_only = count == 0;
  while (count > 0 || (flush_only && ctl->buffered > 0)) {
    if (count > 0) {
      const size_t room = kPrintPieceSize - ctl->buffered;
      const size_t take = std::min(room, count);
      std::memcpy(ctl->buffer + ctl->buffered, from, take);
      ctl->buffered += static_cast<uint32_t>(take);
      from += take;
      count -= take;
    }
    if (ctl->buffered == kPrintPieceSize || (flush_only && ctl->buffered > 0)) {
      // A failed piece is dropped with its error kept: the file is
      // incomplete from here on, and the submit says so.
      if (ctl->write_error == 0 && file_write_full(ctl->fd, ctl->buffer, ctl->buffered) != ctl->buffered) {
        ctl->write_error = last_os_error().number;
        if (ctl->write_error == 0) ctl->write_error = 5;  // EIO: a short write the system gave no reason for
      }
      ctl->buffered = 0;
    }
  }
  return ctl->write_error == 0;
}

bool pm_write_line(pm_req* req, const pm_line* line) {
  if (!req->ctl || !line) return false;
  if (line->control < kPrintNewPage || line->control > kPrintAtLine) return false;
  std::string bytes = movement(req, *line);
  if (line->text && line->length > 0) bytes += encode_text(*req, *line);
  if (bytes.empty()) return req->ctl->write_error == 0;  // a count of 0 would write out the buffer
  return pm_write(req->ctl, bytes.data(), bytes.size());
}

}  // namespace vorn
