// The design files of the process being built: opened once per build at
// the build's level, and attached with a record scope that confines them
// to the process's own records.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "compiled/em_files.h"
#include "compiler/context/compile_errors.h"
#include "compiler/context/data_references.h"
#include "compiler/process_build/process_build.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"
#include "files/keys/record_scopes.h"

namespace vorn {

namespace {

// Opens the build's design files on first request, keeps each in its slot of p.design, and gives
// out a second handle confined to the process's own key prefix. A slot passes through pc_open_dsn,
// then pc_attach_dsn, which fills scope_key and scope_length, then pc_start_dsn, which positions
// the scoped handle by that same key. Attaching or starting a slot whose earlier step has not
// succeeded answers null or false. Detaching gives up the scoped handle alone, so the file stays
// open and can be attached again.
struct DesignFileKind {
  DesignFileFn describe;
  const char* name;  // as compile errors name it
};

DesignFileKind kind_of(DesignSlot slot) {
  switch (slot) {
    case DesignSlot::process: return {fd_process, "PROCESS"};
    case DesignSlot::row: return {fd_row, "ROW"};
    case DesignSlot::child: return {fd_child, "CHILD"};
    case DesignSlot::select: return {fd_select, "SELECT"};
    case DesignSlot::sort: return {fd_sort, "SORT"};
    case DesignSlot::element: return {fd_element, "ELEMENT"};
    case DesignSlot::file: return {fd_file, "FILE"};
    case DesignSlot::item: return {fd_item, "ITEM"};
    case DesignSlot::stmt: return {fd_stmt, "STMT"};
    case DesignSlot::chr: return {fd_chr, "CHR"};
    case DesignSlot::image: return {fd_image, "IMAGE"};
    case DesignSlot::frame: return {fd_frame, "FRAME"};
  }
  // Reached by a slot value outside the enumeration; pc_open_dsn tests for the null describe
  // before it calls it.
  return {nullptr, ""};
}

// The restructure keeps the design of the process it generates in memory
// files, and so does the new-data application.
bool memory_design(const pc& p) {
  static constexpr char kRestructure[] = "RESTRUCTURE                   ";
  const std::string_view appl(p.application, 3);
  if (appl == "0DN") return true;
  // The compare takes in the trailing blanks, so a longer name that merely begins with RESTRUCTURE
  // does not match.
  return appl == "0DB" && std::memcmp(p.dproc + kProcess.field("proc_name").offset, kRestructure, 30) == 0;
}

// A file that is simply not there sets the status alone. Another open failure also becomes a
// compile error, with the open status as its message number and the file name blank-padded to 8
// characters.
void report_missing(pc& p, const char* name, uint32_t status) {
  if (status != kFmFileNotFound) {
    std::string name8(name);
    name8.resize(8, ' ');
    pc_add_cmpl_err(p, static_cast<uint16_t>(CmplErrKind::process), {p.dproc, kProcess.size}, status, name8);
  }
  em_set_count(p, "status", kMsgFileNotFound);
}

}  // namespace

std::string_view design_slot_name(DesignSlot slot) { return kind_of(slot).name; }

arb* pc_open_dsn(pc& p, DesignSlot slot) {
  auto& open = p.design[static_cast<size_t>(slot)];
  if (open) return open->access;
  const DesignFileKind kind = kind_of(slot);
  // Built outside the slot and moved in only after fm_open succeeds, so a failed open leaves the
  // slot empty and the next call tries again.
  auto f = std::make_unique<OpenDesignFile>();
  std::memcpy(f->appl, p.application, 3);
  if (!kind.describe ||
      !kind.describe(f->desc.fd, KeyArray(f->desc.keys), SegArray(f->desc.segs), std::string_view(p.application, 3),
                     std::string_view(p.version, 2))) {
    sys_err("PC", __LINE__, "pc_open_dsn() - bad design file slot %u", static_cast<unsigned>(slot));
    em_set_count(p, "status", kMsgFileNotFound);
    return nullptr;
  }
  if (memory_design(p)) f->desc.fd.kind = kMemoryFile;
  if (!fm_open(f->desc.fd, p.level, fm_option::kSystemOwn, 1, 15)) {
    report_missing(p, kind.name, f->desc.fd.status);
    return nullptr;
  }
  f->access = f->desc.fd.arb;
  open = std::move(f);
  return open->access;
}

arb* pc_attach_dsn(pc& p, DesignSlot slot, uint16_t key_length) {
  auto& open = p.design[static_cast<size_t>(slot)];
  if (!open) return nullptr;
  // A slot already attached keeps its first scope; key_length is not looked at again until
  // pc_detach_dsn has cleared the handle.
  if (open->scoped) return open->scoped;
  // The key every record of the process starts with: process type and
  // name, then (the statements) frame class 0 and frame number 0.
  open->scope_key.fill(0);
  std::memcpy(open->scope_key.data(), p.dproc, 31);
  // With key_length 31 the prefix is just process type and name; a longer one also requires zeros
  // in the bytes that follow, up to the size of scope_key.
  open->scope_length = std::min<uint16_t>(key_length, static_cast<uint16_t>(open->scope_key.size()));
  scb scope;
  scope.type = kScbKeyRange;
  scope.key_number = 0;
  scope.flags = kRangePrefix;
  scope.low = open->scope_key.data();
  scope.low_length = open->scope_length;
  AttachRequest request;
  request.scopes = &scope;
  open->scoped = fm_attach(open->access, &request, p.level);
  return open->scoped;
}

bool pc_start_dsn(pc& p, DesignSlot slot) {
  auto& open = p.design[static_cast<size_t>(slot)];
  if (!open || !open->scoped) return false;
  return start_at(open->scoped, 0, open->scope_key.data(), open->scope_length);
}

void pc_detach_dsn(pc& p, DesignSlot slot) {
  auto& open = p.design[static_cast<size_t>(slot)];
  if (!open || !open->scoped) return;
  fm_detach_or_report(open->scoped, "PC", __LINE__);
  open->scoped = nullptr;
}

}  // namespace vorn
