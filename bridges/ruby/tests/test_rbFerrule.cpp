// rbFerrule under the real /usr/bin/ruby. Each test runs one script that
// checks many things and prints "FAIL ..." for each that does not hold; the
// host operations a script sends are recorded by the test process's host.

#include "BridgeTestSupport.h"

#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/DecimalNumber.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Null.h"
#include "platform/core/Number.h"
#include "platform/pasteboard/PasteboardTypes.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace bridge_test;
using namespace platform;

namespace {

// check compares the class as well as the value because 3 == 3.0 holds in Ruby. It looks at the
// outermost class alone, and [1] == [1.0] also holds, so the kind of an element is tested by
// passing that element itself. raises rescues Exception, the root class, so that an unexpected
// error counts as one failure and the script goes on with the next check. An exception outside
// raises ends the script with a non-zero status and its message on stderr.
const char* const Prelude = R"RB(require 'rbFerrule'
$failures = 0
def check(label, actual, expected)
  if actual == expected && actual.class == expected.class
    puts "ok #{label}"
  else
    $failures += 1
    puts "FAIL #{label}: expected #{expected.inspect}, got #{actual.inspect}"
  end
end
def raises(label, kind, pattern)
  yield
  $failures += 1
  puts "FAIL #{label}: nothing raised"
rescue Exception => e
  if e.is_a?(kind) && e.message =~ pattern
    puts "ok #{label}"
  else
    $failures += 1
    puts "FAIL #{label}: #{e.class}: #{e.message}"
  end
end
)RB";

// The leading newline separates the exit call from a body that does not end in one. The exit
// status carries the result to EXPECT_SCRIPT_PASSES, which shows the printed lines when it is not
// 0.
const char* const Epilogue = "\nexit($failures == 0 ? 0 : 1)\n";

// The body is placed between the helpers and the exit call, so it can use check and raises
// directly but must not exit by itself, or the failure count would be lost.
ScriptRun ruby(const std::string& body, double maxSeconds = 30, const std::function<void()>& poll = {})
{
    return runScript("/usr/bin/ruby", { "-I", rubyResources() }, std::string(Prelude) + body + Epilogue, {}, maxSeconds, poll);
}

// Nothing is escaped, so the value must not hold a double quote, a backslash or a Ruby
// interpolation.
std::string rubyString(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Fixture for scripts run through ruby(). The pasteboard names carry the process id, so two test
// processes running at once use different pasteboards; within one process the word passed in keeps
// the tests apart.
class RubyBridge : public ::testing::Test {
protected:
    // Creates the private directory before the first test, since some tests build paths or names
    // before they start a script.
    static void SetUpTestSuite() { privateEnvironment(); }
    // A pasteboard name no other test uses.
    static std::string pasteboardName(const char* what) { return std::string("rb-test-") + what + "-" + std::to_string(::getpid()); }
};

TEST_F(RubyBridge, GlobalConstantsWithThePlatformValues)
{
    std::string script = "order = []\n";
    // Writes two script lines for each constant: one checks its value, the other adds its name to
    // order, which the check on published names uses further down.
    for (const auto& [name, value] : pasteboardConstants()) {
        script += std::string("check '") + name + "', " + name + ", " + rubyString(value) + "\n";
        script += std::string("order << '") + name + "'\n";
    }
    // The NS constants that Ruby sees must be exactly those in order, so one that is missing and
    // one that is new both fail. Both lists are sorted, so the sequence in which the bridge
    // defines them is not tested. A constant added to the bridge has to be added to
    // pasteboardConstants() or to the list here.
    script += R"RB(
check 'NSAlertDefaultReturn', NSAlertDefaultReturn, 1
check 'NSAlertAlternateReturn', NSAlertAlternateReturn, 0
check 'NSAlertOtherReturn', NSAlertOtherReturn, -1
check 'NSAlertErrorReturn', NSAlertErrorReturn, -2
order += %w[NSAlertDefaultReturn NSAlertAlternateReturn NSAlertOtherReturn NSAlertErrorReturn]
check 'all published', Object.constants.map(&:to_s).select { |n| n.start_with?('NS') }.sort, order.sort
check 'UTF-8 text', NSStringPboardType.encoding, Encoding::UTF_8
)RB";
    auto run = ruby(script);
    EXPECT_SCRIPT_PASSES(run);
}

