// The Perl conversion set. Platform objects are released when the calling
// function's scope ends (the platform counts references), which stands in
// for the per-call autorelease pool.

#include "platform/core/Date.h"
#include "platform/core/DecimalNumber.h"

#include "bridges/perl/PerlConversion.h"

namespace perlink {

using platform::MutableArray;
using platform::MutableDictionary;
using bridges::FRPropertyListScope;
using bridges::FRStorableObject;

namespace {

// Nesting beyond this is taken for a reference cycle (an array holding a
// reference to itself) rather than followed until the stack runs out.
constexpr int MaxNesting = 256;
thread_local int nesting = 0;

class NestingGuard {
public:
    NestingGuard()
    {
        if (++nesting > MaxNesting) {
            --nesting;
            throw ScriptValueError("nests arrays or hashes too deeply (a reference cycle?)");
        }
    }
    ~NestingGuard() { --nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

bool holdsValue(SV* sv) { return SvIOK(sv) || SvNOK(sv) || SvPOK(sv); }

// The storage type of a reference's referent. A reference to a reference
// is stored as SVt_IV too; it is no integer, so it counts as another type.
svtype referentType(SV* reference)
{
    SV* referent = SvRV(reference);
    return SvROK(referent) ? SVt_PVMG : SvTYPE(referent);
}

std::string describe(pTHX_ SV* sv)
{
    if (!sv || !SvOK(sv))
        return "an undefined value";
    if (!SvROK(sv))
        return "a plain scalar";
    switch (SvTYPE(SvRV(sv))) {
    case SVt_PVAV:
        return "a reference to an array";
    case SVt_PVHV:
        return "a reference to a hash";
    case SVt_PVCV:
        return "a code reference";
    default:
        return "a reference to a scalar";
    }
}

// Tied containers and tied elements run the script's own code on every
// fetch, which could die through our frames; they are refused instead.
bool isTied(pTHX_ SV* sv)
{
    return SvMAGICAL(sv) && (mg_find(sv, PERL_MAGIC_tied) || mg_find(sv, PERL_MAGIC_tiedscalar) || mg_find(sv, PERL_MAGIC_tiedelem));
}

// An element fetched from an array or hash, ready to be read without magic.
SV* fetched(pTHX_ SV* element)
{
    if (!element)
        return nullptr;
    if (isTied(aTHX_ element))
        throw ScriptValueError("holds a tied element, which cannot be passed");
    SvGETMAGIC(element);
    return element;
}

// A scalar's value, a reference followed one step. The null rule has
// already let only references to plain scalars, arrays and hashes through.
SV* scalarOf(pTHX_ SV* value, const char* kind)
{
    if (!SvROK(value))
        return value;
    SV* referent = SvRV(value);
    if (SvTYPE(referent) == SVt_PVAV || SvTYPE(referent) == SVt_PVHV)
        throw ScriptValueError(std::string("must be ") + kind + ", not " + describe(aTHX_ value));
    return referent;
}

// The scalar's string bytes, or its string form. The form is taken from a
// copy so that passing a number does not change the script's variable.
std::string bytesOf(pTHX_ SV* sv)
{
    STRLEN length = 0;
    if (SvPOK(sv)) {
        const char* p = SvPVX(sv);
        length = SvCUR(sv);
        return std::string(p, length);
    }
    SV* copy = newSVsv_nomg(sv);
    const char* p = SvPV_nomg(copy, length);
    std::string bytes(p, length);
    SvREFCNT_dec(copy);
    return bytes;
}

// Why an element or hash value that converted to none cannot go into a
// property list: the null rule made it absent, or it is of no kind that
// converts.
UnstorableValue unstorable(pTHX_ SV* sv)
{
    std::string what = FRDescribeScriptValue(aTHX_ sv);
    if (!sv || !SvOK(sv))
        return { what, "a property list cannot hold an undefined value" };
    SV* scalar = sv;
    if (SvROK(sv)) {
        scalar = SvRV(sv);
        svtype type = referentType(sv);
        if (type <= SVt_PVMG && !SvOBJECT(scalar) && !SvOK(scalar))
            return { what, "a property list cannot hold an undefined value" };
        if (type != SVt_IV && type != SVt_NV && type != SVt_PV)
            return { what, "a property list holds strings, numbers and references to arrays, hashes and plain scalars" };
    } else if (!holdsValue(sv)) {
        return { what, "a property list holds strings, numbers and references to arrays, hashes and plain scalars" };
    }
    if (!SvOK(scalar) || !SvTRUE_nomg(scalar))
        return { what, "a false value counts as absent, which a property list cannot hold" };
    return { what, "a property list holds text as valid UTF-8 only" };
}

// An element or hash value: none, where the value does not convert, is kept
// as the null object, except in a property list, which is told.
Ref<Object> storable(pTHX_ SV* item)
{
    Ref<Object> native = FRConvertToNativeObject(aTHX_ item);
    if (!native && FRPropertyListScope::active())
        throw unstorable(aTHX_ item);
    return FRStorableObject(native);
}

template<typename Container>
Container* referenced(pTHX_ SV* value, svtype type, const char* kind)
{
    if (!SvROK(value) || SvTYPE(SvRV(value)) != type)
        throw ScriptValueError(std::string("must be ") + kind + ", not " + describe(aTHX_ value));
    SV* referent = SvRV(value);
    if (isTied(aTHX_ referent))
        throw ScriptValueError(std::string("must be ") + kind + " that is not tied");
    return reinterpret_cast<Container*>(referent);
}

} // namespace

std::string FRDescribeScriptValue(pTHX_ SV* value)
{
    if (!value || !SvOK(value))
        return "undef";
    if (SvROK(value)) {
        SV* referent = SvRV(value);
        if (SvOBJECT(referent))
            return std::string("an object of class ") + sv_reftype(referent, 1);
        switch (SvTYPE(referent)) {
        case SVt_PVAV:
            return "a reference to an array";
        case SVt_PVHV:
            return "a reference to a hash";
        case SVt_PVCV:
            return "a code reference";
        case SVt_PVGV:
            return "a glob reference";
        default:
            break;
        }
        if (SvROK(referent))
            return "a reference to a reference";
        return "a reference to " + FRDescribeScriptValue(aTHX_ referent);
    }
    if (isGV_with_GP(value))
        return "a glob";
    if (SvIOK(value) || SvNOK(value))
        return "the number " + bytesOf(aTHX_ value);
    if (!SvPOK(value))
        return "a value that is no string, number or reference";
    std::string text = bytesOf(aTHX_ value);
    if (text.empty())
        return "the empty string";
    if (!String::fromUTF8(text))
        return "a string that is not valid UTF-8";
    return "the string \"" + platform::abbreviatedUTF8(text) + "\"";
}

int FRTypeForScriptObject(pTHX_ SV* value)
{
    if (!value)
        return FRTypeNone;
    if (SvROK(value)) {
        switch (referentType(value)) {
        case SVt_IV:
            return FRTypeInteger;
        case SVt_NV:
            return FRTypeFloat;
        case SVt_PV:
            return FRTypeString;
        case SVt_PVAV:
            return FRTypeArray;
        case SVt_PVHV:
            return FRTypeDictionary;
        default:
            return FRTypeNone;
        }
    }
    if (SvIOK(value))
        return FRTypeInteger;
    if (SvNOK(value))
        return FRTypeFloat;
    if (SvPOK(value))
        return FRTypeString;
    return FRTypeNone;
}

int FRIsNull(pTHX_ SV* value)
{
    if (!value)
        return 1;
    if (SvROK(value)) {
        SV* referent = SvRV(value);
        switch (referentType(value)) {
        case SVt_PVAV:
        case SVt_PVHV:
            return 0;
        case SVt_IV:
        case SVt_NV:
        case SVt_PV:
            return SvTRUE_nomg(referent) ? 0 : 1;
        default:
            return 1;
        }
    }
    if (!holdsValue(value))
        return 1;
    return SvTRUE_nomg(value) ? 0 : 1;
}

Ref<Object> FRConvertToNativeObject(pTHX_ SV* value)
{
    switch (FRTypeForScriptObject(aTHX_ value)) {
    case FRTypeString:
    case FRTypeFloat: // a float travels as its text
        return FRConvertToNativeString(aTHX_ value);
    case FRTypeInteger:
        return FRConvertToNativeNumber(aTHX_ value);
    case FRTypeArray:
        return FRConvertToNativeArray(aTHX_ value);
    case FRTypeDictionary:
        return FRConvertToNativeDictionary(aTHX_ value);
    default:
        return {};
    }
}

Ref<String> FRConvertToNativeString(pTHX_ SV* value)
{
    if (FRIsNull(aTHX_ value))
        return {};
    return String::fromUTF8(bytesOf(aTHX_ scalarOf(aTHX_ value, "a string")));
}

Ref<Number> FRConvertToNativeNumber(pTHX_ SV* value)
{
    if (FRIsNull(aTHX_ value))
        return {};
    SV* sv = scalarOf(aTHX_ value, "a number");
    if (SvIOK(sv))
        return SvIsUV(sv) ? Number::withUnsignedLongLong(SvUVX(sv)) : Number::withLongLong(SvIVX(sv));
    if (SvNOK(sv))
        return Number::withDouble(SvNVX(sv));
    // A string: its numeric value, as perl reads it. Perl's own reading
    // warns about text that is no number, and under fatal warnings that
    // warning would die through our frames, so such text is read without it.
    NV number = 0;
    if (looks_like_number(sv)) {
        SV* copy = newSVsv_nomg(sv); // leaves the script's variable as it was
        number = SvNV_nomg(copy);
        SvREFCNT_dec(copy);
    } else {
        std::string text = bytesOf(aTHX_ sv);
        my_atof3(text.c_str(), &number, 0);
    }
    return Number::withDouble(number);
}

Ref<Data> FRConvertToNativeData(pTHX_ SV* value)
{
    if (FRIsNull(aTHX_ value))
        return {};
    return Data::withBytes(bytesOf(aTHX_ scalarOf(aTHX_ value, "a byte string")));
}

Ref<Array> FRConvertToNativeArray(pTHX_ SV* value)
{
    if (FRIsNull(aTHX_ value))
        return {};
    AV* av = referenced<AV>(aTHX_ value, SVt_PVAV, "a reference to an array");
    NestingGuard guard;
    SSize_t last = av_top_index(av);
    auto result = MutableArray::withCapacity(size_t(last + 1));
    for (SSize_t i = 0; i <= last; ++i) {
        SV** element = av_fetch(av, i, 0);
        // A hole or a value that converts to none keeps its place as the
        // platform null, so indices stay those of the script's array.
        try {
            result->addObject(storable(aTHX_ fetched(aTHX_ element ? *element : nullptr)));
        } catch (const UnstorableValue& e) {
            throw e.inside("[" + std::to_string(i) + "]");
        }
    }
    return result;
}

Ref<Dictionary> FRConvertToNativeDictionary(pTHX_ SV* value)
{
    if (FRIsNull(aTHX_ value))
        return {};
    HV* hv = referenced<HV>(aTHX_ value, SVt_PVHV, "a reference to a hash");
    NestingGuard guard;
    auto result = MutableDictionary::dictionary();
    I32 entries = hv_iterinit(hv);
    for (I32 i = 0; i < entries; ++i) {
        HE* entry = hv_iternext(hv);
        if (!entry)
            break;
        SV* keySV = hv_iterkeysv(entry);
        auto key = FRConvertToNativeString(aTHX_ keySV);
        // "" and "0" are absent keys, as a key that is not UTF-8 text is
        // none: the entry is dropped with its value, in writes too.
        if (!key)
            continue;
        try {
            result->setObject_forKey(storable(aTHX_ fetched(aTHX_ hv_iterval(hv, entry))), key);
        } catch (const UnstorableValue& e) {
            throw e.inside(bridges::FRKeyStep(key));
        }
    }
    return result;
}

SV* FRConvertToScriptObject(pTHX_ const Ref<Object>& object)
{
    switch (FRTypeForNativeObject(object)) {
    case FRTypeString:
        return FRConvertToScriptString(aTHX_ object);
    case FRTypeNumber:
        return FRConvertToScriptNumber(aTHX_ object);
    case FRTypeData:
        return FRConvertToScriptData(aTHX_ object);
    case FRTypeArray:
        return FRConvertToScriptArray(aTHX_ object);
    case FRTypeDictionary:
        return FRConvertToScriptDictionary(aTHX_ object);
    default: // dates, nulls and none
        return newSV(0);
    }
}

SV* FRConvertToScriptString(pTHX_ const Ref<Object>& object)
{
    auto* string = platform::as<String>(object);
    if (!string)
        return newSV(0);
    std::string utf8 = string->utf8();
    return newSVpvn(utf8.data(), utf8.size());
}

SV* FRConvertToScriptNumber(pTHX_ const Ref<Object>& object)
{
    auto* number = platform::as<Number>(object);
    if (!number)
        return newSV(0);
    if (number->isFloatingPoint())
        return newSVnv(number->doubleValue());
    if (auto* decimal = platform::as<platform::DecimalNumber>(object)) {
        // An integer beyond 64 bits, as a property list reads one: neither
        // a Perl integer nor a float holds it, its decimal text does (and
        // Math::BigInt->new takes that text).
        std::string text = decimal->utf8Value();
        bool fits = decimal->isNegative() ? std::to_string(decimal->longLongValue()) == text
                                          : std::to_string(decimal->unsignedLongLongValue()) == text;
        if (!fits)
            return newSVpvn(text.data(), text.size());
        if (!decimal->isNegative())
            return newSVuv(UV(decimal->unsignedLongLongValue()));
    }
    // Perl's integers are 64 bits wide: the whole value is kept.
    if (number->isUnsigned())
        return newSVuv(UV(number->unsignedLongLongValue()));
    return newSViv(IV(number->longLongValue()));
}

SV* FRConvertToScriptData(pTHX_ const Ref<Object>& object)
{
    auto* data = platform::as<Data>(object);
    if (!data)
        return newSV(0);
    return newSVpvn(reinterpret_cast<const char*>(data->bytes()), data->length());
}

SV* FRConvertToScriptArray(pTHX_ const Ref<Object>& object)
{
    AV* av = newAV();
    if (auto* array = platform::as<Array>(object)) {
        av_extend(av, SSize_t(array->count()) - 1);
        for (const auto& element : *array)
            av_push(av, FRConvertToScriptObject(aTHX_ element));
    }
    return newRV_noinc(reinterpret_cast<SV*>(av));
}

SV* FRConvertToScriptDictionary(pTHX_ const Ref<Object>& object)
{
    HV* hv = newHV();
    if (auto* dictionary = platform::as<Dictionary>(object)) {
        for (const auto& [key, value] : *dictionary) {
            // Property-list keys are strings; any other key goes by its
            // description.
            SV* keySV = platform::as<String>(key) ? FRConvertToScriptString(aTHX_ key) : FRConvertToScriptString(aTHX_ key->description());
            hv_store_ent(hv, keySV, FRConvertToScriptObject(aTHX_ value), 0);
            SvREFCNT_dec(keySV);
        }
    }
    return newRV_noinc(reinterpret_cast<SV*>(hv));
}

SV* FRScriptNullObject(pTHX)
{
    return &PL_sv_undef;
}

SV* FRScriptBoolObject(pTHX_ int flag)
{
    return newSViv(flag ? 1 : 0);
}

SV* FRScriptIntObject(pTHX_ int32_t value)
{
    return newSViv(value);
}

namespace {

SV* packageVariable(pTHX_ const String& name)
{
    std::string full = "Perlink::" + name.utf8();
    // GV_ADDMULTI: a script that reads a constant once draws no "used only
    // once" warning.
    return get_sv(full.c_str(), GV_ADD | GV_ADDMULTI | SVf_UTF8);
}

} // namespace

void FRAssignIntegerConstant(pTHX_ const String& name, int value)
{
    sv_setiv(packageVariable(aTHX_ name), value);
}

void FRAssignStringConstant(pTHX_ const String& name, const String& value)
{
    std::string utf8 = value.utf8();
    sv_setpvn(packageVariable(aTHX_ name), utf8.data(), utf8.size());
}

} // namespace perlink
