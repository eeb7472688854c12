# cmake -DSOURCE_DIR=<project> -P CheckOsHeaders.cmake
#
# Only src/platform talks to the operating system. Every other file of the
# engine and its tools may include the C++ standard library's headers (names
# without an extension or a folder, <cstdio>, <vector>) and the project's own
# ("core/bytes.h"); an include in angle brackets with a "." or a "/" in it
# (<unistd.h>, <sys/stat.h>, <dlfcn.h>, <ffi.h>, <ncurses.h>, <sql.h>) is a
# system or library header and belongs behind a platform header.
#
# The system's file vocabulary stays there too: above the platform a file is
# opened with an OpenMode, not O_RDWR or O_CREAT, and described by a FileInfo,
# not a struct stat or S_ISDIR (platform/file_io.h). Such a name outside the
# platform came in through a header that leaks the system's, and is reported.
#
# Every descriptor the engine opens is close-on-exec: a stream opened with
# fopen and a literal mode needs the "e" in it ("we", "rbe").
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
  file(STRINGS ${SOURCE_DIR}/${source} names
       REGEX "(^|[^A-Za-z0-9_])(O_(RDONLY|WRONLY|RDWR|CREAT|EXCL|TRUNC|APPEND|CLOEXEC|NONBLOCK|ACCMODE)([^A-Za-z0-9_]|$)|struct stat[ {;]|S_IS(DIR|REG|LNK|SOCK|FIFO)\\()")
  foreach(line IN LISTS names)
    string(STRIP "${line}" line)
    string(REPLACE ";" "," line "${line}")  # a list separator in cmake
    list(APPEND offences "${source}: ${line} (the system's file names: use platform/file_io.h's own)")
  endforeach()
  file(STRINGS ${SOURCE_DIR}/${source} opens REGEX "fopen\\([^;]*\"[rwab+]+\"")
  foreach(line ${opens})
    string(STRIP "${line}" line)
    list(APPEND offences "${source}: ${line} (no close-on-exec)")
  endforeach()
endforeach()
if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "system headers or names outside src/platform, or streams without close-on-exec:\n  ${text}")
endif()
message(STATUS "no system header outside src/platform, every stream close-on-exec")
