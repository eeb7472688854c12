// One open image editor: the memory copy of the design, the display lists,
// and the editing loop of IE_EDIT, which runs until a key needs the design
// process (define an item or a characteristic range, a cursor record,
// inquiry, help, options 0 and 15) or ends the editing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editors/image/display_lists.h"
#include "editors/image/editor_screen.h"
#include "editors/image/image_design.h"
#include "editors/image/item_size.h"

namespace vorn::image_editor {

// What IE_EDIT hands back to the design process.
struct EditResult {
  uint8_t mode = 0;
  bool store_cursor = true;  // false for INQUIRE MODE
  Cell cursor;
  std::optional<MemItem> item;
  std::optional<MemChr> range;
  std::optional<CursorBytes> cursor_record;
};

class ImageSession {
 public:
  // design: loaded; output_image: the image belongs to an OUTPUT process
  // and its frame key byte is not 14 (option 15 then only queues 101860).
  ImageSession(ImageDesign design, std::string appl, std::string ver, bool editable, bool output_image,
               ElementDisplayLookup lookup);
  // The look-up queues its messages in this session: it stays where it is.
  ImageSession(const ImageSession&) = delete;
  ImageSession& operator=(const ImageSession&) = delete;

  ImageDesign& design() { return design_; }
  const ImageDesign& design() const { return design_; }
  bool editable() const { return editable_; }
  bool saved() const { return saved_; }
  const CharacteristicList& characteristics() const { return chars_; }

  // Builds the characteristic display; an image whose items or
  // characteristics reach outside it becomes not editable and is shown
  // protected.
  void rebuild();

  // What the design process did before this call (modes 1, 2, 4, 6).
  void put_item(const ItemBytes& buffer);
  void write_range(const ChrBytes& buffer);
  void rewrite_cursor(const CursorBytes& buffer);

  // The loop. image_record is the caller's IMAGE record (the write-back
  // sets its cursor positions); item_buffer is what option 15 names.
  EditResult edit(EditorScreen& screen, Cell cursor, uint32_t message, uint8_t* image_record,
                  const ItemBytes& item_buffer);

  // Writes the image back (option 16, END); false when it is not editable
  // or the write failed (the old design stays).
  bool save(uint8_t* image_record);

 private:
  struct Step;
  ElementDisplayLookup reporting_lookup(ElementDisplayLookup inner);
  KeyPress show(EditorScreen& screen, Cell cursor, Prompt prompt);
  bool move_item(EditorScreen& screen, Cell cursor);
  std::optional<MemChr> mark_range(EditorScreen& screen, Cell start);
  void move_lines(EditorScreen& screen, Cell start);
  EditResult end(EditorScreen& screen, uint8_t mode);

  ImageDesign design_;
  std::string appl_, ver_;
  bool editable_;
  bool output_image_;
  ElementDisplayLookup lookup_;
  bool saved_ = false;
  CharacteristicList chars_;
  std::vector<QueuedMessage> messages_;
  bool beep_ = false;
  bool prompt_low_ = false;
};

}  // namespace vorn::image_editor
