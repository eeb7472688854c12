// show_probe: a small order form on the window manager, for the tests that
// drive the show loop by a test script and compare its screens.
//
// It starts like the program (data root from VORNPATH, messages, keymaps
// from DFLTMAP for TERM) and shows two surfaces: on the front surface a
// boxed window with a customer name and a quantity (a number), on the back
// surface a window with a region code and a price (a number), below the
// front window. ENTER shows the values on the front window's last row,
// CANCEL says so there, DIRECT PROC1 makes an internal-error report (the
// error window), PAN DN ONE and the other pan codes pan the back
// surface, END ends the probe (exit 0). An invalid number is refused by the
// show (beep, message line, cursor on the field).
//
// With "-f=N" as its first argument it runs as a thin client's host on the
// connected socket N.
//
// SHOW_PROBE_CHILD=1 runs it as a child session, which starts without a
// keymap; its first show then ends the run. The exit status is the
// engine's when the input ends (74) or a show finds no keymap (3).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "conversions/conversion_block.h"
#include "core/command_line.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/option_codes.h"
#include "session/messages.h"
#include "session/option_tokens.h"
#include "core/process_request.h"
#include "core/record_layout.h"
#include "session/startup.h"
#include "core/startup_seams.h"
#include "engine_wiring.h"
#include "net/host_side.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/test_scripts/test_script.h"
#include "terminal/window_manager/items.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/window_manager.h"

#include "../number_item.h"

namespace {

using namespace vorn;

constexpr uint32_t kInputAttr = 0x000F;

// An alpha field of length characters.
ItemImage alpha(int32_t row, int32_t column, char* value, uint16_t length) {
  ItemImage i;
  i.row = row, i.column = column;
  cnv& c = i.conversion;
  c.data_type = 1;
  c.value = value;
  c.stored_len = length;
  c.rows = 1, c.columns = length, c.display_size = length;
  c.alpha.mask_kind = 1;
  c.alpha.fill = ' ';
  c.alpha.token_kind = kCnvNoToken;
  i.convert = true;
  return i;
}

bool number(int32_t row, int32_t column, uint8_t* value, ItemImage* out) {
  return test::packed_number_item(row, column, value, out);
}

struct Form {
  srf* front = nullptr;
  srf* back = nullptr;
  wnd* order = nullptr;
  wnd* prices = nullptr;
  char customer[12];
  uint8_t quantity[4] = {0x00, 0x00, 0x00, 0x0C};
  char region[3];
  uint8_t price[4] = {0x00, 0x00, 0x00, 0x0C};
  char answer[36];
};

wnd* window(srf* surface, int32_t row, int32_t column, int32_t rows, int32_t columns, bool box) {
  wm_attach_block b;
  b.row = row, b.column = column, b.rows = rows, b.columns = columns;
  b.box = box ? 1 : 0;
  return wm_attach(&b, surface, ctl.cur_level) ? b.window : nullptr;
}

bool build(Form& f) {
  std::memset(f.customer, ' ', sizeof f.customer);
  std::memset(f.region, ' ', sizeof f.region);
  std::memset(f.answer, ' ', sizeof f.answer);
  f.front = wm_create_srf(0 + 21, 80, ctl.cur_level);
  f.back = wm_create_srf(40, 80, ctl.cur_level);
  if (!f.front || !f.back) return false;
  f.order = window(f.front, 2, 3, 5, 50, true);
  f.prices = window(f.back, 10, 3, 3, 50, false);
  if (!f.order || !f.prices) return false;
  const std::string order = std::string("ORDER") + std::string(45, ' ') + "Customer:" + std::string(41, ' ') +
                            "Quantity:" + std::string(41, ' ') + std::string(50, ' ') + std::string(50, ' ');
  const std::string prices = std::string("PRICES") + std::string(44, ' ') + "Region:" + std::string(43, ' ') +
                             "Price:" + std::string(44, ' ');
  if (!wm_write_reg(f.order, order.data(), nullptr) || !wm_write_reg(f.prices, prices.data(), nullptr)) return false;
  ItemImage customer = alpha(2, 12, f.customer, sizeof f.customer), quantity, price;
  ItemImage region = alpha(2, 12, f.region, sizeof f.region);
  ItemImage answer = alpha(5, 1, f.answer, sizeof f.answer);
  if (!number(3, 12, f.quantity, &quantity) || !number(3, 12, f.price, &price)) return false;
  return wm_insert_itm(f.order, &customer, kInputAttr, 0xFFFFFFFF, 0) &&
         wm_insert_itm(f.order, &quantity, kInputAttr, 0xFFFFFFFF, 0) &&
         wm_insert_itm(f.order, &answer, 0, 0xFFFFFFFF, 0) &&
         wm_insert_itm(f.prices, &region, kInputAttr, 0xFFFFFFFF, 0) &&
         wm_insert_itm(f.prices, &price, kInputAttr, 0xFFFFFFFF, 0);
}

void say(Form& f, const std::string& text) {
  std::string padded = text;
  padded.resize(sizeof f.answer, ' ');
  std::memcpy(f.answer, padded.data(), sizeof f.answer);
  ItemImage answer = alpha(5, 1, f.answer, sizeof f.answer);
  wm_upd_itm(f.order, &answer, 0, 0, 0);
}

std::string digits(const uint8_t* packed) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    v = v * 10 + (packed[i] >> 4);
    if (i < 3) v = v * 10 + (packed[i] & 0x0F);
  }
  return std::to_string(v);
}