TEST_F(RubyBridge, BothNamesAreOneFunction)
{
    // The lists alternate between camel case and snake case, and each_slice(2) takes them as
    // pairs. Two Method objects are equal when receiver and implementation are the same, so a
    // separate copy with equal behaviour would fail. Comparing singleton_methods with the whole
    // list also catches a function that has just one of its names. The array and hash names share
    // one reader and one writer, so the name used does not restrict the kind of value.
    auto run = ruby(R"RB(
names = {
  Finder => %w[selectFile select_file openFile open_file openURL open_url moveFiles move_files copyFiles copy_files
               recycleFiles recycle_files deleteFiles delete_files launchApplication launch_application],
  Panel => %w[showInfo show_info showAlert show_alert showPrompt show_prompt showSelect show_select
              showSelectIndices show_select_indices showFileOpen show_file_open showFileSave show_file_save showDirOpen show_dir_open],
  Pasteboard => %w[getTypes get_types declareTypes declare_types readData read_data writeData write_data
                   readString read_string writeString write_string readArray read_array readHash read_hash
                   writeArray write_array writeHash write_hash],
}
names.each do |mod, list|
  check "#{mod} names", mod.singleton_methods.map(&:to_s).sort, list.sort
  list.each_slice(2) { |camel, snake| check "#{mod}.#{camel} is #{snake}", mod.method(camel) == mod.method(snake), true }
end
%w[readArray read_array readHash read_hash].each { |n| check "#{n} is readArray", Pasteboard.method(n) == Pasteboard.method(:readArray), true }
%w[writeArray write_array writeHash write_hash].each { |n| check "#{n} is writeArray", Pasteboard.method(n) == Pasteboard.method(:writeArray), true }
check 'copy_files like copyFiles', Finder.copy_files([], '/a', '/b'), Finder.copyFiles([], '/a', '/b')
raises('argument count', ArgumentError, /wrong number of arguments/) { Finder.copyFiles([]) }
)RB");
    EXPECT_SCRIPT_PASSES(run);
}

// No host serves the connection name in this test process's tree.
TEST_F(RubyBridge, WithoutAHostChecksDecideAndHostCallsFail)
{
    // The first group is decided before the host is needed. An empty or nil list with its
    // directories given is true because there is nothing to do, while a missing directory gives
    // false even for an empty list. The calls from 'copy' on have complete arguments or go to the
    // host anyway, and fail there: false from Finder, -2 from the two alert panels and nil from
    // the panels that return a choice.
    auto run = ruby(R"RB(
check 'copy of nothing', Finder.copyFiles([], '/a', '/b'), true
check 'move of nothing', Finder.moveFiles(nil, '/a', '/b'), true
check 'copy without source', Finder.copyFiles(['f'], '', '/b'), false
check 'copy without destination', Finder.copyFiles(['f'], '/a', nil), false
check 'empty copy without source', Finder.copyFiles([], nil, '/b'), false
check 'recycle without directory', Finder.recycleFiles([], ''), false
check 'delete of nothing', Finder.deleteFiles([], '/d'), true
check 'empty URL', Finder.openURL(''), false
check 'no application', Finder.launchApplication(nil), false
check 'copy', Finder.copyFiles(['f'], '/a', '/b'), false
check 'move', Finder.move_files(['f'], '/a', '/b'), false
check 'recycle', Finder.recycleFiles(['f'], '/d'), false
check 'delete', Finder.deleteFiles(['f'], '/d'), false
check 'select', Finder.selectFile(nil, nil), false
check 'open file', Finder.openFile('/f', nil), false
check 'open URL', Finder.openURL('https://example.org/'), false
check 'launch', Finder.launchApplication('editor'), false
check 'info', Panel.showInfo(nil, nil, nil, nil, nil), NSAlertErrorReturn
check 'alert', Panel.showAlert('t', 'm', 'OK', nil, nil), -2
check 'prompt', Panel.showPrompt(nil), nil
check 'select panel', Panel.showSelect(nil, ['a']), nil
check 'select indices', Panel.showSelectIndices(nil, ['a']), nil
check 'file open', Panel.showFileOpen('/d', nil, true), nil
check 'file save', Panel.showFileSave('/d', 'x'), nil
check 'dir open', Panel.showDirOpen('/d', false), nil
)RB");
    EXPECT_SCRIPT_PASSES(run);
}

