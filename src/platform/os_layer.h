// The operating-system layer: the one part of the engine that talks to the
// system. Every other folder reaches the system only through the headers
// below; a check in the test suite (cmake/CheckOsHeaders.cmake) fails when a
// file outside this folder includes a system header.
//
//   file_io.h          files and directories: open modes, seek origins and
//                      file information of the layer's own; open
//                      (close-on-exec), full reads and writes, byte-range
//                      locks, mkdir, rename, unlink, the program's own path
//   os_error.h         the last system error as a kind and a number
//   host_info.h        the effective user's name, the process id, host name,
//                      machine and host id
//   clock.h            local time now, waiting
//   shared_mutex.h     a robust mutex several processes share in a mapping
//   dynamic_library.h  shared libraries by name and calls through libffi
//   process_spawn.h    child programs (posix_spawn, no shell) and reaping them
//   notice.h           the message box before a screen exists
//   temp_file.h        new files of the program's own (mkstemp)
//   charset.h          Windows-1252 and Unicode, for the terminal's edge
//   term_backend.h     the TermBackend interface with its ncurses backend
//                      (wide-character, terminfo, mouse, signals) and the
//                      headless backend of tests and host mode
//   odbc_library.h     unixODBC loaded with dlopen (VORN_ODBC_LIB, default
//                      "libodbc.so.2"), its entry points looked up once
//   sockets.h          IPv4 stream sockets for the thin client and host,
//                      sent with MSG_NOSIGNAL, name and service look-ups
//
// Every descriptor this layer opens carries close-on-exec.
#pragma once

#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "platform/file_io.h"
#include "platform/host_info.h"
#include "platform/notice.h"
#include "platform/os_error.h"
#include "platform/process_spawn.h"
#include "platform/sockets.h"
#include "platform/temp_file.h"
#include "platform/charset.h"
#include "platform/term_backend.h"
