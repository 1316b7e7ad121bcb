// wghost's web server: a network thread that reads requests and sends
// replies, and the host thread, which calls every module routine.
#pragma once

#include <chrono>
#include <csignal>

// The signals that end the host in order: the modules' shutdown routines
// run (their use counters are saved) whichever of them arrives.
inline constexpr int host_stop_signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// How often the modules' idle routines run, and with them the host's commit
// points. Requests wait while a commit runs, and a commit's work grows with
// what it holds: many small commits keep every wait short, and keep the
// writes held in memory few. wghost makes this its commit interval too
// (unless QS_COMMIT_INTERVAL_MS sets one), so that each tick commits.
inline constexpr std::chrono::milliseconds host_commit_tick{25};

// Serves on the configured address until one of host_stop_signals arrives, calling the
// modules' idle routines every host_commit_tick and their daily cleanup whenever the
// clock's date changes; then calls their
// shutdown routines (host_shutdown). Returns the process exit status: 0 after
// an orderly shutdown, 1 when the address cannot be listened on (the
// shutdown routines are called then too, before anything is served).
// REQUIRES: host_services_start and the modules' entries have run.
int run_web_server();
