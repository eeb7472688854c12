// The print manager: the print files of reports.
//
// Each report writes its lines into a print file of its own under
// <data root>/PRINT/<user id>/, named by 8 characters (a prefix and a
// zero-padded number, no extension). The report manager is the writer
// (pm_create, pm_write_line, pm_submit); the print view reads a file back
// line by line or by page (pm_open, pm_read_next, pm_goto_page, pm_close).
// At the report's end pm_submit deletes the file, or writes its job file
// (the name plus ".cfg") beside it and starts the print script.
//
// The file's bytes (docs/printing.md): before each line its movement, a
// form feed (12) for a new page but the first, else a line feed (10) per
// line advanced; then the text to its last non-blank or attributed column,
// attributes written as overstrikes with backspace (8): underline
// "c\b_", bold "c\bc\bc", a block glyph "a\bm\bw".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn {

struct Pool;

// Print modes and dispositions of a request (the job file's words).
enum PrintMode : uint8_t { kPrintHold = 1, kPrintSpool = 2, kPrintKeep = 3, kPrintOnline = 4 };
enum PrintDisposition : uint8_t { kPrintScratch = 1, kPrintSave = 2, kPrintRequeue = 3 };

// Error words a request is left with.
constexpr uint32_t kPrintEndOfFile = 1;           // a read met the end of the file
constexpr uint32_t kPrintNoFile = 2;              // a read without an open print file
constexpr uint32_t kPrintSubmitNoFile = 65536;    // pm_submit without an open print file
constexpr uint32_t kPrintJobFileError = 131072;   // + errno: the job file could not be written
// + errno: the print file itself could not be written (or closed) in full;
// it is kept for inspection and not handed to the print script.
constexpr uint32_t kPrintWriteError = 196608;

constexpr size_t kPrintNameLength = 8;
constexpr size_t kPrintPathLength = 255;
constexpr size_t kPrintPieceSize = 512;        // files are read in pieces of this size
// Bytes a print file is written in at a time: a report of many pages costs
// one write system call per piece.
constexpr size_t kPrintWritePiece = 64 * 1024;
constexpr size_t kPrintLineChars = 255;        // characters of a line the reader holds
constexpr size_t kPrintLineBytes = 1019;       // bytes of one encoded line the reader holds

// Attribute words of a print line (the window manager's characteristic bits
// that printing knows).
constexpr uint32_t kPrintBold = 0x40;
constexpr uint32_t kPrintUnderline = 0x100;
constexpr uint32_t kPrintBlankBits = 0x10 | 0x20;        // both: the cell prints as a blank
constexpr uint32_t kPrintBlockBits = 0x1000 | 0x2000;    // both: the cell prints as the block glyph
constexpr uint32_t kPrintBlockRead = 0x1000;             // a block glyph as the reader gives it back

// One open print file.
struct pm_ctl {
  int fd = -1;
  uint32_t line = 0;              // lines counted (reading)
  uint32_t page = 0;              // pages counted (reading)
  uint32_t page_line = 0;         // the line counter at the start of the current page
  uint32_t page_offset = 0;       // the file offset recorded for the current page
  uint32_t line_offset = 0;       // the offset of the current line's first byte
  uint32_t read_offset = 0;
  uint8_t buffer[kPrintWritePiece] = {};
  uint32_t buffered = 0;          // bytes waiting in buffer
  // The errno of the first write that failed (0: none). A file with a write
  // error is incomplete: pm_submit keeps it and does not print it.
  int write_error = 0;
};

// A print request: one report's print file and how it is to be printed.
// Texts are blank-padded and unterminated.
struct pm_req {
  char name[kPrintNameLength];    // the prefix before pm_create, the file's name after it
  pm_ctl* ctl = nullptr;          // the open print file, or none
  uint32_t line = 0;              // writing: line on the page; reading: the line read
  uint8_t lines_since_break = 0;  // reading
  uint32_t pages = 0;             // writing: pages begun; reading: the page read; pm_goto_page: wanted
  char glyph[5];                  // the block glyph, "amw" after pm_create
  uint8_t glyph_length = 0;
  char form_format[10];
  uint8_t mode = 0;               // PrintMode
  uint8_t disposition = 0;        // PrintDisposition
  char priority[10];
  uint32_t copies = 0;
  uint8_t print_date[8];          // the internal date; all 0xFF: no date
  uint8_t notify = 0;             // non-zero: yes
  uint8_t banner = 0;             // non-zero: yes
  uint8_t print = 0;              // 0: delete the file instead of printing it
  uint32_t error = 0;             // the reason of the last failure (the error words above)
  char form_name[10];
  char form_id[80];
  char form_ctl[100];
  char printer_name[10];
  char printer_id[80];
  char printer_queue[30];
  char printer_ctl[100];
  // The errno of a failed write of the print file under a control already
  // closed (0: none), so that a file closed and reopened for viewing is
  // still known to be incomplete when it is submitted.
  int write_error = 0;
};

