/*
 * Walks the text one character at a time and copies it, putting an escape wherever a terminal
 * would act on the character or the bytes do not decode.
 */
#include "report/escaped_text.h"

#include <glib.h>

#include <cstdio>

std::string EscapedText(const std::string& text) {
    std::string out;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        char escape[16];
        // The two values stand for an invalid sequence and one cut short by the end. Only one byte
        // is consumed, so decoding resumes at the very next one.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(*p));
            out += escape;
            ++p;
            continue;
        }
        const char* next = g_utf8_next_char(p);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
                    out += escape;
                } else if (c >= 0x80 && c <= 0x9F) {
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out.append(p, next);
                }
        }
        p = next;
    }
    return out;
}
