# cmake -DSOURCE_DIR=<project> -P CheckOsHeaders.cmake
#
# Only src/platform talks to the operating system. Every other file of the
# engine and its tools may include the C++ standard library's headers (names
# without an extension or a folder, <cstdio>, <vector>) and the project's own
# ("core/bytes.h"); an include in angle brackets with a "." or a "/" in it
# (<unistd.h>, <sys/stat.h>, <dlfcn.h>, <ffi.h>, <ncurses.h>, <sql.h>) is a
# system or library header and belongs behind a platform header.
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/tools/*.h ${SOURCE_DIR}/tools/*.cpp)
set(offences "")
foreach(source ${sources})
  if(source MATCHES "^src/platform/")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<[^>]*[./][^>]*>")
  foreach(line ${includes})
    string(STRIP "${line}" line)
    list(APPEND offences "${source}: ${line}")
  endforeach()
endforeach()
if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "system headers outside src/platform:\n  ${text}")
endif()
message(STATUS "no system header outside src/platform (${CMAKE_CURRENT_LIST_FILE})")