int run(int argc, char** argv) {
  wire_engine();
  if (!os_init(argc, argv)) return 1;
  cv_init();
  la_init();
  if (!la_slct(const_cast<char*>("00"), ctl.sys_level)) return 1;
  uint8_t request[kInvocReqSize] = {};
  char db[3];
  uint8_t mode = 0;
  // "-f=N" first: the probe's terminal is a thin client on socket N.
  int count = argc > 1 && std::strncmp(argv[1], "-f=", 3) == 0 ? 2 : 1;
  os_parse_args(&count, argv, request, db, &mode);
  std::memcpy(request + 6, "SHOW PROBE ORDER              ", 30);
  os_set_cur_proc(request);
  std::memcpy(ctl.cur_db, "DEM", 3);
  std::memcpy(ctl.cur_ap, "TST", 3);
  std::memcpy(ctl.cur_ver, "01", 2);
  std::memcpy(ctl.user_id, "PRB", 3);
  if (const char* child = std::getenv("SHOW_PROBE_CHILD"); child && *child == '1') ctl.session_mode = 1;
  if (const uint32_t status = startup_seams.wm_init(); status != 0) {
    std::fprintf(stderr, "show_probe: the window manager did not start (%u)\n", status);
    return 2;
  }
  Form f;
  if (!build(f)) {
    std::fprintf(stderr, "show_probe: the form could not be built\n");
    return 2;
  }
  ShowBlock show;
  show.flags = kEditRepaint | kEditInput;
  show.front = f.front;
  show.back = f.back;
  show.cursor_mode = kCursorFront;
  show.cursor.front_row = 3, show.cursor.front_col = 14;
  int saved = 0;
  for (;;) {
    wm_show(&show, nullptr);
    if (show.option == kOptEnd) break;
    if (show.option == kOptCancel) {
      say(f, "Cancelled");
    } else if (show.option == kOptEnter) {
      std::string name(f.customer, sizeof f.customer);
      name.erase(name.find_last_not_of(' ') + 1);
      say(f, "Saved " + std::to_string(++saved) + ": " + name + " x " + digits(f.quantity) + " at " +
                 digits(f.price));
    } else if (show.option == kOptDirectProc1) {
      // A report while the form is up: the error window answers it.
      sys_err("PROBE", 1, "a report while the form is up");
      say(f, "Reported");
    } else {
      say(f, "Option " + std::to_string(show.option));
    }
  }
  tm_script_end();
  wm_end_run();
  return 0;
}

int run_to_exit_code(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const ProgramEnd& end) {
    tm_script_end();
    return static_cast<int>(end.code());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int code = run_to_exit_code(argc, argv);
  // As a host, the probe ends its run the way the program does.
  if (ctl.host_socket) srv_end_run(code);
  return code;
}
