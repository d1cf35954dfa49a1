// _ferrule: the one C extension under the Python modules frglobals, finder,
// panel and pasteboard, which it makes itself (it is also loaded under the
// name frglobals). Its functions are those modules' functions with a
// module prefix (finder_copy_files is finder.copy_files); each takes a fixed
// number of positional arguments and runs inside PYGuard, so no C++
// exception reaches the interpreter.

#include "bridges/common/FRHostOperations.h"
#include "bridges/common/FRPasteboardOperations.h"
#include "bridges/python/PYConversions.h"
#include "platform/io/ConsoleLog.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/pasteboard/PasteboardTypes.h"

#include <initializer_list>
#include <new>

namespace pyferrule {

using namespace bridges;

namespace {

// One call as the interpreter handed it over. `args` borrows the interpreter's argument array, so
// a Call is good for the duration of that call and no longer; `name` is the dotted name a script
// knows, used to open the error messages.
struct Call {
    const char* name;
    PyObject* const* args;
    Py_ssize_t nargs;
};

// Runs `body`, which answers a PyRef, and hands that reference over to the interpreter. Each
// failure becomes NULL with a Python exception set, which is what the C API requires of a function
// that fails.
template<typename Body>
PyObject* PYGuard(const Call& call, Py_ssize_t expected, Body&& body)
{
    // The count is checked before the body runs because PYParseArguments just stops at `nargs` and
    // would leave the remaining slots unfilled, and because some bodies index `args` directly. Two
    // arguments to finder.copy_files give "finder.copy_files() takes exactly 3 arguments (2
    // given)".
    if (call.nargs != expected) {
        PyErr_Format(PyExc_TypeError, "%s() takes exactly %zd argument%s (%zd given)", call.name, expected, expected == 1 ? "" : "s", call.nargs);
        return nullptr;
    }
    // The order of the handlers matters: range_error, invalid_argument and bad_alloc all derive
    // from std::exception, so the general handler has to follow them or they would all come out as
    // RuntimeError. The PYPending handler is empty because the Python exception is already set;
    // setting another would replace it.
    try {
        return body().release();
    } catch (const PYPending&) {
    } catch (const FRScriptTypeError& e) {
        // Positions count from 1 (PYParseArguments passes `i + 1`), which leaves 0 free to mean
        // that the error belongs to no argument; the message then speaks of the value alone.
        if (e.argument())
            PyErr_Format(PyExc_TypeError, "%s: argument %d is %s, expected %s", call.name, e.argument(), e.got().c_str(), e.expected().c_str());
        else
            PyErr_Format(PyExc_TypeError, "%s: value is %s, expected %s", call.name, e.got().c_str(), e.expected().c_str());
    } catch (const std::range_error& e) {
        PyErr_Format(PyExc_OverflowError, "%s: %s", call.name, e.what());
    } catch (const std::invalid_argument& e) {
        PyErr_Format(PyExc_ValueError, "%s: %s", call.name, e.what());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_Format(PyExc_RuntimeError, "%s: %s", call.name, e.what());
    } catch (...) {
        PyErr_Format(PyExc_RuntimeError, "%s: unknown failure", call.name);
    }
    // Each handler above falls through to here with a Python exception set.
    return nullptr;
}

// A host call may wait for a person (a panel), so the script's other
// threads run meanwhile; only the host layer runs here, never Python.
template<typename F>
auto outsideInterpreter(F&& call) -> decltype(call())
{
    // Gives up the interpreter lock when constructed and takes it back when destroyed. Since a
    // destructor does this, the lock is also held again when `call` throws, before PYGuard's
    // handlers touch the Python API.
    struct Released {
        PyThreadState* state = PyEval_SaveThread();
        ~Released() { PyEval_RestoreThread(state); }
    } released;
    // The result is built before `released` is destroyed, so still without the lock. It must
    // therefore be a plain or platform value, not a PyRef; callers convert it to Python after this
    // function returns.
    return call();
}

// Py_True and Py_False are borrowed here, so a reference is taken for the one the caller will own.
// Any nonzero flag gives True.
PyRef boolean(int flag) { return PyRef::retain(flag ? Py_True : Py_False); }
// PyLong_FromLong already answers a new reference, so it is adopted without another increment. If
// it fails, `checked` throws PYPending and PYGuard passes the exception on.
PyRef integer(int value) { return PyRef::adopt(checked(PyLong_FromLong(value))); }
PyRef none() { return PyRef::retain(Py_None); }

// The signature that METH_FASTCALL calls: the module, a plain array of arguments and its length.
// The module parameter has no name because the functions do not use it.
#define PY_FUNCTION(name) PyObject* name(PyObject*, PyObject* const* args, Py_ssize_t nargs)
// Picks up `args` and `nargs` by name, so it works only where both are in scope, as in the body of
// a PY_FUNCTION.
#define CALL(pyname) Call { pyname, args, nargs }

// Finder

PY_FUNCTION(finder_select_file)
{
    // The pattern of the finder and panel functions: convert the arguments with the interpreter
    // lock held, make the host call without it, then build the Python result with it held again.
    // The inner lambda captures converted platform values and no PyObject, which is what allows it
    // to run unlocked.
    return PYGuard(CALL("finder.select_file"), 2, [&] {
        Ref<String> file, directory;
        PYParseArguments(args, nargs, "ss", &file, &directory);
        return boolean(outsideInterpreter([&] { return fr_finder_select_file(file, directory); }));
    });
}

PY_FUNCTION(finder_open_file)
{
    return PYGuard(CALL("finder.open_file"), 2, [&] {
        Ref<String> file, application;
        PYParseArguments(args, nargs, "ss", &file, &application);
        return boolean(outsideInterpreter([&] { return fr_finder_open_file(file, application); }));
    });
}

PY_FUNCTION(finder_open_url)
{
    return PYGuard(CALL("finder.open_url"), 1, [&] {
        Ref<String> url;
        PYParseArguments(args, nargs, "s", &url);
        return boolean(outsideInterpreter([&] { return fr_finder_open_url(url); }));
    });
}

PY_FUNCTION(finder_move_files)
{
    return PYGuard(CALL("finder.move_files"), 3, [&] {
        Ref<Array> files;
        Ref<String> source, destination;
        // Letters and slots pair up by position: `l` fills `files`, the first `s` fills `source`,
        // the second `destination`. The last two slots have the same type, so the compiler does
        // not notice if they are swapped.
        PYParseArguments(args, nargs, "lss", &files, &source, &destination);
        return boolean(outsideInterpreter([&] { return fr_finder_move_files(files, source, destination); }));
    });
}

PY_FUNCTION(finder_copy_files)
{
    return PYGuard(CALL("finder.copy_files"), 3, [&] {
        Ref<Array> files;
        Ref<String> source, destination;
        PYParseArguments(args, nargs, "lss", &files, &source, &destination);
        return boolean(outsideInterpreter([&] { return fr_finder_copy_files(files, source, destination); }));
    });
}

PY_FUNCTION(finder_recycle_files)
{
    return PYGuard(CALL("finder.recycle_files"), 2, [&] {
        Ref<Array> files;
        Ref<String> directory;
        PYParseArguments(args, nargs, "ls", &files, &directory);
        return boolean(outsideInterpreter([&] { return fr_finder_recycle_files(files, directory); }));
    });
}

PY_FUNCTION(finder_delete_files)
{
    return PYGuard(CALL("finder.delete_files"), 2, [&] {
        Ref<Array> files;
        Ref<String> directory;
        PYParseArguments(args, nargs, "ls", &files, &directory);
        return boolean(outsideInterpreter([&] { return fr_finder_delete_files(files, directory); }));
    });
}

PY_FUNCTION(finder_launch_application)
{
    return PYGuard(CALL("finder.launch_application"), 1, [&] {
        Ref<String> application;
        PYParseArguments(args, nargs, "s", &application);
        return boolean(outsideInterpreter([&] { return fr_finder_launch_app(application); }));
    });
}

// Panel

PY_FUNCTION(panel_show_info)
{
    return PYGuard(CALL("panel.show_info"), 5, [&] {
        Ref<String> t, m, d, a, o;
        PYParseArguments(args, nargs, "sssss", &t, &m, &d, &a, &o);
        // The host's answer is passed on as a plain int, without being mapped; scripts compare it
        // with the values in integerConstants.
        return integer(outsideInterpreter([&] { return fr_panel_info(t, m, d, a, o); }));
    });
}

PY_FUNCTION(panel_show_alert)
{
    return PYGuard(CALL("panel.show_alert"), 5, [&] {
        Ref<String> t, m, d, a, o;
        PYParseArguments(args, nargs, "sssss", &t, &m, &d, &a, &o);
        return integer(outsideInterpreter([&] { return fr_panel_alert(t, m, d, a, o); }));
    });
}

PY_FUNCTION(panel_show_prompt)
{
    return PYGuard(CALL("panel.show_prompt"), 1, [&] {
        Ref<String> title;
        PYParseArguments(args, nargs, "s", &title);
        // The answer crosses back as a platform object and becomes a Python one outside the inner
        // lambda, once the interpreter lock is held again.
        return PYConvertToScriptObject(outsideInterpreter([&] { return fr_panel_prompt(title); }));
    });
}

PY_FUNCTION(panel_show_select)
{
    return PYGuard(CALL("panel.show_select"), 2, [&] {
        Ref<String> title;
        Ref<Array> items;
        PYParseArguments(args, nargs, "sl", &title, &items);
        return PYConvertToScriptObject(outsideInterpreter([&] { return fr_panel_select(title, items); }));
    });
}

PY_FUNCTION(panel_show_select_indices)
{
    return PYGuard(CALL("panel.show_select_indices"), 2, [&] {
        Ref<String> title;
        Ref<Array> items;
        PYParseArguments(args, nargs, "sl", &title, &items);
        return PYConvertToScriptObject(outsideInterpreter([&] { return fr_panel_select_indices(title, items); }));
    });
}

PY_FUNCTION(panel_show_file_open)
{
    return PYGuard(CALL("panel.show_file_open"), 3, [&] {
        Ref<String> directory;
        Ref<Array> types;
        bool multiple = false;
        // `f` stores into a plain bool, where `s` and `l` store into a Ref, so the type of each
        // slot has to follow its letter.
        PYParseArguments(args, nargs, "slf", &directory, &types, &multiple);
        return PYConvertToScriptObject(outsideInterpreter([&] { return fr_panel_file_open(directory, types, multiple); }));
    });
}

PY_FUNCTION(panel_show_file_save)
{
    return PYGuard(CALL("panel.show_file_save"), 2, [&] {
        Ref<String> directory, fileName;
        PYParseArguments(args, nargs, "ss", &directory, &fileName);
        return PYConvertToScriptObject(outsideInterpreter([&] { return fr_panel_file_save(directory, fileName); }));
    });
}

PY_FUNCTION(panel_show_dir_open)
{
    return PYGuard(CALL("panel.show_dir_open"), 2, [&] {
        Ref<String> directory;
        bool multiple = false;
        PYParseArguments(args, nargs, "sf", &directory, &multiple);
        return PYConvertToScriptObject(outsideInterpreter([&] { return fr_panel_dir_open(directory, multiple); }));
    });
}

// Pasteboard

PY_FUNCTION(pasteboard_get_types)
{
    return PYGuard(CALL("pasteboard.get_types"), 1, [&] {
        Ref<String> name;
        PYParseArguments(args, nargs, "s", &name);
        // The pasteboard functions call their operations directly, without outsideInterpreter, so
        // the interpreter lock stays held throughout.
        return PYConvertToScriptObject(fr_pboard_get_types(name));
    });
}

PY_FUNCTION(pasteboard_declare_types)
{
    return PYGuard(CALL("pasteboard.declare_types"), 2, [&] {
        Ref<String> name;
        Ref<Array> types;
        PYParseArguments(args, nargs, "sl", &name, &types);
        // Looks for the first element that is no string, with -1 for none; a null list skips the
        // search. If the search stops at index 1 of ["a", 3], the script sees
        // "pasteboard.declare_types: argument 2 is int at [1], expected a list of str".
        if (long bad = types ? fr_pboard_first_bad_type(*types) : -1; bad >= 0) {
            // The element is fetched from the script's own list because the converted array no
            // longer tells None from a bool: both became the null object. As such elements are
            // kept and not dropped, the index is the same in both lists.
            PyRef item = PyRef::adopt(PySequence_GetItem(args[1], bad));
            // The failed lookup's own exception is dropped in favour of the TypeError thrown next,
            // which then says "no str" for the element.
            if (!item)
                PyErr_Clear();
            throw FRScriptTypeError((item ? PYDescribeScriptValue(item.get()) : "no str") + " at [" + std::to_string(bad) + "]",
                "a list of str", 2);
        }
        // Unlike a bad element, a null list raises nothing: a line goes to the console log, the
        // pasteboard is left as it was and the script still gets None.
        if (types)
            fr_pboard_set_types(name, types);
        else
            platform::consoleLogLineUTF8("ERROR: Bad types array passed to pasteboard");
        return none();
    });
}

PY_FUNCTION(pasteboard_read_data)
{
    return PYGuard(CALL("pasteboard.read_data"), 2, [&] {
        Ref<String> name, type;
        PYParseArguments(args, nargs, "ss", &name, &type);
        // `*type` is evaluated only when a pasteboard came back, so this relies on
        // fr_pboard_listing answering none for a null type. The same holds for the other reads.
        auto pb = fr_pboard_listing(name, type);
        return pb ? PYConvertToScriptData(pb->dataForType(*type)) : none();
    });
}

PY_FUNCTION(pasteboard_write_data)
{
    return PYGuard(CALL("pasteboard.write_data"), 3, [&] {
        Ref<String> name, type;
        Ref<Data> data;
        PYParseArguments(args, nargs, "ssb", &name, &type, &data);
        fr_pboard_write_data(name, type, data);
        return none();
    });
}

PY_FUNCTION(pasteboard_read_string)
{
    return PYGuard(CALL("pasteboard.read_string"), 2, [&] {
        Ref<String> name, type;
        PYParseArguments(args, nargs, "ss", &name, &type);
        auto pb = fr_pboard_listing(name, type);
        return pb ? PYConvertToScriptString(pb->stringForType(*type)) : none();
    });
}

PY_FUNCTION(pasteboard_write_string)
{
    return PYGuard(CALL("pasteboard.write_string"), 3, [&] {
        Ref<String> name, type, text;
        PYParseArguments(args, nargs, "sss", &name, &type, &text);
        fr_pboard_write_string(name, type, text);
        return none();
    });
}

// read_array and read_hash: whatever kind is stored. Each name is a
// function of its own, so an error names the one called.
PyObject* readPropertyList(const Call& call)
{
    // Uses the Call it was given rather than the CALL macro, so the count and kind errors carry
    // the name of the wrapper the script called.
    return PYGuard(call, 2, [&] {
        Ref<String> name, type;
        PYParseArguments(call.args, call.nargs, "ss", &name, &type);
        auto pb = fr_pboard_listing(name, type);
        return pb ? PYConvertToScriptObject(pb->propertyListForType(*type)) : none();
    });
}

// write_array and write_hash: a value that a property list cannot hold
// raises (TypeError, ValueError, OverflowError) and nothing is stored.
PyObject* writePropertyList(const Call& call)
{
    return PYGuard(call, 3, [&] {
        Ref<String> name, type;
        // Two slots are given for three arguments, so parsing stops after the type. The third
        // argument is left to the strict conversion below, which no letter here asks for.
        PYParseArguments(call.args, call.nargs, "ss", &name, &type);
        // The value is converted while the arguments of the store call are evaluated, so a
        // conversion that throws does so before the store begins. The 3 is the value's position
        // counted from 1, although its index is 2.
        fr_pboard_store_property_list(name, type, PYConvertToNativePropertyList(call.args[2], 3));
        return none();
    });
}

// Each pair shares one body and differs in the name reported by errors; the array and hash forms
// accept and answer the same kinds.
PY_FUNCTION(pasteboard_read_array) { return readPropertyList(CALL("pasteboard.read_array")); }
PY_FUNCTION(pasteboard_read_hash) { return readPropertyList(CALL("pasteboard.read_hash")); }
PY_FUNCTION(pasteboard_write_array) { return writePropertyList(CALL("pasteboard.write_array")); }
PY_FUNCTION(pasteboard_write_hash) { return writePropertyList(CALL("pasteboard.write_hash")); }

// METH_FASTCALL makes the interpreter cast the pointer back to the three-parameter form before
// calling it, so an entry must have the PY_FUNCTION signature. The step through `void (*)()` keeps
// compilers from warning about casting between unlike function types. `#name` makes the Python
// name equal to the C++ one, which subModules relies on.
#define ENTRY(name) { #name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(name)), METH_FASTCALL, nullptr }

// Shared by both definitions of _ferrule. Python keeps pointers into this table, so it must live
// as long as the process, and the entry of nulls marks its end.
PyMethodDef functions[] = {
    ENTRY(finder_select_file),
    ENTRY(finder_open_file),
    ENTRY(finder_open_url),
    ENTRY(finder_move_files),
    ENTRY(finder_copy_files),
    ENTRY(finder_recycle_files),
    ENTRY(finder_delete_files),
    ENTRY(finder_launch_application),
    ENTRY(panel_show_info),
    ENTRY(panel_show_alert),
    ENTRY(panel_show_prompt),
    ENTRY(panel_show_select),
    ENTRY(panel_show_select_indices),
    ENTRY(panel_show_file_open),
    ENTRY(panel_show_file_save),
    ENTRY(panel_show_dir_open),
    ENTRY(pasteboard_get_types),
    ENTRY(pasteboard_declare_types),
    ENTRY(pasteboard_read_data),
    ENTRY(pasteboard_write_data),
    ENTRY(pasteboard_read_string),
    ENTRY(pasteboard_write_string),
    ENTRY(pasteboard_read_array),
    ENTRY(pasteboard_read_hash),
    ENTRY(pasteboard_write_array),
    ENTRY(pasteboard_write_hash),
    { nullptr, nullptr, 0, nullptr },
};

// The value carries its length, so it need not end in a NUL; `name` is handed to the C API as a C
// string and must.
struct TextConstant {
    const char* name;
    std::string_view value;
};

// The same constants, in the same order, as the Ruby bridge's globals.
const TextConstant textConstants[] = {
    { "NSGeneralPboard", platform::NSGeneralPboard },
    { "NSColorPboardType", platform::NSColorPboardType },
    { "NSFileContentsPboardType", platform::NSFileContentsPboardType },
    { "NSFilenamesPboardType", platform::NSFilenamesPboardType },
    { "NSFontPboardType", platform::NSFontPboardType },
    { "NSHTMLPboardType", platform::NSHTMLPboardType },
    { "NSPDFPboardType", platform::NSPDFPboardType },
    { "NSPICTPboardType", platform::NSPICTPboardType },
    { "NSPostScriptPboardType", platform::NSPostScriptPboardType },
    { "NSRTFDPboardType", platform::NSRTFDPboardType },
    { "NSRTFPboardType", platform::NSRTFPboardType },
    { "NSRulerPboardType", platform::NSRulerPboardType },
    { "NSStringPboardType", platform::NSStringPboardType },
    { "NSTabularTextPboardType", platform::NSTabularTextPboardType },
    { "NSTIFFPboardType", platform::NSTIFFPboardType },
    { "NSURLPboardType", platform::NSURLPboardType },
    { "NSVCardPboardType", platform::NSVCardPboardType },
};

const std::pair<const char*, int> integerConstants[] = {
    { "NSAlertDefaultReturn", 1 },
    { "NSAlertAlternateReturn", 0 },
    { "NSAlertOtherReturn", -1 },
    { "NSAlertErrorReturn", -2 },
};

// The modules finder, panel and pasteboard are made here rather than from
// files of their own: a generated script imports all three at every start,
// and each file would cost the child an import of its own. Each name is the
// snake-case one or the Ruby bridge's, of one function of this module, so an
// alias is the same function object.
struct ModuleName {
    // The attribute a script uses, then the entry of `functions` it stands for. The second is
    // looked up as text when the module is set up, so a misspelt one fails the import and not the
    // build.
    const char* name;
    const char* function;
};

// An initializer_list does not own its elements. It works here because the table is static and
// initialised in place with braces, which gives the arrays behind the lists the same lifetime; a
// SubModule filled in from a temporary list would dangle.
struct SubModule {
    const char* name;
    const char* doc;
    std::initializer_list<ModuleName> names;
};

const SubModule subModules[] = {
    { "finder",
        "File operations performed by the host. Each answers True or False; an\n"
        "empty file list is done at once, an empty directory, URL or application\n"
        "name fails at once, and a host that cannot be reached answers False.",
        {
            { "select_file", "finder_select_file" },
            { "open_file", "finder_open_file" },
            { "open_url", "finder_open_url" },
            { "move_files", "finder_move_files" },
            { "copy_files", "finder_copy_files" },
            { "recycle_files", "finder_recycle_files" },
            { "delete_files", "finder_delete_files" },
            { "launch_application", "finder_launch_application" },
            { "selectFile", "finder_select_file" },
            { "openFile", "finder_open_file" },
            { "openURL", "finder_open_url" },
            { "moveFiles", "finder_move_files" },
            { "copyFiles", "finder_copy_files" },
            { "recycleFiles", "finder_recycle_files" },
            { "deleteFiles", "finder_delete_files" },
            { "launchApplication", "finder_launch_application" },
        } },
    { "panel",
        "Modal panels shown by the host. show_info and show_alert answer the\n"
        "button pressed (frglobals.NSAlertDefaultReturn and its siblings, or\n"
        "NSAlertErrorReturn when no host answers); the others answer the host's\n"
        "result, or None when cancelled or when no host answers.",
        {
            { "show_info", "panel_show_info" },
            { "show_alert", "panel_show_alert" },
            { "show_prompt", "panel_show_prompt" },
            { "show_select", "panel_show_select" },
            { "show_select_indices", "panel_show_select_indices" },
            { "show_file_open", "panel_show_file_open" },
            { "show_file_save", "panel_show_file_save" },
            { "show_dir_open", "panel_show_dir_open" },
            { "showInfo", "panel_show_info" },
            { "showAlert", "panel_show_alert" },
            { "showPrompt", "panel_show_prompt" },
            { "showSelect", "panel_show_select" },
            { "showSelectIndices", "panel_show_select_indices" },
            { "showFileOpen", "panel_show_file_open" },
            { "showFileSave", "panel_show_file_save" },
            { "showDirOpen", "panel_show_dir_open" },
        } },
    { "pasteboard",
        "Reads and writes of a named pasteboard, done in this process. A read of a\n"
        "type the pasteboard does not list answers None; writes do not declare the\n"
        "type first (declare_types does) and do not report a value the pasteboard\n"
        "refuses. A value a property list cannot hold (None or a bool inside it, a\n"
        "key that is no str, a date outside the years 1 to 9999) makes write_array\n"
        "and write_hash raise, and nothing is stored.",
        {
            { "get_types", "pasteboard_get_types" },
            { "declare_types", "pasteboard_declare_types" },
            { "read_data", "pasteboard_read_data" },
            { "write_data", "pasteboard_write_data" },
            { "read_string", "pasteboard_read_string" },
            { "write_string", "pasteboard_write_string" },
            // A property list of any kind goes through either pair of names.
            { "read_array", "pasteboard_read_array" },
            { "write_array", "pasteboard_write_array" },
            { "read_hash", "pasteboard_read_hash" },
            { "write_hash", "pasteboard_write_hash" },
            { "getTypes", "pasteboard_get_types" },
            { "declareTypes", "pasteboard_declare_types" },
            { "readData", "pasteboard_read_data" },
            { "writeData", "pasteboard_write_data" },
            { "readString", "pasteboard_read_string" },
            { "writeString", "pasteboard_write_string" },
            { "readArray", "pasteboard_read_array" },
            { "writeArray", "pasteboard_write_array" },
            { "readHash", "pasteboard_read_hash" },
            { "writeHash", "pasteboard_write_hash" },
        } },
};

// Makes one module, keeps it as an attribute of this one and enters it in
// sys.modules (where a module file of the same name already being imported
// takes it from this one's attribute).
int defineSubModule(PyObject* module, const SubModule& sub)
{
    // `made` is an owned reference, dropped once at the end on success and failure alike. What
    // keeps the module alive afterwards are the references held by the parent's attribute and by
    // sys.modules.
    PyObject* made = PyModule_New(sub.name);
    if (!made)
        return -1;
    bool ok = PyModule_SetDocString(made, sub.doc) == 0;
    for (const auto& n : sub.names) {
        // Stops at the first failure, so no further Python call is made while an exception is
        // pending.
        if (!ok)
            break;
        // The functions must already be attributes of `module`. They are, since Python adds a
        // definition's method table before the exec slot runs and before PyModule_Create returns.
        // PyModule_AddObjectRef takes a reference of its own, so the one obtained here is dropped
        // either way.
        PyObject* function = PyObject_GetAttrString(module, n.function);
        ok = function && PyModule_AddObjectRef(made, n.name, function) == 0;
        Py_XDECREF(function);
    }
    if (ok) {
        PyObject* modules = PyImport_GetModuleDict();
        // The attribute is set before sys.modules is touched. An entry already there under this
        // name is left in place, and the new module is then reachable through the attribute alone.
        // The module dictionary and what the lookup answers are borrowed, so neither is released.
        ok = PyModule_AddObjectRef(module, sub.name, made) == 0
            && (PyDict_GetItemString(modules, sub.name) || PyDict_SetItemString(modules, sub.name, made) == 0);
    }
    Py_DECREF(made);
    return ok ? 0 : -1;
}

// Fills _ferrule as well as frglobals, so both carry the same constants. Answers 0, or -1 with a
// Python exception set.
int defineConstants(PyObject* module)
{
    for (const auto& c : textConstants) {
        PyObject* value = PyUnicode_FromStringAndSize(c.value.data(), Py_ssize_t(c.value.size()));
        // PyModule_AddObject takes over the reference only when it succeeds, so after a failure
        // `value` is still owned here. The X form of the release also covers the case where the
        // string could not be made and is null.
        if (!value || PyModule_AddObject(module, c.name, value) < 0) {
            Py_XDECREF(value);
            return -1;
        }
    }
    for (const auto& [name, value] : integerConstants) {
        if (PyModule_AddIntConstant(module, name, value) < 0)
            return -1;
    }
    return 0;
}

// The exec step of _ferrule, and also called directly by defineGlobals on a module made by hand.
// It needs a module that already has its functions, because defineSubModule looks them up there.
int defineModule(PyObject* module)
{
    if (defineConstants(module) < 0)
        return -1;
    for (const auto& sub : subModules) {
        if (defineSubModule(module, sub) < 0)
            return -1;
    }
    return 0;
}

// With an exec slot the import system creates the module itself and then calls defineModule on it.
// The cast is needed because a slot holds a `void*`.
PyModuleDef_Slot slots[] = {
    { Py_mod_exec, reinterpret_cast<void*>(defineModule) },
    { 0, nullptr },
};

// The 0 after the doc string is the size of the per-module state: there is none. Definitions with
// slots may not give a negative size here, unlike directDefinition.
PyModuleDef moduleDefinition = {
    PyModuleDef_HEAD_INIT,
    "_ferrule",
    "The host operations and pasteboards for Ferrule's Python modules.",
    0,
    functions,
    slots,
    nullptr,
    nullptr,
    nullptr,
};

// _ferrule as frglobals makes it when nothing imported it yet: the same
// module without the import system.
PyModuleDef directDefinition = {
    PyModuleDef_HEAD_INIT,
    "_ferrule",
    "The host operations and pasteboards for Ferrule's Python modules.",
    -1,
    functions,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// frglobals: the constants, all of them in __all__ in the order of the Ruby
// globals. The library answers to this name too (frglobals<suffix> is a link
// to it), so a generated script's first line loads the whole bridge, and
// _ferrule, finder, panel and pasteboard are in sys.modules from then on.
int defineGlobals(PyObject* module)
{
    if (defineConstants(module) < 0)
        return -1;
    // Owned here until PyModule_AddObject takes it over, so each way out before that has to
    // release it.
    PyObject* all = PyList_New(0);
    if (!all)
        return -1;
    // PyList_Append takes its own reference to the text, so the local one is released whether or
    // not the append worked.
    auto append = [all](const char* name) {
        PyObject* text = PyUnicode_FromString(name);
        bool appended = text && PyList_Append(all, text) == 0;
        Py_XDECREF(text);
        return appended;
    };
    bool ok = true;
    // `ok &&` skips the remaining appends after a failure. The text names come first and the
    // integer ones after them, 17 and 4, so `__all__` ends up with 21 names.
    for (const auto& c : textConstants)
        ok = ok && append(c.name);
    for (const auto& [name, value] : integerConstants)
        ok = ok && append(name);
    // On success the module owns the list, which is why the code below no longer releases it.
    if (!ok || PyModule_AddObject(module, "__all__", all) < 0) {
        Py_DECREF(all);
        return -1;
    }
    PyObject* modules = PyImport_GetModuleDict();
    // If _ferrule was imported first, its own exec step has already made the submodules, so there
    // is nothing left to do. Making it again would give a second set of modules and function
    // objects.
    if (PyDict_GetItemString(modules, "_ferrule"))
        return 0;
    // PyModule_Create refuses a definition that has slots, hence directDefinition, which has none.
    // No exec step runs by itself in this case, so defineModule is called by hand below.
    PyObject* ferrule = PyModule_Create(&directDefinition);
    if (!ferrule)
        return -1;
    // _ferrule is entered in sys.modules after it has been filled, so a failure in defineModule
    // does not leave a half-made module under that name. The dictionary takes its own reference,
    // and the local one is then dropped in both cases.
    ok = defineModule(ferrule) == 0 && PyDict_SetItemString(modules, "_ferrule", ferrule) == 0;
    Py_DECREF(ferrule);
    return ok ? 0 : -1;
}

PyModuleDef_Slot globalsSlots[] = {
    { Py_mod_exec, reinterpret_cast<void*>(defineGlobals) },
    { 0, nullptr },
};

// There is no method table, since frglobals offers constants and no functions. Its exec step also
// brings in the rest of the bridge.
PyModuleDef globalsDefinition = {
    PyModuleDef_HEAD_INIT,
    "frglobals",
    "Ferrule's constants: the general pasteboard's name, the pasteboard types\n"
    "and the panel button results (1 default, 0 alternate, -1 other, -2 error).",
    0,
    nullptr,
    globalsSlots,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace

} // namespace pyferrule

// The import system looks for "PyInit_" followed by the module's name, hence the two underscores.
// Answering the definition rather than a finished module leaves creation and the exec step to the
// import system.
PyMODINIT_FUNC PyInit__ferrule()
{
    return PyModuleDef_Init(&pyferrule::moduleDefinition);
}

// A second entry point in the same library: the name being imported decides which of the two is
// called. This one leads to defineGlobals, which makes _ferrule itself if it is not yet in
// sys.modules.
PyMODINIT_FUNC PyInit_frglobals()
{
    return PyModuleDef_Init(&pyferrule::globalsDefinition);
}
