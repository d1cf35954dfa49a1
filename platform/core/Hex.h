#pragma once
// The value of one hexadecimal digit, for the readers of escapes and data
// in text: 0 to 15 for '0'..'9', 'a'..'f' and 'A'..'F', -1 for anything
// else. Takes a byte or a UTF-16 unit alike.

namespace platform {

constexpr int hexDigitValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

} // namespace platform
