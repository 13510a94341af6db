/*
 * Scans JSON text once, counting open brackets without parsing or recursing, and stops at the
 * first one past the limit: "[[" with a limit of 1 fails at byte 2.
 */
#include "engine/JsonDepth.h"

namespace engine {

bool JsonDepthWithin(std::string_view text, std::string* error, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) {
                if (error)
                    *error = "nested deeper than " + std::to_string(maxDepth) + " levels at byte " + std::to_string(i + 1);
                return false;
            }
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        }
    }
    return true;
}

}  // namespace engine
