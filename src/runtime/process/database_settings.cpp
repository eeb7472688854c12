// rt_set_db: the settings blocks of four records merged into the process's
// settings area.
#include "runtime/process/database_settings.h"

#include <array>
#include <cstring>

#include "core/control_block.h"
#include "core/error_report.h"
#include "core/system_records.h"
#include "core/file_description.h"
#include "runtime/process/process_control.h"
#include "runtime/process/system_areas.h"
#include "runtime/process/system_lookups.h"

namespace vorn {

namespace {

enum class Unset : uint8_t { blank, all_ones, zero };

// A field of a settings block and its places in the settings area (0: not
// copied from that block).
struct SettingsField {
  size_t offset, width;
  Unset unset;
  size_t to_a, to_b;
};
constexpr SettingsField kFields[] = {
    {0, 1, Unset::blank, 61, 0},     {1, 1, Unset::blank, 62, 0},      {2, 1, Unset::blank, 319, 628},
    {3, 1, Unset::blank, 18, 330},   {4, 1, Unset::all_ones, 49, 361}, {5, 1, Unset::all_ones, 60, 372},
    {6, 2, Unset::zero, 16, 328},    {8, 10, Unset::blank, 50, 362},   {18, 10, Unset::blank, 29, 341},
    {28, 10, Unset::blank, 19, 331}, {38, 10, Unset::blank, 39, 351},
};

// Where the two blocks sit in each record, in the order the records are
// asked: USER, DBXAP, DATABASE, SYSPARM.
constexpr std::array<std::array<size_t, 2>, 4> kBlocks = {{
    {kUser.field("print_a").offset, kUser.field("print_b").offset},
    {kDbxap.field("print_a").offset, kDbxap.field("print_b").offset},
    {kDatabase.field("print_a").offset, kDatabase.field("print_b").offset},
    {kSysparm.field("print_a").offset, kSysparm.field("print_b").offset},
}};

bool is_set(const uint8_t* value, const SettingsField& f) {
  for (size_t i = 0; i < f.width; ++i) {
    const uint8_t unset = f.unset == Unset::blank ? ' ' : f.unset == Unset::all_ones ? 0xFF : 0;
    if (value[i] != unset) return true;
  }
  return false;
}

}  // namespace

void merge_settings(std::span<uint8_t> area, const uint8_t* user, const uint8_t* dbxap, const uint8_t* database,
                    const uint8_t* sysparm) {
  const std::array<const uint8_t*, 4> records = {user, dbxap, database, sysparm};
  for (size_t block = 0; block < 2; ++block) {
    for (const SettingsField& f : kFields) {
      const size_t to = block == 0 ? f.to_a : f.to_b;
      if (to == 0 || to + f.width > area.size()) continue;
      for (size_t r = 0; r < records.size(); ++r) {
        if (!records[r]) continue;
        const uint8_t* value = records[r] + kBlocks[r][block] + f.offset;
        if (!is_set(value, f)) continue;
        std::memcpy(area.data() + to, value, f.width);
        break;
      }
    }
  }
}

void rt_set_db(ProcessControl& p, const char database[3]) {
  if (!database) {
    err_report(0, "NULL database ID pointer", "RT", __LINE__);
    return;
  }
  const std::string_view db(database, 3);
  // A system application's process works for its parent's application.
  std::string_view appl = p.app();
  if (mc_is_sys_ap(appl) && p.parent) appl = p.parent->app();
  std::memcpy(ctl.cur_db, database, 3);
  const std::span<uint8_t> area = print_request_area(p);
  if (area.empty()) return;
  merge_settings(area, pi_get_dusr(std::string_view(ctl.user_id, 3)), pi_get_ddbxap(db, appl),
                 pi_get_db(db), pi_get_sysparm());
}

}  // namespace vorn
