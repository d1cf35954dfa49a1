// Finder: file operations performed by the host. Each answers true or false.

#include "bridges/common/FRHostOperations.h"
#include "bridges/ruby/RBBoundary.h"
#include "bridges/ruby/RBConversions.h"
#include "bridges/ruby/RBModules.h"

namespace rbferrule {

using namespace bridges;

// Ruby functions that hand file work to the host and answer whether it succeeded. Each one
// converts its Ruby arguments to platform objects, calls the matching fr_finder operation with the
// interpreter lock released, then turns the flag that comes back into a Ruby true or false. The
// functions keep no state between calls; what they share is this module object, which stays nil
// until frfinder_init_module creates the module and attaches the table of functions to it.
VALUE RBModule_Finder = Qnil;

namespace {

VALUE frfinder_selectfile(VALUE self, VALUE file, VALUE directory)
{
    // The whole body runs inside the guard because parsing can throw FRScriptTypeError or
    // RBRubyError, and a C++ exception must not unwind into the interpreter's C frames.
    return RBGuard(self, [&] {
        Ref<String> nativeFile, nativeDirectory;
        FRParseScriptArguments("ss", file, &nativeFile, directory, &nativeDirectory);
        // Ruby's API may be used only while holding the interpreter lock, so the inner lambda
        // touches just the converted arguments, and the Ruby result is built after it has
        // returned.
        return FRScriptBoolObject(RBWithoutInterpreterLock([&] { return fr_finder_select_file(nativeFile, nativeDirectory); }));
    });
}

VALUE frfinder_openfile(VALUE self, VALUE file, VALUE application)
{
    return RBGuard(self, [&] {
        Ref<String> nativeFile, nativeApplication;
        FRParseScriptArguments("ss", file, &nativeFile, application, &nativeApplication);
        return FRScriptBoolObject(RBWithoutInterpreterLock([&] { return fr_finder_open_file(nativeFile, nativeApplication); }));
    });
}

VALUE frfinder_openurl(VALUE self, VALUE url)
{
    return RBGuard(self, [&] {
        Ref<String> nativeURL;
        FRParseScriptArguments("s", url, &nativeURL);
        return FRScriptBoolObject(RBWithoutInterpreterLock([&] { return fr_finder_open_url(nativeURL); }));
    });
}

VALUE frfinder_movefiles(VALUE self, VALUE files, VALUE source, VALUE destination)
{
    return RBGuard(self, [&] {
        Ref<Array> nativeFiles;
        Ref<String> nativeSource, nativeDestination;
        // Letters pair with values from left to right: l takes files as argument 1, s takes source
        // as 2, s takes destination as 3. A Hash passed as files throws here, before the host is
        // asked to move anything.
        FRParseScriptArguments("lss", files, &nativeFiles, source, &nativeSource, destination, &nativeDestination);
        return FRScriptBoolObject(RBWithoutInterpreterLock([&] { return fr_finder_move_files(nativeFiles, nativeSource, nativeDestination); }));
    });
}

VALUE frfinder_copyfiles(VALUE self, VALUE files, VALUE source, VALUE destination)
{
    return RBGuard(self, [&] {
        Ref<Array> nativeFiles;
        Ref<String> nativeSource, nativeDestination;
        FRParseScriptArguments("lss", files, &nativeFiles, source, &nativeSource, destination, &nativeDestination);
        return FRScriptBoolObject(RBWithoutInterpreterLock([&] { return fr_finder_copy_files(nativeFiles, nativeSource, nativeDestination); }));
    });
}

VALUE frfinder_recyclefiles(VALUE self, VALUE files, VALUE directory)
{
    return RBGuard(self, [&] {
        Ref<Array> nativeFiles;
        Ref<String> nativeDirectory;
        FRParseScriptArguments("ls", files, &nativeFiles, directory, &nativeDirectory);
        return FRScriptBoolObject(RBWithoutInterpreterLock([&] { return fr_finder_recycle_files(nativeFiles, nativeDirectory); }));
    });
}

VALUE frfinder_deletefiles(VALUE self, VALUE files, VALUE directory)
{
    return RBGuard(self, [&] {
        Ref<Array> nativeFiles;
        Ref<String> nativeDirectory;
        FRParseScriptArguments("ls", files, &nativeFiles, directory, &nativeDirectory);
        return FRScriptBoolObject(RBWithoutInterpreterLock([&] { return fr_finder_delete_files(nativeFiles, nativeDirectory); }));
    });
}

VALUE frfinder_launchapp(VALUE self, VALUE application)
{
    return RBGuard(self, [&] {
        Ref<String> nativeApplication;
        FRParseScriptArguments("s", application, &nativeApplication);
        return FRScriptBoolObject(RBWithoutInterpreterLock([&] { return fr_finder_launch_app(nativeApplication); }));
    });
}

// Each row gives two Ruby spellings for one function, then its argument count without self:
// moveFiles takes files, source and destination, hence 3. RUBY_METHOD_FUNC casts the signature
// away, so the compiler cannot catch a count that disagrees with the function.
const RBFunction finderFunctions[] = {
    { "selectFile", "select_file", RUBY_METHOD_FUNC(frfinder_selectfile), 2 },
    { "openFile", "open_file", RUBY_METHOD_FUNC(frfinder_openfile), 2 },
    { "openURL", "open_url", RUBY_METHOD_FUNC(frfinder_openurl), 1 },
    { "moveFiles", "move_files", RUBY_METHOD_FUNC(frfinder_movefiles), 3 },
    { "copyFiles", "copy_files", RUBY_METHOD_FUNC(frfinder_copyfiles), 3 },
    { "recycleFiles", "recycle_files", RUBY_METHOD_FUNC(frfinder_recyclefiles), 2 },
    { "deleteFiles", "delete_files", RUBY_METHOD_FUNC(frfinder_deletefiles), 2 },
    { "launchApplication", "launch_application", RUBY_METHOD_FUNC(frfinder_launchapp), 1 },
};

} // namespace

void frfinder_init_module()
{
    RBModule_Finder = rb_define_module("Finder");
    RBDefineModuleFunctions(RBModule_Finder, finderFunctions);
}

} // namespace rbferrule
