// What the front's source files share among themselves: driver selection,
// the physical block's key section, record scopes, structure checks and the
// plain record access the front needs on its own files.
#pragma once

#include <cstdint>

#include "core/file_description.h"
#include "core/system_records.h"
#include "files/driver_interface/access_block.h"
#include "files/front/record_access.h"
#include "files/driver_interface/file_blocks.h"

namespace vorn {

struct scb;

// ---- driver selection (driver_selection.cpp)
// Directory and settings records as slct_fms reads them.
constexpr uint16_t kSysdirSize = kSysdir.size;
constexpr uint16_t kSysdfltSize = kSysdflt.size;
bool fms_init();
bool fms_slct(lfb* file, uint16_t code);
// Chooses the driver of a new physical file and reads its records into the
// caller's buffers; each out pointer is set to its buffer or to null.
bool slct_fms(lfb* file, uint8_t* settings_buffer, uint8_t** settings, uint8_t* directory_buffer,
              uint8_t** directory);
// The query driver's attach of one stream of a query scope.
bool open_query_stream(arb* access, STRM* stream);

// ---- opening (file_open.cpp)
// The logical file block of an open, create, scratch or locate, or null
// with fd.status set.
lfb* alloc_lfb(fdb& fd, uint32_t level);
// The identity fields of a description (first word to directory kind).
void copy_identity(fdb& to, const fdb& from);
// A restructure's old or new copy gets the options (and kind) it is made
// with, before anything looks at its storage kind.
void adjust_restructure_copy(fdb& fd);
// A structure stamp of all ones: not known yet.
bool stamp_unknown(const uint32_t stamp[2]);
// A data file on disk: the files whose stored structure is checked.
bool disk_data_file(const fdb& fd);
// Opens (fm__open at level) the STRUCT file of a data file, for reading.
// Null when it could not be opened, with the status in st.
arb* open_struct_file(const fdb& fd, uint32_t level, fdb& st);

// ---- the physical block (physical_block_build.cpp)
// A new pfb for fd, or null with fd.status set.
pfb* fm_bld_struct(fdb& fd);
// Frees what the key section allocated beside the block.
void free_key_section(pfb* physical);

// ---- record scopes (record_scope_link.cpp)
constexpr uint8_t kScopeKindKeyRange = 1;
constexpr uint8_t kScopeKindQuery = 2;
fscb* make_record_scopes(const scb* chain, pfb* physical, uint32_t& status);
void free_record_scopes(fscb* chain);
uint8_t first_scope_kind(const fscb* chain);
uint8_t first_scope_key(const fscb* chain);

// ---- record images (record_images.cpp)
// Empties the image cache (the start-up does, after the pools went).
void reset_record_images();

// ---- structure checks (structure_files.cpp)
bool create_struct(arb* access);
bool fm_chk_struct(arb* access);
bool fm_cmp_struct(fdb& fd, const pfb* physical);
bool fm_get_struct_date(fdb& fd);
// Fills the structure-date cache from one application's FILE design file.
void fm_cache_struct_date(const char* appl);
// The SYSDIR entry of a file brought to the stamp given (create_struct step 7).
bool update_directory_stamp(const lfb* file, const uint32_t stamp[2], uint32_t& status);
// The SYSDIR key of the file a LFN record names: database (blank for a
// system application), application and version (for owner "0AD" the
// target's, else the owner and two blanks), file name.
constexpr uint16_t kSysdirKeyLength = 16;
void directory_key(const uint8_t* lfn, uint8_t key[kSysdirKeyLength]);

// Installs the front's record calls (files/driver_interface/record_calls.h).
void install_front_record_calls();

}  // namespace vorn
