// The Python bridge under the real /usr/bin/python3, with the modules on
// PYTHONPATH as the Python context sets it. Each test runs one script that
// checks many things and prints "FAIL ..." for each that does not hold.

#include "BridgeTestSupport.h"

#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/DecimalNumber.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Null.h"
#include "platform/core/Number.h"
#include "platform/pasteboard/PasteboardTypes.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace bridge_test;
using namespace platform;

namespace {

// Goes in front of each script body run through python(). check() compares the type as well as the
// value, so 1 does not pass for True, nor 3 for 3.0, and a function that answers None cannot pass
// where False is expected. raises() wants the exception kind and a piece of its text; a call that
// raises nothing counts as a failure too. Both only add to failures and let the script go on, so
// one run reports everything that is wrong.
const char* const Prelude = R"PY(from frglobals import *
import finder
import panel
import pasteboard
import sys
import datetime

failures = 0

def check(label, actual, expected):
    global failures
    if actual == expected and type(actual) is type(expected):
        print("ok", label)
    else:
        failures += 1
        print("FAIL %s: expected %r, got %r" % (label, expected, actual))

def raises(label, kind, text, fn, *args):
    global failures
    try:
        fn(*args)
    except Exception as e:
        if isinstance(e, kind) and text in str(e):
            print("ok", label)
        else:
            failures += 1
            print("FAIL %s: %s: %s" % (label, type(e).__name__, e))
    else:
        failures += 1
        print("FAIL %s: nothing raised" % label)

)PY";

// Turns the count kept by check() and raises() into the exit status: 0 when it is still zero,
// otherwise 1. The leading newline ends the last line of a body that has none of its own. A script
// that dies of an uncaught exception never gets here, and Python then exits with 1 by itself.
const char* const Epilogue = "\nsys.exit(1 if failures else 0)\n";

// Runs body between Prelude and Epilogue as one program. The body therefore sits at module level:
// it has to start in column zero, and it can use check, raises, the imported modules and the names
// that the star import of frglobals brings in.
ScriptRun python(const std::string& body)
{
    // Prelude is made a std::string first because two plain character pointers cannot be added;
    // from there on the whole chain is string concatenation.
    return runScript("/usr/bin/python3", {}, std::string(Prelude) + body + Epilogue, { "PYTHONPATH=" + pythonResources() });
}

class PythonBridge : public ::testing::Test {
protected:
    // Googletest calls this once, before the first test of the suite, so the environment is set up
    // before any script here is started.
    static void SetUpTestSuite() { privateEnvironment(); }
    // Builds a name such as py-test-rw-4242 for process 4242. The process id keeps two runs of
    // this program at the same time apart, and the middle part keeps the tests of one run apart,
    // so a new test should pick a word of its own.
    static std::string pasteboardName(const char* what) { return std::string("py-test-") + what + "-" + std::to_string(::getpid()); }
};

// The expected names and values come from the C++ table, so the script is generated rather than
// written out. It collects the names in the order of the table and compares that list with
// frglobals.__all__, which catches a name that is missing, extra, repeated or out of place.
TEST_F(PythonBridge, ConstantsAreTheRubyGlobals)
{
    // The star import in Prelude binds the names in the module but not the module itself, and the
    // check of frglobals.__all__ below needs the latter.
    std::string script = "import frglobals\norder = []\n";
    // Each pair gives two lines of Python: for a name N with the value v, check('N', N, 'v') and
    // order.append('N'). The bare N is looked up as a global, so a constant that the module lacks
    // stops the script with a NameError. The value goes between single quotes without escaping, so
    // it must hold neither a quote nor a backslash.
    for (const auto& [name, value] : pasteboardConstants()) {
        script += std::string("check('") + name + "', " + name + ", '" + std::string(value) + "')\n";
        script += std::string("order.append('") + name + "')\n";
    }
    // The four alert results are integers and are not in the pasteboard table, so they are checked
    // by hand and added to order after it, which is where __all__ must have them. The last three
    // checks use "is": both spellings have to be the same function object, not two that behave
    // alike.
    script += R"PY(
check('NSAlertDefaultReturn', NSAlertDefaultReturn, 1)
check('NSAlertAlternateReturn', NSAlertAlternateReturn, 0)
check('NSAlertOtherReturn', NSAlertOtherReturn, -1)
check('NSAlertErrorReturn', NSAlertErrorReturn, -2)
order += ['NSAlertDefaultReturn', 'NSAlertAlternateReturn', 'NSAlertOtherReturn', 'NSAlertErrorReturn']
check('all, in order', frglobals.__all__, order)
check('camel name is the snake one', finder.copyFiles is finder.copy_files, True)
check('readHash is read_hash', pasteboard.readHash is pasteboard.read_hash, True)
check('writeArray is write_array', pasteboard.writeArray is pasteboard.write_array, True)
)PY";
    auto run = python(script);
    EXPECT_SCRIPT_PASSES(run);
}

