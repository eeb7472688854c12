// The SYSPARM record and the MESSAGE file of language "00" as start-up
// loads them: the language selected, its standard texts and the locale
// characters laid into the control block, then messages translated, with
// and without parameters, into destinations of several widths.
// Input: the SYSPARM record (a u16 length, then its bytes), then MESSAGE
// records (each a u16 length, then its bytes).
//
// Whatever the records hold, every text stays within its field and every
// translation within its destination.
//
// Smoke run: 500 inputs.
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/message_file.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "fuzz_support.h"
#include "session/messages.h"
#include "session/system_params.h"

using namespace vorn;

namespace {

constexpr size_t kMaxMessages = 24;

std::string_view take_record(fuzz::Input& in, size_t longest) { return in.take(in.u16() % (longest + 1)); }

// The trimmed lengths start-up keeps beside the texts stay within them.
void check_standard_texts() {
  if (std::memcmp(ctl.language, "00", 2) != 0 || ctl.currency_len > 3) __builtin_trap();
  for (uint16_t length : ctl.label_lens)
    if (length > sizeof ctl.labels[0]) __builtin_trap();
  for (uint16_t length : ctl.weekday_name_lens)
    if (length > sizeof ctl.weekday_names[0]) __builtin_trap();
  for (uint16_t length : ctl.month_name_lens)
    if (length > sizeof ctl.month_names[0]) __builtin_trap();
}

// A message translated every way a caller asks for it.
void translate(uint32_t number) {
  for (uint16_t width : {0, 12}) {
    std::string buffer(width + 1, '#');
    txt_desc dest{width, width ? buffer.data() : nullptr};
    const uint32_t placed = la_xlate(number, &dest);
    if (width ? placed > width || buffer[width] != '#' : dest.text == nullptr && placed != 0) __builtin_trap();
  }
  const std::string first = "ONE", second = "  ";
  const txt_desc one{static_cast<uint16_t>(first.size()), first.data()};
  const txt_desc two{static_cast<uint16_t>(second.size()), second.data()};
  const std::array<const txt_desc*, 2> parms{&one, &two};
  std::string line(61, '#');
  txt_desc dest{60, line.data()};
  la_center(&dest, number, nullptr, parms);
  if (line[60] != '#') __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_file_manager(true);
  fuzz::Input in(data, size);
  const std::string_view sysparm = take_record(in, kSysparm.size + 8);
  std::vector<std::string_view> messages;
  while (in.left() > 0 && messages.size() < kMaxMessages) messages.push_back(take_record(in, kMessage.size));

  fuzz::fresh_data_root();
  fdb params;
  if (!fd_sysparm(params) || !fuzz::write_records(params, {sysparm})) __builtin_trap();
  fdb file;
  kdb key;
  key_seg segment;
  la_msg_file(file, key, segment, "00");
  if (!fuzz::write_records(file, messages)) __builtin_trap();

  pi_forget_params();
  la_init();
  char language[2] = {'0', '0'};
  if (la_slct(language, ctl.sys_level)) {
    check_standard_texts();
    for (std::string_view m : messages)
      if (m.size() >= 4) translate(get_u32(reinterpret_cast<const uint8_t*>(m.data()), 0));
    translate(0xFFFFFFF0);  // one no record holds
  }
  la_end();
  fm_clr_scope(ctl.sys_level);
  pi_forget_params();
  return 0;
}
