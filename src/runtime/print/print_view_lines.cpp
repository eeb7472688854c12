#include "runtime/print/print_view_lines.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "core/bytes.h"
#include "core/error_report.h"
#include "files/front/front_blocks.h"
#include "files/driver_interface/driver_vector.h"
#include "files/driver_interface/file_blocks.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/memory/memory_file_driver.h"
#include "runtime/print/print_view.h"
#include "runtime/print/print_view_reader.h"

namespace vorn {

namespace {

using namespace arb_mode;

constexpr const char* kModule = "RTPRT";

// A lines file bound to a print file: where its filling stands.
struct BoundLines {
  std::array<uint8_t, kPrintView.size> view{};  // the print-view record at the bind: reader and name
  arb* writer = nullptr;                        // an access block of its own that appends the lines
  uint16_t record_length = 0;
  uint32_t next_page = 1;
  uint32_t lines = 0;                           // lines held, numbered 1 to lines
  bool complete = false;                        // every page is in, or the print file cannot be read
  std::map<const STRM*, uint32_t> next_line;    // by stream: the least line its next read-next gives
};

std::map<const pfb*, BoundLines>& bound_files() {
  static std::map<const pfb*, BoundLines> files;
  return files;
}

fms_vector& lines_vector() {
  static fms_vector vector;
  return vector;
}

BoundLines* bound_to(const STRM* stream) {
  if (!stream || !stream->file || !stream->file->physical) return nullptr;
  auto it = bound_files().find(stream->file->physical);
  return it == bound_files().end() ? nullptr : &it->second;
}

// Appends the next page of the print file (a page of no lines adds none);
// the page after the last (or a print file that cannot be read) completes
// the file.
void append_page(BoundLines& b) {
  const PrintViewReader reader(b.view.data());
  pm_req* req = reader.get();
  if (!req) {
    b.complete = true;
    return;
  }
  std::vector<uint8_t> record(b.record_length, 0);
  const auto text = kPrintViewLine.field("text");
  bool written = true;
  bool found = false;
  pv_each_page_line(req, b.next_page, [&](uint16_t, const ReaderLine* line) {
    if (!written) return;
    put_u32(record.data(), 0, b.lines + 1);
    std::memset(record.data() + text.offset, ' ', text.length);
    if (line) std::memcpy(record.data() + text.offset, line->text.data(), std::min<size_t>(line->line.length, text.length));
    written = write_from(b.writer, record.data(), b.record_length);
    if (written) {
      ++b.lines;
    } else {
      err_report(b.writer->status, "Bad prt write ", kModule, __LINE__);
    }
  }, &found);
  ++b.next_page;
  if (!found || !written) b.complete = true;
}

void fill_to(BoundLines& b, uint32_t line) {
  while (!b.complete && b.lines < line) append_page(b);
}

// The line number a keyed read or start names: key 0 from the key buffer
// or the record; kFirst names line 1.
uint32_t line_named(const arb* a) {
  if (a->mode & kFirst) return 1;
  const uint8_t* key = (a->mode & kKeyFromBuffer) ? a->key : a->record;
  if (!key || a->key_number != 0 || ((a->mode & kKeyFromBuffer) && a->key_length < 4)) return UINT32_MAX;
  const uint32_t named = get_u32(key, 0);
  return (a->mode & kGreater) && named < UINT32_MAX ? named + 1 : named;
}

uint32_t line_read(const arb* a) { return a->record ? get_u32(a->record, 0) : 0; }

bool lines_read(arb* a, STRM* stream) {
  BoundLines* b = bound_to(stream);
  if (b && !(a->mode & kByAddress)) fill_to(*b, line_named(a));
  if (!mm_vector.fms_read(a, stream)) return false;
  if (b) b->next_line[stream] = line_read(a) + 1;
  return true;
}

bool lines_start(arb* a, STRM* stream) {
  BoundLines* b = bound_to(stream);
  const uint32_t line = line_named(a);
  if (b) fill_to(*b, line);
  if (!mm_vector.fms_start(a, stream)) return false;
  if (b) b->next_line[stream] = line;
  return true;
}

bool lines_rdnxt(arb* a, STRM* stream) {
  BoundLines* b = bound_to(stream);
  if (b) {
    auto it = b->next_line.find(stream);
    fill_to(*b, it == b->next_line.end() ? 1 : it->second);
  }
  if (!mm_vector.fms_rdnxt(a, stream)) return false;
  if (b) b->next_line[stream] = line_read(a) + 1;
  return true;
}

// The binding forgets a stream that goes, and its writer when that goes
// (with the level it was attached at).
void forget_stream(arb* a, const STRM* stream) {
  BoundLines* b = bound_to(stream);
  if (!b) return;
  b->next_line.erase(stream);
  if (b->writer == a) b->writer = nullptr;
}

bool lines_detach(arb* a, STRM* stream) {
  forget_stream(a, stream);
  return mm_vector.fms_detach(a, stream);
}

// The file's last close ends the binding: its lines go with it.
bool lines_close(arb* a, STRM* stream) {
  const pfb* physical = stream && stream->file ? stream->file->physical : nullptr;
  forget_stream(a, stream);
  const bool ok = mm_vector.fms_close(a, stream);
  if (physical && !physical->opened) bound_files().erase(physical);
  return ok;
}

const fms_vector* bound_vector() {
  fms_vector& v = lines_vector();
  v = mm_vector;
  v.fms_read = lines_read;
  v.fms_start = lines_start;
  v.fms_rdnxt = lines_rdnxt;
  v.fms_detach = lines_detach;
  v.fms_close = lines_close;
  return &v;
}

}  // namespace

uint32_t RT_PRINT_LINES(pcb* process, std::span<const CallArg> args) {
  const uint8_t* record = pv_view_record(args);
  const DisplayFile lines = pv_file_argument(process, args, kPrintViewLine, "lines", kModule);
  if (!record || !lines.access) return 0;
  arb* access = lines.access;
  STRM* stream = access->owner ? access->owner->current : nullptr;
  if (!stream || !stream->file || !stream->file->physical || stream->file->physical->kind != kStorageMemory) {
    sys_err(kModule, __LINE__, "RT_PRINT_LINES - the lines file is not a memory file");
    return 0;
  }
  pfb* physical = stream->file->physical;
  // A preview shown before from the same process block leaves its lines,
  // and its writer while that is attached (it goes with the level it was
  // attached at).
  arb* writer = nullptr;
  if (auto before = bound_files().find(physical); before != bound_files().end()) writer = before->second.writer;
  bound_files().erase(physical);
  if (!fm_del_all(access)) err_report(access->status, "Bad del all ", kModule, __LINE__);
  if (!writer) {
    AttachRequest whole_file;
    writer = fm_attach(access, &whole_file, access->owner->level);
  }
  if (!writer) {
    err_report(access->status, "Bad prt attach ", kModule, __LINE__);
    return 0;
  }
  BoundLines& b = bound_files()[physical];
  std::memcpy(b.view.data(), record, kPrintView.size);
  b.writer = writer;
  b.record_length = lines.record_length;
  // Every stream of the file reads through the binding, those the Input
  // process attached before this call as well as those attached later.
  physical->vector = bound_vector();
  for (STRM* s = first_in<STRM>(stream->file->streams); s; s = next_in(s, &STRM::lfb_link)) s->vector = physical->vector;
  return 1;
}

}  // namespace vorn
