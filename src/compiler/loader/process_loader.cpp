#include "compiler/loader/process_loader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "compiler/loader/em_file.h"
#include "compiler/loader/em_relocate.h"
#include "compiler/loader/em_verify.h"
#include "compiler/process_build/process_build.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/recovery_levels.h"
#include "core/system_files.h"
#include "session/system_params.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "platform/environment.h"

namespace vorn {

ProcessBuild pl_process_build = pc_build_em;
std::function<void(uint32_t, std::string_view, uint8_t)> pl_show_message;

namespace {

constexpr uint32_t kMsgCompiling = 300560;
constexpr uint32_t kMsgSaving = 300570;
constexpr uint8_t kResident = 101;  // residency from which a process stays for the run

// Every compiled process the loader made, and the cache index: the entries
// in the order they entered (key 1 of the cache is the residency with
// duplicates, in that order). Never destroyed: a compiled process gives its
// record images back to the file manager's cache, which may be gone when
// the program exits; pl_end discards them while everything stands.
struct LoaderState {
  std::vector<std::unique_ptr<CompiledProcess>> live;
  std::vector<CompiledProcess*> cache;
};
LoaderState& state = *new LoaderState;

std::string_view req_text(const uint8_t* request, std::string_view field) {
  return field_text(request, kInvocReq.field(field));
}
uint8_t req_type(const uint8_t* request) { return request[kInvocReq.field("proc_type").offset]; }
void set_result(pcb& p, uint32_t result) { put_u32(p.request, kInvocReq.field("proc_result").offset, result); }
uint8_t residency(const CompiledProcess& em) { return em.block[kEmControl.field("residency").offset]; }
char keep_setting(const uint8_t* dproc) { return static_cast<char>(dproc[kProcess.field("keep").offset]); }

bool same_key(const CompiledProcess& em, std::string_view appl, std::string_view ver, uint8_t type,
              std::string_view name) {
  return em.block[kEmControl.field("proc_type").offset] == type && em.text("application") == appl &&
         em.text("version") == ver && em.text("name") == name;
}

// A name padded to its field's width, as the stored records hold it.
std::string padded(std::string_view text, size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

CompiledProcess* find_cached(std::string_view appl, std::string_view ver, uint8_t type, std::string_view name) {
  const std::string a = padded(appl, 3), v = padded(ver, 2), n = padded(name, 30);
  for (CompiledProcess* em : state.cache)
    if (same_key(*em, a, v, type, n)) return em;
  return nullptr;
}

void leave_cache(CompiledProcess& em) {
  std::erase(state.cache, &em);
  em.cached = false;
}

void free_process(CompiledProcess& em) {
  leave_cache(em);
  std::erase_if(state.live, [&](const std::unique_ptr<CompiledProcess>& p) { return p.get() == &em; });
}

CompiledProcess& adopt(std::unique_ptr<CompiledProcess> em) {
  state.live.push_back(std::move(em));
  return *state.live.back();
}

// Drops a process nobody uses: everything it holds is closed, then it is
// freed.
void drop(CompiledProcess& em) {
  purge_em(em, false, nullptr);
  free_process(em);
}

// Takes an out-of-date process out of the cache: one a run still uses
// leaves the index and goes with its last user; an unused one goes now.
void retire(CompiledProcess& em) {
  if (em.use_count != 0) {
    leave_cache(em);
    em.orphaned = true;
  } else {
    drop(em);
  }
}

// Cache limits from the user's USER record: the most processes kept and
// the residency from which one stays.
struct CacheLimits {
  uint32_t most = 15;
  uint32_t threshold = 1;
};
CacheLimits cache_limits() {
  CacheLimits limits;
  const auto* user = static_cast<const uint8_t*>(ctl.user_rec);
  if (!user) return limits;
  const uint8_t most = user[kUser.field("em_cache_max").offset];
  const uint8_t threshold = user[kUser.field("em_residency").offset];
  limits.most = most ? most : 15;
  limits.threshold = threshold == 255 ? 15 : threshold;
  return limits;
}

// Makes room in the cache before a new entry: in residency order, entries
// in use and resident entries are passed over; the scan ends at the first
// entry at or above the threshold while the cache is below its limit;
// every other entry it meets is released.
void make_room() {
  const CacheLimits limits = cache_limits();
  std::vector<CompiledProcess*> order = state.cache;
  std::stable_sort(order.begin(), order.end(),
                   [](const CompiledProcess* a, const CompiledProcess* b) { return residency(*a) < residency(*b); });
  for (CompiledProcess* em : order) {
    if (em->use_count != 0) continue;
    if (residency(*em) >= limits.threshold && state.cache.size() < limits.most) break;
    if (residency(*em) >= kResident) continue;
    if (!pl_release(*em)) sys_err("PL", __LINE__, "cache delete failed");
  }
}

// The EM file's image uses of each file the process reads.
bool fetch_images(pcb& p, CompiledProcess& em) {
  arb* fi = em.sub(SubFile::FI);
  if (!fi) return true;
  if (!start_at(fi, 0, nullptr, 0)) {
    sys_err("PL", __LINE__, "cache_put() - Cannot start cfi");
    return false;
  }
  std::array<uint8_t, kCfi.size> r{};
  uint16_t length = 0;
  while (read_next_into(fi, r.data(), kCfi.size, &length)) {
    const uint16_t file_no = get_u16(r.data(), kCfi.field("file_no").offset);
    fdb fd = decode_fdb(std::span<const uint8_t, kFdbImageSize>(r.data(), kFdbImageSize));
    RelocatedFile& file = relocated_file(em.reloc, file_no);
    if (!file.initial_image) file.initial_image = fm_cache(fd, kImageInitial);
    if (file.initial_image && !file.null_image) file.null_image = fm_cache(fd, kImageNull);
    if (!file.initial_image || !file.null_image) {
      set_result(p, kPlNoImages);
      return false;
    }
  }
  return true;
}

// Whether the file manager has the record images of every file the
// process reads; each is fetched and let go again. A process compiled
// against an earlier definition of a file finds none of the length it was
// compiled with, and one whose application's INITIAL file cannot be read
// finds none at all.
bool images_present(CompiledProcess& em) {
  arb* fi = em.sub(SubFile::FI);
  if (!fi || !start_at(fi, 0, nullptr, 0)) return true;  // relocation says what is wrong with it
  std::array<uint8_t, kCfi.size> r{};
  uint16_t length = 0;
  while (read_next_into(fi, r.data(), kCfi.size, &length)) {
    fdb fd = decode_fdb(std::span<const uint8_t, kFdbImageSize>(r.data(), kFdbImageSize));
    for (const uint8_t kind : {kImageInitial, kImageNull}) {
      const uint8_t* image = fm_cache(fd, kind);
      if (!image) return false;
      if (!fm_uncache(image)) sys_err("PL", __LINE__, "fm_uncache() failed");
    }
  }
  return true;
}

// A fresh compile or load that the pcb holds, relocated: false after the
// process was dropped. A process whose files' images are not there is
// stale, not damaged: its relocation would fail on them.
enum class Placed { ok, refused, damaged, stale };
Placed relocate_and_cache(pcb& p) {
  CompiledProcess& em = *compiled_of(p.em);
  if (!images_present(em)) {
    set_result(p, kPlNoFileImages);
    em.use_count = 0;
    p.em = nullptr;
    drop(em);
    return Placed::stale;
  }
  if (!pl_rloc(p)) {
    em.use_count = 0;
    p.em = nullptr;
    drop(em);
    return Placed::damaged;
  }
  if (!cache_put(p)) {
    em.use_count = 0;
    p.em = nullptr;
    drop(em);
    return Placed::refused;
  }
  return Placed::ok;
}

// The EM file, or a fresh compile; saved when the settings say so.
enum class Source { none, loaded, compiled };
Source load_or_compile(pcb& p, const uint8_t* dproc, bool force, bool may_load) {
  const char keep = keep_setting(dproc);
  EmLoad loaded = EmLoad::missing;
  if (keep != '0' && may_load) {
    std::unique_ptr<CompiledProcess> em;
    loaded = pl_load(dproc, p, em);
    if (loaded == EmLoad::loaded) {
      p.em = &adopt(std::move(em));
      return Source::loaded;
    }
  }
  const std::string_view title = field_text(dproc, kProcess.field("title"));
  const std::string_view shown = title.find_first_not_of(' ') == std::string_view::npos
                                     ? field_text(dproc, kProcess.field("proc_name"))
                                     : title;
  if (pl_show_message) pl_show_message(kMsgCompiling, shown, dproc[kProcess.field("proc_type").offset]);
  if (!pl_compile_em(dproc, &p, force)) return Source::none;
  // A file another run kept busy is left to it: this compile is not saved.
  if (keep != '0' && loaded != EmLoad::busy && pl_keep_em(dproc, p)) {
    if (pl_show_message) pl_show_message(kMsgSaving, shown, dproc[kProcess.field("proc_type").offset]);
    if (!pl_put(*compiled_of(p.em))) set_result(p, compiled_of(p.em)->status);
  }
  return Source::compiled;
}

// Removes the EM file of the process a request names.
bool scratch_em_file(const uint8_t* request, const uint8_t* dproc, uint32_t& status) {
  fdb fd;
  const size_t stamp = kProcess.field("name_stamp").offset;
  describe_em_file(fd, req_text(request, "application"), req_text(request, "version"), get_u32(dproc, stamp),
                   get_u32(dproc, stamp + 4));
  if (fm_scratch(fd, 0)) return true;
  status = fd.status;
  return false;
}

}  // namespace

void pl_init() {
  pl_end();
  if (const char* path = env_value(EnvVar::dbg_vfy); path && *path)
    if (!open_verify_log(path)) sys_err("PL", __LINE__, "pl_init() - cannot open the verification log %s", path);
}

void pl_end() {
  while (!state.live.empty()) {
    CompiledProcess& em = *state.live.back();
    em.use_count = 0;
    drop(em);
  }
  state.cache.clear();
  pl_close_appl();
  close_verify_log();
}

int pl_get(pcb* p, bool force) {
  if (!p) {
    sys_err("PL", __LINE__, "pl_get() - got a NULL pcb pointer");
    return 0;
  }
  std::array<uint8_t, kProcess.size> dproc{};
  if (!pl_get_proc(*p, dproc.data())) {
    set_result(*p, kPlNoProcess);
    return 0;
  }
  if (pl_cache_get(*p, dproc.data(), true)) {
    set_result(*p, kPlCacheHit);
    return 1;
  }
  // A loaded file that proves damaged in relocation, or compiled against
  // files that have changed since, is removed, and the process compiled
  // once more: the compile says what is wrong with the files, if anything.
  for (bool may_load = true;; may_load = false) {
    const Source source = load_or_compile(*p, dproc.data(), force, may_load);
    if (source == Source::none) return 0;
    const Placed placed = relocate_and_cache(*p);
    if (placed == Placed::ok) return 1;
    if (placed == Placed::refused || source != Source::loaded) return 0;
    uint32_t status = 0;
    scratch_em_file(p->request, dproc.data(), status);
  }
}

int pl_cache_get(pcb& p, const uint8_t* dproc, bool verify) {
  const uint8_t* r = p.request;
  CompiledProcess* em = find_cached(req_text(r, "application"), req_text(r, "version"), req_type(r), req_text(r, "name"));
  if (!em) return 0;
  if (verify && !verify_em(*em, r[kInvocReq.field("invoc_type").offset], dproc)) {
    if (em->status == kEmStatusResave) {
      // Valid: its stamps were renewed in memory. It is used as it is;
      // the EM file is brought up to date by the next load.
      em->status = 0;
    } else {
      retire(*em);
      return 0;
    }
  }
  ++em->use_count;
  p.em = em;
  return 1;
}

bool pl_get_proc(pcb& p, uint8_t* dproc) {
  uint32_t status = 0;
  if (pl_read_proc(p.request, dproc, nullptr, status)) return true;
  return false;
}

bool pl_read_proc(const uint8_t* request, uint8_t* dproc, uint8_t* file_id, uint32_t& status) {
  const std::string_view appl = req_text(request, "application"), ver = req_text(request, "version");
  SysFileDesc d{};
  if (!fd_process(d.fd, KeyArray(d.keys), SegArray(d.segs), appl, ver)) return false;
  // The restructure builds its process in memory.
  if (appl == "0DB" && req_text(request, "name") == padded("RESTRUCTURE", 30)) d.fd.kind = kMemoryFile;
  bool found = false;
  if (fm_open(d.fd, ctl.cur_level, fm_option::kNoDirectory | fm_option::kNoStructChecks, 1, 15)) {
    uint8_t key[31];
    key[0] = req_type(request);
    std::memcpy(key + 1, request + kInvocReq.field("name").offset, 30);
    found = read_by_key(d.fd.arb, 0, key, sizeof key, dproc, static_cast<uint16_t>(kProcess.size));
    status = found ? 0 : d.fd.arb->status;
    if (!fm_close(d.fd.arb, 0)) sys_err("PL", __LINE__, "proc close failed");
  } else {
    status = d.fd.status;
  }
  if (!found && file_id) {
    std::array<uint8_t, kFdbIdentitySize> id{};
    fd_identity(d.fd, id);
    std::memcpy(file_id, id.data(), id.size());
  }
  return found;
}

bool pl_compile_em(const uint8_t* dproc, pcb* p, bool force) {
  if (!dproc) return sys_err("PL", __LINE__, "NULL dproc pointer"), false;
  if (!p) return sys_err("PL", __LINE__, "NULL pcb pointer"), false;
  const std::string_view appl = req_text(p->request, "application");
  std::array<uint8_t, kAppl.size> appl_rec{};
  if (!pl_read_appl(appl, req_text(p->request, "version"), appl_rec.data()) &&
      !(appl == "0DB" && req_text(p->request, "name") == padded("RESTRUCTURE", 30)))
    return false;
  CompiledProcess& em = adopt(std::make_unique<CompiledProcess>());
  em.use_count = 1;
  p->em = &em;
  bool built = false;
  if (!pl_process_build) {
    sys_err("PL", __LINE__, "pl_compile_em() - no process build");
  } else {
    const uint32_t outcome = protected_call([&] { built = pl_process_build(dproc, *p, em, force); });
    built = built && outcome == kJumpNormal;
  }
  if (built) {
    em.link_files();
    em.kept = keep_setting(dproc) != '0';
    return true;
  }
  set_result(*p, em.status);
  p->em = nullptr;
  em.use_count = 0;
  drop(em);
  return false;
}

bool pl_keep_em(const uint8_t* dproc, const pcb& p) {
  const char keep = keep_setting(dproc);
  if (keep == '1') return true;
  if (keep == '0') return false;
  const uint8_t type = dproc[kProcess.field("proc_type").offset];
  const auto setting = [&](const uint8_t* record, const FieldLayout& per_type) -> char {
    return type >= 1 && type <= 6 ? static_cast<char>(record[per_type.at(type - 1u).offset]) : '1';
  };
  const std::string_view appl = req_text(p.request, "application");
  std::array<uint8_t, kAppl.size> appl_rec{};
  if (pl_read_appl(appl, req_text(p.request, "version"), appl_rec.data())) {
    const char c = setting(appl_rec.data(), kAppl.field("keep"));
    if (c == '1' || c == '0') return c == '1';
  }
  const uint8_t* sysparm = pi_get_sysparm();
  if (!sysparm) return true;
  const char c = setting(sysparm, kSysparm.field("keep"));
  if (c == '1' || c == '0') return c == '1';
  if (appl == "0SA") return sysparm[kSysparm.field("keep_0sa").offset] != '0';
  if (appl == "0AD") return sysparm[kSysparm.field("keep_0ad").offset] != '0';
  if (appl == "0LA") return sysparm[kSysparm.field("keep_0la").offset] != '0';
  return true;
}

bool pl_release(CompiledProcess& em) {
  if (!em.cached) return true;
  if (em.use_count != 0) {
    em.status = kEmStatusInUse;
    return false;
  }
  if (residency(em) >= kResident) {
    em.status = kEmStatusResident;
    return false;
  }
  drop(em);
  return true;
}

bool pl_discard(CompiledProcess& em, bool free) {
  if (em.use_count != 0) {
    em.status = kEmStatusInUse;
    return false;
  }
  if (!purge_em(em, false, nullptr)) {
    sys_err("PL", __LINE__, "pl_discard() - purge_em() failed");
    return false;
  }
  if (free) free_process(em);
  return true;
}

bool purge_em(CompiledProcess& em, bool scratch, arb* em_file) {
  remove_init_null(em);
  if (em_file) {
    if (scratch) pl_scratch_sub(em_file);
    else fm_close_or_report(em_file, 0, "PL", __LINE__);
  }
  close_sub_files(em);
  leave_cache(em);
  return true;
}

bool cache_put(pcb& p) {
  if (!p.em) {
    sys_err("PL", __LINE__, "cache_put() - got a NULL em pointer");
    return false;
  }
  CompiledProcess& em = *compiled_of(p.em);
  if (!fetch_images(p, em)) return false;
  make_room();
  // An entry of the same process still there (one in use whose
  // verification was skipped) keeps its place; this one is used uncached
  // and goes with its last user.
  if (find_cached(em.text("application"), em.text("version"), em.block[kEmControl.field("proc_type").offset],
                  em.text("name")))
    return true;
  state.cache.push_back(&em);
  em.cached = true;
  return true;
}

int remove_init_null(CompiledProcess& em) {
  for (RelocatedFile& file : em.reloc.files) {
    if (file.initial_image && !fm_uncache(file.initial_image)) sys_err("PL", __LINE__, "fm_uncache() failed");
    if (file.null_image && !fm_uncache(file.null_image)) sys_err("PL", __LINE__, "fm_uncache() failed");
    file.initial_image = file.null_image = nullptr;
  }
  return 1;
}

void pl_scratch_sub(arb*& slot) {
  if (slot && !fm_close(slot, arb_mode::kRemoveFile)) sys_err("PL", __LINE__, "bad EM subfile scratch");
  slot = nullptr;
}

void pl_let_go(EM* em) {
  if (!em) return;
  CompiledProcess& c = *compiled_of(em);
  if (c.use_count) --c.use_count;
  if (c.use_count == 0 && (c.orphaned || !c.cached)) drop(c);
}

namespace {

std::array<uint8_t, kInvocReqSize> request_of(std::string_view appl, std::string_view ver, uint8_t type,
                                              std::string_view name) {
  std::array<uint8_t, kInvocReqSize> r{};
  put_text(r.data(), kInvocReq.field("application"), appl);
  put_text(r.data(), kInvocReq.field("version"), ver);
  put_uint(r.data(), kInvocReq.field("proc_type"), type);
  put_text(r.data(), kInvocReq.field("name"), name);
  return r;
}

}  // namespace

int PL_BLD(std::string_view appl, std::string_view ver, uint8_t proc_type, std::string_view name, char force) {
  pcb p;
  const auto r = request_of(appl, ver, proc_type, name);
  std::memcpy(p.request, r.data(), r.size());
  if (pl_cache_get(p, nullptr, false)) {
    // The use the look-up took is given back at once: nothing runs it.
    pl_let_go(p.em);
    if (force != '1') return kPlAlreadyCached;
    // A forced build is how the design tools build a process whose
    // statements or images they have just saved. Those edits leave the
    // PROCESS record and its stamps as they were, so the verification
    // would take the cached compile for current and every run of this
    // session would go on with the old code: the cached copy is retired
    // (a run that still uses it keeps it) and the process built afresh.
    if (CompiledProcess* stale = find_cached(appl, ver, proc_type, name)) retire(*stale);
  }
  const int result = pl_get(&p, force == '1');
  if (result == 1) {
    // The use pl_get took is given back. A process the cache took is
    // released from it unless resident; one it did not take (another copy
    // held its place) goes with that last use.
    CompiledProcess& em = *compiled_of(p.em);
    const bool cached = em.cached;
    pl_let_go(p.em);
    if (cached) pl_release(em);
  }
  return result;
}

int PL_SCRATCH(std::string_view appl, std::string_view ver, uint8_t proc_type, std::string_view name,
               uint32_t& status) {
  const auto r = request_of(appl, ver, proc_type, name);
  std::array<uint8_t, kProcess.size> dproc{};
  if (!pl_read_proc(r.data(), dproc.data(), nullptr, status)) return 0;
  return scratch_em_file(r.data(), dproc.data(), status) ? 1 : 0;
}

size_t pl_cache_count() { return state.cache.size(); }
size_t pl_live_count() { return state.live.size(); }

CompiledProcess* pl_cached(std::string_view appl, std::string_view ver, uint8_t proc_type, std::string_view name) {
  return find_cached(appl, ver, proc_type, name);
}

}  // namespace vorn
