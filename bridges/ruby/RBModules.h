#pragma once
// The parts of rbFerrule: three modules and the global constants, each
// defined once when the interpreter loads the library.

#include <ruby.h>

namespace rbferrule {

extern VALUE RBModule_Finder;
extern VALUE RBModule_Panel;
extern VALUE RBModule_Pboard;

void frfinder_init_module();
void frpanel_init_module();
void frpboard_init_module();

void frglobals_define_consts();
void frglobals_init_module();

} // namespace rbferrule
