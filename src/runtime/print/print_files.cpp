// Print requests and the creation of print files: the unique name, the
// exclusive create in the user's print directory.
#include <cstring>
#include <new>
#include <string>

#include "core/error_report.h"
#include "core/file_paths.h"
#include "core/pool_memory.h"
#include "platform/file_io.h"
#include "platform/os_error.h"
#include "runtime/print/print_control.h"
#include "runtime/print/print_location.h"
#include "runtime/print/print_manager.h"

namespace vorn {

namespace {

constexpr char kDefaultPrefix[] = "PRTFI";
constexpr char kBlockGlyph[] = "amw";

// Fills the whole array and leaves no terminator, as the request's texts are blank-padded.
template <size_t N>
void blank(char (&field)[N]) {
  std::memset(field, ' ', N);
}

// The prefix: the request's name without its blanks, "PRTFI" when none is
// left.
std::string prefix_of(const pm_req& req) {
  // Blanks inside the name go too: "AB CD" becomes "ABCD".
  std::string prefix;
  for (const char c : req.name) {
    if (c != ' ') prefix.push_back(c);
  }
  return prefix.empty() ? std::string(kDefaultPrefix) : prefix;
}

// The number zero-padded to digits places.
std::string padded(uint32_t number, size_t digits) {
  // The number must not have more digits than asked for, or the unsigned subtraction wraps;
  // create_unique keeps it below 10 to that power. 7 in 3 places is "007".
  std::string text = std::to_string(number);
  return std::string(digits - text.size(), '0') + text;
}

// How one attempt at a name ended.
enum class Attempt { created, taken, failed };

// The exclusive open tests and creates in one step, so two sessions trying the same name cannot
// both get it.
Attempt create_exclusive(const std::string& path, int* fd) {
  *fd = file_open(path.c_str(), OpenMode::write | OpenMode::create | OpenMode::exclusive, 0666);
  if (*fd >= 0) return Attempt::created;
  return last_os_error().kind == OsErrorKind::exists ? Attempt::taken : Attempt::failed;
}

// Tries prefix + number for every number of the digits left, dropping the
// prefix's last character for one more digit when all are taken. The name
// made, or empty (fd -1) when none could be.
std::string create_unique(const std::string& dir, std::string prefix, int* fd) {
  *fd = -1;
  // "PRTFI" leaves three digits, 000 to 999; when these are taken, "PRTF" is tried with 0000 to
  // 9999, and so on down to one letter.
  while (!prefix.empty()) {
    // A prefix of eight characters has no room for a number and is shortened before the first try.
    if (prefix.size() < kPrintNameLength) {
      const size_t digits = kPrintNameLength - prefix.size();
      uint32_t limit = 1;
      for (size_t i = 0; i < digits; ++i) limit *= 10;
      for (uint32_t n = 0; n < limit; ++n) {
        const std::string name = prefix + padded(n, digits);
        switch (create_exclusive(dir + name, fd)) {
          case Attempt::created: return name;
          case Attempt::taken: continue;
          // Any error but a taken name ends the search, since further numbers would probably meet
          // it again.
          case Attempt::failed: return {};
        }
      }
    }
    prefix.pop_back();
  }
  // pm_create builds its error word from the last system error, so the exhausted search has to
  // leave one.
  set_last_os_error(OsErrorKind::exists);
  return {};
}

// A path longer than the field is cut, a shorter one padded with blanks; no terminator is written.
void fill_path(char* path, const std::string& full) {
  std::memset(path, ' ', kPrintPathLength);
  std::memcpy(path, full.data(), std::min(full.size(), kPrintPathLength));
}

}  // namespace

void pm_reset_request(pm_req* req) {
  *req = pm_req{};
  blank(req->name);
  blank(req->glyph);
  blank(req->form_format);
  blank(req->priority);
  // Zero bytes would count as a date, so "no date" needs its own mark.
  std::memset(req->print_date, 0xFF, sizeof req->print_date);
  blank(req->form_name);
  blank(req->form_id);
  blank(req->form_ctl);
  blank(req->printer_name);
  blank(req->printer_id);
  blank(req->printer_queue);
  blank(req->printer_ctl);
}

pm_req* pm_new_request(Pool* pool) {
  void* block = mm_alloc(pool, sizeof(pm_req));
  if (!block) return nullptr;
  auto* req = new (block) pm_req;
  pm_reset_request(req);
  return req;
}

pm_ctl* new_print_control(int fd) {
  void* block = mm_alloc_gen(sizeof(pm_ctl));
  if (!block) return nullptr;
  auto* control = new (block) pm_ctl;
  control->fd = fd;
  return control;
}

bool pm_create(pm_req* req, char* path) {
  const std::string prefix = prefix_of(*req);
  const std::string dir = print_directory();
  if (dir.empty() || !is_safe_path_component(prefix)) {
    // An empty directory has already been reported by print_directory, so just the prefix is
    // reported here.
    if (!dir.empty()) sys_err("PM", __LINE__, "pm_create - print prefix \"%.8s\" is not a safe file name", req->name);
    set_last_os_error(OsErrorKind::access_denied);
    req->error = kPrintWriteError + static_cast<uint32_t>(last_os_error().number);
    return false;
  }
  int fd = -1;
  std::string name;
  // If the path cannot be made, fd stays -1 and the test below handles it like a failed create.
  if (ss_mkpath((dir + prefix).c_str())) name = create_unique(dir, prefix, &fd);
  if (fd < 0) {
    req->error = kPrintWriteError + static_cast<uint32_t>(last_os_error().number);
    return false;
  }
  pm_ctl* control = new_print_control(fd);
  // Without a control nothing could write to the new file, so it is closed and removed again; the
  // request's name is still the prefix.
  if (!control) {
    (void)file_close(fd);
    (void)remove_file((dir + name).c_str());
    return false;
  }
  blank(req->name);
  // Prefix and number together are exactly eight characters, so the name fills the field. It
  // replaces the prefix the caller had set there.
  std::memcpy(req->name, name.data(), name.size());
  req->ctl = control;
  req->line = 0;
  req->pages = 0;
  blank(req->glyph);
  std::memcpy(req->glyph, kBlockGlyph, 3);
  req->glyph_length = 3;
  if (path) fill_path(path, dir + name);
  return true;
}

bool release_print_control(pm_req* req, int* error) {
  pm_ctl* control = req->ctl;
  // Cleared before the control is freed, so that the request does not keep a dangling pointer.
  req->ctl = nullptr;
  (void)pm_write(control, nullptr, 0);
  // The buffer is written out before the close, and a close error counts just when no write failed
  // earlier: the first error is kept.
  if (file_close(control->fd) != 0 && control->write_error == 0) control->write_error = last_os_error().number;
  *error = control->write_error;
  // The control is about to go, so the error moves to the request, again without replacing an
  // earlier one.
  if (*error != 0 && req->write_error == 0) req->write_error = *error;
  control->~pm_ctl();
  mm_free_gen(control);
  return *error == 0;
}

bool pm_close(pm_req* req) {
  if (!req->ctl) return false;
  int error = 0;
  return release_print_control(req, &error);
}

}  // namespace vorn
