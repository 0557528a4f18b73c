/*
 * Scans the text once with one depth counter and one in-string flag, giving up at the first
 * bracket past the limit.
 */
#include "core/json_depth.h"

namespace sonvela {

bool jsonDepthWithin(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // whatever is escaped can't end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return false;
            break;
        case ']':
        case '}':
            // A stray closer at depth 0 is ignored, since the unsigned counter would wrap round to
            // its maximum.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace sonvela
