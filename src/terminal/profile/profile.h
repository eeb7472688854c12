// "vorn.ini", the user's profile: window position, colours, the last user
// and the thin client's recent hosts.
//
// The file is $HOME/.vorn.ini, or the file VORN_INI names. Values are read
// from the file each time and written to it at once. The user's own keys
// live in a section named after the user: the operating-system user name of
// the session's USER record (trailing blanks cut), else the name typed into
// the thin client's login; without either, they are neither read nor
// written.
//
//   [<user>]        Window Position = "%d, %d, %d, %d" (left, top, width, height)
//                   Background Color, Text Color = "%d" of 0x00BBGGRR
//   [Master]        last user = the user name of the last login
//   [<client user>] host, port = the last host and port of that user
//   [Recent Hosts]  Host 1 .. Host 10 = host names, most recent first
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// Where the profile is; empty when neither VORN_INI nor HOME is set.
std::string tm_ini_path();

std::optional<std::string> tm_profile_get(std::string_view section, std::string_view key);
bool tm_profile_put(std::string_view section, std::string_view key, std::string_view value);

// The thin client's login name, the user's section when the session has no
// USER record (the login dialog fills it).
void tm_set_client_user(std::string_view name);

// The user's section; false when there is none.
bool tm_ini_section(std::string* name);
// One integer of the user's section: a missing, empty or malformed value
// leaves *value as it was. Without a section both do nothing.
void tm_ini_read(const char* key, int32_t* value);
void tm_ini_write(const char* key, int32_t value);

struct WinRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
constexpr int32_t kDefaultWinLeft = 10;
constexpr int32_t kDefaultWinTop = 10;
constexpr int32_t kDefaultWinWidth = 648;
constexpr int32_t kDefaultWinHeight = 432;

// The window position: (10, 10) and the default size unless the user's
// "Window Position" holds four numbers.
void tm_get_winpos(WinRect* rect);
void tm_put_winpos(const WinRect& rect);

}  // namespace vorn
