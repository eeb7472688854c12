// The query sort against GNU sort: 1,000,000 records with three keys (a
// region of 8 characters, an amount of 9 digits sorted descending, a signed
// count), sorted with runs of 64 KiB and of 16 MiB, beside GNU sort given
// the same records as text lines with -S 64K and with its default buffer.
// All four run in one program, in turn, three rounds; the program prints
// each engine's seconds per round and the query sort's ratio to GNU sort at
// the same buffer (min and median over the rounds; below 1: faster).
//
// The query sort's time covers building every key from its record and
// writing the pointer file; GNU sort's covers reading its input file and
// writing its output file (LC_ALL=C, one thread: the query sort has one).
// VORN_BENCH_RECORDS sets the number of records; --rounds N the rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "conversions/packed_decimal.h"
#include "runtime/types/query/query_sort.h"
#include "runtime/types/query/sort_keys.h"

namespace {

using namespace vorn;
namespace fs = std::filesystem;

constexpr uint32_t kRecordLength = 17;  // region 8, amount packed 5 (9 digits), count binary 4

struct Data {
  std::vector<uint8_t> records;
  std::string text_path;
};

Data make_data(size_t count, const fs::path& dir) {
  std::mt19937 random(67);
  Data data;
  data.records.resize(count * kRecordLength);
  data.text_path = (dir / "input.txt").string();
  std::FILE* text = std::fopen(data.text_path.c_str(), "w");
  for (size_t n = 0; n < count; ++n) {
    uint8_t* record = data.records.data() + n * kRecordLength;
    char region[9];
    std::snprintf(region, sizeof region, "R%07u", static_cast<unsigned>(random() % 5000));
    int32_t amount = static_cast<int32_t>(random() % 1000000000);
    int32_t number = static_cast<int32_t>(random() % 20001) - 10000;
    std::memcpy(record, region, 8);
    pd_cvp(record + 8, 5, amount);
    std::memcpy(record + 13, &number, 4);
    std::fprintf(text, "%s|%d|%d|%zu\n", region, amount, number, n);
  }
  std::fclose(text);
  return data;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double run_query_sort(const Data& data, size_t count, size_t run_memory, const fs::path& dir) {
  std::vector<SortElement> elements(4);
  elements[0] = make_sort_element(1, sort_key_type::kAlpha, 0, 8);
  elements[1] = make_sort_element(2, sort_key_type::kPacked, 8, 5, true);
  elements[2] = make_sort_element(3, sort_key_type::kBinary, 13, 4, false, true);
  elements[3] = make_sort_element(0, sort_key_type::kSequence, 0, 0);
  uint32_t key_length = assign_key_offsets(elements);
  auto start = std::chrono::steady_clock::now();
  QuerySort sort({key_length, 4, 3, key_byte_levels(elements, key_length)}, run_memory, SortFiles{dir.string(), 1});
  std::vector<uint8_t> key(key_length);
  for (uint32_t n = 0; n < count; ++n) {
    build_sort_key(elements, data.records.data() + size_t{n} * kRecordLength, n + 1, std::nullopt, key.data());
    if (!sort.add(key.data(), reinterpret_cast<const uint8_t*>(&n))) {
      std::fprintf(stderr, "query sort failed: %s\n", sort.error().c_str());
      std::exit(1);
    }
  }
  auto pointers = sort.finish();
  double elapsed = seconds_since(start);
  if (!pointers || pointers->count() != count) {
    std::fprintf(stderr, "query sort failed: %s\n", sort.error().c_str());
    std::exit(1);
  }
  pointers->remove();
  return elapsed;
}

double run_gnu_sort(const Data& data, const char* buffer, const fs::path& dir) {
  std::string command = "LC_ALL=C sort --parallel=1 -T '" + dir.string() + "' " + buffer +
                        " -t'|' -k1,1 -k2,2nr -k3,3n -s -o '" + (dir / "output.txt").string() + "' '" + data.text_path + "'";
  auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "GNU sort failed: %s\n", command.c_str());
    std::exit(1);
  }
  double elapsed = seconds_since(start);
  fs::remove(dir / "output.txt");
  return elapsed;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  size_t count = 1000000;
  if (const char* records = std::getenv("VORN_BENCH_RECORDS")) count = std::strtoul(records, nullptr, 10);
  int rounds = 3;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  fs::path dir = fs::temp_directory_path() / ("vorn-bench-qsort-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  Data data = make_data(count, dir);

  std::vector<double> q64, q16m, g64, gdefault;
  for (int round = 0; round < rounds; ++round) {
    q64.push_back(run_query_sort(data, count, 64 * 1024, dir));
    g64.push_back(run_gnu_sort(data, "-S 64K", dir));
    q16m.push_back(run_query_sort(data, count, 16 * 1024 * 1024, dir));
    gdefault.push_back(run_gnu_sort(data, "", dir));
    std::printf("round %d: query sort 64K %.3fs, GNU sort -S 64K %.3fs, query sort 16M %.3fs, GNU sort default %.3fs\n",
                round + 1, q64.back(), g64.back(), q16m.back(), gdefault.back());
  }
  auto ratios = [](const std::vector<double>& ours, const std::vector<double>& theirs) {
    std::vector<double> r;
    for (size_t i = 0; i < ours.size(); ++i) r.push_back(ours[i] / theirs[i]);
    return r;
  };
  auto r64 = ratios(q64, g64);
  auto rbig = ratios(q16m, gdefault);
  std::printf("%zu records, %d rounds\n", count, rounds);
  std::printf("query sort 64 KiB runs / GNU sort -S 64K:   min %.2f median %.2f\n", *std::min_element(r64.begin(), r64.end()), median(r64));
  std::printf("query sort 16 MiB runs / GNU sort default:  min %.2f median %.2f\n", *std::min_element(rbig.begin(), rbig.end()), median(rbig));
  fs::remove_all(dir);
  return 0;
}
