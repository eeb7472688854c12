// Reading print files back: line by line with their movement and their
// attributes decoded from the overstrikes, and positioning on a page.
#include <cstring>
#include <string>

#include "core/error_report.h"
#include "platform/file_io.h"
#include "platform/os_error.h"
#include "runtime/print/print_control.h"
#include "runtime/print/print_location.h"
#include "runtime/print/print_manager.h"

namespace vorn {

namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kFormFeed = 12;

// The one read buffer of every print file read: the piece of the file fd
// that begins at offset base.
struct ReadBuffer {
  uint8_t data[kPrintPieceSize];
  uint32_t fill = 0;
  uint32_t base = 0;
  int fd = -1;
};
ReadBuffer read_buffer;

void empty_read_buffer() {
  read_buffer.fill = 0;
  read_buffer.fd = -1;
}

// The byte at offset of the control's file; false at the end of the file
// (and after a read error, which is reported).
bool byte_at(const pm_ctl* ctl, uint32_t offset, uint8_t* byte) {
  ReadBuffer& b = read_buffer;
  if (b.fd != ctl->fd || offset < b.base || offset >= b.base + b.fill) {
    const ByteCount got = file_pread_full(ctl->fd, b.data, sizeof b.data, offset);
    if (got < 0) {
      sys_err("PM", __LINE__, "pm_read_line - print file read failed (%s)", os_error_text(last_os_error()));
      empty_read_buffer();
      return false;
    }
    b.fd = ctl->fd;
    b.base = offset;
    b.fill = static_cast<uint32_t>(got);
    if (b.fill == 0) return false;
  }
  *byte = b.data[offset - b.base];
  return true;
}

bool is_movement(uint8_t byte) { return byte == kLineFeed || byte == kFormFeed; }

// Decodes the overstrikes of one piece into the line's characters and
// attribute words (at most kPrintLineChars of them; the rest is passed over).
void decode_text(const pm_req& req, const uint8_t* piece, size_t size, pm_line* line) {
  if (line->attributes) std::memset(line->attributes, 0, kPrintLineChars * sizeof(uint32_t));
  const char second = req.glyph_length >= 2 ? req.glyph[1] : 'm';
  const char third = req.glyph_length >= 3 ? req.glyph[2] : 'w';
  const char first = req.glyph_length >= 1 ? req.glyph[0] : 'a';
  size_t stored = 0;
  uint32_t previous_attribute = 0;
  for (size_t i = 0; i < size; ++i) {
    const auto c = static_cast<char>(piece[i]);
    if (piece[i] == kBackspace && stored > 0 && i + 1 < size) {
      const auto next = static_cast<char>(piece[i + 1]);
      const size_t at = stored - 1;
      const bool in_line = at < kPrintLineChars;
      const char prior = in_line ? line->text[at] : '\0';
      uint32_t mark = 0;
      if (next == '_') {
        mark = kPrintUnderline;
      } else if (next == second || next == third) {
        mark = kPrintBlockRead;
        if (in_line) line->text[at] = ' ';
      } else if (next == prior || ((previous_attribute & kPrintBlockRead) && next == first)) {
        // The glyph struck again: bold (a block glyph is struck again from
        // its first character).
        mark = kPrintBold;
      }
      if (mark != 0) {
        previous_attribute |= mark;
        if (in_line && line->attributes) line->attributes[at] |= mark;
        ++i;
        continue;
      }
    }
    if (stored < kPrintLineChars) line->text[stored] = c;
    previous_attribute = 0;
    ++stored;
  }
  line->length = static_cast<uint16_t>(std::min(stored, kPrintLineChars));
}

// Back to the file's start: page 1, no line read.
void rewind(pm_ctl* ctl) {
  ctl->read_offset = 0;
  ctl->line_offset = 0;
  ctl->line = 0;
  ctl->page = 1;
  ctl->page_line = 0;
  ctl->page_offset = 0;
  empty_read_buffer();
}

// Back to just before the current page's form feed, so that the next read
// delivers the page start again.
void back_to_page_start(pm_ctl* ctl) {
  if (ctl->page <= 1 || ctl->page_line == 0) {
    rewind(ctl);
    return;
  }
  ctl->read_offset = ctl->page_offset;
  ctl->line = ctl->page_line - 1;
  --ctl->page;
}

}  // namespace

