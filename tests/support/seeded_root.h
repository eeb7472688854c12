// A seeded data root for runs of the real program: the data a fresh install
// needs (MESSAGE file, SYSPARM, APPL and DATABASE records, the system
// dictionaries, an empty USER file), built by the seed tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::test {

// Seeds root with the seed tool from data/: a copy of the root the tool
// seeded once from the same sources (see seed_data_root_with), since a
// seed takes seconds and most tests only need its result. False when the
// tool failed.
bool seed_data_root(const std::string& root);

// Runs the seed tool itself into root, for tests of what a seed writes.
bool seed_data_root_fresh(const std::string& root);

// Seeds root from the sources under data/ and, beside them, the sources of
// each fixture directory (tests/fixtures/<name>), all copied into a staging
// directory next to root first. False with the seed tool's output in error
// when it failed. Without data_processes the processes under data/ are
// left out, for fixtures that bring their own stand-ins of them.
bool seed_data_root_with(const std::string& root, const std::vector<std::string>& fixtures, std::string& error,
                         bool data_processes = true);

// The seed sources under data/, in the order a seed reads them; without
// the dictionaries unless asked for (their compile takes the most time of
// a seed, and most tests need none of it), and then without the statement
// and data-record sources too, which are checked against them.
std::vector<std::string> data_sources(bool with_dictionaries);

// Writes USER records (436 bytes each) into a seeded root. False when they
// could not be written.
bool seed_users(const std::string& root, const std::vector<std::vector<uint8_t>>& users);

// A USER record: the user's id, operating-system name and password (stored
// as the engine stores a changed one); empty when the password cannot be
// stored.
std::vector<uint8_t> user_record(const std::string& user_id, const std::string& os_name, const std::string& password);

// The same record with the menu the user starts with: application and
// database appl (the same id), the Menu process menu.
std::vector<uint8_t> menu_user_record(const std::string& user_id, const std::string& os_name,
                                      const std::string& password, const std::string& appl, const std::string& menu);

}  // namespace vorn::test
