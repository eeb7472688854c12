// Hand-made ELEMENT and ITEM records for the conversion-block tests, and a
// block pointed at a stored value and a display.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/conversion_block.h"
#include "core/core_hooks.h"
#include "core/design_records.h"
#include "core/record_layout.h"
#include "files/driver_selection.h"
#include "files/file_manager.h"
#include "files/memory_file_driver.h"
#include "files/record_calls.h"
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

}  // namespace vorn::test
