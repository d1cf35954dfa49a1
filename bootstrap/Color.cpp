/*
 * Compares, hashes and describes a colour by its four components, which equality tests exactly,
 * with no tolerance.
 */
#include "bootstrap/Color.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace QuoinObj {

bool Color::isEqual(const platform::Object* other) const
{
    auto* color = platform::as<const Color>(other);
    return color && color->m_red == m_red && color->m_green == m_green && color->m_blue == m_blue && color->m_alpha == m_alpha;
}

size_t Color::hash() const
{
    uint32_t bits[4];
    std::memcpy(&bits[0], &m_red, 4);
    std::memcpy(&bits[1], &m_green, 4);
    std::memcpy(&bits[2], &m_blue, 4);
    std::memcpy(&bits[3], &m_alpha, 4);
    size_t h = 0;
    // Multiplying by 31 before each addition makes position count, so red 1, green 0 need not
    // collide with red 0, green 1.
    for (uint32_t b : bits)
        h = h * 31 + std::hash<uint32_t>()(b);
    return h;
}

void Color::appendDescription(std::u16string& out, int) const
{
    char text[128];
    int n = std::snprintf(text, sizeof text, "NSDeviceRGBColorSpace %g %g %g %g", m_red, m_green, m_blue, m_alpha);
    // snprintf returns the length the whole text needs, so the second bound keeps the loop inside
    // the buffer if the text was cut.
    for (int i = 0; i < n && i < int(sizeof text); ++i)
        out.push_back(char16_t(text[i]));
}

} // namespace QuoinObj