// finder, panel and pasteboard are made by the extension; their files serve
// a program that imports one of them first.
TEST_F(PythonBridge, ModulesAreTheExtensionsWhicheverIsImportedFirst)
{
    // Compares the full sorted list of public names of each module, so a function added to or
    // removed from the extension must be added or removed here too. A module without __file__ was
    // not loaded from a file of its own. The backslash in extension\'s reaches Python as written,
    // because a C++ raw string leaves it alone, and Python then reads an escaped quote.
    auto run = python(R"PY(
import _ferrule
names = {
    'finder': ['select_file', 'open_file', 'open_url', 'move_files', 'copy_files', 'recycle_files', 'delete_files', 'launch_application',
               'selectFile', 'openFile', 'openURL', 'moveFiles', 'copyFiles', 'recycleFiles', 'deleteFiles', 'launchApplication'],
    'panel': ['show_info', 'show_alert', 'show_prompt', 'show_select', 'show_select_indices', 'show_file_open', 'show_file_save', 'show_dir_open',
              'showInfo', 'showAlert', 'showPrompt', 'showSelect', 'showSelectIndices', 'showFileOpen', 'showFileSave', 'showDirOpen'],
    'pasteboard': ['get_types', 'declare_types', 'read_data', 'write_data', 'read_string', 'write_string', 'read_array', 'write_array',
                   'read_hash', 'write_hash', 'getTypes', 'declareTypes', 'readData', 'writeData', 'readString', 'writeString',
                   'readArray', 'writeArray', 'readHash', 'writeHash'],
}
for name, expected in names.items():
    module = sys.modules[name]
    check(name + ' is the extension\'s', module is getattr(_ferrule, name), True)
    check(name + ' read no file', hasattr(module, '__file__'), False)
    check(name + ' names', sorted(n for n in vars(module) if not n.startswith('__')), sorted(expected))
    check(name + ' has its text', bool(module.__doc__), True)
check('finder.copy_files', finder.copy_files is _ferrule.finder_copy_files, True)
)PY");
    EXPECT_SCRIPT_PASSES(run);

    // Whichever module a program imports first, every name then is the one
    // module the extension made for it.
    struct First {
        // The module that the generated script imports in its very first line.
        const char* module;
        const char* is; // what sys.modules[module] must be
    } firsts[] = {
        { "finder", "_ferrule.finder" },
        { "panel", "_ferrule.panel" },
        { "pasteboard", "_ferrule.pasteboard" },
        { "_ferrule", "_ferrule" },
        { "frglobals", "frglobals" },
    };
    // Python keeps loaded modules in sys.modules for the life of the process, so a module can be
    // first only once per interpreter. Each row therefore starts a new one.
    for (const auto& f : firsts) {
        // Uses plain asserts instead of check(), since Prelude is absent here. For the row of
        // finder the script begins with "import finder" and soon asserts that
        // sys.modules['finder'] is _ferrule.finder; a failed assert ends it with status 1 and a
        // traceback. The later imports and the star import then show that the remaining names
        // still lead to the same objects.
        std::string script = std::string("import ") + f.module + "\nimport sys\nimport _ferrule\nimport frglobals\n"
            + "assert sys.modules['" + f.module + "'] is " + f.is + "\n"
            + "import finder, panel, pasteboard\n"
            + "from frglobals import *\n"
            + "assert NSAlertErrorReturn == -2 and _ferrule.NSAlertErrorReturn == -2\n"
            + "assert sys.modules['_ferrule'] is _ferrule and finder is _ferrule.finder\n"
            + "assert frglobals.__file__.endswith('.so') and not hasattr(frglobals, 'finder_copy_files')\n"
            + "assert finder.copy_files([], '/a', '/b') is True\n"
            + "assert pasteboard.readString is _ferrule.pasteboard_read_string\n"
            + "assert panel.show_info is _ferrule.panel_show_info\n";
        // Calls runScript directly and not python(): Prelude imports frglobals and the three
        // modules itself, which would settle the order before the script's own first line.
        auto firstRun = runScript("/usr/bin/python3", {}, script, { "PYTHONPATH=" + pythonResources() });
        // Names the module in the message because the five runs share this line, and adds both
        // output streams, as the traceback of a failed assert goes to the error stream.
        EXPECT_EQ(firstRun.status, 0) << f.module << " first:\n"
                                      << firstRun.out << firstRun.err;
    }
}

