/*
 * Makes print requests and sets them to their empty state, while the calls that work on a print
 * file report failure and touch no file. pm_new_request relies on pm_reset_request for the
 * starting values. The two calls that store an error word let their caller tell the reason.
 */
#include "runtime/print/print_manager.h"

#include <cstring>
#include <new>

#include "core/pool_memory.h"

namespace vorn {

// The first cut: requests are made; the print files themselves are refused
// until the writer and the reader land.

void pm_reset_request(pm_req* req) {
  *req = pm_req{};
  // The assignment above leaves the texts as zero bytes; readers of a request expect blank
  // padding, so each is filled over its full size.
  std::memset(req->name, ' ', sizeof req->name);
  std::memset(req->glyph, ' ', sizeof req->glyph);
  std::memset(req->form_format, ' ', sizeof req->form_format);
  std::memset(req->priority, ' ', sizeof req->priority);
  std::memset(req->print_date, 0xFF, sizeof req->print_date);
  std::memset(req->form_name, ' ', sizeof req->form_name);
  std::memset(req->form_id, ' ', sizeof req->form_id);
  std::memset(req->form_ctl, ' ', sizeof req->form_ctl);
  std::memset(req->printer_name, ' ', sizeof req->printer_name);
  std::memset(req->printer_id, ' ', sizeof req->printer_id);
  std::memset(req->printer_queue, ' ', sizeof req->printer_queue);
  std::memset(req->printer_ctl, ' ', sizeof req->printer_ctl);
}

pm_req* pm_new_request(Pool* pool) {
  void* block = mm_alloc(pool, sizeof(pm_req));
  // Tested before the construction, which needs real storage.
  if (!block) return nullptr;
  auto* req = new (block) pm_req;
  pm_reset_request(req);
  return req;
}

bool pm_create(pm_req*, char*) { return false; }
bool pm_write(pm_ctl*, const void*, size_t) { return false; }
bool pm_write_line(pm_req*, const pm_line*) { return false; }
bool pm_close(pm_req*) { return false; }
bool pm_open(pm_req*) { return false; }
size_t pm_read_line(pm_ctl*, char*) { return 0; }
bool pm_read_next(pm_req* req, pm_line*) {
  req->error = kPrintNoFile;
  return false;
}
bool pm_goto_page(pm_req*, pm_line*) { return false; }
bool pm_submit(pm_req* req) {
  req->error = kPrintSubmitNoFile;
  return false;
}

}  // namespace vorn
