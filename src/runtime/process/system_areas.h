// The system data areas of a process: the records of the "0LA" files PDF0
// and PDF2 to PDF7 and the fields "DEFAULT MODE", "USER ID" and "PROCESS
// CODE", which the process compiler puts at the head of every data list,
// filled by init_pdf when the process starts.
//
//   area  offset  width  value
//   16    0       3      the session's user id, when the area is blank
//   11    0/3/5/6 3/2/1/30  the request's application, version, process type, name
//   11    43      4      the request's argument text
//   13    0, 1    1      the compiled process's bytes 900 and 901, when the
//                        process has a primary file and the byte is not blank
//   3     0       1      the compiled process's byte 64
//   1     630     1      "1" for a process invoked with the suspend flag
//                        whose application record's byte 10 is "1"
//   And, unless the process resumes a session or is a SUBPROCESS that
//   shares its parent's areas (one invoked with the suspend flag does not):
//   5     30      3      requested database, when blank: the session's
//                        current one for a process of an application; for a
//                        process of "0LA" invoked by another, its invoker's
//                        current one; other system processes leave it blank
//   9     0       3      the current database: area 5's
//   9     3       1      control byte: the DBXAP record's byte 6; 2 for a
//                        system application, a blank database or no record
//   9     4..94   30 x4  the DATABASE record's texts at 38, 68, 98 and 8
//   9     124/127 3/2    the application and version worked on: area 5's
//                        (33, 36), else the user record's (190, 193)
//   15    0       1      0xFF for a DETACHED process, which then makes area
//                        9's database the session's current one, or, in
//                        application "0AD", fills the print request (area 1)
//                        from the first of the user record, the application
//                        record and the system parameters that sets each value.
// A field that lies beyond the area the dictionary gives is not written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/process/process_control.h"

namespace vorn {

// Data-areas table indexes, and the bytes the runtime reads or writes.
namespace sysarea {
constexpr uint32_t kPrintRequest = 1, kProcessFlag = 3, kRequest = 5, kScreen = 7, kDatabase = 9, kProcess = 11,
                   kOptions = 13, kDefaultMode = 15, kUserId = 16;
constexpr size_t kSeparateSession = 630;  // area 1: "1" runs a suspended process in a new session
constexpr size_t kRequestedDb = 30;       // area 5
constexpr size_t kRequestAppl = 33, kRequestVer = 36;  // area 5: the application and version to work on
constexpr size_t kScreenAppl = 66;        // area 7: taken (and blanked) by a request without application
constexpr size_t kScreenVersion = 69;     // area 7: the version the process sees its applications under
constexpr size_t kCurrentDb = 0;          // area 9
constexpr size_t kControlByte = 3;        // area 9: 2 = the profile's security bits apply
constexpr size_t kDbTexts = 4;            // area 9: four texts of 30 characters
constexpr size_t kWorkAppl = 124, kWorkVer = 127;  // area 9
constexpr size_t kProcAppl = 0, kProcVer = 3, kProcType = 5, kProcName = 6, kProcArgument = 43;  // area 11
// Area 11: the selected mode (1 add, 2 delete, 3 inquire, 4 change), the
// entry position (the entry group open for entry; 0 on a menu) and the
// current mode (1 add, 2 delete, 3 inquire, 5 row fill, 6 select, 7 change).
constexpr size_t kSelectedMode = 40, kEntryPosition = 41, kCurrentMode = 42;
// Area 7, the screen area the frame processor keeps for ILF code and the
// service processes: the cursor the last show left (front row and column at
// 12 and 16, back row and column at 28 and 32), the current item's ordinal
// among its image's items and its id (i16 each, 0 none), the option code of
// the user's action (u16, 0xFFFF none yet), the image switch, the option
// flag and marker, and the keyboard mode of the next show (10 characters).
constexpr size_t kScreenFrontRow = 12, kScreenFrontCol = 16, kScreenItemOrdinal = 24, kScreenItemId = 26,
                 kScreenBackRow = 28, kScreenBackCol = 32, kScreenOption = 36, kScreenImageSwitch = 46,
                 kScreenOptionFlag = 58, kScreenOptionMarker = 59, kScreenKeyboardMode = 101;
constexpr size_t kScreenAreaSize = 111;  // the PDF4 record of "0LA"
constexpr uint16_t kNoOption = 0xFFFF;
}  // namespace sysarea

// Modes of the process area: the selected mode takes 1 to 4, the current
// mode 1 to 3 and 5 to 7.
namespace input_mode {
constexpr uint8_t kAdd = 1, kDelete = 2, kInquire = 3, kChange = 4;  // selected
constexpr uint8_t kRowFill = 5, kSelect = 6, kCurrentChange = 7;     // current only
}  // namespace input_mode

// A system area of the process with at least `needed` bytes: the area of
// that index when the data list holds it as an area of "0LA" (the system
// areas lead every data list whose application "0LA" is there), else null.
uint8_t* system_area(const ProcessControl& p, uint32_t index, size_t needed);

// The print request (area 1) as far as the data list gives it; empty when
// the process has none.
std::span<uint8_t> print_request_area(const ProcessControl& p);

// The two modes of the process area (area 11); 0 when the process has no
// such area, and nothing is written then.
uint8_t selected_mode(const ProcessControl& p);
uint8_t current_mode(const ProcessControl& p);
void set_selected_mode(ProcessControl& p, uint8_t mode);
void set_current_mode(ProcessControl& p, uint8_t mode);

// The control byte of the database area (area 9); 0 without such an area.
uint8_t database_control_byte(const ProcessControl& p);

// The process's current database (area 9; without system areas the one
// its file statements use).
const char* current_database(const ProcessControl& p);

// init_pdf: fills the system areas of a starting process.
void init_pdf(ProcessControl& p);

// The print request (area 1) of a DETACHED process of "0AD": each value
// from the first of the three records that sets it (a binary word not 0,
// a code byte not 0xFF, a character not blank, a 10-character name not
// blank); a record may be null. Values beyond the area are left out.
void fill_print_request(std::span<uint8_t> area, const uint8_t* user, const uint8_t* appl, const uint8_t* sysparm);

}  // namespace vorn
