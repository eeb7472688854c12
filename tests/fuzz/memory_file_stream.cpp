// Memory-file save streams (compiled processes keep their sub-files in
// them): a stream of records, the first the record count, loaded into a new
// memory file of a fixed- or variable-length layout with keys, then read
// back in key order.
#include <memory>
#include <vector>

#include "files/memory_file_harness.h"
#include "files/driver_interface/record_calls.h"
#include "fuzz_support.h"

using namespace vorn;
using namespace vorn::test;

namespace {

// The layout of the file the stream loads into, from the input's first bytes.
FileSpec target_spec(fuzz::Input& in) {
  FileSpec spec;
  spec.name = "LOADED";
  const uint8_t shape = in.byte();
  spec.record_length = static_cast<uint16_t>(1 + in.byte());
  spec.variable = shape & 1;
  const int keys = (shape >> 1) % 3;
  for (int k = 0; k < keys; ++k) {
    const uint16_t offset = static_cast<uint16_t>(in.byte() % spec.record_length);
    const uint16_t length = static_cast<uint16_t>(1 + in.byte() % (spec.record_length - offset));
    KeySpec key;
    key.number = static_cast<uint8_t>(k);
    key.flags = (shape & 8) ? kKeyFlagDuplicates : 0;
    key.parts = {segment(offset, length, static_cast<uint8_t>(in.byte() % 16))};
    spec.keys.push_back(key);
  }
  return spec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  core_hooks.mm_fill_vector = mm_fill_vector;
  fuzz::start_engine();
  fuzz::Input in(data, size);
  const FileSpec spec = target_spec(in);

  // The stream: a keyless variable-length file of the records given, each
  // a 1-byte length and its bytes.
  FileSpec stream_spec;
  stream_spec.name = "STREAM";
  stream_spec.record_length = 256;
  stream_spec.variable = true;
  MemoryFileHarness stream(stream_spec);
  arb* out = stream.open_stream();
  if (!stream.create(out)) return 0;
  while (in.left() > 0) {
    const std::string_view bytes = in.take(in.byte());
    if (bytes.empty()) continue;
    write_record(out, std::vector<uint8_t>(bytes.begin(), bytes.end()), 0, static_cast<uint16_t>(bytes.size()));
  }
  arb* reader = stream.open_stream();
  reader->mode = arb_mode::kFirst;
  mm_start(reader, MemoryFileHarness::stream_of(reader));

  std::unique_ptr<MemoryFileHarness> loaded;
  MemoryFileLoad load;
  load.create = [&](uint32_t size_hint, uint32_t&, uint32_t&) -> arb* {
    FileSpec s = spec;
    s.size_hint = size_hint;
    loaded = std::make_unique<MemoryFileHarness>(s);
    arb* made = loaded->open_stream();
    return loaded->create(made) ? made : nullptr;
  };
  if (mm_load_fi(load, reader) && loaded) {
    for (uint8_t k = 0; k < spec.keys.size(); ++k) all_records(*loaded, k);
    if (load.result) record_calls.close(load.result, arb_mode::kRemoveFile);
  }
  // The files' records live in pools of their level: scratched, not kept.
  record_calls.close(out, arb_mode::kRemoveFile);
  return 0;
}
