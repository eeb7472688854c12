// Groups and group keys of the file compile: a group header (class 2) opens
// a group up to its "thru" element; every element after it is taken into
// each open group, and the group closes at its thru element.
#pragma once

#include <cstdint>

namespace vorn {

struct dd_ctx;

// A group header: its GROUP record at the new level (the caller raised the
// depth), the thru element checked, the header element filled.
bool dd_cmpl_group(dd_ctx& ctx, uint8_t* field, uint8_t* delem);
// Takes the element into the open group of that level; closes the group at
// its thru element.
bool dd_grp_rewrite(dd_ctx& ctx, uint32_t level, uint8_t* delem, uint8_t* file);
// Closes the group: the header's length, type, offset and field number,
// and its key's slot count and length when it is a key.
bool dd_grp_close(dd_ctx& ctx, uint8_t* group, const uint8_t* delem, uint8_t* file);
// Every open level, innermost first.
bool dd_take_into_groups(dd_ctx& ctx, uint8_t* delem, uint8_t* file);
// The innermost open group's header is key index i.
bool dd_group_key(dd_ctx& ctx, uint32_t index);
// The header name of the innermost open group.
bool dd_open_group_header(dd_ctx& ctx, uint8_t* name22);

}  // namespace vorn
