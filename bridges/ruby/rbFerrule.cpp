// rbFerrule: the Ruby extension a service script requires. It gives the
// script the modules Finder, Panel and Pasteboard and the pasteboard and
// panel constants.

#include "bridges/common/FRHostOperations.h"
#include "bridges/ruby/RBModules.h"

extern "C" __attribute__((visibility("default"))) void Init_rbFerrule()
{
    using namespace rbferrule;
    bridges::LOG("Initializing rbFerrule...");
    frfinder_init_module();
    frglobals_define_consts();
    frglobals_init_module();
    frpboard_init_module();
    frpanel_init_module();
}