// No ServedHost is created here, so the answers come from the checks on the arguments or from a
// host call that fails. A call that fails this way raises nothing: it answers False, None or
// NSAlertErrorReturn, depending on the function.
TEST_F(PythonBridge, WithoutAHostChecksDecideAndHostCallsFail)
{
    // The order of the checks shows in the results. An empty or None list of files is a success
    // without any host, as in copy_files([], '/a', '/b'), while copy_files(['f'], '/a', '/b')
    // needs the host and is False. A missing directory counts before the empty list:
    // recycle_files([], '') is False although there is nothing to recycle.
    auto run = python(R"PY(
check('copy of nothing', finder.copy_files([], '/a', '/b'), True)
check('move of nothing', finder.move_files(None, '/a', '/b'), True)
check('copy without source', finder.copy_files(['f'], '', '/b'), False)
check('copy without destination', finder.copy_files(['f'], '/a', None), False)
check('recycle without directory', finder.recycle_files([], ''), False)
check('delete of nothing', finder.delete_files([], '/d'), True)
check('empty URL', finder.open_url(''), False)
check('no application', finder.launch_application(None), False)
check('copy', finder.copy_files(['f'], '/a', '/b'), False)
check('select', finder.select_file(None, None), False)
check('open file', finder.open_file('/f', None), False)
check('info', panel.show_info(None, None, None, None, None), NSAlertErrorReturn)
check('alert', panel.show_alert('t', 'm', 'OK', None, None), -2)
check('prompt', panel.show_prompt(None), None)
check('select panel', panel.show_select(None, ['a']), None)
check('select indices', panel.show_select_indices(None, ['a']), None)
check('file open', panel.show_file_open('/d', None, True), None)
check('file save', panel.show_file_save('/d', 'x'), None)
check('dir open', panel.show_dir_open('/d', False), None)
)PY");
    EXPECT_SCRIPT_PASSES(run);
}

