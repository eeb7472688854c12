// Child selections: the values a process passes into the record of a
// child process it invokes.
//
// Each SELECT design record of a child names a destination field of the
// child's file and a source: a field of the calling process, or a constant
// (a blank source application; the text is converted through the
// destination's element). The selection pass turns a child's records into
// moves {destination field number and offset, length, source reference and
// offset} and stores them as the two constants of kPassedTarget and
// kPassedSource (compiled/compiled_records.h); the child's request takes their
// constant numbers, the count, the total length, the destination's area
// and application, and whether the moves cover a whole unique key of the
// destination file (then the child reads its record directly by that key).
// A group on either side is passed member by member: the two sides' members
// are cut into fragments where either side's member ends.
//
// The pass runs after the children are compiled; SELECT records of a child
// that does not exist (a Query process's selection conditions among them)
// are passed by.
#pragma once

#include <cstdint>

#include "compiler/context/compile_context.h"
#include "compiler/process_build/frame_steps.h"

namespace vorn {

// The destinations of one child lie in two different files.
constexpr uint32_t kMsgMixedDestinations = 200750;

// The selection pass of the build. True when no selection failed; each
// failure is a compile error (of the SELECT record, or of the compiled child
// for kMsgMixedDestinations).
bool pc_bld_slct(pc& p);

// The offset of occurrence `occurrence` of a field at base whose occurrences
// are size bytes long; occurrence 0 counts as 1.
uint16_t pc_occ_offset(uint16_t base, uint16_t occurrence, uint16_t size);

// The child a pass has reached: its frame, its image when it has one, and
// the compiled child.
struct SelectionOwner {
  bool found = false;
  FrameRecord frame{};
  bool has_image = false;
  ImageRecord image{};
  ChildRecord child{};
};

// True when the SELECT record does not belong to the child `owner`: there
// is none, the frame differs, the record's image and option differ from
// the owner's (or the record has no image and the owner has), or the child
// number differs.
bool pc_slct_changed(const uint8_t* select, const SelectionOwner& owner);

}  // namespace vorn
