// The file manager's front on its test driver (tests/files/front_fixture.h),
// built into this program too: the start-up and the passwords read the USER
// file through it.
#include "../files/front_fixture.cpp"