// These calls raise, unlike the ones of the test before, because the argument has a kind the
// function cannot take or a value that cannot be converted.
TEST_F(PythonBridge, WrongKindsRaiseTypeError)
{
    // Positions in the messages count from 1, so the '/b' of copy_files is argument 3. A list that
    // contains itself must end in a ValueError instead of endless recursion. BadZone raises from
    // inside the conversion of a datetime, and its OSError must come out unchanged rather than be
    // replaced by a TypeError. The last check makes an ordinary call to show that the failures
    // before it left no error behind.
    auto run = python(R"PY(
raises('int for a list', TypeError, 'finder.copy_files: argument 1 is int, expected list or None', finder.copy_files, 1, '/a', '/b')
raises('bytes for text', TypeError, 'argument 3 is bytes, expected str', pasteboard.write_string, 'pb', 't', b'x')
raises('str for bytes', TypeError, 'argument 3 is str, expected bytes', pasteboard.write_data, 'pb', 't', 'x')
raises('str for a list', TypeError, 'argument 2 is str', panel.show_file_open, '/d', 'txt', True)
raises('argument count', TypeError, 'takes exactly 3 arguments (2 given)', finder.copy_files, [], '/a')
raises('naive datetime', TypeError, 'naive', panel.show_select, 't', [datetime.datetime(2020, 1, 1)])
a = [1]; a.append(a)
raises('list that holds itself', ValueError, 'nested too deeply', panel.show_select, 't', a)
raises('int beyond a decimal', OverflowError, 'too large', panel.show_select, 't', [10**200])
class BadZone(datetime.tzinfo):
    def utcoffset(self, dt):
        raise OSError('zone failed')
raises('a Python exception inside a conversion comes out as itself', OSError, 'zone failed',
       panel.show_select, 't', [datetime.datetime(2020, 1, 1, tzinfo=BadZone())])
check('next call works', finder.copy_files([], '/a', '/b'), True)
)PY");
    EXPECT_SCRIPT_PASSES(run);
}

// Follows one pasteboard through declaring, writing and reading. A read tells two cases apart: a
// type that was not declared gives None, and a declared one without a value gives an empty string.
TEST_F(PythonBridge, PasteboardReadsWritesAndDeclarations)
{
    std::string pb = pasteboardName("rw");
    // Writes answer None whether or not the value was stored, so the script reads back to find
    // out. The hash and array functions differ in name only as far as the kind of value goes:
    // write_hash takes a list here and write_array a dict, and each comes back as it was. 2**40 is
    // there because it does not fit 32 bits. An empty list given to declare_types is a valid
    // declaration that clears the types, whereas None is refused and leaves ['kept'] in place.
    auto run = python("pb = '" + pb + "'\n" + R"PY(
check('declare answers None', pasteboard.declare_types(pb, [NSStringPboardType, 'x-plist', 'x-data', 'x-empty']), None)
check('types', pasteboard.get_types(pb), [NSStringPboardType, 'x-plist', 'x-data', 'x-empty'])
pasteboard.write_string(pb, NSStringPboardType, 'héllo wörld')
check('string', pasteboard.read_string(pb, NSStringPboardType), 'héllo wörld')
check('unlisted type', pasteboard.read_string(pb, NSHTMLPboardType), None)
check('listed without a value', pasteboard.read_string(pb, 'x-empty'), '')
check('undeclared write answers None', pasteboard.write_string(pb, 'x-other', 'lost'), None)
pasteboard.write_data(pb, 'x-data', b'\x00\xff\xfe')
check('bytes', pasteboard.read_data(pb, 'x-data'), b'\x00\xff\xfe')
pasteboard.write_hash(pb, 'x-plist', [1, 'two', 2.5, 2**40])
check('read_hash of a list', pasteboard.read_hash(pb, 'x-plist'), [1, 'two', 2.5, 2**40])
when = datetime.datetime(2020, 2, 29, 12, 0, 1, tzinfo=datetime.timezone.utc)
pasteboard.write_array(pb, 'x-plist', {'a': 1, 'when': when, 'raw': b'\x01'})
check('read_array of a dict', pasteboard.read_array(pb, 'x-plist'), {'a': 1, 'when': when, 'raw': b'\x01'})
pasteboard.declare_types(pb, [])
check('empty declaration empties the list', pasteboard.get_types(pb), [])
pasteboard.declare_types(pb, ['kept'])
check('bad declaration answers None', pasteboard.declare_types(pb, None), None)
check('list unchanged', pasteboard.get_types(pb), ['kept'])
)PY");
    EXPECT_SCRIPT_PASSES(run);
    // The refused declaration raises nothing in Python, so the log line on the error stream is its
    // only trace. The text searched for starts at the closing bracket, which leaves whatever
    // stands before it open, and ends with the newline, so nothing may follow the message.
    EXPECT_NE(run.err.find("] ERROR: Bad types array passed to pasteboard\n"), std::string::npos) << run.err;
}

