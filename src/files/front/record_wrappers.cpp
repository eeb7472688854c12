/*
 * Turns record reads into calls that answer a pointer, and compiled references into addresses. The
 * read wrappers share one helper that adds the locate flag to the mode and hands back
 * access->record after a success. Both resolvers read through fm_read_addr, which puts the record
 * address into the access block first, and they report a failure through sys_err before answering
 * null.
 */
#include "files/front/record_wrappers.h"

#include "core/control_block.h"
#include "core/error_report.h"
#include "files/front/record_operations.h"

namespace vorn {

namespace {
uint8_t* located(arb* access, uint16_t mode, bool (*call)(arb*)) {
  access->mode = static_cast<uint16_t>(mode | arb_mode::kLocate);
  return call(access) ? access->record : nullptr;
}
}  // namespace

uint8_t* fm_read_rec(arb* access, uint16_t mode) { return located(access, mode, fm_read); }

uint8_t* fm_rdnxt_rec(arb* access, uint16_t mode) { return located(access, mode, fm_rdnxt); }

void fm_setkey(arb* access, uint8_t key_number, uint8_t* record) {
  access->key_number = key_number;
  access->partial_key_end = nullptr;
  access->record = record;
}

uint8_t* fm_read_addr(arb* access, uint32_t record_address) {
  access->record_address = record_address;
  return fm_read_rec(access, 0);
}

uint8_t* fm_resolve_addr(const EM* em, uint32_t reference) {
  if (reference >= kCtlReferenceBase) {
    // The subtraction is unsigned, so the test above must come first. With a base of 65000,
    // reference 65004 gives offset 4.
    const uint32_t offset = reference - kCtlReferenceBase;
    if (offset >= kCtlPrefixSize) {
      sys_err("MC", __LINE__, "fm_resolve_addr() - control block offset %u out of range", offset);
      return nullptr;
    }
    return reinterpret_cast<uint8_t*>(&ctl) + offset;
  }
  if (!em || !em->data_file) {
    sys_err("MC", __LINE__, "fm_resolve_addr() - no data file");
    return nullptr;
  }
  uint8_t* record = fm_read_addr(em->data_file, reference);
  if (!record) sys_err("MC", __LINE__, "fm_resolve_addr() - can't read record %u", reference);
  return record;
}

uint8_t* fm_resolve_ref(uint32_t reference, arb* access) {
  const uint16_t offset = code_ref_offset(reference);
  uint8_t* record = access ? fm_read_addr(access, code_ref_record(reference)) : nullptr;
  if (!record) {
    sys_err("MC", __LINE__, "fm_resolve_ref() - can't read record %u", code_ref_record(reference));
    return nullptr;
  }
  // Checked after the read, which is what makes record_length current: in a 100-byte record offset
  // 99 passes and 100 is refused.
  if (offset >= access->record_length) {
    sys_err("MC", __LINE__, "fm_resolve_ref() - offset %u beyond record %u", offset, code_ref_record(reference));
    return nullptr;
  }
  return record + offset;
}

}  // namespace vorn
