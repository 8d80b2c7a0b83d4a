#include "report/repaired_text.h"

#include <glib.h>

std::string RepairedText(const std::string& text, bool (*replaced)(char32_t c)) {
    // A NUL byte is no valid text either, so the repaired text holds none before its end.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out;
    for (const char* at = valid; *at != '\0'; at = g_utf8_next_char(at)) {
        if (replaced(g_utf8_get_char(at))) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(at, static_cast<std::size_t>(g_utf8_next_char(at) - at));
        }
    }
    g_free(valid);
    return out;
}
