// The host's list of enrolled modules (host/module.h) and the calls the host
// makes into them.
#pragma once

// Calls the given slot (1..9) of every enrolled module that fills it, in
// enrolment order.
void call_module_slots(int slot);

// Forgets every enrolled module (host shutdown, tests).
void forget_modules();
