// wghost's web server: one thread, one event loop, every module routine
// called from it.
#pragma once

#include <csignal>

// The signals that end the host in order: the modules' shutdown routines
// run (their use counters are saved) whichever of them arrives.
inline constexpr int host_stop_signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// Serves on the configured address until one of host_stop_signals arrives, calling the
// modules' idle routines once a second and their daily cleanup whenever the
// clock's date changes; then calls their
// shutdown routines (host_shutdown). Returns the process exit status: 0 after
// an orderly shutdown, 1 when the address cannot be listened on (the
// shutdown routines are called then too, before anything is served).
// REQUIRES: host_services_start and the modules' entries have run.
int run_web_server();
