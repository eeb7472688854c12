// The compile of one file of the dictionary: its FIELD records, in element
// order, become compiled elements in MELEM laid out in the record (offsets,
// field numbers, record length), with stamp roles, keys and area codes;
// then the elements and the FILE and RECORD records are stored.
//
// Groups (class 2), substrings (4), synonyms (5), the record images, the
// structure check and the SUMMARY block are the parts FileCompileParts
// names (groups.h, record_images.h, structure_check.h, summary_writer.h);
// a test may put a stand-in in a part's place. A part that is missing makes
// a file that needs it fail with an internal error, and nothing of that
// file is stored.
#pragma once

#include <cstdint>

namespace vorn {

struct dd_ctx;

constexpr uint16_t kGroupRecordSize = 62;

struct FileCompileParts {
  // A field of class 2, 4 or 5 into its element, and the take-in of an
  // element into the open groups (depth > 0).
  bool (*compile_group)(dd_ctx& ctx, uint8_t* field, uint8_t* delem) = nullptr;
  bool (*compile_redefinition)(dd_ctx& ctx, uint8_t* field, uint8_t* delem) = nullptr;
  bool (*take_into_groups)(dd_ctx& ctx, uint8_t* delem, uint8_t* file) = nullptr;
  // The null and initial values of a class-1 element into ctx's images.
  bool (*build_images)(dd_ctx& ctx, uint8_t* delem) = nullptr;
  // The stored structure of the file equals the new one (keeps its stamp).
  bool (*same_structure)(dd_ctx& ctx, const uint8_t* file) = nullptr;
  // Appends the file's block to the SUMMARY file; false when it failed.
  bool (*append_summary)(dd_ctx& ctx, const uint8_t* file) = nullptr;
};
extern FileCompileParts file_compile_parts;

// Compiles the file whose FILE record (its first 212 bytes from RECORD) is
// given; true when no error was found.
bool cmpl_fi(dd_ctx& ctx, uint8_t* file);
// A class-1 field: domain, element, slots, alignment, offset, role.
bool cmpl_dom_fld(dd_ctx& ctx, const uint8_t* field, uint8_t* delem, uint8_t* file, uint32_t offset);
// Claims the element's stamp-role slot in the FILE copy.
bool dd_chk_elem_role(dd_ctx& ctx, uint8_t* file, const uint8_t* delem, uint8_t category);
// Registers a key element in the FILE copy's key arrays.
bool dd_add_key(dd_ctx& ctx, uint8_t* delem, uint8_t* file, uint8_t designed_number);
// A substring (class 4) or synonym (class 5): the redefined element, then
// the field's own settings.
bool dd_cmpl_syn(dd_ctx& ctx, uint8_t* field, uint8_t* delem);
// The settings of an element of class 2 to 5, after the FIELD bytes 0 to
// 299 (or the redefined element) are in place.
bool cpy_elem(const uint8_t* field, uint8_t* delem);
// Rewrites the MELEM record of the element's name with the element.
uint32_t dd_rewrite_melem(dd_ctx& ctx, const uint8_t* delem);
// Stores a compiled file: its elements, FILE and RECORD records.
[[nodiscard]] bool dd_store_file(dd_ctx& ctx, uint8_t* file);

// The fixed structure stamp of a design file of "0AD" (day 0, time 1 to 3),
// or 0 when the name has none.
uint32_t fixed_structure_stamp(const uint8_t* name8);

}  // namespace vorn