// As in Ruby: a write of what a property list cannot hold raises and
// leaves the old value; every public name reports itself.
TEST_F(PythonBridge, PropertyListWritesStoreTheWholeValueOrRaise)
{
    // The type on this pasteboard gets the value ['old'] first, and that is read again after each
    // refused write. A write that cleared or partly replaced the value before it found the bad
    // element would show up there.
    std::string pb = pasteboardName("plist-refused");
    // Each row is label, exception kind, text, function and value. The path in a message runs from
    // the outside in: False in {'a': [{'b': False}]} is at ["a"][0]["b"], and a bad value at the
    // top has no path. Dates are judged in UTC: 22:00 on 31 December 9999 at five hours behind is
    // 03:00 on 1 January 10000. A lone surrogate raises inside a property list or a list of types,
    // but as plain text it only makes write_string store nothing.
    auto run = python("pb = '" + pb + "'\n" + R"PY(
pasteboard.declare_types(pb, ['x-plist'])
pasteboard.write_array(pb, 'x-plist', ['old'])
expected = 'expected str, int, float, datetime, bytes, list, tuple or dict in a property list'
utc = datetime.timezone.utc
def cyclic():
    d = {}
    d['a'] = d
    return d
for label, kind, text, fn, value in [
    ('None in a list', TypeError, 'pasteboard.write_array: argument 3 is None at [1], ' + expected, pasteboard.write_array, [1, None, 3]),
    ('False deep in a dict', TypeError, 'pasteboard.write_hash: argument 3 is False at ["a"][0]["b"], ' + expected,
     pasteboard.write_hash, {'a': [{'b': False}]}),
    ('True as the value (writeHash is write_hash)', TypeError, 'pasteboard.write_hash: argument 3 is True, ' + expected, pasteboard.writeHash, True),
    ('another object', TypeError, 'argument 3 is object at [0]', pasteboard.write_array, [object()]),
    ('a lone surrogate', TypeError, 'argument 3 is a str that is not valid UTF-8 (a lone surrogate) at [0]', pasteboard.write_array, ['\udcff']),
    ('an int key', TypeError, 'argument 3 is a dict with a key of type int at [0], expected str keys in a property list',
     pasteboard.write_array, [{1: 2}]),
    ('a None key', TypeError, 'argument 3 is a dict with the key None', pasteboard.write_hash, {None: 1}),
    ('a date in the year 10000 (UTC)', ValueError,
     'pasteboard.write_array: the value cannot be stored as a property list: a date in the year 10000 (UTC) is outside the years 1 to 9999',
     pasteboard.write_array, ['keep me', datetime.datetime(9999, 12, 31, 22, 0, tzinfo=datetime.timezone(datetime.timedelta(hours=-5)))]),
    ('a date in the year 0 (UTC)', ValueError, 'a date in the year 0 (UTC)', pasteboard.write_array,
     [datetime.datetime(1, 1, 1, 1, 0, tzinfo=datetime.timezone(datetime.timedelta(hours=5)))]),
    ('an int of 39 digits', OverflowError, 'pasteboard.write_array: integer too large', pasteboard.write_array, [10**38 + 1]),
    ('a dict that holds itself', ValueError, 'pasteboard.write_hash: value nested too deeply', pasteboard.write_hash, cyclic()),
]:
    raises(label, kind, text, fn, pb, 'x-plist', value)
    check(label + ': the old value stays', pasteboard.read_array(pb, 'x-plist'), ['old'])
raises('read_hash names itself', TypeError, 'pasteboard.read_hash: argument 2 is int', pasteboard.read_hash, pb, 1)
raises('read_array names itself', TypeError, 'pasteboard.read_array: argument 2 is int', pasteboard.readArray, pb, 1)
check('a lone surrogate is text that is not UTF-8', finder.open_url('\udcff'), False)
pasteboard.declare_types(pb, ['kept', 'x-text'])
pasteboard.write_string(pb, 'x-text', 'old')
check('so writing it as text writes nothing', pasteboard.write_string(pb, 'x-text', 'a\udcff'), None)
check('and leaves the old text', pasteboard.read_string(pb, 'x-text'), 'old')
raises('an int among the types', TypeError, 'pasteboard.declare_types: argument 2 is int at [1], expected a list of str',
       pasteboard.declare_types, pb, ['t', 1, None])
raises('a lone surrogate among the types', TypeError, 'argument 2 is a str that is not valid UTF-8 (a lone surrogate) at [0]',
       pasteboard.declareTypes, pb, ('\udcff',))
check('types unchanged', pasteboard.get_types(pb), ['kept', 'x-text'])
)PY");
    EXPECT_SCRIPT_PASSES(run);
}

