#pragma once
// QOVersion: version strings ordered as people read them: "1.10" after
// "1.9", "1.0b3" before "1.0", "1.0.1" after "1.0". A version holding "("
// is new-style and carries a build number in parentheses ("1.2 (345)"):
// two new-style versions are ordered by their build numbers alone.

#include "platform/core/Array.h"
#include "platform/core/DecimalNumber.h"
#include "platform/core/String.h"

#include <string_view>

namespace QuoinObj {

class QOVersion : public platform::Object {
public:
    enum CharType : int32_t { Number = 0, Text = 1, Separator = 2 };

    static platform::Ref<QOVersion> versionWithString(const platform::String& version) { return platform::make<QOVersion>(version); }
    /// Keeps a copy of the text.
    explicit QOVersion(const platform::String& version);

    platform::Ref<platform::String> stringValue() const { return _version; }
    bool isNewStyle() const;
    /// The build number between the first "(" and the first ")", or none
    /// for an old-style version.
    platform::Ref<platform::DecimalNumber> decimalValue() const;

    /// -1, 0 or 1: this version compared with other.
    int compare(const QOVersion& other) const;
    int oldStyleCompare(const QOVersion& other) const;
    int newStyleCompare(const QOVersion& other) const;

    /// -1, 0 or 1: the first text compared with the second, old-style.
    static int compareVersion_toVersion(const platform::String& first, const platform::String& second);
    static int compareVersion_toVersion(std::u16string_view first, std::u16string_view second);
    /// 0 number, 1 text, 2 separator.
    static int32_t getCharType(const platform::String& text);
    /// Runs of digits, runs of other characters, and each "." alone.
    static platform::Ref<platform::Array> splitVersion(const platform::String& version);

    bool isEqual(const platform::Object* other) const override;
    platform::Ref<platform::String> description() const override { return _version; }

private:
    platform::Ref<platform::String> _version;
};

} // namespace QuoinObj