bool pm_open(pm_req* req) {
  if (req->ctl) {
    int ignored = 0;
    (void)release_print_control(req, &ignored);  // its error stays in the request
  }
  const std::string path = print_file_path(std::string_view(req->name, sizeof req->name));
  if (path.empty()) return false;
  const int fd = file_open(path.c_str(), OpenMode::read_write, 0);
  if (fd < 0) return false;
  req->ctl = new_print_control(fd);
  if (!req->ctl) {
    (void)file_close(fd);
    return false;
  }
  // Read from its start, the file is on its first page.
  req->ctl->page = 1;
  empty_read_buffer();
  req->line = 0;
  return true;
}

size_t pm_read_line(pm_ctl* ctl, char* area) {
  if (!area) {
    empty_read_buffer();
    return 0;
  }
  area[0] = '\0';
  uint8_t byte = 0;
  if (!byte_at(ctl, ctl->read_offset, &byte)) return 0;
  if (is_movement(byte)) {
    area[0] = static_cast<char>(byte);
    area[1] = '\0';
    ++ctl->read_offset;
    return 1;
  }
  size_t stored = 0;
  // A line longer than the area holds is cut: the rest is passed over.
  do {
    if (stored < kPrintLineBytes) area[stored++] = static_cast<char>(byte);
    ++ctl->read_offset;
  } while (byte_at(ctl, ctl->read_offset, &byte) && !is_movement(byte));
  area[stored] = '\0';
  return stored;
}

bool pm_read_next(pm_req* req, pm_line* line) {
  pm_ctl* ctl = req->ctl;
  if (!ctl) {
    req->error = kPrintNoFile;
    return false;
  }
  ctl->line_offset = ctl->read_offset;
  char piece[kPrintLineBytes + 1];
  size_t size = pm_read_line(ctl, piece);
  if (size == 0) {
    req->error = kPrintEndOfFile;
    return false;
  }
  line->length = 0;
  line->control = kPrintAdvance;
  line->count = 0;
  while (size == 1 && is_movement(static_cast<uint8_t>(piece[0]))) {
    if (static_cast<uint8_t>(piece[0]) == kFormFeed) {
      line->control = kPrintNewPage;
      ++ctl->page;
      ++ctl->line;
      ctl->page_line = ctl->line;
      ctl->page_offset = ctl->read_offset - 1;  // the form feed itself
      req->lines_since_break = 0;
      break;
    }
    if (line->count < 255) ++line->count;
    ++ctl->line;
    if (req->lines_since_break < 255) ++req->lines_since_break;
    size = pm_read_line(ctl, piece);
    if (size == 0) {
      req->error = kPrintEndOfFile;
      return false;
    }
  }
  if (line->control != kPrintNewPage && line->text) {
    decode_text(*req, reinterpret_cast<const uint8_t*>(piece), size, line);
  }
  req->pages = ctl->page;
  req->line = ctl->line;
  req->error = 0;
  return true;
}

bool pm_goto_page(pm_req* req, pm_line* line) {
  pm_ctl* ctl = req->ctl;
  if (!ctl) {
    req->error = kPrintNoFile;
    return false;
  }
  const uint32_t wanted_page = req->pages;
  const uint32_t wanted_line = req->line;
  if (wanted_page != 0) {
    if (ctl->page == 0 || ctl->page > wanted_page) {
      rewind(ctl);
    } else if (ctl->page == wanted_page) {
      back_to_page_start(ctl);
    }
    // The page's first line: the text that opens the file, or the page
    // start a form feed gives.
    do {
      if (!pm_read_next(req, line)) return false;
    } while (ctl->page < wanted_page);
    return ctl->page == wanted_page;
  }
  if (ctl->line == 0 || ctl->line >= wanted_line) rewind(ctl);
  do {
    if (!pm_read_next(req, line)) return false;
  } while (ctl->line < wanted_line);
  return true;
}

}  // namespace vorn
