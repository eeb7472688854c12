// The fixture "areas": one memory file per area class (C0 to C12) of RTA,
// whose record areas the data-set-up tests look at.
#pragma once

#include <cstring>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "runtime/process/process_control.h"

namespace vorn::test {

// The record area of file C<c>: the data-list entry of RTA of that class
// that is an area of its own.
inline uint8_t* file_area(const ProcessControl& p, uint32_t c) {
  const CompiledProcess& em = *compiled_of(p.em);
  for (uint32_t i = 1; i <= em.data_list_count(); ++i) {
    const uint8_t* e = em.data_list.data() + size_t{i} * kDlf.size;
    if (std::memcmp(e + kDlf.field("application").offset, "RTA", 3) == 0 && e[kDlf.field("class").offset] == c &&
        e[kDlf.field("type").offset] == 0 && get_u32(e, kDlf.field("offset").offset) == 0)
      return p.area(get_u32(e, kDlf.field("ira").offset));
  }
  return nullptr;
}

}  // namespace vorn::test
