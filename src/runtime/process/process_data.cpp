/*
 * Turns the logical name of a data area into an address inside the running process: the compiled
 * data list is searched for the matching entry, and that entry's index picks the area in the
 * process itself.
 */
#include "runtime/process/process_data.h"

#include <cstring>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"

namespace vorn {

namespace {
constexpr uint32_t kClassUnit = 1000000;  // an area number is class x 1000000 + number
}  // namespace

uint8_t* pi_find_pass(const ProcessControl& p, const char* application, uint32_t number, uint8_t kind,
                      uint32_t offset, uint32_t* index) {
  if (!p.em || !application) return nullptr;
  const CompiledProcess& em = *compiled_of(p.em);
  for (uint32_t i = 1; i <= em.data_list_count(); ++i) {
    const uint8_t* e = em.data_list_entry(i);
    if (!e) break;
    // For number 2000015 an entry must hold class 2 and area_no 15; one with a non-zero offset is
    // passed over.
    if (std::memcmp(e + kDlf.field("application").offset, application, 3) != 0 ||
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

}  // namespace vorn
