// Recording of system-error texts that a file layer wants kept (a failed
// open's reason, say), for the message layer to show later as the last
// system error and to append to the system-error log.
//
// The message layer installs its recorder here when it starts; until then
// the last text is kept here, so that nothing reported is lost.
#pragma once

#include <string>

namespace vorn {

using SystemErrorRecorder = void (*)(const char* text, int number);

// Records text (or "System Error %d Reported" when text is null).
void record_system_error_text(const char* text, int number);
// Installs the message layer's recorder (null: keep the text here).
SystemErrorRecorder set_system_error_recorder(SystemErrorRecorder recorder);
// The last text recorded while no recorder was installed.
const std::string& last_system_error_text();

}  // namespace vorn
