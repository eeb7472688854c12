/*
 * Builds the new definition as memory design files by copying records out of the dictionary. The
 * empty memory files come first, then the FILE record, whose area numbers may be replaced, then
 * the ELEMENT and INITIAL records of the same file name, and the tokens last. FILE, ELEMENT,
 * INITIAL and BITMAP are reached through the context's slots, while the TOKEN file is opened and
 * closed here. A failed create or FILE copy ends the build; a failed write of a later record is
 * reported and the copy goes on.
 */
#include "dictionary/restructure/new_definition.h"

#include <array>
#include <cstring>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "dictionary/area_codes.h"
#include "dictionary/dictionary_context.h"
#include "dictionary/restructure/restructure_context.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

constexpr const char* kModule = "DB";
// The limit itself still counts as class 0: 1000000 is kept, 1000001 is replaced.
constexpr uint32_t kClassZeroLimit = 1000000;

// Every TOKEN record of the owner's dictionary into both memory TOKEN
// files. A dictionary without tokens has no TOKEN file: nothing to copy.
bool copy_tokens(RestructureContext& ctx) {
  SysFileDesc d;
  if (!fd_token(d.fd, KeyArray(d.keys), SegArray(d.segs), ctx.ident.dictionary_appl(), ctx.ident.dictionary_ver()))
    return false;
  if (!fm_open(d.fd, ctl.family_level, fm_option::kNoDirectory | fm_option::kNoStructChecks, 1, 15) || !d.fd.arb) {
    if (d.fd.status == kFmFileNotFound) return true;
    err_report(d.fd.status, "token file open", kModule, __LINE__);
    return false;
  }
  for (const auto& token : read_all(d.fd.arb, 0, nullptr, 0, kToken.size))
    for (Slot s : {Slot::new_token, Slot::old_token})
      if (uint32_t status = dd_write(ctx.at(s), token.data(), static_cast<uint16_t>(token.size())))
        err_report(status, "Bad token write", kModule, __LINE__);
  // The file has no slot in the context, so the context's destructor would not close it.
  fm_close_or_report(d.fd.arb, 0, kModule, __LINE__);
  return true;
}

}  // namespace

bool db_bitmap_number(RestructureContext& ctx, uint32_t* number) {
  dd_ctx bitmap;
  bitmap.bitmap = ctx.at(Slot::bitmap);
  *number = 0;
  return dd_bitmap(bitmap, number, 0);
}

bool db_mem_files(RestructureContext& ctx) {
  static constexpr struct {
    Slot slot;
    DesignFileBuilder build;
    const char* appl;
    const char* failure;
  } kFiles[] = {{Slot::new_file, fd_file, "0DN", "Memory element file create"},
                {Slot::new_element, fd_element, "0DN", "Memory element file create"},
                {Slot::new_initial, fd_initial, "0DN", "Memory Initial File Create"},
                {Slot::new_token, fd_token, "0DN", "Memory token file create"},
                {Slot::old_token, fd_token, "0DO", "Memory token file create"}};
  // A failure leaves the files already made in their slots, and the context removes them when it
  // is destroyed.
  for (const auto& f : kFiles)
    if (uint32_t s = ctx.create_memory(f.slot, f.build, f.appl)) return err_report(s, f.failure, kModule, __LINE__), false;

  std::array<uint8_t, kFile.size> file{};
  if (uint32_t s = dd_read(ctx.at(Slot::file), 0, ctx.ident.name_bytes(), 8, file.data(), kFile.size, false))
    return err_report(s, "FILE file read", kModule, __LINE__), false;
  file[15] = file[16] = 255;
  for (const char* area : {"record_area", "control_area"}) {
    const FieldLayout& f = kFile.field(area);
    if (get_u32(file.data(), f.offset) <= kClassZeroLimit) continue;
    uint32_t fresh = 0;
    if (!db_bitmap_number(ctx, &fresh)) return false;
    put_u32(file.data(), f.offset, fresh);
  }
  if (uint32_t s = dd_write(ctx.at(Slot::new_file), file.data(), kFile.size))
    return err_report(s, "FILE file write", kModule, __LINE__), false;

  // Taken after the loop above, so that it is the number the copied FILE record carries. With a
  // fresh number 42 for record_area, each copied element starts with 42, not with the dictionary's
  // number.
  const uint32_t owner = get_u32(file.data(), kFile.field("record_area").offset);
  for (auto e : read_all(ctx.at(Slot::element), 2, ctx.ident.name_bytes(), 8, kElement.size)) {
    put_u32(e.data(), 0, owner);
    if (uint32_t s = dd_write(ctx.at(Slot::new_element), e.data(), static_cast<uint16_t>(e.size())))
      err_report(s, "Bad elem write", kModule, __LINE__);
  }
  // Unlike the elements, these records are copied byte for byte, without a new number.
  for (const auto& i : read_all(ctx.at(Slot::initial), 0, ctx.ident.name_bytes(), 8, kInitial.size))
    if (uint32_t s = dd_write(ctx.at(Slot::new_initial), i.data(), static_cast<uint16_t>(i.size())))
      err_report(s, "Bad elem write", kModule, __LINE__);
  return copy_tokens(ctx);
}

}  // namespace vorn
