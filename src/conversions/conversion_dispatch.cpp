// The conversion layer's start-up and module buffers, and the conversions of
// a block in both directions, dispatched on its data type.
#include <cstring>
#include <new>
#include <vector>

#include "conversions/alpha_field.h"
#include "core/control_block.h"
#include "conversions/conversion_block.h"
#include "core/error_report.h"
#include "conversions/numeric_display.h"
#include "conversions/numeric_input.h"
#include "conversions/token_lookup.h"

namespace vorn {

AlphaLogicConverters alpha_logic_converters;

namespace {

// A buffer of the layer that only grows. Nothing is allocated per
// conversion. The layer owns its buffers instead of taking them from a pool:
// a restart of the file manager resets the pool memory, and buffers in its
// pools would be freed under the layer.
using GrowingBuffer = std::vector<char>;

struct ConversionLayer {
  GrowingBuffer compare;  // the display before a change-detecting conversion
  GrowingBuffer scratch;  // universal values
  GrowingBuffer source;   // the text an alpha conversion gathers
  GrowingBuffer work;     // the alpha converter's work
};
ConversionLayer layer;

char* grow(GrowingBuffer& buffer, uint32_t size) {
  if (size > buffer.size()) {
    try {
      buffer.resize(size);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return buffer.data();
}

uint8_t* through(void* address, uint8_t indirect) {
  if (!address) return nullptr;
  return indirect ? *static_cast<uint8_t**>(address) : static_cast<uint8_t*>(address);
}

bool unknown_type(cnv& c) {
  c.status = kCnvStatusUnknownType;
  return false;
}

// A converter the alpha and logic module installs; empty: no conversion.
bool installed(bool (*converter)(cnv&), cnv& c) { return converter ? converter(c) : unknown_type(c); }

num_field numeric_view(cnv& c, uint8_t* data) {
  num_field f;
  f.area = &c.num;
  f.data = data;
  f.stored_len = c.stored_len;
  f.null_value = c.null_value;
  f.address_mode = c.address_mode;
  f.text_zero_blank = c.text_zero_blank;
  f.display = c.display;
  f.display_size = c.display_size;
  f.status = c.status;
  return f;
}

bool numeric(cnv& c, uint8_t* data, bool (*convert)(num_field&)) {
  num_field f = numeric_view(c, data);
  const bool ok = convert(f);
  c.status = f.status;
  return ok;
}

date_stored_value date_value(const cnv& c, uint8_t* data) { return {c.data_type, c.stored_len, data}; }

bool to_ext_by_type(cnv& c, uint8_t* data) {
  const uint8_t type = c.data_type;
  if (type == 1 || type == 2) return installed(alpha_logic_converters.alp_itoe, c);
  if (cnv_type_is_date(type))
    return dat_itoe(c.date, c.address_mode, date_value(c, data), c.display, c.display_size, &c.status);
  if (cnv_type_is_number(type)) return numeric(c, data, num_itoe);
  if (type == kCnvTypeLogic) return installed(alpha_logic_converters.cv_log_itoe, c);
  return unknown_type(c);
}

bool to_int_by_type(cnv& c, uint8_t* data) {
  const uint8_t type = c.data_type;
  if (type == 1 || type == 2) return installed(alpha_logic_converters.alp_etoi, c);
  if (cnv_type_is_date(type)) return dat_etoi(c.date, c.display, c.display_size, date_value(c, data), &c.status);
  if (cnv_type_is_number(type)) return numeric(c, data, num_etoi);
  if (type == kCnvTypeLogic) return installed(alpha_logic_converters.cv_log_etoi, c);
  return unknown_type(c);
}

// A block without a display buffer cannot be converted either way.
bool display_missing(cnv& c, const char* routine) {
  if (c.display || c.display_size == 0) return false;
  sys_err("CV.C", __LINE__, "%s() - no display buffer", routine);
  c.status = kCnvStatusNoAddress;
  return true;
}

// Change detection looks at the display as the user sees it: rows of
// columns, row_stride apart (an item on a window), or the display_size bytes
// of a block whose display is one piece.
bool display_in_rows(const cnv& c) {
  return c.rows > 1 && c.columns > 0 && c.row_stride > static_cast<uint32_t>(c.columns) &&
         static_cast<uint32_t>(c.rows) * static_cast<uint32_t>(c.columns) == c.display_size;
}

// Copies the display into saved (display_size bytes, row after row).
void save_display(const cnv& c, char* saved) {
  if (!display_in_rows(c)) return void(std::memcpy(saved, c.display, c.display_size));
  for (int32_t r = 0; r < c.rows; ++r)
    std::memcpy(saved + size_t(r) * size_t(c.columns), c.display + size_t(r) * c.row_stride, size_t(c.columns));
}

bool display_equals(const cnv& c, const char* saved) {
  if (!display_in_rows(c)) return std::memcmp(saved, c.display, c.display_size) == 0;
  for (int32_t r = 0; r < c.rows; ++r)
    if (std::memcmp(saved + size_t(r) * size_t(c.columns), c.display + size_t(r) * c.row_stride,
                    size_t(c.columns)) != 0)
      return false;
  return true;
}

}  // namespace

void cv_init() {
  if (token_lookup.start) token_lookup.start();
  num_read_release_flags();
  install_alpha_logic_converters();
}

char* cv_compare_buffer(uint32_t size) { return grow(layer.compare, size); }
char* cv_scratch_buffer(uint32_t size) { return grow(layer.scratch, size); }
char* cv_source_buffer(uint32_t size) { return grow(layer.source, size); }
char* cv_work_buffer(uint32_t size) { return grow(layer.work, size); }

uint8_t* cv_data_addr(cnv& c) {
  c.status = kCnvStatusNoAddress;
  switch (c.address_mode) {
    case kCnvAddressDirect: return through(c.value, c.value_indirect);
    case kCnvAddressAlt: return through(c.value_alt, c.alt_indirect);
    case kCnvAddressNoValue: return c.null_value;
    default: return nullptr;
  }
}

bool cv_to_ext(cnv& c) {
  c.status = kCnvStatusOk;
  if (display_missing(c, "cv_to_ext")) return false;
  const bool detect = c.change == kCnvChangeCheck;
  char* saved = nullptr;
  if (detect && c.display_size > 0) {
    saved = cv_compare_buffer(c.display_size);
    if (saved) save_display(c, saved);
  }
  uint8_t* data = cv_data_addr(c);
  if (!data) {
    std::memset(c.display, '?', c.display_size);
    return false;
  }
  const bool ok = to_ext_by_type(c, data);
  if (ok && detect) {
    const bool same = c.display_size == 0 || (saved && display_equals(c, saved));
    c.change = same ? kCnvUnchanged : kCnvChanged;
  }
  return ok;
}

bool cv_to_ext_complete(cnv& c) { return cv_to_ext(c) || c.status == kStatusNumOverflow; }

bool cv_to_int(cnv& c) {
  c.status = kCnvStatusOk;
  if (display_missing(c, "cv_to_int")) return false;
  // Nothing is written without an address of the stored value.
  uint8_t* data = cv_data_addr(c);
  return data && to_int_by_type(c, data);
}

}  // namespace vorn
