#pragma once
// Null: the single null object that stands for a missing value inside a
// collection (collections never hold none).

#include "platform/core/Object.h"

namespace platform {

class Null final : public Object {
public:
    static const Ref<Null>& null();
    Ref<String> description() const override;
    void appendDescription(std::u16string& out, int indent) const override;

private:
    Null() = default;
};

inline bool isNull(const Object* o) { return o == Null::null().get(); }

} // namespace platform
