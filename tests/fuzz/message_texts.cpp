// Message texts as the MESSAGE records hold them: "~1".."~9" replaced by
// parameters, into a bounded field and without a bound, and upper-casing.
#include <string>
#include <vector>

#include "session/messages.h"
#include "core/text_utils.h"
#include "fuzz_support.h"

using namespace vorn;

// Puts one text and its parameters through both substitutions, the bounded and the unbounded, then
// upper-cases the unbounded result; no output is compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  fuzz::Input in(data, size);
  // Ranges from 0 to 511, so 513 gives 1, and 0 leaves the destination no room.
  const uint16_t width = in.u16() % 512;
  const std::string_view text = in.part('\n');
  std::vector<std::string> values;
  while (in.left() > 0 && values.size() < 12) values.emplace_back(in.part('\n'));
  std::vector<txt_desc> parms;
  for (const std::string& v : values) parms.push_back({static_cast<uint16_t>(v.size()), v.data()});
  // Filled only once parms is complete, since a push_back that reallocates parms would leave
  // earlier pointers dangling.
  std::vector<const txt_desc*> pointers;
  for (const txt_desc& p : parms) pointers.push_back(&p);

  std::vector<char> out(width);
  txt_desc dest{width, out.data()};
  const txt_desc src{static_cast<uint16_t>(text.size()), text.data()};
  la_subst_parms(&dest, src, pointers);
  std::string whole = substitute_parms(text, pointers);
  // Clamped before the cast, because a size of 65536 would otherwise wrap to 0.
  la_upcase(whole.data(), static_cast<uint16_t>(std::min<size_t>(whole.size(), 65535)));
  return 0;
}
