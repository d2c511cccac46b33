#pragma once
// The walk types addresses and host names into the windows, and the program looks up what it is
// given. So that nothing but 127.0.0.1 is ever contacted, the walk runs in a network of its own
// that has only the loopback device.
#include <string>

namespace walk {

// Must run before the process starts a thread. Empty on success, else why it could not be done.
std::string isolateNetwork();

} // namespace walk
