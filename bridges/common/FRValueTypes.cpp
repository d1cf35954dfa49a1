#include "bridges/common/FRValueTypes.h"

#include "platform/core/Array.h"
#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/DecimalNumber.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Null.h"
#include "platform/core/String.h"

namespace bridges {

using namespace platform;

int FRTypeForNativeObject(const Ref<Object>& object)
{
    Object* o = object.get();
    if (!o)
        return FRTypeNone;
    if (as<String>(o))
        return FRTypeString;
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
    return FRTypeNone;
}

Ref<Object> FRStorableObject(Ref<Object> object)
{
    return object ? object : Ref<Object>(Null::null());
}

Ref<Number> FRNumberFromDouble(double value)
{
    auto decimal = DecimalNumber::withDouble(value);
    if (decimal->isNotANumber())
        return Number::withDouble(value);
    return decimal;
}

} // namespace bridges
