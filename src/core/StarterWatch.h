#pragma once
// A child that must not outlive the program that started it: a link-check worker whose answer no
// one is left to take would otherwise write it into data/ while a later check of the same site
// waits there for an answer of its own.
#include <string>

namespace core {

// The variable through which a starter names itself (its process ID) to the children it starts.
inline constexpr const char* kStarterVariable = "KORVANE_STARTER_PID";

// The environment entry a starter adds for its children: "KORVANE_STARTER_PID=<this process>".
std::string starterEntry();

// To be called first thing in the child. Has the kernel kill this process (SIGKILL, which no
// handler delays) when the thread that started it ends, the starter's end included however it
// comes; the request survives the hand-over to another program by exec. False when the starter
// named in the environment has already gone (it may die before the request is made): the child
// should then end at once, writing nothing. True when it is there, or when none is named (started
// by hand).
bool followStarter();

} // namespace core
