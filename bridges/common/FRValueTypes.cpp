#include "bridges/common/FRValueTypes.h"

#include "platform/core/Array.h"
#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/DecimalNumber.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Null.h"
#include "platform/core/String.h"

#include <cstring>

namespace bridges {

using namespace platform;

int FRTypeForNativeObject(const Ref<Object>& object)
{
    Object* o = object.get();
    if (!o)
        return FRTypeNone;
    if (as<String>(o))
        return FRTypeString;
    // Decimal numbers are Numbers too, so both results of FRNumberFromDouble land here.
    if (as<Number>(o))
        return FRTypeNumber;
    if (as<Data>(o))
        return FRTypeData;
    if (as<Date>(o))
        return FRTypeDate;
    if (as<Array>(o))
        return FRTypeArray;
    if (as<Dictionary>(o))
        return FRTypeDictionary;
    // The null object ends here as well, with the same kind as none.
    return FRTypeNone;
}

Ref<Object> FRStorableObject(Ref<Object> object)
{
    return object ? object : Ref<Object>(Null::null());
}

std::string FRKeyStep(const Ref<Object>& key)
{
    auto* string = as<String>(key);
    // A none key gives the same step as an empty string: [""].
    std::string text = string ? string->utf8() : key ? key->descriptionUTF8() : "";
    return "[\"" + platform::abbreviatedUTF8(text) + "\"]";
}

Ref<Number> FRNumberFromDouble(double value)
{
    auto decimal = DecimalNumber::withDouble(value);
    double back = decimal->doubleValue();
    // Bits are compared because == would take -0.0 for 0.0 and lose the sign.
    if (decimal->isNotANumber() || std::memcmp(&back, &value, sizeof value) != 0)
        return Number::withDouble(value);
    return decimal;
}

Ref<Number> FRNumberFromIntegerText(std::string_view text)
{
    // Digits past the 38th would be rounded: an integer is exact or refused.
    auto decimal = DecimalNumber::decimalNumberWithString(std::u16string(text.begin(), text.end()));
    // Comparing texts catches rounding: a 39-digit integer ending in 1 comes back altered. The
    // input must therefore be spelled exactly as utf8Value spells it.
    if (decimal->isNotANumber() || decimal->utf8Value() != text)
        throw std::range_error("integer too large for a platform number (38 significant digits)");
    return decimal;
}

} // namespace bridges
