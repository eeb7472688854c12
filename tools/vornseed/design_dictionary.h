// The dictionary of "0AD": the FIELD, DOMAIN and RECORD records that
// describe the design files themselves (FILE, ELEMENT, PROCESS, STMT, ...).
// It is generated from the record layouts of core/design_records.h and the
// keys of the design files' descriptions (core/system_files.h), and kept in
// data/dictionaries as seed text; a test holds the committed text equal to
// what the generator gives, so that a layout change shows up there.
//
// Each layout field becomes one field of its file, named by the file and
// the field ("STMT PROC NAME"; a name past 22 characters takes the file's
// first three letters, "REC OWN CONTROL CLASS"), in offset order; bytes no
// layout names become alpha fields "<FILE> BYTES <offset>", so that the
// compiled offsets are the layout's. Texts and opaque bytes are alpha,
// integers binary of their width, arrays fields with occurrences. A key
// whose segments run without a gap over whole fields becomes a key of the
// dictionary: a key field, or a group header "<FILE> KEY <k>" over its
// fields; any other key is named in a comment and left out.
#pragma once

#include <map>
#include <string>

namespace vorn::seed {

// The seed texts by file name: "0ad-domains.rec", "0ad-records.rec",
// "0ad-fields.rec".
std::map<std::string, std::string> generate_design_dictionary();

}  // namespace vorn::seed
