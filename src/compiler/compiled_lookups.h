// Lookups of the frame, image and child records the build has compiled so
// far ("FR", "IM", "CL"), for the steps that come after them: characters,
// items, selections and the query's sort keys find their owner here.
//
// Each answers a copy of the record. The build keeps no one-entry cache of
// its own: a cached copy would go stale the moment a later step rewrites
// the record (the selection pass fills in a child's passed fields), and a
// keyed read of a memory file costs little.
#pragma once

#include <array>
#include <cstdint>

#include "compiler/compile_context.h"

namespace vorn {

using CfrmRec = std::array<uint8_t, kCfrm.size>;
using CimgRec = std::array<uint8_t, kCimg.size>;
using CchldRec = std::array<uint8_t, kCchld.size>;

// The frame of class frame_class and number frame_no ("FR" key 1); false
// when there is none (or no frame file). A failed read other than "not
// found" is reported.
bool pc_find_cfrm(pc& p, uint8_t frame_class, uint32_t frame_no, CfrmRec& out);

// Image image_no of frame ("IM" key 1: frame id and image number); false
// when there is none.
bool pc_find_cimg(pc& p, const CfrmRec& frame, uint8_t image_no, CimgRec& out);

// A child of frame: without image, the frame's child child_no ("CL" key 1:
// frame id and child number); with image, the image's child on option
// character option ("CL" key 2: image id and option). False when there is
// none.
bool pc_find_cchld(pc& p, const CfrmRec& frame, const CimgRec* image, uint32_t child_no, uint8_t option,
                   CchldRec& out);

// Writes a changed child record back over its stored one (found by its
// child number, "CL" key 0). False, reported, when that fails.
bool pc_rewrite_cchld(pc& p, const CchldRec& child);

}  // namespace vorn
