#pragma once
// Window tests start like the program: a temporary program folder, the start-up steps run on it,
// the settings and the mode of a collection in memory.
#include "support/TempFolder.h"

namespace testing_support {

// Returns false (and fails the test) when the start-up did not succeed.
bool startProgram(const TempFolder& dir, int mode = 0);

} // namespace testing_support
