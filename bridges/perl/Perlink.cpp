// Perlink's loadable object: the bootstrap (version check, the 26 functions,
// the package variables) and the one dispatcher every function runs through.
//
// No C++ exception crosses into perl and no die crosses C++ frames that own
// something: the dispatcher checks the argument count and runs get-magic
// before any platform object exists, catches whatever the body throws, and
// dies only after the body's objects are gone.

#include "platform/pasteboard/PasteboardTypes.h"

#include "bridges/perl/PerlinkFunctions.h"

#include <cstring>

namespace {

using namespace perlink;

constexpr const char* PerlinkVersion = "0.01";

XS(perlinkDispatch)
{
    dXSARGS;
    const auto& function = *static_cast<const PerlinkFunction*>(CvXSUBANY(cv).any_ptr);
    if (items != function.arity)
        croak("%s", function.usage);
    for (I32 i = 0; i < items; ++i)
        SvGETMAGIC(ST(i));

    SV* result = nullptr;
    SV* failure = nullptr;
    try {
        result = function.body(aTHX_ ScriptArguments(aTHX_ &ST(0)));
    } catch (const std::exception& e) {
        failure = sv_2mortal(newSVpvf("%s: %s", function.name, e.what()));
    } catch (...) {
        failure = sv_2mortal(newSVpvf("%s: an unknown failure", function.name));
    }
    if (failure)
        croak_sv(failure);
    if (!result)
        XSRETURN_EMPTY;
    ST(0) = sv_2mortal(result);
    XSRETURN(1);
}

// The standard check: the bootstrap's version argument when given, else
// $<Module>::XS_VERSION when it holds a value, else $<Module>::VERSION. An
// undefined version counts as none given.
void checkVersion(pTHX_ SV** args, I32 items)
{
    const char* module = items >= 1 ? SvPV_nolen(args[0]) : "Perlink";
    const char* variable = nullptr;
    SV* version = nullptr;
    if (items >= 2) {
        version = args[1];
    } else {
        version = get_sv(form("%s::%s", module, variable = "XS_VERSION"), 0);
        if (!version || !SvOK(version))
            version = get_sv(form("%s::%s", module, variable = "VERSION"), 0);
    }
    if (!version || !SvOK(version) || std::strcmp(SvPV_nolen(version), PerlinkVersion) == 0)
        return;
    croak("%s object version %s does not match %s%s%s%s %" SVf, module, PerlinkVersion, variable ? "$" : "", variable ? module : "",
        variable ? "::" : "", variable ? variable : "bootstrap parameter", SVfARG(version));
}

void assignConstants(pTHX)
{
    using platform::String;
    FRAssignIntegerConstant(aTHX_ * String::with("NSAlertDefaultReturn"), 1);
    FRAssignIntegerConstant(aTHX_ * String::with("NSAlertAlternateReturn"), 0);
    FRAssignIntegerConstant(aTHX_ * String::with("NSAlertOtherReturn"), -1);
    FRAssignIntegerConstant(aTHX_ * String::with("NSAlertErrorReturn"), -2);
    const std::pair<const char*, std::string_view> strings[] = {
        { "NSGeneralPboard", platform::NSGeneralPboard },
        { "NSStringPboardType", platform::NSStringPboardType },
        { "NSTabularTextPboardType", platform::NSTabularTextPboardType },
        { "NSFileContentsPboardType", platform::NSFileContentsPboardType },
        { "NSFilenamesPboardType", platform::NSFilenamesPboardType },
        { "NSHTMLPboardType", platform::NSHTMLPboardType },
        { "NSRTFDPboardType", platform::NSRTFDPboardType },
        { "NSRTFPboardType", platform::NSRTFPboardType },
        { "NSURLPboardType", platform::NSURLPboardType },
        { "NSVCardPboardType", platform::NSVCardPboardType },
        { "NSPDFPboardType", platform::NSPDFPboardType },
        { "NSColorPboardType", platform::NSColorPboardType },
        { "NSFontPboardType", platform::NSFontPboardType },
        { "NSPICTPboardType", platform::NSPICTPboardType },
        { "NSPostScriptPboardType", platform::NSPostScriptPboardType },
        { "NSRulerPboardType", platform::NSRulerPboardType },
        { "NSTIFFPboardType", platform::NSTIFFPboardType },
    };
    for (const auto& [name, value] : strings)
        FRAssignStringConstant(aTHX_ * String::with(name), *String::with(value));
}

} // namespace

XS_EXTERNAL(boot_Perlink) __attribute__((visibility("default")));

XS_EXTERNAL(boot_Perlink)
{
    dXSBOOTARGSAPIVERCHK;
    PERL_UNUSED_VAR(mark);
    checkVersion(aTHX_ &ST(0), items);

    for (const PerlinkFunction& function : perlinkFunctions()) {
        CV* xsub = newXS(function.name, perlinkDispatch, "Perlink");
        CvXSUBANY(xsub).any_ptr = const_cast<PerlinkFunction*>(&function);
    }

    bool assigned = false;
    try {
        assignConstants(aTHX);
        assigned = true;
    } catch (...) {
    }
    if (!assigned)
        croak("Perlink: cannot set the package variables");
    Perl_xs_boot_epilog(aTHX_ ax);
}
