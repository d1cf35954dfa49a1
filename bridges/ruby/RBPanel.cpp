// Panel: modal panels shown by the host. showInfo and showAlert answer the
// button (1, 0, -1, or -2 when no host answers); the others answer the
// host's result, nil when cancelled or when no host answers.

#include "bridges/common/FRHostOperations.h"
#include "bridges/ruby/RBBoundary.h"
#include "bridges/ruby/RBConversions.h"
#include "bridges/ruby/RBModules.h"

namespace rbferrule {

using namespace bridges;

// Ruby functions that have the host show a modal panel and bring its answer back. Arguments are
// converted first, the host call then runs with the interpreter lock released, so other Ruby
// threads can go on while the panel is open, and the answer becomes a Ruby value once the lock is
// held again. The two message panels answer an Integer; the rest pass the host's object through
// the general conversion, which picks the Ruby kind from the object itself.
VALUE RBModule_Panel = Qnil;

namespace {

VALUE frpanel_info(VALUE self, VALUE title, VALUE message, VALUE defaultButton, VALUE alternateButton, VALUE otherButton)
{
    return RBGuard(self, [&] {
        Ref<String> t, m, d, a, o;
        // Five Strings in a fixed order: title, message, then the default, alternate and other
        // button. A kind error in any of them is thrown before a panel appears.
        FRParseScriptArguments("sssss", title, &t, message, &m, defaultButton, &d, alternateButton, &a, otherButton, &o);
        return FRScriptIntObject(RBWithoutInterpreterLock([&] { return fr_panel_info(t, m, d, a, o); }));
    });
}

VALUE frpanel_alert(VALUE self, VALUE title, VALUE message, VALUE defaultButton, VALUE alternateButton, VALUE otherButton)
{
    return RBGuard(self, [&] {
        Ref<String> t, m, d, a, o;
        FRParseScriptArguments("sssss", title, &t, message, &m, defaultButton, &d, alternateButton, &a, otherButton, &o);
        return FRScriptIntObject(RBWithoutInterpreterLock([&] { return fr_panel_alert(t, m, d, a, o); }));
    });
}

VALUE frpanel_prompt(VALUE self, VALUE title)
{
    return RBGuard(self, [&] {
        Ref<String> t;
        FRParseScriptArguments("s", title, &t);
        // The host's object is held as a platform reference while the lock is released; creating
        // the Ruby value from it has to wait until the interpreter may be used again.
        return FRConvertToScriptObject(RBWithoutInterpreterLock([&] { return fr_panel_prompt(t); }));
    });
}

VALUE frpanel_select(VALUE self, VALUE title, VALUE items)
{
    return RBGuard(self, [&] {
        Ref<String> t;
        Ref<Array> nativeItems;
        FRParseScriptArguments("sl", title, &t, items, &nativeItems);
        return FRConvertToScriptObject(RBWithoutInterpreterLock([&] { return fr_panel_select(t, nativeItems); }));
    });
}

VALUE frpanel_selectindices(VALUE self, VALUE title, VALUE items)
{
    return RBGuard(self, [&] {
        Ref<String> t;
        Ref<Array> nativeItems;
        FRParseScriptArguments("sl", title, &t, items, &nativeItems);
        // Takes the same arguments as frpanel_select and differs in the host operation it calls.
        return FRConvertToScriptObject(RBWithoutInterpreterLock([&] { return fr_panel_select_indices(t, nativeItems); }));
    });
}

VALUE frpanel_fileopen(VALUE self, VALUE directory, VALUE fileTypes, VALUE multiple)
{
    return RBGuard(self, [&] {
        Ref<String> nativeDirectory;
        Ref<Array> nativeTypes;
        bool nativeMultiple = false;
        // The f letter gives true for Ruby true alone, so passing 1 or "yes" as multiple leaves it
        // false rather than raising. Title is not among the arguments: directory is argument 1,
        // the file types 2 and the flag 3.
        FRParseScriptArguments("slf", directory, &nativeDirectory, fileTypes, &nativeTypes, multiple, &nativeMultiple);
        return FRConvertToScriptObject(RBWithoutInterpreterLock([&] { return fr_panel_file_open(nativeDirectory, nativeTypes, nativeMultiple); }));
    });
}

VALUE frpanel_filesave(VALUE self, VALUE directory, VALUE fileName)
{
    return RBGuard(self, [&] {
        Ref<String> nativeDirectory, nativeName;
        FRParseScriptArguments("ss", directory, &nativeDirectory, fileName, &nativeName);
        return FRConvertToScriptObject(RBWithoutInterpreterLock([&] { return fr_panel_file_save(nativeDirectory, nativeName); }));
    });
}

VALUE frpanel_diropen(VALUE self, VALUE directory, VALUE multiple)
{
    return RBGuard(self, [&] {
        Ref<String> nativeDirectory;
        bool nativeMultiple = false;
        FRParseScriptArguments("sf", directory, &nativeDirectory, multiple, &nativeMultiple);
        return FRConvertToScriptObject(RBWithoutInterpreterLock([&] { return fr_panel_dir_open(nativeDirectory, nativeMultiple); }));
    });
}

// The last number must equal the VALUE parameters after self, as Ruby uses it both to check a call
// and to pass the arguments: showInfo has a title, a message and three buttons, so 5.
const RBFunction panelFunctions[] = {
    { "showInfo", "show_info", RUBY_METHOD_FUNC(frpanel_info), 5 },
    { "showAlert", "show_alert", RUBY_METHOD_FUNC(frpanel_alert), 5 },
    { "showPrompt", "show_prompt", RUBY_METHOD_FUNC(frpanel_prompt), 1 },
    { "showSelect", "show_select", RUBY_METHOD_FUNC(frpanel_select), 2 },
    { "showSelectIndices", "show_select_indices", RUBY_METHOD_FUNC(frpanel_selectindices), 2 },
    { "showFileOpen", "show_file_open", RUBY_METHOD_FUNC(frpanel_fileopen), 3 },
    { "showFileSave", "show_file_save", RUBY_METHOD_FUNC(frpanel_filesave), 2 },
    { "showDirOpen", "show_dir_open", RUBY_METHOD_FUNC(frpanel_diropen), 2 },
};

} // namespace

void frpanel_init_module()
{
    // rb_define_module returns the existing module if a script has already defined Panel, and
    // raises TypeError if that name belongs to something other than a module.
    RBModule_Panel = rb_define_module("Panel");
    RBDefineModuleFunctions(RBModule_Panel, panelFunctions);
}

} // namespace rbferrule
