// The SQL driver: a file management system that keeps a logical file of the
// engine as a table of an SQL database reached through ODBC.
//
// Settings from the environment, read once by sb_init:
//   VORN_SYBASE_DATABASE   the default data source name ("vorn")
//   VORN_ODBC_LIB          the driver manager ("libodbc.so.2")
//   VORN_SQL_CMD           the command log (sql_log.h)
//   VORN_SQL_PASSWORDS     the server passwords of "$pwd(" (sql_passwords.h)
// A file's own settings come from its settings texts (sql_settings.h).
//
// The slots here: 0 bind, 1 allocate (the database block), 3 create, 9
// unbind, 10 free, 11 exists, 12 get path, 17 copy path, 18 rename, 20
// scratch. The slots of streams, cursors, holds and row locks (2, 4, 6, 7,
// 13-16, 19, 21, 22) are in sql_streams.h.
#pragma once

#include <cstdint>
#include <string>

#include "files/driver_interface/driver_vector.h"
#include "sql/sql_table.h"

namespace vorn {

extern fms_vector sb_vector;

// Starts the driver: logs, default data source, the vector. The driver
// manager is loaded at the first allocation. Always true.
bool sb_init();

// Loads the driver manager; false with status 200650 and the reason
// recorded as the last system error.
bool sb_load_odbc(uint32_t& status);

bool sb_bind(lfb* file, uint8_t* directory, uint8_t* settings);                        // 0
bool sb_alloc_fi(lfb* file, const txt_desc* path1, const txt_desc* path2, uint8_t* directory,
                 uint8_t* settings);                                                   // 1
bool sb_create(arb* access, STRM* stream);                                             // 3
bool sb_unbind(lfb* file);                                                             // 9
bool sb_free_id(pfb* physical);                                                        // 10
bool sb_exists(arb* access, STRM* stream);                                             // 11
bool sb_get_path(arb* access, STRM* copy);                                             // 12
bool sb_copy_path(lfb* file, uint8_t* directory);                                      // 17
bool sb_rename(lfb* target, lfb* source, uint32_t unused);                             // 18
bool sb_scratch(arb* access, STRM* stream);                                            // 20

// The database block of a file (null before its allocation).
SqlTable* sb_table_of(const lfb* file);

// Frees every database block and ends every connection (end of run, tests).
void sb_shutdown();
// In a child process after fork: forgets the parent's database blocks and
// connections without touching them, so the child makes its own.
void sb_forget_after_fork();

}  // namespace vorn
