// printf into a string, with the German decimal comma: a point between two
// digits becomes a comma (a point elsewhere, as in "z.B.", stays). For the
// astro side's messages and result texts.
#pragma once

// Standard
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace trosk {

__attribute__((format(printf, 1, 2))) inline std::string GermanFormat(const char* Pattern, ...) {
    char Buffer[1024];
    va_list Args;
    va_start(Args, Pattern);
    std::vsnprintf(Buffer, sizeof Buffer, Pattern, Args);
    va_end(Args);
    std::string Text(Buffer);
    for (size_t I = 1; I + 1 < Text.size(); ++I)
        if (Text[I] == '.' && std::isdigit(static_cast<unsigned char>(Text[I - 1])) &&
            std::isdigit(static_cast<unsigned char>(Text[I + 1])))
            Text[I] = ',';
    return Text;
}

}  // namespace trosk
