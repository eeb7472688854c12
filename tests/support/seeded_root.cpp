#include "support/seeded_root.h"

namespace vorn::test {

bool seed_data_root(const std::string&) { return false; }

bool seed_users(const std::string&, const std::vector<std::vector<uint8_t>>&) { return false; }

}  // namespace vorn::test
