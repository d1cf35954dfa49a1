#pragma once
// Color: a colour in the device RGB colour space, four components from 0
// to 1 kept as 32-bit floats. Its archive is our own small format (see
// ColorAdditions.h): the platform has no archiver of its own.

#include "platform/core/Object.h"

namespace QuoinObj {

class Color : public platform::Object {
public:
    Color(float red, float green, float blue, float alpha)
        : m_red(red)
        , m_green(green)
        , m_blue(blue)
        , m_alpha(alpha)
    {
    }
    static platform::Ref<Color> colorWithDeviceRed_green_blue_alpha(float red, float green, float blue, float alpha)
    {
        return platform::make<Color>(red, green, blue, alpha);
    }

    float redComponent() const { return m_red; }
    float greenComponent() const { return m_green; }
    float blueComponent() const { return m_blue; }
    float alphaComponent() const { return m_alpha; }
    /// Every colour here is device RGB already.
    platform::Ref<Color> colorUsingDeviceRGB() const { return platform::Ref<Color>(const_cast<Color*>(this)); }

    bool isEqual(const platform::Object* other) const override;
    size_t hash() const override;
    /// "NSDeviceRGBColorSpace 1 0.5 0 1"
    void appendDescription(std::u16string& out, int indent) const override;

private:
    float m_red, m_green, m_blue, m_alpha;
};

} // namespace QuoinObj
