/*
 * Builds the one shared null on first use in a function-local static, so isNull can compare plain
 * pointers.
 */
#include "platform/core/Null.h"

#include "platform/core/String.h"

namespace platform {

const Ref<Null>& Null::null()
{
    static const Ref<Null> instance = Ref<Null>::adopt(new Null);
    return instance;
}

Ref<String> Null::description() const { return S("<null>"); }

void Null::appendDescription(std::u16string& out, int) const { out += u"<null>"; }

} // namespace platform
