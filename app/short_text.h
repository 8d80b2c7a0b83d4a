// The short texts of the chart screen and the picker, formatted into a fixed buffer that holds
// the longest of them: a date of three 11-character numbers and two slashes.
#pragma once

#include <cwchar>

#include "platform/coredll.h"

struct ShortText {
    static constexpr int kUnits = 36;
    WCHAR text[kUnits] = {};
};

inline ShortText DateText(LONG day, LONG month, LONG year) {
    ShortText t;
    std::swprintf(t.text, ShortText::kUnits, L"%d/%d/%d", day, month, year);
    return t;
}

inline ShortText NumberText(LONG value) {
    ShortText t;
    std::swprintf(t.text, ShortText::kUnits, L"%d", value);
    return t;
}

inline ShortText PercentText(LONG value) {
    ShortText t;
    std::swprintf(t.text, ShortText::kUnits, L"%d%%", value);
    return t;
}

inline ShortText CompatibilityText(LONG physical, LONG emotional, LONG mental) {
    ShortText t;
    std::swprintf(t.text, ShortText::kUnits, L"P:%d%% E:%d%% M:%d%%", physical, emotional, mental);
    return t;
}
