// Design records of a dictionary as the compile reads them: a DOMAIN and a
// FIELD record built into a compiled element (the domain's masks, null
// value, ranges and alpha settings; the field's ranges and texts), and the
// null value read as a binary number.
#include <cstring>
#include <vector>

#include "core/design_records.h"
#include "dictionary/compiled_element.h"
#include "dictionary/dictionary_context.h"
#include "dictionary/domain_compile.h"
#include "fuzz_support.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_conversion_layer();
  fuzz::Input in(data, size);
  std::vector<uint8_t> domain(kDomain.size, ' ');
  const std::string_view d = in.take(kDomain.size);
  std::memcpy(domain.data(), d.data(), d.size());
  std::vector<uint8_t> field(kField.size, ' ');
  const std::string_view f = in.take(kField.size);
  std::memcpy(field.data(), f.data(), f.size());

  // No dictionary files and no log: the messages go nowhere, the element is
  // built as far as it goes.
  dd_ctx ctx;
  std::vector<uint8_t> delem(kDelem.size);
  dd_bld_delem(ctx, domain.data(), field.data(), delem.data());

  const FieldLayout& null_value = kDomain.field("null_value");
  int64_t value = 0;
  uint32_t message = 0;
  const std::string_view text(reinterpret_cast<const char*>(domain.data()) + null_value.offset, null_value.length);
  bin_etoi(text.substr(0, trimmed_length(domain.data() + null_value.offset, null_value.length)), &value,
           domain[kDomain.field("length").offset], domain[kDomain.field("storage_kind").offset] % 5, true, &message);
  return 0;
}
