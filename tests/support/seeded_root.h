// A seeded data root for runs of the real program: the data a fresh install
// needs (MESSAGE file, SYSPARM, APPL and DATABASE records, the system
// dictionaries, an empty USER file), built by the seed tool.
//
// The seed tool and the native driver come with their own issues. Until
// they are part of the build these answer false, and the tests that need a
// seeded root skip with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::test {

// Seeds root. False when this build cannot seed a data root.
bool seed_data_root(const std::string& root);

// Writes USER records (436 bytes each) into a seeded root. False when this
// build cannot.
bool seed_users(const std::string& root, const std::vector<std::vector<uint8_t>>& users);

// Why the two above answered false.
constexpr const char* kNoSeed = "needs a seeded data root (the seed tool and the native driver are not in this build)";

}  // namespace vorn::test
