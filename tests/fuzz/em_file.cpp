// EM files of compiled processes. Input: the file's records, each a 2-byte
// length and its bytes, read back as the loader reads an EM file (control
// block, sub-files, data-list table, image lines), dumped as emdump prints
// it, and relocated. Whatever the records hold, the reader and the
// relocation answer with a clear failure or a compiled process whose tables
// name only what it has.
#include <cstring>
#include <string>
#include <vector>

#include "compiler/loader/compiled_process.h"
#include "compiler/loader/em_dump.h"
#include "compiler/loader/em_file.h"
#include "compiler/loader/em_relocate.h"
#include "core/control_block.h"
#include "files/file_manager.h"
#include "files/record_access.h"
#include "fuzz_support.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_conversion_layer();
  fuzz::Input in(data, size);
  // The records go into a keyless memory file, which the readers take as
  // they take the disk file.
  fdb fd;
  fd_init(fd, kMemoryFile, 32767, 1, nullptr, 0);
  fd_name_work(fd, "FZ", "EM", kDirData);
  if (!fm_create(fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kSystemOwn, 15, 15)) __builtin_trap();
  arb* file = fd.arb;
  for (size_t records = 0; in.left() > 0 && records < 4096; ++records) {
    const std::string_view bytes = in.take(in.u16() % 4096);
    if (bytes.empty()) continue;
    write_from(file, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint16_t>(bytes.size()));
  }
  {
    CompiledProcess em;
    uint32_t status = 0;
    const bool read = em_read_head(file, em, status) && em_read_rest(file, em, status);
    // emdump prints whatever the reader got, of a sound file or a damaged one.
    if (dump_compiled_process(em, read, status).empty()) __builtin_trap();
    if (read) {
      std::string fault;
      if (relocate(em, "01", fault)) {
        // What the tables hold is the process's own.
        for (uint16_t b = 0; b < em.tables.code_block_count; ++b)
          if (!em.tables.code_blocks[b]) __builtin_trap();
        for (uint32_t c = 1; c <= em.tables.constant_count; ++c)
          if (!em.tables.constants[c]) __builtin_trap();
      }
    }
  }
  fm_close(file, arb_mode::kRemoveFile);
  return 0;
}
