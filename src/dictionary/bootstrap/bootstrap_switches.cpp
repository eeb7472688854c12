/*
 * Answers the import's questions about its environment variables. The table holds functions, not
 * values, so a switch is looked up when its function is called and not when the program starts.
 */
#include "dictionary/bootstrap/bootstrap_switches.h"

#include "platform/environment.h"

namespace vorn {

namespace {

bool no_0ad() { return env_is_set(EnvVar::no_0ad); }
bool no_0la() { return env_is_set(EnvVar::no_0la); }
bool no_0db() { return env_is_set(EnvVar::no_0db); }
bool no_0sa() { return env_is_set(EnvVar::no_0sa); }

constexpr SystemApplication kSystemApplications[] = {
    {"0AD", no_0ad}, {"0LA", no_0la}, {"0DB", no_0db}, {"0SA", no_0sa}};

}  // namespace

std::span<const SystemApplication> system_applications() { return kSystemApplications; }

bool bootstrap_allowed() { return env_is_set(EnvVar::keldran); }

}  // namespace vorn