// Checks that nothing is rounded, cut short or changed in type on the way to the pasteboard and
// back.
TEST_F(PythonBridge, PropertyListValuesComeBackAsTheyWereWritten)
{
    std::string pb = pasteboardName("plist-values");
    // Since check() compares types, 1.0 must not come back as 1. Equality cannot see the sign of
    // -0.0, hence copysign. The integers step over the limits of signed and unsigned 64 bits on
    // both sides, and 10**100 has to survive although 10**38 + 1 is refused in the test above, so
    // size alone does not decide. The keys 'a\0b' and 'a\0c' would fall together if text ended at
    // the NUL. For x-old the script writes the XML itself, because write_array refuses such dates.
    auto run = python("pb = '" + pb + "'\n" + R"PY(
import math
pasteboard.declare_types(pb, ['x-plist', 'x-old'])
numbers = [1.0, 3.0, -0.0, 2.5, 0.1, 1 / 3, 1e-130, 5e-324, 1.2345678901234567e-120, 1e300, math.inf,
           0, -7, 2**62, 2**63, 2**64 + 1, 2**70, -2**70, -2**63 - 1, 10**30 + 7, 10**100]
pasteboard.write_array(pb, 'x-plist', numbers)
back = pasteboard.read_array(pb, 'x-plist')
for n, b in zip(numbers, back):
    check(repr(n) + ' comes back', b, n)
check('-0.0 keeps its sign', math.copysign(1, back[2]), -1.0)
text = {'a\0b': 1, 'a\0c': 2, 's': 'x\0y'}
pasteboard.write_hash(pb, 'x-plist', text)
check('NUL characters kept, keys apart', pasteboard.read_hash(pb, 'x-plist'), text)
utc = datetime.timezone.utc
edges = ['keep me', datetime.datetime(1, 1, 1, tzinfo=utc), datetime.datetime(9999, 12, 31, 23, 59, 59, tzinfo=utc)]
pasteboard.write_array(pb, 'x-plist', edges)
check('the first and last second of the years held', pasteboard.read_array(pb, 'x-plist'), edges)
# Dates beyond datetime's years (an earlier version wrote them) read as None
# and cost nothing else.
pasteboard.write_data(pb, 'x-old', b'<plist><array><string>keep me</string><date>10000-01-01T00:00:00Z</date>'
                                   b'<date>0000-12-31T20:00:00Z</date></array></plist>')
check('dates datetime cannot hold', pasteboard.read_array(pb, 'x-old'), ['keep me', None, None])
)PY");
    EXPECT_SCRIPT_PASSES(run);
}

