// Pasteboard: reads and writes of a named pasteboard in the script's own
// process. Reads answer nil for a type the pasteboard does not list, and
// for a listed type whose value cannot be read the empty String (readString,
// readData) or nil (the property-list reads); writes neither declare the
// type nor report a refusal of the pasteboard.
//
// A value that a property list cannot hold is another matter: writeArray
// and writeHash raise, and store nothing, rather than lose it in silence.
// TypeError for what has no place in one (nil, true or false, a Symbol
// inside the value, a key that is no String or Symbol), ArgumentError for a
// value the stored form cannot carry (a Time outside the years 1 to 9999 in
// UTC), RangeError for an Integer of more than 38 digits.

#include "bridges/common/FRHostOperations.h"
#include "bridges/common/FRPasteboardOperations.h"
#include "bridges/ruby/RBBoundary.h"
#include "bridges/ruby/RBConversions.h"
#include "bridges/ruby/RBModules.h"
#include "platform/io/ConsoleLog.h"
#include "platform/pasteboard/Pasteboard.h"

namespace rbferrule {

using namespace bridges;

VALUE RBModule_Pboard = Qnil;

namespace {

VALUE frpboard_types(VALUE self, VALUE pbname)
{
    return RBGuard(self, [&] {
        LOG("frpboard_types(): entered");
        Ref<String> name;
        FRParseScriptArguments("s", pbname, &name);
        LOG("frpboard_types(): parsed args [pbname=%@]", name);
        VALUE result = FRConvertToScriptObject(fr_pboard_get_types(name));
        LOG("frpboard_type(): exited");
        return result;
    });
}

VALUE frpboard_declare(VALUE self, VALUE pbname, VALUE pbtypes)
{
    return RBGuard(self, [&] {
        LOG("frpboard_declare(): entered");
        Ref<String> name;
        Ref<Array> types;
        FRParseScriptArguments("sl", pbname, &name, pbtypes, &types);
        LOG("frpboard_declare(): parsed args [pbname=%@, pbtypes=%@]", name, types);
        if (long bad = types ? fr_pboard_first_bad_type(*types) : -1; bad >= 0)
            throw FRScriptTypeError(FRDescribeScriptValue(rb_ary_entry(pbtypes, bad)) + " at [" + std::to_string(bad) + "]", "an Array of Strings", 2);
        if (types)
            fr_pboard_set_types(name, types);
        else
            platform::consoleLogLineUTF8("ERROR: Bad types array passed to pasteboard");
        LOG("frpboard_declare(): exiting");
        return Qnil;
    });
}

VALUE frpboard_readdata(VALUE self, VALUE pbname, VALUE pbtype)
{
    return RBGuard(self, [&] {
        Ref<String> name, type;
        FRParseScriptArguments("ss", pbname, &name, pbtype, &type);
        auto pb = fr_pboard_listing(name, type);
        return pb ? FRConvertToScriptData(pb->dataForType(*type)) : Qnil;
    });
}

VALUE frpboard_writedata(VALUE self, VALUE pbname, VALUE pbtype, VALUE bytes)
{
    return RBGuard(self, [&] {
        Ref<String> name, type;
        Ref<Data> data;
        FRParseScriptArguments("ssb", pbname, &name, pbtype, &type, bytes, &data);
        fr_pboard_write_data(name, type, data);
        return Qnil;
    });
}

VALUE frpboard_readstring(VALUE self, VALUE pbname, VALUE pbtype)
{
    return RBGuard(self, [&] {
        Ref<String> name, type;
        FRParseScriptArguments("ss", pbname, &name, pbtype, &type);
        auto pb = fr_pboard_listing(name, type);
        return pb ? FRConvertToScriptString(pb->stringForType(*type)) : Qnil;
    });
}

VALUE frpboard_writestring(VALUE self, VALUE pbname, VALUE pbtype, VALUE text)
{
    return RBGuard(self, [&] {
        Ref<String> name, type, string;
        FRParseScriptArguments("sss", pbname, &name, pbtype, &type, text, &string);
        fr_pboard_write_string(name, type, string);
        return Qnil;
    });
}

// readArray, read_array, readHash, read_hash: whatever kind is stored.
VALUE frpboard_readplist(VALUE self, VALUE pbname, VALUE pbtype)
{
    return RBGuard(self, [&] {
        Ref<String> name, type;
        FRParseScriptArguments("ss", pbname, &name, pbtype, &type);
        auto pb = fr_pboard_listing(name, type);
        return pb ? FRConvertToScriptObject(pb->propertyListForType(*type)) : Qnil;
    });
}

VALUE frpboard_writeplist(VALUE self, VALUE pbname, VALUE pbtype, VALUE value)
{
    return RBGuard(self, [&] {
        Ref<String> name, type;
        FRParseScriptArguments("ss", pbname, &name, pbtype, &type);
        fr_pboard_store_property_list(name, type, FRConvertToNativePropertyList(value, 3));
        return Qnil;
    });
}

const RBFunction pasteboardFunctions[] = {
    { "getTypes", "get_types", RUBY_METHOD_FUNC(frpboard_types), 1 },
    { "declareTypes", "declare_types", RUBY_METHOD_FUNC(frpboard_declare), 2 },
    { "readData", "read_data", RUBY_METHOD_FUNC(frpboard_readdata), 2 },
    { "writeData", "write_data", RUBY_METHOD_FUNC(frpboard_writedata), 3 },
    { "readString", "read_string", RUBY_METHOD_FUNC(frpboard_readstring), 2 },
    { "writeString", "write_string", RUBY_METHOD_FUNC(frpboard_writestring), 3 },
    { "readArray", "read_array", RUBY_METHOD_FUNC(frpboard_readplist), 2 },
    { "readHash", "read_hash", RUBY_METHOD_FUNC(frpboard_readplist), 2 },
    { "writeArray", "write_array", RUBY_METHOD_FUNC(frpboard_writeplist), 3 },
    { "writeHash", "write_hash", RUBY_METHOD_FUNC(frpboard_writeplist), 3 },
};

} // namespace

void frpboard_init_module()
{
    RBModule_Pboard = rb_define_module("Pasteboard");
    RBDefineModuleFunctions(RBModule_Pboard, pasteboardFunctions);
}

} // namespace rbferrule
