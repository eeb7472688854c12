// The front's test fixture lives in tests/support so that every test
// program can stand a data root on its test driver.
#pragma once

#include "support/front_fixture.h"
