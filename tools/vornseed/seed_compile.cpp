#include "vornseed/seed_compile.h"

#include <array>
#include <cstring>

#include "compiled/compile_error_file.h"
#include "compiler/context/compile_errors.h"
#include "compiler/loader/em_file.h"
#include "compiler/loader/em_verify.h"
#include "compiler/loader/process_loader.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/process_blocks.h"
#include "core/process_request.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "session/messages.h"

namespace vorn::seed {

namespace {

std::string trimmed(std::string_view s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

std::string kind_name(uint16_t kind) {
  static constexpr const char* kNames[] = {"",      "PROCESS", "FRAME", "IMAGE", "CHILD",
                                           "ITEM",  "CHR",     "STMT",  "SELECT", "SORT"};
  return kind < std::size(kNames) ? kNames[kind] : "design";
}

// The compile-error file the build writes into: the one the run-time's
// start-up made, else one of the seed run's own, closed after the compiles.
struct ErrorFile {
  fdb fd;
  std::array<kdb, kMaxSysKeys> keys{};
  std::array<key_seg, kMaxSysSegs> segs{};
  arb* file = nullptr;
  bool own = false;

  bool open(std::vector<SeedError>& errors) {
    if ((file = cmpl_err_file())) return true;
    if (!fd_cmplerr(fd, keys, segs) ||
        !fm_create(fd, ctl.sys_level, 1, fm_option::kKeepOpen | fm_option::kSystemOwn, 15, 15) || !fd.arb) {
      errors.push_back({"(data root)", 0, "the compile-error file cannot be made (status " +
                                              std::to_string(fd.status) + "); no process is compiled"});
      return false;
    }
    file = fd.arb;
    own = true;
    set_cmpl_err_file(file);
    return true;
  }
  // Closes the seed run's own file. False when the close failed.
  bool close() {
    if (!own) return true;
    own = false;
    set_cmpl_err_file(nullptr);
    return fm_close(file, 0);
  }
};

// One compile error as the seed reports it: the message (its text when the
// run has one), the record it is about and the name it names.
std::string describe_error(const uint8_t* rec) {
  const uint32_t message = static_cast<uint32_t>(get_uint(rec, kCmplErr.field("message")));
  std::string s = "compile error " + std::to_string(message);
  txt_desc text{};
  if (const uint32_t length = la_xlate(message, &text); length && text.text)
    s += " \"" + trimmed(std::string_view(text.text, length)) + "\"";
  s += " on a " + kind_name(static_cast<uint16_t>(get_uint(rec, kCmplErr.field("kind")))) + " record";
  if (const std::string name = trimmed(field_text(rec, kCmplErr.field("name"))); !name.empty())
    s += " (" + name + ")";
  if (const std::string line = trimmed(field_text(rec, kCmplErr.field("line"))); !line.empty())
    s += ": " + line;
  return s;
}

// The compile errors the file holds for the process.
std::vector<std::string> errors_of(arb* file, const SeededProcess& sp) {
  std::array<uint8_t, kCmplErrProcessKeyLength> key{};
  std::memcpy(key.data(), sp.appl.data(), 3);
  std::memcpy(key.data() + 3, sp.ver.data(), 2);
  key[5] = sp.proc_type;
  std::memcpy(key.data() + 6, sp.name.data(), 30);
  std::vector<std::string> out;
  std::vector<uint8_t> rec(kCmplErr.size);
  uint16_t length = 0;
  if (start_at(file, 0, key.data(), static_cast<uint16_t>(key.size())))
    while (read_next_into(file, rec.data(), static_cast<uint16_t>(rec.size()), &length) &&
           std::memcmp(rec.data(), key.data(), key.size()) == 0)
      out.push_back(describe_error(rec.data()));
  return out;
}

// Only a process whose own record asks for it ("1") leaves its EM file:
// the others are compiled at their first run, as the keep settings of their
// application or the system say.
bool keep_asked(const uint8_t* dproc) { return dproc[kProcess.field("keep").offset] == '1'; }

pcb request_of(const SeededProcess& sp) {
  pcb p;
  put_text(p.request, kInvocReq.field("application"), sp.appl);
  put_text(p.request, kInvocReq.field("version"), sp.ver);
  put_uint(p.request, kInvocReq.field("proc_type"), sp.proc_type);
  put_text(p.request, kInvocReq.field("name"), sp.name);
  return p;
}

}  // namespace

bool compile_processes(const std::vector<SeededProcess>& processes, std::vector<SeedError>& errors,
                       std::vector<std::string>& notes) {
  if (processes.empty()) return true;
  ErrorFile errs;
  if (!errs.open(errors)) return false;
  arb* const file = errs.file;
  pl_init();
  bool ok = true;
  for (const SeededProcess& sp : processes) {
    pcb p = request_of(sp);
    const std::string who = sp.appl + " " + trimmed(sp.name) + " (type " + std::to_string(sp.proc_type) + ")";
    // Compiled and saved as the loader does on a miss; the run-time's
    // relocation is not the seed's business.
    std::array<uint8_t, kProcess.size> dproc{};
    if (!pl_get_proc(p, dproc.data())) {
      ok = false;
      errors.push_back({sp.path, sp.line, who + " cannot be read back from its PROCESS file"});
      continue;
    }
    std::array<uint8_t, kAppl.size> appl{};
    if (!pl_read_appl(sp.appl, sp.ver, appl.data())) {
      notes.push_back(sp.path + ":" + std::to_string(sp.line) + ": " + who + " is not compiled: the application " +
                      sp.appl + " " + sp.ver + " has no APPL record");
      continue;
    }
    if (pl_compile_em(dproc.data(), &p, false)) {
      CompiledProcess& em = *compiled_of(p.em);
      if (keep_asked(dproc.data()) && !pl_put(em)) {
        ok = false;
        errors.push_back({sp.path, sp.line, who + ": the compiled process cannot be saved (status " +
                                                std::to_string(em.status) + ")"});
      }
      continue;
    }
    ok = false;
    const std::vector<std::string> found = errors_of(file, sp);
    if (found.empty())
      errors.push_back({sp.path, sp.line,
                        who + " does not compile (status " +
                            std::to_string(get_u32(p.request, kInvocReq.field("proc_result").offset)) + ")"});
    for (const std::string& e : found) errors.push_back({sp.path, sp.line, who + ": " + e});
  }
  pl_end();
  pl_close_appl();
  if (!errs.close()) {
    errors.push_back({"(data root)", 0, "the compile-error file of the seed cannot be closed"});
    ok = false;
  }
  return ok;
}

}  // namespace vorn::seed
