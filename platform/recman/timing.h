// The record manager's two waits, settable from the environment (see
// index/keyed_file.h): the commit interval is read once, at the first commit
// point; the busy timeout at each open, where it is given to the engine.
#pragma once

#include <chrono>

// How long after a commit the next commit point commits.
std::chrono::milliseconds commit_interval();

// How long a program waits for another one to let go of a file, in ms.
int busy_timeout_ms();