// One attribute run of a line: columns column .. column + length - 1
// (1-based) carry attribute.
struct pm_run {
  uint32_t attribute = 0;
  uint16_t column = 0;
  uint16_t length = 0;
  uint8_t extra = 0;
  uint8_t unused[3] = {};
};

// How a line moves the paper before its text.
enum PrintLineControl : uint8_t { kPrintNewPage = 1, kPrintAdvance = 2, kPrintAtLine = 3 };

// One line handed to pm_write_line or filled by pm_read_next.
struct pm_line {
  char* text = nullptr;
  uint16_t length = 0;
  const pm_run* runs = nullptr;   // ascending columns (writing)
  uint8_t run_count = 0;
  uint8_t control = 0;            // PrintLineControl
  uint8_t count = 0;              // lines to advance, or the line to place the text at
  uint32_t* attributes = nullptr; // reading: kPrintLineChars words, one per character
};

// A request with its texts blank, no print file, no print date: what the
// report manager allocates for a report (from its pool; null when the pool
// has no room). pm_reset_request sets one in place.
pm_req* pm_new_request(Pool* pool);
void pm_reset_request(pm_req* req);

// Creates a new, empty print file named from req->name and opens it for
// writing; path (kPrintPathLength characters) receives its full path,
// blank-padded. False (error word set to the errno + kPrintWriteError) when
// the directory or file cannot be made, every name is taken, or the user id
// or the prefix is not a safe path component.
bool pm_create(pm_req* req, char* path);
// Buffered write; a count of 0 writes out what the buffer holds. False
// once a write has failed (the failure is kept in the control).
bool pm_write(pm_ctl* ctl, const void* bytes, size_t count);
// Writes the line's movement and text. False without an open print file,
// for a control other than 1, 2 or 3, or when the write fails.
bool pm_write_line(pm_req* req, const pm_line* line);
// Writes out the buffer, closes the file and releases its control. False
// without an open file, or when the last bytes could not be written.
bool pm_close(pm_req* req);
// Reopens the file req->name names in the user's print directory for
// reading and writing (closing one still open), empties the shared read
// buffer, sets req->line to 0.
bool pm_open(pm_req* req);
// Reads to (not including) the next line feed or form feed, or that byte
// alone when it comes first; area gets at most kPrintLineBytes bytes and a
// zero byte (a longer line is cut: its rest is passed over). With no area
// the shared read buffer is emptied and 0 returned. Returns the bytes stored;
// 0 at the end of the file.
size_t pm_read_line(pm_ctl* ctl, char* area);
// Reads the next line with its movement and attributes into line (text
// area of kPrintLineChars characters, attributes of kPrintLineChars words).
// Error word: 0, kPrintEndOfFile or kPrintNoFile.
bool pm_read_next(pm_req* req, pm_line* line);
// Positions the file so that the last line read is the first line of page
// req->pages, or with pages 0 line req->line.
bool pm_goto_page(pm_req* req, pm_line* line);
// Where pm_submit sent a print file, for the user to be told: nowhere yet
// (a failure), deleted unprinted, handed to the print script, or kept
// with its job file (KEEP).
enum class PrintHandOverKind : uint8_t { none, deleted, to_script, kept };
struct PrintHandOver {
  PrintHandOverKind kind = PrintHandOverKind::none;
  std::string file;    // the print file's path below the data root
  std::string script;  // the print script's name (its last path part)
  uint8_t mode = 0;    // the print mode sent (PrintMode)
};

// Ends the print file: deletes it (print flag 0), or writes its job file
// and starts the print script (not for KEEP). False with the error word set
// when there is no open file, the file had a write error (kept), or the job
// file cannot be written. where, when given, learns what was done.
bool pm_submit(pm_req* req, PrintHandOver* where = nullptr);

}  // namespace vorn
