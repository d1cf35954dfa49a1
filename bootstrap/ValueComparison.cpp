/*
 * Compares two values by trying the typed comparison for strings, numbers and dates first, and the
 * runtime's "compare:" after that.
 */
#include "bootstrap/ValueComparison.h"

#include "platform/core/Date.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"

using namespace platform;

namespace QuoinObj {

int compareValues(const Object& left, const Object* right)
{
    if (!right)
        return OrderedDescending;
    // When the left value is one of these kinds but the right one is not of the same kind, control
    // drops to the "compare:" lookup below.
    if (auto* text = as<const String>(&left)) {
        if (auto* other = as<const String>(right))
            return text->compare(*other);
    } else if (auto* number = as<const Number>(&left)) {
        if (auto* other = as<const Number>(right))
            return number->compare(*other);
    } else if (auto* date = as<const Date>(&left)) {
        if (auto* other = as<const Date>(right))
            return date->compare(*other);
    }
    if (left.respondsToSelector("compare:")) {
        auto result = const_cast<Object&>(left).perform("compare:", { Ref<Object>(const_cast<Object*>(right)) });
        // An answer of any size is reduced to its sign; one that is not a Number counts as no
        // order.
        if (auto* n = as<Number>(result))
            return n->intValue() < 0 ? OrderedAscending : n->intValue() > 0 ? OrderedDescending : OrderedSame;
    }
    // Values of unrelated kinds have no order between them.
    return OrderedSame;
}

} // namespace QuoinObj
