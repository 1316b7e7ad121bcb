// The module's settings from its option file (QS_WWW.MCV), read once at
// start-up into the option values of module/state.h.
#pragma once

namespace qs {

// Reads options 11, 12..21 (MAXHITS of the ten sets, keeping the largest),
// 26, 24, 23, 4, 5, 25, 22, 27, 28, 29 in that order from the current option
// file; drops one trailing '\' from option 4 and one trailing '\' or '/' from
// option 23; then option 122 (ranked search) when the file has it.
// Bounds are the reader's to enforce (fatal otherwise).
void read_module_options();

}  // namespace qs
