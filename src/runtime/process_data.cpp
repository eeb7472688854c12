#include "runtime/process_data.h"

#include <cstring>
#include <map>
#include <tuple>

#include "compiler/loader/compiled_process.h"
#include "compiled/compiled_records.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "session/messages.h"
#include "core/pool_memory.h"
#include "core/text_utils.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "interpreter/file_control_area.h"
#include "runtime/system_lookups.h"

namespace vorn {

ProcessDataSeams process_data_seams;

namespace {

constexpr char kProcessPool[] = " PIPOOL    ";
constexpr uint8_t kAccessChecked = 2;
constexpr uint8_t kKindFileSlot = 1;
constexpr uint8_t kOwnKind5 = 5, kOwnKind6 = 6;  // private areas that share no area with another entry
constexpr uint16_t kMessageWidth = 200;
constexpr uint32_t kClassUnit = 1000000;  // an area number is class x 1000000 + number

const uint8_t* dlf_entry(const CompiledProcess& em, uint32_t index) {
  const size_t at = size_t{index} * kDlf.size;
  return at + kDlf.size <= em.data_list.size() ? em.data_list.data() + at : nullptr;
}

// The areas of a data list: the entries of one class, application, area
// number and kind share one area, each at its offset in it; the size of an
// area is what its entries reach.
struct AreaKey {
  uint8_t klass;
  std::string appl;
  uint32_t area_no;
  uint8_t kind;
  uint32_t own;  // the entry's index for a private area of its own
  auto operator<=>(const AreaKey&) const = default;
};

AreaKey area_key(const uint8_t* e, uint32_t index) {
  const uint8_t kind = e[kDlf.field("type").offset];
  const bool own = kind == kOwnKind5 || kind == kOwnKind6;
  return AreaKey{e[kDlf.field("class").offset], std::string(reinterpret_cast<const char*>(e) + 1, 3),
                 get_u32(e, kDlf.field("area_no").offset), kind, own ? index : 0};
}

// Every entry given an address in an area of its own, zero-filled.
bool place_areas(ProcessControl& p, const CompiledProcess& em, Pool* pool, uint32_t& allocated) {
  const uint32_t n = em.data_list_count();
  std::map<AreaKey, uint32_t> sizes;
  for (uint32_t i = 1; i <= n; ++i)
    if (const uint8_t* e = dlf_entry(em, i)) {
      const uint32_t end = get_u32(e, kDlf.field("offset").offset) + get_u32(e, kDlf.field("length").offset);
      uint32_t& size = sizes[area_key(e, i)];
      size = std::max(size, end);
    }
  std::map<AreaKey, uint8_t*> areas;
  for (const auto& [key, size] : sizes) {
    auto* area = static_cast<uint8_t*>(mm_alloc(pool, std::max<uint32_t>(size, 1)));
    if (!area) return false;
    std::memset(area, 0, size);
    areas[key] = area;
    if (key.kind != kKindFileSlot) allocated += size;
  }
  for (uint32_t i = 1; i <= n; ++i)
    if (const uint8_t* e = dlf_entry(em, i))
      p.data_areas[i] = areas[area_key(e, i)] + get_u32(e, kDlf.field("offset").offset);
  return true;
}

// A block invoked again keeps its areas; they start afresh.
void clear_areas(ProcessControl& p, const CompiledProcess& em) {
  for (uint32_t i = 1; i <= p.data_area_count; ++i)
    if (const uint8_t* e = dlf_entry(em, i); e && p.data_areas[i])
      std::memset(p.data_areas[i], 0, get_u32(e, kDlf.field("length").offset));
}

// Each file's record area starts as the file's initial record, and its
// file control area names the file, the level it is opened at and that it
// is to be opened.
void prepare_files(ProcessControl& p, uint32_t open_level) {
  arb* files = p.em->file_records;
  if (!files || !start_at(files, 0, nullptr, 0)) return;
  std::array<uint8_t, kCfi.size> cfi{};
  uint16_t length = 0;
  while (read_next_into(files, cfi.data(), kCfi.size, &length)) {
    const uint16_t file_no = get_u16(cfi.data(), kCfi.field("file_no").offset);
    if (uint8_t* control = p.area(get_u32(cfi.data(), kCfi.field("control_ref").offset))) {
      put_u32(control, file_control::kFileNumber, file_no);
      put_u32(control, file_control::kOpenLevel, open_level);
      // Nothing is shared with the parent yet: every file is the process's
      // own, for the file opening to open.
      FileControl(control).set_open_state(FileControl::kToOpen);
    }
    uint8_t* record = p.area(get_u32(cfi.data(), kCfi.field("record_ref").offset));
    if (!record) continue;
    fdb fd = decode_fdb(std::span<const uint8_t, kFdbImageSize>(cfi.data(), kFdbImageSize));
    if (const uint8_t* image = fm_cache(fd, kImageInitial)) {
      std::memcpy(record, image, fd.rec_len);
      fm_uncache(image);
    }
  }
}

bool blank(const char* text, size_t n) { return ut_all_chr(text, ' ', static_cast<int>(n)); }

// The database the process runs under: a SUBPROCESS keeps its parent's, any
// other process of an ordinary application takes the session's current
// database, one of a system application none.
void database_of(const ProcessControl& p, char db[3]) {
  std::memset(db, ' ', 3);
  if (p.invoc_type() == kInvocSubprocess && p.parent) {
    if (const char* parent_db = current_database(*p.parent)) std::memcpy(db, parent_db, 3);
  } else if (!mc_is_sys_ap(p.app())) {
    std::memcpy(db, ctl.cur_db, 3);
  }
}

// The bytes of the system areas that invocation and resolution read.
void fill_system_areas(ProcessControl& p) {
  char db[3];
  database_of(p, db);
  if (uint8_t* process = system_area(p, sysarea::kProcess, sysarea::kProcArgument + 4)) {
    std::memcpy(process + sysarea::kProcAppl, p.request + req::kApplication, 3);
    std::memcpy(process + sysarea::kProcVer, p.request + req::kVersion, 2);
    process[sysarea::kProcType] = p.proc_type();
    std::memcpy(process + sysarea::kProcName, p.request + req::kName, 30);
    std::memcpy(process + sysarea::kProcArgument, p.request + kInvocReq.field("argument").offset, 4);
  }
  if (uint8_t* user = system_area(p, sysarea::kUserId, 3)) std::memcpy(user, ctl.user_id, 3);
  if (uint8_t* requested = system_area(p, sysarea::kRequest, sysarea::kRequestedDb + 3))
    std::memcpy(requested + sysarea::kRequestedDb, db, 3);
  if (uint8_t* screen = system_area(p, sysarea::kScreen, sysarea::kScreenAppl + 3))
    std::memset(screen + sysarea::kScreenAppl, ' ', 3);
  if (uint8_t* area = system_area(p, sysarea::kDatabase, sysarea::kWorkVer + 2)) {
    std::memcpy(area + sysarea::kCurrentDb, db, 3);
    uint8_t control = kAccessChecked;
    if (!mc_is_sys_ap(p.app()) && !blank(db, 3))
      if (const uint8_t* link = pi_get_ddbxap(std::string_view(db, 3), p.app()))
        control = link[kDbxap.field("phase").offset];
    area[sysarea::kControlByte] = control;
    std::memcpy(area + sysarea::kWorkAppl, p.request + req::kApplication, 3);
    std::memcpy(area + sysarea::kWorkVer, p.request + req::kVersion, 2);
  }
  // What the file statements complete a file's description with.
  std::memcpy(p.database, db, 3);
  std::memcpy(p.application, p.request + req::kApplication, 3);
  std::memcpy(p.version, p.request + req::kVersion, 2);
}

}  // namespace

uint8_t* system_area(const ProcessControl& p, uint32_t index, size_t needed) {
  if (!p.em) return nullptr;
  const uint8_t* e = dlf_entry(*compiled_of(p.em), index);
  if (!e || std::memcmp(e + kDlf.field("application").offset, "0LA", 3) != 0) return nullptr;
  if (get_u32(e, kDlf.field("offset").offset) + get_u32(e, kDlf.field("length").offset) < needed) return nullptr;
  return p.area(index);
}

const char* current_database(const ProcessControl& p) {
  if (const uint8_t* area = system_area(p, sysarea::kDatabase, 3))
    return reinterpret_cast<const char*>(area + sysarea::kCurrentDb);
  return p.database;
}

uint8_t* pi_find_pass(const ProcessControl& p, const char* application, uint32_t number, uint8_t kind,
                      uint32_t offset, uint32_t* index) {
  if (!p.em || !application) return nullptr;
  const CompiledProcess& em = *compiled_of(p.em);
  for (uint32_t i = 1; i <= em.data_list_count(); ++i) {
    const uint8_t* e = dlf_entry(em, i);
    if (!e || std::memcmp(e + kDlf.field("application").offset, application, 3) != 0 ||
        e[kDlf.field("class").offset] != number / kClassUnit ||
        get_u32(e, kDlf.field("area_no").offset) != number % kClassUnit || e[kDlf.field("type").offset] != kind ||
        get_u32(e, kDlf.field("offset").offset) != 0)
      continue;
    const uint32_t ira = get_u32(e, kDlf.field("ira").offset);
    if (index) *index = ira;
    uint8_t* area = p.area(ira);
    return area ? area + offset : nullptr;
  }
  return nullptr;
}

uint32_t own_data_areas(ProcessControl& p, uint32_t family_level, uint32_t) {
  CompiledProcess* em = p.em ? compiled_of(p.em) : nullptr;
  if (!em) return 0;
  Pool* pool = mm_get_pool(kProcessPool, family_level);
  const uint32_t n = em->data_list_count();
  const bool fresh = !p.data_areas && n;
  if (fresh) {
    p.data_areas = static_cast<uint8_t**>(mm_alloc(pool, (n + 1) * sizeof(uint8_t*)));
    if (!p.data_areas) return 0;
    std::memset(p.data_areas, 0, (n + 1) * sizeof(uint8_t*));
    p.data_area_count = n;
  }
  uint32_t allocated = 0;
  if (fresh) {
    if (!place_areas(p, *em, pool, allocated)) return allocated;
  } else {
    clear_areas(p, *em);
  }
  prepare_files(p, family_level);
  fill_system_areas(p);
  if (!p.message_file) p.message_file = la_create_fi(kMessageWidth, family_level);
  return allocated;
}

void free_own_data_areas(ProcessControl& p, uint8_t free_all) {
  if (!free_all) return;
  // The areas and the table belong to the pool of the family level, which
  // goes with that level; the block forgets them.
  p.data_areas = nullptr;
  p.data_area_count = 0;
  p.message_file = nullptr;
}

}  // namespace vorn
