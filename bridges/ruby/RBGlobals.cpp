// The global constants: the general pasteboard's name, the pasteboard types
// and the panel button results, defined on the top level so every script
// sees them without a prefix.

#include "bridges/ruby/RBModules.h"
#include "platform/pasteboard/PasteboardTypes.h"

#include <string_view>

namespace rbferrule {

namespace {

// Holds the values of the top-level Ruby constants and publishes them in two steps.
// frglobals_define_consts fills these variables, with frozen Strings for the pasteboard names and
// small Integers for the panel buttons; frglobals_init_module then walks the table and defines a
// constant from each. The order matters: the variables start as zero, which Ruby reads as false,
// so publishing first would define every constant as false.
VALUE RBGeneralPboard, RBColorPboardType, RBFileContentsPboardType, RBFilenamesPboardType, RBFontPboardType, RBHTMLPboardType,
    RBPDFPboardType, RBPICTPboardType, RBPostScriptPboardType, RBRTFDPboardType, RBRTFPboardType, RBRulerPboardType,
    RBStringPboardType, RBTabularTextPboardType, RBTIFFPboardType, RBURLPboardType, RBVCardPboardType, RBAlertDefaultReturn,
    RBAlertAlternateReturn, RBAlertOtherReturn, RBAlertErrorReturn;

// Builds a Ruby String tagged as UTF-8 from a view; the length is passed explicitly because a
// string_view need not end in a zero byte. Freezing matters since all scripts share the one
// object: an in-place change such as << raises instead of altering the constant for everyone.
VALUE text(std::string_view utf8)
{
    VALUE s = rb_utf8_str_new(utf8.data(), long(utf8.size()));
    return rb_obj_freeze(s);
}

// Pairs a Ruby constant name with the address of its variable, not its value, because the table is
// built before the interpreter values exist. A new constant needs a variable, a row here and an
// assignment in frglobals_define_consts.
struct Constant {
    const char* name;
    VALUE* holder;
};

// In the order they are published.
const Constant constants[] = {
    { "NSGeneralPboard", &RBGeneralPboard },
    { "NSColorPboardType", &RBColorPboardType },
    { "NSFileContentsPboardType", &RBFileContentsPboardType },
    { "NSFilenamesPboardType", &RBFilenamesPboardType },
    { "NSFontPboardType", &RBFontPboardType },
    { "NSHTMLPboardType", &RBHTMLPboardType },
    { "NSPDFPboardType", &RBPDFPboardType },
    { "NSPICTPboardType", &RBPICTPboardType },
    { "NSPostScriptPboardType", &RBPostScriptPboardType },
    { "NSRTFDPboardType", &RBRTFDPboardType },
    { "NSRTFPboardType", &RBRTFPboardType },
    { "NSRulerPboardType", &RBRulerPboardType },
    { "NSStringPboardType", &RBStringPboardType },
    { "NSTabularTextPboardType", &RBTabularTextPboardType },
    { "NSTIFFPboardType", &RBTIFFPboardType },
    { "NSURLPboardType", &RBURLPboardType },
    { "NSVCardPboardType", &RBVCardPboardType },
    { "NSAlertDefaultReturn", &RBAlertDefaultReturn },
    { "NSAlertAlternateReturn", &RBAlertAlternateReturn },
    { "NSAlertOtherReturn", &RBAlertOtherReturn },
    { "NSAlertErrorReturn", &RBAlertErrorReturn },
};

} // namespace

void frglobals_define_consts()
{
    RBGeneralPboard = text(platform::NSGeneralPboard);
    RBColorPboardType = text(platform::NSColorPboardType);
    RBFileContentsPboardType = text(platform::NSFileContentsPboardType);
    RBFilenamesPboardType = text(platform::NSFilenamesPboardType);
    RBFontPboardType = text(platform::NSFontPboardType);
    RBHTMLPboardType = text(platform::NSHTMLPboardType);
    RBPDFPboardType = text(platform::NSPDFPboardType);
    RBPICTPboardType = text(platform::NSPICTPboardType);
    RBPostScriptPboardType = text(platform::NSPostScriptPboardType);
    RBRTFDPboardType = text(platform::NSRTFDPboardType);
    RBRTFPboardType = text(platform::NSRTFPboardType);
    RBRulerPboardType = text(platform::NSRulerPboardType);
    RBStringPboardType = text(platform::NSStringPboardType);
    RBTabularTextPboardType = text(platform::NSTabularTextPboardType);
    RBTIFFPboardType = text(platform::NSTIFFPboardType);
    RBURLPboardType = text(platform::NSURLPboardType);
    RBVCardPboardType = text(platform::NSVCardPboardType);
    // The button results are the numbers showInfo and showAlert answer, so a script can compare
    // them directly: 1 default, 0 alternate, -1 other, -2 when no host answers.
    RBAlertDefaultReturn = INT2FIX(1);
    RBAlertAlternateReturn = INT2FIX(0);
    RBAlertOtherReturn = INT2FIX(-1);
    RBAlertErrorReturn = INT2FIX(-2);
}

void frglobals_init_module()
{
    // The holder is read at this moment; assigning to the variable afterwards would not change the
    // constant Ruby already has.
    for (const Constant& c : constants)
        rb_define_global_const(c.name, *c.holder);
}

} // namespace rbferrule
