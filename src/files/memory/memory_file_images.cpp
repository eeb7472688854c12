// Memory files: record images. Every owned record is one full record image
// taken once and kept for as long as the record exists (its address never
// changes). Images come from chunks of the data pool rather than one pool
// block each: a block of its own cost a heap allocation and two list links
// on every write, an unlink from both lists (two neighbours touched, each a
// likely cache miss) on every delete, and three times the record's bytes.
// An image given back goes on the file's list of free images, which the next
// write takes first; the chunks go with the data pool.
//
// A chunk holds as many images as the file has taken in chunks so far (1, 1,
// 2, 4, ...), at most kChunkBytes of them, so a file of a few records keeps a
// few images and a large one (a batch run's action log holds a record for
// every customer) allocates a chunk per 4 MB. A chunk of 64 KB or more has
// its pages made present in one call: each page's first touch, a fault,
// cost more than the copy of the records written into it. One of a huge
// page or more starts at a huge page's boundary and fills whole huge pages,
// so that all of it is made of them: on a virtual machine each small page's
// first write costs a trip to the host besides, even when made present
// ahead (77 MB of a log's records took half a second of it).
//
// A file of exact images (variable-length records written once, such as a
// compiled process's constants, whose largest record is 32,767 bytes) takes
// each image from the data pool at the record's own length: full images
// cost it the largest record's bytes, zeroed, for every constant.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "files/memory/memory_file.h"
#include "platform/memory_pages.h"
#include "platform/memory_poison.h"

namespace vorn {

namespace {

constexpr uint32_t kChunkBytes = 4 * 1024 * 1024;
constexpr uint32_t kPopulatedChunkBytes = 64 * 1024;
constexpr uint32_t kHugePage = static_cast<uint32_t>(kHugePageBytes);

// Bytes of one image: the record, and room for the free list's link.
uint32_t image_size(const mfb* file) {
  const uint32_t bytes = std::max<uint32_t>(file->record_length, sizeof(uint8_t*));
  return (bytes + 7u) & ~7u;
}

bool take_chunk(mfb* file) {
  const uint32_t size = image_size(file);
  const uint32_t most = std::max<uint32_t>(1, kChunkBytes / size);
  const uint32_t images = std::clamp<uint32_t>(file->images_in_chunks, 1, most);
  const uint32_t bytes = images * size;
  // A chunk of huge pages: its images begin at the first boundary inside a
  // block one huge page longer, and it spans whole huge pages (the bytes
  // before that boundary are never touched, so they take no memory).
  const bool huge = bytes >= kHugePage;
  const uint32_t span = huge ? (bytes + kHugePage - 1) / kHugePage * kHugePage : bytes;
  auto* block = static_cast<uint8_t*>(mm_alloc(file->data_pool, huge ? span + kHugePage : bytes));
  if (!block) return false;
  uint8_t* chunk = block;
  if (huge) chunk += (kHugePage - reinterpret_cast<uintptr_t>(block) % kHugePage) % kHugePage;
  if (bytes >= kPopulatedChunkBytes) populate_memory(chunk, span);
  file->chunk_next = chunk;
  file->chunk_images_left = images;
  file->images_in_chunks += images;
  return true;
}

// The bytes an exact image of a record of length bytes holds.
uint16_t exact_size(uint16_t length) {
  return static_cast<uint16_t>(std::min<uint32_t>((std::max<uint32_t>(length, 8) + 7u) & ~7u, 0xFFF8u));
}

}  // namespace

uint8_t* take_record_image(mfb* file, uint16_t length, uint16_t* capacity) {
  if (file->exact_images) {
    *capacity = exact_size(length);
    return static_cast<uint8_t*>(mm_alloc(file->data_pool, *capacity));
  }
  const uint32_t size = image_size(file);
  *capacity = file->record_length;
  if (uint8_t* image = file->free_images) {
    unpoison_memory(image, size);
    std::memcpy(&file->free_images, image, sizeof(uint8_t*));
    return image;
  }
  if (file->chunk_images_left == 0 && !take_chunk(file)) return nullptr;
  uint8_t* image = file->chunk_next;
  file->chunk_next += size;
  --file->chunk_images_left;
  return image;
}

void give_back_record_image(mfb* file, uint8_t* image) {
  if (file->exact_images) {
    mm_free(image);
    return;
  }
  std::memcpy(image, &file->free_images, sizeof(uint8_t*));
  file->free_images = image;
  // Until a write takes it again, a use of the old record's bytes is
  // reported in the sanitizer build.
  poison_memory(image + sizeof(uint8_t*), image_size(file) - sizeof(uint8_t*));
}

void forget_record_images(mfb* file) {
  file->free_images = nullptr;
  file->chunk_next = nullptr;
  file->chunk_images_left = 0;
  file->images_in_chunks = 0;
}

}  // namespace vorn