// Converting an element may run the script's code (a __class__ property
// asked by the datetime test, an int subclass's __str__ beyond 64 bits); a
// list that code empties is still converted as it was when passed (the
// object without a platform kind makes a list that is refused, so the
// first case only shows that the call comes back).
TEST_F(PythonBridge, AListChangedWhileItIsConvertedKeepsItsElements)
{
    std::string pb = pasteboardName("mutated");
    // The second case depends on the first: items is empty again only because the __class__
    // property cleared it, and a Clears object left at [0] would make the next write fail. Big
    // holds 2**70 because an int within 64 bits would not have its __str__ called. That method
    // clears the list while element 0 is being converted, yet all three elements must arrive.
    auto run = python("pb = '" + pb + "'\n" + R"PY(
pasteboard.declare_types(pb, ['x-plist'])
items = []
class Clears:
    @property
    def __class__(self):
        items.clear()
        return Clears
items.extend([Clears(), 'a' * 100, 'b'])
raises('emptied by a __class__ property', TypeError, 'argument 3 is Clears at [0]', pasteboard.write_array, pb, 'x-plist', items)
class Big(int):
    def __str__(self):
        items.clear()
        return int.__str__(self)
items.extend([Big(2**70), 'c' * 100, 'd'])
pasteboard.write_array(pb, 'x-plist', items)
check('emptied by __str__', pasteboard.read_array(pb, 'x-plist'), [2**70, 'c' * 100, 'd'])
)PY");
    EXPECT_SCRIPT_PASSES(run);
}

