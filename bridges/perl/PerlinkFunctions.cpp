// The 26 functions of the packages Finder, Panel and Pasteboard. Each
// converts its arguments first to last, performs one operation of the shared
// layer and makes its Perl result. Flags come back as 1 or 0, panel lists as
// array references (empty when the host answered none), reads of an absent
// type as undef or an empty container.
//
// write_array and write_hash store the whole value or die and store
// nothing: a value a property list cannot hold (undef or a false value
// inside it, which the null rule makes absent, a false key, a code
// reference) names itself and its place, and the old value stays.

#include "bridges/common/FRHostOperations.h"
#include "bridges/common/FRPasteboardOperations.h"

#include "bridges/perl/PerlinkFunctions.h"

namespace perlink {

using namespace bridges;

namespace {

// Runs one conversion and gives its failure a place. The position in the message counts from one,
// so a bad value at index 2 is reported as "argument 3 ...". Other exceptions pass through
// unchanged.
template<typename Convert>
auto converted(int index, Convert convert)
{
    try {
        return convert();
    } catch (const ScriptValueError& e) {
        throw ArgumentError(index + 1, e.what());
    }
}

// Reduces the shared layer's int to a truth value first, so that a result such as 7 reaches the
// script as 1.
SV* flag(pTHX_ int result) { return FRScriptBoolObject(aTHX_ result != 0); }

// A result that should be a list: anything else (none, or a dictionary
// where an array was expected) gives an empty array reference.
SV* arrayResult(pTHX_ const Ref<Object>& result)
{
    return FRConvertToScriptArray(aTHX_ platform::cast<Array>(result));
}

// Finder

SV* selectFile(pTHX_ const ScriptArguments& a)
{
    // Named locals fix the order of conversion. C++ leaves the order in which call arguments are
    // evaluated unspecified, so with the conversions written inside the call a script with two bad
    // arguments could be told about the second one first.
    auto file = a.string(0);
    auto directory = a.string(1);
    return flag(aTHX_ fr_finder_select_file(file, directory));
}

SV* openFile(pTHX_ const ScriptArguments& a)
{
    auto file = a.string(0);
    auto application = a.string(1);
    return flag(aTHX_ fr_finder_open_file(file, application));
}

SV* openURL(pTHX_ const ScriptArguments& a)
{
    auto url = a.string(0);
    return flag(aTHX_ fr_finder_open_url(url));
}

SV* moveFiles(pTHX_ const ScriptArguments& a)
{
    // undef arrives here as a null Ref and [] as an array of count zero. Both are passed on as
    // they are, so the shared layer can tell them apart.
    auto files = a.array(0);
    auto source = a.string(1);
    auto destination = a.string(2);
    return flag(aTHX_ fr_finder_move_files(files, source, destination));
}

SV* copyFiles(pTHX_ const ScriptArguments& a)
{
    auto files = a.array(0);
    auto source = a.string(1);
    auto destination = a.string(2);
    return flag(aTHX_ fr_finder_copy_files(files, source, destination));
}

SV* recycleFiles(pTHX_ const ScriptArguments& a)
{
    auto files = a.array(0);
    auto directory = a.string(1);
    return flag(aTHX_ fr_finder_recycle_files(files, directory));
}

SV* deleteFiles(pTHX_ const ScriptArguments& a)
{
    auto files = a.array(0);
    auto directory = a.string(1);
    return flag(aTHX_ fr_finder_delete_files(files, directory));
}

SV* launchApp(pTHX_ const ScriptArguments& a)
{
    auto application = a.string(0);
    return flag(aTHX_ fr_finder_launch_app(application));
}

// Panel

template<int (*panel)(const Ref<String>&, const Ref<String>&, const Ref<String>&, const Ref<String>&, const Ref<String>&)>
SV* buttonPanel(pTHX_ const ScriptArguments& a)
{
    auto title = a.string(0);
    auto message = a.string(1);
    auto defaultButton = a.string(2);
    auto alternateButton = a.string(3);
    auto otherButton = a.string(4);
    // The panel's int goes back unchanged instead of through flag(), which would fold different
    // non-zero answers into 1. The panel is a template argument because a table row holds a plain
    // function pointer, which has no room for a captured choice.
    return FRScriptIntObject(aTHX_ panel(title, message, defaultButton, alternateButton, otherButton));
}

SV* showPrompt(pTHX_ const ScriptArguments& a)
{
    auto title = a.string(0);
    return FRConvertToScriptString(aTHX_ fr_panel_prompt(title));
}

SV* showDirOpen(pTHX_ const ScriptArguments& a)
{
    auto directory = a.string(0);
    // Any value whose number conversion is absent or zero, undef and 0 among them, asks for a
    // single choice.
    bool multiple = a.flag(1);
    return arrayResult(aTHX_ fr_panel_dir_open(directory, multiple));
}

SV* showFileOpen(pTHX_ const ScriptArguments& a)
{
    auto directory = a.string(0);
    auto types = a.array(1);
    bool multiple = a.flag(2);
    return arrayResult(aTHX_ fr_panel_file_open(directory, types, multiple));
}

SV* showFileSave(pTHX_ const ScriptArguments& a)
{
    auto directory = a.string(0);
    auto file = a.string(1);
    return FRConvertToScriptString(aTHX_ fr_panel_file_save(directory, file));
}

SV* showSelect(pTHX_ const ScriptArguments& a)
{
    auto title = a.string(0);
    auto items = a.array(1);
    return arrayResult(aTHX_ fr_panel_select(title, items));
}

SV* showSelectIndices(pTHX_ const ScriptArguments& a)
{
    auto title = a.string(0);
    auto items = a.array(1);
    return arrayResult(aTHX_ fr_panel_select_indices(title, items));
}

// Pasteboard

SV* getTypes(pTHX_ const ScriptArguments& a)
{
    auto name = a.string(0);
    return arrayResult(aTHX_ fr_pboard_get_types(name));
}

SV* declareTypes(pTHX_ const ScriptArguments& a)
{
    auto name = a.string(0);
    auto types = a.array(1);
    // An undef list skips the check and is passed on as none. For ['x', 0, 'y'] the converted
    // array is x, null object, y, so the bad index is 1 and the script dies with "argument 2 holds
    // ... at [1]: ...".
    if (long bad = types ? fr_pboard_first_bad_type(*types) : -1; bad >= 0) {
        // The array conversion kept the places, so `bad` is the script's index.
        SV** slot = av_fetch(reinterpret_cast<AV*>(SvRV(a.value(1))), SSize_t(bad), 0);
        // The script's own element is described, because the converted one is already the null
        // object and no longer shows what was written. av_fetch answers null for a slot that was
        // never assigned, such as index 0 after only $a[1] was set.
        SV* element = slot ? *slot : nullptr;
        // Picks out values that are defined and false, such as '' or 0, to explain why they were
        // refused. SvOK rules out undef, and the type test rules out a code reference, which also
        // counts as null but is not a false value.
        bool isFalse = element && SvOK(element) && FRIsNull(aTHX_ element) && FRTypeForScriptObject(aTHX_ element) != FRTypeNone;
        throw ArgumentError(2, "holds " + FRDescribeScriptValue(aTHX_ element) + " at [" + std::to_string(bad)
                + "]: a pasteboard type is a string" + (isFalse ? ", and a false one counts as absent" : ""));
    }
    // Reached only when no entry was bad, so a refused list never gets as far as changing the
    // declared types.
    fr_pboard_set_types(name, types);
    return nullptr;
}

SV* readData(pTHX_ const ScriptArguments& a)
{
    auto name = a.string(0);
    auto type = a.string(1);
    return FRConvertToScriptData(aTHX_ fr_pboard_read_data(name, type));
}

SV* writeData(pTHX_ const ScriptArguments& a)
{
    auto name = a.string(0);
    auto type = a.string(1);
    // The null rule applies to data too: '' and '0' arrive as a null Ref, not as zero bytes or the
    // single byte "0".
    auto data = a.data(2);
    fr_pboard_write_data(name, type, data);
    return nullptr;
}

SV* readString(pTHX_ const ScriptArguments& a)
{
    auto name = a.string(0);
    auto type = a.string(1);
    return FRConvertToScriptString(aTHX_ fr_pboard_read_string(name, type));
}

SV* writeString(pTHX_ const ScriptArguments& a)
{
    auto name = a.string(0);
    auto type = a.string(1);
    // '' and '0' arrive as a null Ref, while '0.0' is true in Perl and stays text.
    auto text = a.string(2);
    fr_pboard_write_string(name, type, text);
    return nullptr;
}

SV* readArray(pTHX_ const ScriptArguments& a)
{
    auto name = a.string(0);
    auto type = a.string(1);
    // A dictionary under the type is not read as a list: empty.
    return arrayResult(aTHX_ fr_pboard_read_array(name, type));
}

SV* writeArray(pTHX_ const ScriptArguments& a)
{
    auto name = a.string(0);
    auto type = a.string(1);
    Ref<Array> list;
    {
        // Makes the conversion strict while it is alive: [1, 0] is refused, where outside the
        // scope the 0 would become a null object. The inner block keeps the strict rule to this
        // one argument and ends it before the store, also when the conversion throws.
        FRPropertyListScope scope;
        list = a.array(2);
    }
    // A throw from the conversion above skips this call, which is what leaves the old value in
    // place.
    fr_pboard_store_property_list(name, type, list);
    return nullptr;
}

SV* readHash(pTHX_ const ScriptArguments& a)
{
    auto name = a.string(0);
    auto type = a.string(1);
    // A list under the type is not read as a hash: empty.
    return FRConvertToScriptDictionary(aTHX_ platform::cast<Dictionary>(fr_pboard_read_dictionary(name, type)));
}

SV* writeHash(pTHX_ const ScriptArguments& a)
{
    auto name = a.string(0);
    auto type = a.string(1);
    Ref<Dictionary> dictionary;
    {
        // The strict rule here also covers keys: { '' => 2 } is refused, where an ordinary hash
        // conversion would silently drop the entry.
        FRPropertyListScope scope;
        dictionary = a.dictionary(2);
    }
    fr_pboard_store_property_list(name, type, dictionary);
    return nullptr;
}

// One row for each script function. The arity must cover the highest index its body reads, because
// ScriptArguments does not check an index against the number of values passed: a body that calls
// a.string(2) needs an arity of at least 3.
const PerlinkFunction table[] = {
    { "Finder::select_file", 2, "Usage: Finder::select_file(fname, dirname)", selectFile },
    { "Finder::open_file", 2, "Usage: Finder::open_file(fname, appname)", openFile },
    { "Finder::open_url", 1, "Usage: Finder::open_url(url)", openURL },
    { "Finder::move_files", 3, "Usage: Finder::move_files(flist, srcd, dstd)", moveFiles },
    { "Finder::copy_files", 3, "Usage: Finder::copy_files(flist, srcd, dstd)", copyFiles },
    { "Finder::recycle_files", 2, "Usage: Finder::recycle_files(flist, srcd)", recycleFiles },
    { "Finder::delete_files", 2, "Usage: Finder::delete_files(flist, srcd)", deleteFiles },
    { "Finder::launch_app", 1, "Usage: Finder::launch_app(appname)", launchApp },
    { "Panel::show_info", 5, "Usage: Panel::show_info(ttl, msg, def, alt, oth)", buttonPanel<fr_panel_info> },
    { "Panel::show_alert", 5, "Usage: Panel::show_alert(ttl, msg, def, alt, oth)", buttonPanel<fr_panel_alert> },
    { "Panel::show_prompt", 1, "Usage: Panel::show_prompt(ttl)", showPrompt },
    { "Panel::show_dir_open", 2, "Usage: Panel::show_dir_open(dirpath, okmult)", showDirOpen },
    { "Panel::show_file_open", 3, "Usage: Panel::show_file_open(dirpath, ftypes, okmult)", showFileOpen },
    { "Panel::show_file_save", 2, "Usage: Panel::show_file_save(dirpath, fname)", showFileSave },
    { "Panel::show_select", 2, "Usage: Panel::show_select(ttl, slist)", showSelect },
    { "Panel::show_select_indices", 2, "Usage: Panel::show_select_indices(ttl, slist)", showSelectIndices },
    { "Pasteboard::get_types", 1, "Usage: Pasteboard::get_types(pbname)", getTypes },
    { "Pasteboard::declare_types", 2, "Usage: Pasteboard::declare_types(pbname, pbtypes)", declareTypes },
    { "Pasteboard::read_data", 2, "Usage: Pasteboard::read_data(pbname, pbtype)", readData },
    { "Pasteboard::write_data", 3, "Usage: Pasteboard::write_data(pbname, pbtype, pbdata)", writeData },
    { "Pasteboard::read_string", 2, "Usage: Pasteboard::read_string(pbname, pbtype)", readString },
    { "Pasteboard::write_string", 3, "Usage: Pasteboard::write_string(pbname, pbtype, pbstrg)", writeString },
    { "Pasteboard::read_array", 2, "Usage: Pasteboard::read_array(pbname, pbtype)", readArray },
    { "Pasteboard::write_array", 3, "Usage: Pasteboard::write_array(pbname, pbtype, pbplist)", writeArray },
    { "Pasteboard::read_hash", 2, "Usage: Pasteboard::read_hash(pbname, pbtype)", readHash },
    { "Pasteboard::write_hash", 3, "Usage: Pasteboard::write_hash(pbname, pbtype, pbplist)", writeHash },
};

} // namespace

Ref<String> ScriptArguments::string(int index) const
{
    // Brings the stored interpreter back under the name that aTHX_ expects. It has to be declared
    // before the lambda, which captures it by reference.
    dTHXa(m_perl);
    return converted(index, [&] { return FRConvertToNativeString(aTHX_ m_first[index]); });
}

Ref<Number> ScriptArguments::number(int index) const
{
    dTHXa(m_perl);
    return converted(index, [&] { return FRConvertToNativeNumber(aTHX_ m_first[index]); });
}

Ref<Data> ScriptArguments::data(int index) const
{
    dTHXa(m_perl);
    return converted(index, [&] { return FRConvertToNativeData(aTHX_ m_first[index]); });
}

// Null for undef, an ArgumentError for anything that is not an array. Outside a property list
// scope false elements become null objects in their places, so indexes stay equal to the script's.
Ref<Array> ScriptArguments::array(int index) const
{
    dTHXa(m_perl);
    return converted(index, [&] { return FRConvertToNativeArray(aTHX_ m_first[index]); });
}

// Null for undef. Outside a property list scope entries with a false key are left out and false
// values become null objects, so the count can be lower than the script's.
Ref<Dictionary> ScriptArguments::dictionary(int index) const
{
    dTHXa(m_perl);
    return converted(index, [&] { return FRConvertToNativeDictionary(aTHX_ m_first[index]); });
}

bool ScriptArguments::flag(int index) const
{
    auto n = number(index);
    // The null test comes first because a false value converts to no Number at all, not to a
    // Number of zero.
    return n && n->boolValue();
}

// The span refers to the static table, so it stays valid for the whole run and the caller owns
// nothing.
std::span<const PerlinkFunction> perlinkFunctions()
{
    return table;
}

} // namespace perlink