TEST_F(RubyBridge, WrongKindsRaiseTypeErrorAndTheNextCallWorks)
{
    // The messages count arguments from 1 and use the name the script called, so copy_files
    // appears as such although it is the same function as copyFiles. An array that contains itself
    // has to end in an error and not in endless recursion. The redefined keys method raises in the
    // middle of converting a Hash, and the script must see that IOError itself. The last checks
    // show that calls still work after these exceptions, and that a flag takes any object without
    // a TypeError.
    auto run = ruby(R"RB(
raises('Integer for a list', TypeError, /Finder\.copyFiles: argument 1 is Integer, expected Array or nil/) { Finder.copyFiles(1, '/a', '/b') }
raises('snake name in the message', TypeError, /Finder\.copy_files: argument 3 is Symbol/) { Finder.copy_files([], '/a', :b) }
raises('Integer for text', TypeError, /argument 3 is Integer, expected String/) { Pasteboard.writeString('pb', 'type', 5) }
raises('String for a list', TypeError, /argument 2 is String, expected Array/) { Panel.showFileOpen('/d', 'txt', true) }
raises('Array for bytes', TypeError, /argument 3 is Array/) { Pasteboard.writeData('pb', 'type', [1]) }
raises('true for a title', TypeError, /argument 1 is true/) { Panel.showPrompt(true) }
raises('Hash for a name', TypeError, /Pasteboard\.getTypes: argument 1 is Hash/) { Pasteboard.getTypes({}) }
a = [1]; a << a
raises('array that holds itself', ArgumentError, /nested too deeply/) { Panel.showSelect('t', a) }
raises('integer beyond a decimal', RangeError, /too large/) { Panel.showSelect('t', [10**200]) }
h = { 'k' => 1 }
def h.keys; raise IOError, 'keys failed'; end
raises('a Ruby exception inside a conversion comes out as itself', IOError, /keys failed/) { Panel.showSelect('t', [h]) }
check 'next call works', Finder.copyFiles([], '/a', '/b'), true
check 'flag of any kind', Panel.showDirOpen('/d', 'yes'), nil
)RB");
    EXPECT_SCRIPT_PASSES(run);
}

TEST_F(RubyBridge, PasteboardReadsWritesAndDeclarations)
{
    std::string pb = pasteboardName("rw");
    // Follows one pasteboard through its states. A declared type without a value reads as '', an
    // undeclared one as nil, and a write to an undeclared type is dropped without an error. The
    // bytes 00 ff fe are not valid UTF-8, so reading them as text gives '' while readData returns
    // them whole. The class name 'TrueClass' is used in the nested array because true itself
    // cannot be stored. The new declaration at the end discards the values written before it.
    auto run = ruby("pb = '" + pb + "'\n" + R"RB(
check 'declare answers nil', Pasteboard.declareTypes(pb, [NSStringPboardType, 'x-plist', 'x-data', 'x-empty']), nil
check 'types', Pasteboard.getTypes(pb), [NSStringPboardType, 'x-plist', 'x-data', 'x-empty']
check 'write answers nil', Pasteboard.writeString(pb, NSStringPboardType, 'héllo wörld'), nil
s = Pasteboard.readString(pb, NSStringPboardType)
check 'string', s, 'héllo wörld'
check 'string is UTF-8', s.encoding, Encoding::UTF_8
check 'unlisted type', Pasteboard.readString(pb, NSHTMLPboardType), nil
check 'listed without a value', Pasteboard.readString(pb, 'x-empty'), ''
check 'undeclared write answers nil', Pasteboard.write_string(pb, 'x-other', 'lost'), nil
check 'undeclared write not stored', Pasteboard.readString(pb, 'x-other'), nil
Pasteboard.writeData(pb, 'x-data', "\x00\xff\xfe".b)
d = Pasteboard.readData(pb, 'x-data')
check 'bytes', d, "\x00\xff\xfe".b
check 'bytes are binary', d.encoding, Encoding::BINARY
check 'bytes not UTF-8 as text', Pasteboard.readString(pb, 'x-data'), ''
Pasteboard.writeHash(pb, 'x-plist', [1, 'two', 2.5, [true.class.name]])
check 'readHash of an array', Pasteboard.readHash(pb, 'x-plist'), [1, 'two', 2.5, ['TrueClass']]
Pasteboard.writeArray(pb, 'x-plist', { 'a' => 1, 'when' => Time.utc(2020, 2, 29, 12, 0, 1) })
check 'readArray of a hash', Pasteboard.readArray(pb, 'x-plist'), { 'a' => 1, 'when' => Time.utc(2020, 2, 29, 12, 0, 1) }
check 'read_hash too', Pasteboard.read_hash(pb, 'x-plist').class, Hash
check 'plist of an unlisted type', Pasteboard.readArray(pb, 'x-nothing'), nil
Pasteboard.declareTypes(pb, [])
check 'empty declaration empties the list', Pasteboard.getTypes(pb), []
check 'value gone with its type', Pasteboard.readString(pb, NSStringPboardType), nil
)RB");
    EXPECT_SCRIPT_PASSES(run);
}