// Covers both directions in one run: objectAnswer goes from the host to the script, which checks
// it as r, and the arguments the script sends are recorded by the application and checked in C++
// after the script has ended.
TEST_F(PythonBridge, HostReceivesConvertedArgumentsAndAnswersComeBackAsPythonValues)
{
    auto app = make<RecordingApplication>();
    // The quarter seconds are there to be lost: the script expects 23:31:30 on 13 February 2009 in
    // UTC with no fraction.
    auto when = Date::withTimeIntervalSince1970(1234567890.75);
    // One answer for each way a value can turn into a Python one, and the script checks them by
    // position, so the order here and the indexes of r belong together. The decimal is 2**70 and
    // is expected as a float, which holds it exactly. The data is given with its length because a
    // plain C string would end at its first byte, and UINT64_MAX does not fit a signed 64-bit
    // integer.
    app->objectAnswer = Array::of({
        Number::withInt(3),
        Number::withDouble(3.0),
        DecimalNumber::decimalNumberWithString(*S("1180591620717411303424")),
        when,
        Dictionary::of({ { S("when"), when } }),
        Data::withBytes(std::string_view("\0\xff", 2)),
        Number::withUnsignedLongLong(UINT64_MAX),
        Null::null(),
    });
    // Has to exist before the script starts and stay until the last check, as host.app() holds the
    // recorded calls.
    ServedHost host(app);
    // Stops here if no host is up; otherwise the script would get the answers for a missing host
    // and every check below would fail for that one reason.
    ASSERT_TRUE(host.isServing());
    // The ten items passed to show_select are checked by index further down. Among them are values
    // without a counterpart on the other side (True, the None key) and a datetime two hours ahead
    // of UTC with a quarter second. The last three calls pass True, 1 and 'yes' as the flag, to
    // show which of them count as set.
    auto run = python(R"PY(
check('select with Nones', finder.select_file(None, None), True)
check('info', panel.show_info(None, None, None, None, None), NSAlertDefaultReturn)
check('alert', panel.show_alert(None, 'm', 'OK', None, 'Other'), 1)
utc = datetime.timezone.utc
sent = datetime.datetime(2009, 2, 13, 23, 31, 30, 250000, tzinfo=datetime.timezone(datetime.timedelta(hours=2)))
r = panel.show_select(None, [2.5, 2**70, 3, 's', sent, None, True, b'\x00', (1,), {'k': 1, None: 2}])
check('int type code', r[0], 3)
check('double type code', r[1], 3.0)
check('decimal', r[2], 1180591620717411303424.0)
check('date in UTC to the second', r[3], datetime.datetime(2009, 2, 13, 23, 31, 30, tzinfo=utc))
check('date is UTC', r[3].tzinfo, utc)
check('date in a dict', r[4], {'when': datetime.datetime(2009, 2, 13, 23, 31, 30, tzinfo=utc)})
check('data', r[5], b'\x00\xff')
check('unsigned', r[6], 2**64 - 1)
check('null', r[7], None)
panel.show_file_open('/d', ['txt'], True)
panel.show_file_open('/d', None, 1)
panel.show_dir_open('/d', 'yes')
)PY");
    EXPECT_SCRIPT_PASSES(run);

    using V = std::vector<std::string>;
    auto texts = [](const HostCall& c) {
        V t;
        for (const auto& a : c.args)
            t.push_back(text(a));
        return t;
    };
    // find() gives a pointer that may be null, so each lookup is asserted before its arguments are
    // read.
    const HostCall* c = host.app().find("selectFile:rootedAtPath:");
    ASSERT_TRUE(c);
    // None for a path reaches the host as an empty string, not as a missing argument.
    EXPECT_EQ(texts(*c), (V { "", "" }));
    // A None title or message is replaced by a default text before the call, while None for a
    // button stays missing.
    ASSERT_TRUE(c = host.app().find("infoPanelWithTitle:message:defaultButton:alternateButton:otherButton:"));
    EXPECT_EQ(texts(*c), (V { "Alert", "No Message", "<none>", "<none>", "<none>" }));
    ASSERT_TRUE(c = host.app().find("alertPanelWithTitle:message:defaultButton:alternateButton:otherButton:"));
    EXPECT_EQ(texts(*c), (V { "Info", "m", "OK", "<none>", "Other" }));

    ASSERT_TRUE(c = host.app().find("selectPanelWithTitle:andItems:indicesOnly:"));
    EXPECT_EQ(text(c->args[0]), "Choose an item from the list.");
    auto items = cast<Array>(c->args[1]);
    ASSERT_TRUE(items);
    // Ten items went in and ten must arrive: None and True become null objects in their places
    // instead of being dropped, so the indexes below match those in the script.
    ASSERT_EQ(items->count(), 10u);
    EXPECT_EQ(text(items->objectAtIndex(0)), "2.5");
    auto* big = as<DecimalNumber>(items->objectAtIndex(1));
    ASSERT_TRUE(big) << "an int beyond 64 bits becomes a decimal number";
    EXPECT_EQ(big->stringValue()->utf8(), "1180591620717411303424");
    auto* three = as<Number>(items->objectAtIndex(2));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->longLongValue(), 3);
    EXPECT_FALSE(three->isFloatingPoint());
    EXPECT_EQ(text(items->objectAtIndex(3)), "s");
    auto* date = as<Date>(items->objectAtIndex(4));
    ASSERT_TRUE(date);
    // 23:31:30.25 at two hours ahead of UTC is 21:31:30.25 in UTC, hence the 7200 seconds. The
    // fraction survives in this direction, and since a quarter is exact in binary the two doubles
    // can be compared with ==.
    EXPECT_EQ(date->timeIntervalSince1970(), 1234567890.25 - 7200);
    EXPECT_TRUE(isNull(items->objectAtIndex(5).get()));
    EXPECT_TRUE(isNull(items->objectAtIndex(6).get())) << "True does not convert, as Ruby's true";
    auto* data = as<Data>(items->objectAtIndex(7));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->length(), 1u);
    EXPECT_TRUE(as<Array>(items->objectAtIndex(8))) << "a tuple is a list";
    auto dict = cast<Dictionary>(items->objectAtIndex(9));
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->count(), 1u) << "the None key is left out";

    // The two file panels and the directory panel share one selector, so all calls with it are
    // collected in the order they were made.
    std::vector<const HostCall*> opens;
    for (const auto& call : host.app().calls) {
        if (call.selector == "openPanelInDirectory:forFileTypes:allowDirectories:allowFiles:allowMultiple:")
            opens.push_back(&call);
    }
    ASSERT_EQ(opens.size(), 3u);
    // The last three texts are allowDirectories, allowFiles and allowMultiple. A file panel sends
    // 0 and 1 for the first two and a directory panel 1 and 0; the third is the script's flag, set
    // only when it was True itself.
    EXPECT_EQ(texts(*opens[0]), (V { "/d", "(\n    txt\n)", "0", "1", "1" }));
    EXPECT_EQ(texts(*opens[1]), (V { "/d", "<none>", "0", "1", "0" })) << "1 is not True";
    EXPECT_EQ(texts(*opens[2]), (V { "/d", "<none>", "1", "0", "0" })) << "a string is not True";
}

} // namespace
