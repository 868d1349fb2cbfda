#pragma once
#include <algorithm>
#include <string>

#include "textio/boundedstring.h"

// Bounded strings to and from std::string; longer text is cut at 255.
inline BoundedString Bounded(const std::string& s)
{
    BoundedString b{};
    b.len = static_cast<uint8_t>(std::min<size_t>(s.size(), BoundedMax));
    s.copy(b.text, b.len);
    return b;
}

inline std::string Str(const BoundedString& b)
{
    return std::string(b.text, b.len);
}
