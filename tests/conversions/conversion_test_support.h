// Hand-made ELEMENT and ITEM records for the conversion-block tests, a
// block pointed at a stored value and a display, and TOKEN files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "conversions/conversion_block.h"
#include "core/core_hooks.h"
#include "core/design_records.h"
#include "core/record_layout.h"
#include "core/system_files.h"
#include "files/driver_interface/file_blocks.h"
#include "files/front/driver_selection.h"
#include "files/front/file_manager.h"
#include "files/memory/memory_file_driver.h"
#include "files/driver_interface/record_calls.h"
#include "support/test_env.h"

namespace vorn::test {

// A fresh engine with the file manager started (on the native driver
// given, or the stand-in of a build without one) and the conversion layer
// initialised; the seams go back to empty at the end.
class ConversionEngine {
 public:
  explicit ConversionEngine(const fms_vector* native = nullptr) {
    core_hooks = CoreHooks{};
    core_hooks.mm_fill_vector = mm_fill_vector;
    core_hooks.fm_clr_scope = fm_clr_scope;
    fresh_engine();
    file_systems = default_file_systems();
    if (native) file_systems.native.vector = native;
    EXPECT_TRUE(fm_init());
    cv_init();
  }
  ~ConversionEngine() {
    file_systems = default_file_systems();
    record_calls = direct_record_calls();
    core_hooks = CoreHooks{};
    alpha_logic_converters = AlphaLogicConverters{};
    date_mask_records = DateMaskRecords{};
  }
  ConversionEngine(const ConversionEngine&) = delete;
  ConversionEngine& operator=(const ConversionEngine&) = delete;
};

// A compiled element (600 bytes): texts blank, numbers zero.
struct ElementRecord {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kDelem.size, 0);

  ElementRecord(uint8_t type, uint16_t length) {
    for (const FieldLayout& f : kDelem.fields)
      if (f.kind == FieldKind::text) put_text(bytes.data(), f, "");
    set("data_type", type);
    set("length", length);
  }
  ElementRecord& set(const char* field, uint64_t value) {
    put_uint(bytes.data(), kDelem.field(field), value);
    return *this;
  }
  ElementRecord& text(const char* field, const std::string& value) {
    put_text(bytes.data(), kDelem.field(field), value);
    return *this;
  }
  ElementRecord& byte(const char* field, char c) {
    bytes[kDelem.field(field).offset] = static_cast<uint8_t>(c);
    return *this;
  }
  const uint8_t* data() const { return bytes.data(); }
};

// An ITEM record (204 bytes) placing a field at a column with rows and
// columns (0 or 32767: not given).
struct ItemRecord {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kItem.size, 0);

  ItemRecord(uint32_t column = 1, uint32_t rows = 0, uint32_t columns = 0) {
    for (const FieldLayout& f : kItem.fields)
      if (f.kind == FieldKind::text) put_text(bytes.data(), f, "");
    set("col", column);
    set("rows", rows);
    set("cols", columns);
    set_process(4, 0);
  }
  ItemRecord& set(const char* field, uint64_t value) {
    put_uint(bytes.data(), kItem.field(field), value);
    return *this;
  }
  ItemRecord& text(const char* field, const std::string& value) {
    put_text(bytes.data(), kItem.field(field), value);
    return *this;
  }
  ItemRecord& byte(const char* field, char c) {
    bytes[kItem.field(field).offset] = static_cast<uint8_t>(c);
    return *this;
  }
  // The process type and frame kind of the image key the item starts with.
  ItemRecord& set_process(uint8_t proc_type, uint8_t frame_kind) {
    bytes[0] = proc_type;
    bytes[31] = frame_kind;
    return *this;
  }
  const uint8_t* data() const { return bytes.data(); }
};

inline std::string mask_text(const char* mask) {
  std::string s(mask, kCnvMaskLen);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A compiled block with its stored value and display (display size + 1
// bytes, the last a guard that must stay '#').
struct Field {
  cnv block;
  std::vector<uint8_t> stored;
  uint8_t* value = nullptr;  // the block reads the value through this pointer
  std::vector<char> display;

  explicit Field(const cnv& compiled, size_t stored_len = 0) : block(compiled) {
    stored.assign(stored_len ? stored_len : block.stored_len, 0);
    value = stored.data();
    block.value = &value;
    display.assign(static_cast<size_t>(block.row_stride) * (block.rows > 0 ? block.rows : 1) + 1, '#');
    block.display = display.data();
  }
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  std::string shown() const { return std::string(display.data(), block.display_size); }
  void type(const std::string& text) {
    std::memset(display.data(), ' ', block.display_size);
    std::memcpy(display.data(), text.data(), std::min<size_t>(text.size(), block.display_size));
  }
  char guard() const { return display.back(); }
};

// ---- token domains

// The memory-file driver serving as the native driver, so that design files
// (TOKEN files) can be written and read in memory.
inline const fms_vector* memory_native() {
  static const fms_vector vector = [] {
    mm_fill_vector();
    return mm_vector;
  }();
  return &vector;
}

// A record of a TOKEN file.
inline std::vector<uint8_t> token_record(uint8_t kind, const std::string& domain, uint32_t number,
                                         const std::string& text) {
  std::vector<uint8_t> rec(kToken.size, ' ');
  put_uint(rec.data(), kToken.field("key_byte"), kind);
  put_text(rec.data(), kToken.field("domain"), domain);
  put_uint(rec.data(), kToken.field("token_no"), number);
  put_text(rec.data(), kToken.field("text"), text);
  return rec;
}

// The stamp the design files of the tests carry.
constexpr uint32_t kDesignStamp[2] = {0x0A0B0C0D, 0x01020304};

using DesignBuilder = bool (*)(fdb&, KeyArray, SegArray, std::string_view, std::string_view);

// Creates a design file of the application with the records given (needs
// a native driver that can create files, such as memory_native()).
inline void write_design_file(DesignBuilder build, const char* appl, const std::vector<std::vector<uint8_t>>& records) {
  fdb fd;
  kdb keys[kMaxSysKeys];
  key_seg segs[kMaxSysSegs];
  ASSERT_TRUE(build(fd, KeyArray(keys), SegArray(segs), appl, "00"));
  fd.stamp[0] = kDesignStamp[0];
  fd.stamp[1] = kDesignStamp[1];
  ASSERT_TRUE(fm_create(fd, ctl.sys_level, 0, 0x1882, 15, 15)) << fd.status;
  for (auto rec : records) {
    fd.arb->record = rec.data();
    fd.arb->buffer_size = static_cast<uint16_t>(rec.size());
    fd.arb->record_length = static_cast<uint16_t>(rec.size());
    fd.arb->mode = 0;
    ASSERT_TRUE(record_calls.write(fd.arb)) << fd.arb->status;
  }
  fd.arb->record = nullptr;
  ASSERT_TRUE(fm_close(fd.arb, 0));
}

// Writes the TOKEN file of an application, and the design dictionary's FILE
// record that names the TOKEN design file with its stamp.
inline void write_token_file(const char* appl, const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> file_record(kFile.size, 0);
  put_text(file_record.data(), kFile.field("name"), "TOKEN");
  put_uint(file_record.data(), kFile.field("struct_stamp").at(0), kDesignStamp[0]);
  put_uint(file_record.data(), kFile.field("struct_stamp").at(1), kDesignStamp[1]);
  write_design_file(fd_file, "0AD", {file_record});
  write_design_file(fd_token, appl, records);
}

}  // namespace vorn::test