// A collection at every allocation: values we hold only on the C stack
// while converting must survive it.
TEST_F(RubyBridge, ConversionsSurviveTheCollectorRunningAtEveryAllocation)
{
    std::string pb = pasteboardName("gc");
    // The value is built before GC.stress is switched on and compared after it is off, so just the
    // write and the read run under stress. 2**70 + i does not fit 64 bits, so big integers are
    // converted under stress along with strings, floats, times and nested containers. The
    // comparison uses the entries at 0, 1 and 3 of each item.
    auto run = ruby("pb = '" + pb + "'\n" + R"RB(
Pasteboard.declareTypes(pb, ['x-plist'])
value = { 'list' => (1..20).map { |i| ["item #{i}", i * 1.5, 2**70 + i, { 'when' => Time.utc(2001, 1, i) }] } }
GC.stress = true
Pasteboard.writeHash(pb, 'x-plist', value)
back = Pasteboard.readHash(pb, 'x-plist')
GC.stress = false
check 'round trip', back['list'].map { |e| [e[0], e[1], e[3]] }, value['list'].map { |e| [e[0], e[1], e[3]] }
)RB");
    EXPECT_SCRIPT_PASSES(run);
}

// A property list holds no nil, true or false, Symbol or other object, and
// only String keys; the stored form holds the years 1 to 9999. A write of
// anything else raises and leaves the old value, never stores nothing in
// silence.
TEST_F(RubyBridge, PropertyListWritesStoreTheWholeValueOrRaise)
{
    std::string pb = pasteboardName("plist-refused");
    // Each row holds a label, the expected exception class, a message pattern and a lambda with
    // the write. After each one the loop reads the value back, so a write that stored a part
    // before raising would show at once. The path in a message leads to the offending element: in
    // { 'a' => [{ 'b' => false }] } it is ["a"][0]["b"]. 10**38 + 1 ends in 1, so all its 39
    // digits count; 10**100, which the next test stores, is longer but has one significant digit.
    // For types, ['t', 1, nil] reports index 1, the first wrong entry, and 't' is not declared
    // either.
    auto run = ruby("pb = '" + pb + "'\n" + R"RB(
Pasteboard.declareTypes(pb, ['x-plist'])
Pasteboard.writeArray(pb, 'x-plist', ['old'])
expected = 'expected String, Integer, Float, Time, Array or Hash in a property list'
[
  ['nil in an array', TypeError, /\APasteboard\.writeArray: argument 3 is nil at \[1\], #{expected}\z/, -> { Pasteboard.writeArray(pb, 'x-plist', [1, nil, 3]) }],
  ['false deep in a hash', TypeError, /\APasteboard\.writeHash: argument 3 is false at \["a"\]\[0\]\["b"\], #{expected}\z/,
   -> { Pasteboard.writeHash(pb, 'x-plist', { 'a' => [{ 'b' => false }] }) }],
  ['true as the value', TypeError, /argument 3 is true, #{expected}/, -> { Pasteboard.write_hash(pb, 'x-plist', true) }],
  ['a Symbol', TypeError, /argument 3 is Symbol at \[0\]/, -> { Pasteboard.writeArray(pb, 'x-plist', [:sym]) }],
  ['another object', TypeError, /argument 3 is Object at \[0\]/, -> { Pasteboard.writeArray(pb, 'x-plist', [Object.new]) }],
  ['a String that is not UTF-8', TypeError, /argument 3 is a String that is not valid UTF-8 at \[0\]/, -> { Pasteboard.writeArray(pb, 'x-plist', ["\xff"]) }],
  ['an Integer key', TypeError, /argument 3 is a Hash with a key of class Integer at \[0\], expected String or Symbol keys in a property list/,
   -> { Pasteboard.writeArray(pb, 'x-plist', [{ 1 => 2 }]) }],
  ['a nil key', TypeError, /argument 3 is a Hash with the key nil, expected String or Symbol keys/, -> { Pasteboard.writeHash(pb, 'x-plist', { nil => 1 }) }],
  ['a Time in the year 10000', ArgumentError,
   /\APasteboard\.writeArray: the value cannot be stored as a property list: a date in the year 10000 \(UTC\) is outside the years 1 to 9999 .*\(at \[1\]\)\z/,
   -> { Pasteboard.writeArray(pb, 'x-plist', ['keep me', Time.utc(10000)]) }],
  ['a Time before the year 1', ArgumentError, /a date in the year 0 \(UTC\)/, -> { Pasteboard.writeArray(pb, 'x-plist', [Time.utc(0, 12, 31)]) }],
  ['an Integer of 39 digits', RangeError, /writeArray: integer too large for a platform number/, -> { Pasteboard.writeArray(pb, 'x-plist', [10**38 + 1]) }],
].each do |label, kind, pattern, call|
  raises(label, kind, pattern) { call.call }
  check "#{label}: the old value stays", Pasteboard.readArray(pb, 'x-plist'), ['old']
end
check 'nil writes nothing', Pasteboard.writeArray(pb, 'x-plist', nil), nil
check 'nil leaves the old value', Pasteboard.readArray(pb, 'x-plist'), ['old']
check 'a host call still takes nil and true as none', Panel.showSelect(nil, [nil, true]), nil

Pasteboard.declareTypes(pb, ['kept'])
raises('an Integer among the types', TypeError, /\APasteboard\.declareTypes: argument 2 is Integer at \[1\], expected an Array of Strings\z/) {
  Pasteboard.declareTypes(pb, ['t', 1, nil])
}
raises('nil among the types', TypeError, /declare_types: argument 2 is nil at \[0\]/) { Pasteboard.declare_types(pb, [nil]) }
check 'types unchanged', Pasteboard.getTypes(pb), ['kept']
)RB");
    EXPECT_SCRIPT_PASSES(run);
}

// What a property list stores comes back as it was written: a Float as a
// Float of the same value, an Integer of any size as that Integer, text
// with NUL characters whole, dates at the edges of the years it holds.
TEST_F(RubyBridge, PropertyListValuesComeBackAsTheyWereWritten)
{
    std::string pb = pasteboardName("plist-values");
    // The integers lie on both sides of the 64-bit limits: 2**63 is one above the largest signed
    // value, -(2**63) - 1 one below the smallest, and 2**64 + 1 is beyond the unsigned range. NaN
    // is written last and tested with nan? because it does not equal itself. -0.0 == 0.0 holds, so
    // its sign is tested through the text. If 3.0 came back as the Integer 3, dividing by 2 would
    // give 1 and not 1.5. Keys cut at the NUL character would both become "a" and one entry would
    // be lost.
    auto run = ruby("pb = '" + pb + "'\n" + R"RB(
Pasteboard.declareTypes(pb, ['x-plist', 'x-old'])
numbers = [1.0, 3.0, -0.0, 2.5, 0.1, 1.0 / 3, 1e-130, 5e-324, 1.2345678901234567e-120, 1e300, -1e200, Float::INFINITY,
           0, -7, 2**62, 2**63, 2**64 + 1, 2**70, -(2**70), -(2**63) - 1, 10**30 + 7, 10**100]
Pasteboard.writeArray(pb, 'x-plist', numbers + [Float::NAN])
back = Pasteboard.readArray(pb, 'x-plist')
numbers.each_with_index { |n, i| check "#{n.inspect} comes back", back[i], n }
check '-0.0 keeps its sign', back[2].to_f.to_s, '-0.0'
check '3.0 / 2 stays a Float division', back[1] / 2, 1.5
check 'NaN', back.last.nan?, true

text = { "a\0b" => 1, "a\0c" => 2, 's' => "x\0y", "\0" => ["\0\0"] }
Pasteboard.writeHash(pb, 'x-plist', text)
check 'NUL characters kept, keys apart', Pasteboard.readHash(pb, 'x-plist'), text

edges = ['keep me', Time.utc(1, 1, 1), Time.utc(9999, 12, 31, 23, 59, 59)]
Pasteboard.writeArray(pb, 'x-plist', edges)
check 'the first and last second of the years held', Pasteboard.readArray(pb, 'x-plist'), edges
# Earlier versions wrote years beyond four digits; such a value reads whole.
Pasteboard.writeData(pb, 'x-old', '<plist><array><string>keep me</string><date>10000-01-01T00:00:00Z</date></array></plist>')
check 'a year written by an earlier version', Pasteboard.readArray(pb, 'x-old'), ['keep me', Time.utc(10000)]
)RB");
    EXPECT_SCRIPT_PASSES(run);
}

TEST_F(RubyBridge, DeclareTypesWithoutAnArrayLogsAndDeclaresNothing)
{
    std::string pb = pasteboardName("bad");
    // A nil list is treated differently from a list with a wrong element: it raises nothing,
    // answers nil and leaves a line on stderr. The earlier declaration must survive it.
    auto run = ruby("pb = '" + pb + "'\n" + R"RB(
Pasteboard.declareTypes(pb, ['kept'])
check 'answers nil', Pasteboard.declareTypes(pb, nil), nil
check 'list unchanged', Pasteboard.getTypes(pb), ['kept']
)RB");
    EXPECT_SCRIPT_PASSES(run);
    // The searched text begins at the closing bracket, so whatever the log writes before it does
    // not matter.
    EXPECT_NE(run.err.find("] ERROR: Bad types array passed to pasteboard\n"), std::string::npos) << run.err;
}

TEST_F(RubyBridge, HostReceivesConvertedArgumentsAndAnswersComeBackAsRubyValues)
{
    auto app = make<RecordingApplication>();
    auto when = Date::withTimeIntervalSince1970(1234567890.75);
    // The elements here are matched by position with r[0] to r[11] in the script, so a new one
    // belongs at the end or the indexes there have to move. The same array is the answer to the
    // open and select panels as well, whose results the script ignores. The byte string gets an
    // explicit length because it starts with a NUL character.
    app->objectAnswer = Array::of({
        Number::withInt(3),
        Number::withDouble(3.0),
        DecimalNumber::decimalNumberWithString(*S("1180591620717411303424")),
        DecimalNumber::decimalNumberWithString(*S("2.5")),
        when,
        Dictionary::of({ { S("when"), when }, { S("n"), Number::withLongLong(-7) } }),
        Data::withBytes(std::string_view("\0\xff", 2)),
        Number::withUnsignedLongLong(UINT64_MAX),
        Number::yes(),
        Null::null(),
        S("é"),
        Number::withFloat(0.1f),
    });
    // Registered before the script starts, so its first call already finds the host. It stays in
    // scope until the end of the test, which keeps the recorded calls available afterwards.
    ServedHost host(app);
    ASSERT_TRUE(host.isServing());
    // Decimal numbers arrive as Float, so 2**70 is compared with a Float here. The date loses its
    // fraction: 1234567890.75 becomes 23:31:30. A single-precision 0.1 widened to double would be
    // about 0.1000000015, yet the script expects exactly 0.1. The prompt panel returns a String
    // and the prepared answer is an Array, so nil is expected.
    auto run = ruby(R"RB(
check 'select with nils', Finder.selectFile(nil, nil), true
check 'open file', Finder.openFile('/f', nil), true
check 'copy of a missing file', Finder.copyFiles(['missing'], '/src', '/dst'), true
check 'info', Panel.showInfo(nil, nil, nil, nil, nil), NSAlertDefaultReturn
check 'alert', Panel.show_alert(nil, 'm', 'OK', nil, 'Other'), 1
check 'prompt', Panel.showPrompt(nil), nil
r = Panel.showSelect(nil, [2.5, 2**70, 3, -7, 's', Time.at(1234567890.25), nil, true, [1], { 'k' => 1, :sym => 2, nil => 3 }])
check 'Integer type code', r[0], 3
check 'double type code', r[1], 3.0
check 'decimal', r[2], 1180591620717411303424.0
check 'decimal 2.5', r[3], 2.5
check 'date in UTC to the second', r[4], Time.utc(2009, 2, 13, 23, 31, 30)
check 'Time is UTC', r[4].utc?, true
check 'date in a dictionary', r[5], { 'when' => Time.utc(2009, 2, 13, 23, 31, 30), 'n' => -7 }
check 'data', r[6], "\x00\xff".b
check 'unsigned', r[7], 2**64 - 1
check 'boolean number', r[8], 1
check 'null', r[9], nil
check 'text', r[10], 'é'
check 'float type code', r[11], 0.1
Panel.showSelectIndices('pick', [])
Panel.showFileOpen('/d', ['txt'], true)
Panel.showFileOpen('/d', nil, 1)
Panel.show_file_open('/d', nil, 'yes')
Panel.showDirOpen('/d', true)
Panel.showDirOpen('/d', nil)
check 'invalid UTF-8 is none', Finder.openURL("\xff".b), false
)RB");
    EXPECT_SCRIPT_PASSES(run);

    auto& calls = host.app().calls;
    // Turns the arguments of a call into texts so that a whole argument list can be compared in
    // one assertion.
    auto texts = [](const HostCall& c) {
        std::vector<std::string> t;
        for (const auto& a : c.args)
            t.push_back(text(a));
        return t;
    };
    using V = std::vector<std::string>;
    const HostCall* c = host.app().find("selectFile:rootedAtPath:");
    ASSERT_TRUE(c);
    // A nil path reaches the host as an empty string here, while the nil application of openFile
    // below arrives as none; the difference is part of what the host sees.
    EXPECT_EQ(texts(*c), (V { "", "" }));
    ASSERT_TRUE(c = host.app().find("openFile:withApplication:"));
    EXPECT_EQ(texts(*c), (V { "/f", "<none>" }));
    ASSERT_TRUE(c = host.app().find("copyFiles:fromDirectory:toDirectory:"));
    EXPECT_EQ(text(c->args[0]), "(\n    missing\n)");
    ASSERT_TRUE(c = host.app().find("infoPanelWithTitle:message:defaultButton:alternateButton:otherButton:"));
    // A nil title and a nil message are replaced by the bridge's default texts, and nil buttons
    // are passed on as none. The alert call below has its own default title.
    EXPECT_EQ(texts(*c), (V { "Alert", "No Message", "<none>", "<none>", "<none>" }));
    ASSERT_TRUE(c = host.app().find("alertPanelWithTitle:message:defaultButton:alternateButton:otherButton:"));
    EXPECT_EQ(texts(*c), (V { "Info", "m", "OK", "<none>", "Other" }));
    ASSERT_TRUE(c = host.app().find("promptPanelWithTitle:"));
    EXPECT_EQ(text(c->args[0]), "Enter some text");
    EXPECT_FALSE(host.app().find("openURL:")) << "an invalid string is none, decided without the host";

    // The script opens this panel twice; find returns the first call, which came from showSelect,
    // so the last argument is "0".
    ASSERT_TRUE(c = host.app().find("selectPanelWithTitle:andItems:indicesOnly:"));
    EXPECT_EQ(text(c->args[0]), "Choose an item from the list.");
    EXPECT_EQ(text(c->args[2]), "0");
    auto items = cast<Array>(c->args[1]);
    ASSERT_TRUE(items);
    // The items keep their positions, so the indexes below are those of the Ruby array. A nil or
    // an unconvertible entry must not shorten the list.
    ASSERT_EQ(items->count(), 10u);
    auto* f = as<DecimalNumber>(items->objectAtIndex(0));
    ASSERT_TRUE(f) << "a Float becomes a decimal number";
    EXPECT_EQ(f->stringValue()->utf8(), "2.5");
    auto* big = as<DecimalNumber>(items->objectAtIndex(1));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->stringValue()->utf8(), "1180591620717411303424");
    EXPECT_EQ(text(items->objectAtIndex(2)), "3");
    EXPECT_EQ(text(items->objectAtIndex(3)), "-7");
    EXPECT_EQ(text(items->objectAtIndex(4)), "s");
    // On the way to the host a date keeps its fraction, unlike the date in the answer. The
    // comparison allows four units in the last place; one unit at this size is about 0.00000024.
    auto* date = as<Date>(items->objectAtIndex(5));
    ASSERT_TRUE(date);
    // Time.at(1234567890.25) itself keeps 1234567890.2499998 (its to_f): the
    // bridge passes on exactly that, so allow the last bits.
    EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), 1234567890.25);
    EXPECT_TRUE(isNull(items->objectAtIndex(6).get())) << "nil in an array is kept as null";
    EXPECT_TRUE(isNull(items->objectAtIndex(7).get())) << "true does not convert";
    // The Ruby hash has three keys: 'k', :sym and nil.
    auto dict = cast<Dictionary>(items->objectAtIndex(9));
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->count(), 2u) << "the nil key is left out";
    EXPECT_EQ(text(dict->objectForKey("k")), "1");
    EXPECT_EQ(text(dict->objectForKey("sym")), "2") << "a Symbol key stands for its name";

    // Collected in the order the script made the calls: three file panels, then two directory
    // panels. The panel from showSelectIndices is recognised by its title "pick" and must carry
    // "1" as its last argument.
    std::vector<const HostCall*> opens;
    for (const auto& call : calls) {
        if (call.selector == "openPanelInDirectory:forFileTypes:allowDirectories:allowFiles:allowMultiple:")
            opens.push_back(&call);
        if (call.selector == "selectPanelWithTitle:andItems:indicesOnly:" && text(call.args[0]) == "pick") {
            EXPECT_EQ(text(call.args[2]), "1");
        }
    }
    ASSERT_EQ(opens.size(), 5u);
    // After the folder and the types come allowDirectories, allowFiles and allowMultiple.
    // showFileOpen sends 0 and 1 for the first two, showDirOpen 1 and 0. The last one is 1 just
    // when the script passed true itself.
    EXPECT_EQ(texts(*opens[0]), (V { "/d", "(\n    txt\n)", "0", "1", "1" }));
    EXPECT_EQ(texts(*opens[1]), (V { "/d", "<none>", "0", "1", "0" })) << "1 is not true";
    EXPECT_EQ(texts(*opens[2]), (V { "/d", "<none>", "0", "1", "0" })) << "a string is not true";
    EXPECT_EQ(texts(*opens[3]), (V { "/d", "<none>", "1", "0", "1" }));
    EXPECT_EQ(texts(*opens[4]), (V { "/d", "<none>", "1", "0", "0" }));
}

