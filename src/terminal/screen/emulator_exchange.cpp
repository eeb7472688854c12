/*
 * Carries raw bytes between the program and a terminal emulator through the screen's backend,
 * which both calls open first.
 */
#include "terminal/screen/emulator_exchange.h"

#include "terminal/screen/terminal_session.h"

namespace vorn {

bool tm_send_to_emulator(std::string_view bytes) {
  if (!tm_open_backend()) return false;
  TermBackend* backend = tm_backend();
  return backend && backend->pass_through(bytes);
}

bool tm_read_from_emulator(std::string* answer) {
  answer->clear();
  if (!tm_open_backend()) return false;
  TermBackend* backend = tm_backend();
  if (!backend) return false;
  for (;;) {
    const TermInput in = backend->read_input(-1);
    switch (in.kind) {
      case TermInput::Kind::bytes: {
        const size_t end = in.bytes.find('\0');
        // Without a NUL, end is npos and the whole piece is appended; bytes behind a NUL in the
        // same piece are dropped.
        answer->append(in.bytes, 0, end);
        if (end != std::string::npos) return true;
        break;
      }
      // The end of input counts as success too, so the answer may be empty or cut short.
      case TermInput::Kind::end:
      case TermInput::Kind::hangup:
      case TermInput::Kind::terminate: return true;
      default: break;  // keys, mouse reports, resizes, waits
    }
  }
}

}  // namespace vorn