// The first host call finds no host; one started later is found by the
// next call of the same process.
TEST_F(RubyBridge, AHostStartedLaterIsFoundByTheNextCall)
{
    std::string marker = privateEnvironment() + "/rb-marker";
    std::string go = privateEnvironment() + "/rb-go";
    // The private directory lasts as long as the process, so files left by an earlier repetition
    // would let both sides run ahead of each other.
    std::filesystem::remove(marker);
    std::filesystem::remove(go);
    // Declared outside the callback so that the host stays registered until the test ends and its
    // calls can be read after the run.
    std::unique_ptr<ServedHost> host;
    // The two files put the steps in order. The script makes its failing calls, creates the marker
    // and sleeps until the other file exists; the existence of the files is the signal, so they
    // are empty. Without an answer the script would sleep until the 30 seconds are over and then
    // be killed.
    auto run = ruby("marker = '" + marker + "'\ngo = '" + go + "'\n" + R"RB(
check 'before', Finder.copyFiles(['x'], '/a', '/b'), false
check 'info before', Panel.showInfo('t', 'm', nil, nil, nil), -2
File.write(marker, '')
sleep 0.01 until File.exist?(go)
check 'after', Finder.copyFiles(['x'], '/a', '/b'), true
check 'info after', Panel.showInfo('t', 'm', nil, nil, nil), 1
)RB",
        30, [&] {
            // The callback runs between short waits, so it tests for an existing host first and
            // starts just one.
            if (!host && std::filesystem::exists(marker)) {
                // The host is registered before the second file is created, so the script cannot
                // go on to its next call too early.
                host = std::make_unique<ServedHost>(make<RecordingApplication>());
                std::ofstream(go) << "";
            }
        });
    EXPECT_SCRIPT_PASSES(run);
    ASSERT_TRUE(host);
    // Two calls were recorded, the copy and the info panel made after the host appeared. The two
    // that failed earlier were not kept and sent again.
    EXPECT_EQ(host->app().calls.size(), 2u);
}

} // namespace
