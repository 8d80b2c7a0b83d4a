// The short texts of the chart screen and the picker, formatted into a fixed buffer that holds
// the longest of them: a date of three 11-character numbers and two slashes. Written by hand
// rather than with swprintf, which costs more than the rest of a frame's text.
#pragma once

#include <cstdint>

#include "platform/coredll.h"

class ShortText {
  public:
    static constexpr int kUnits = 36;

    const WCHAR* Text() const { return m_text; }

    ShortText& Add(const WCHAR* literal) {
        while (*literal != 0 && m_length < kUnits - 1) {
            m_text[m_length++] = *literal++;
        }
        m_text[m_length] = 0;
        return *this;
    }

    // Decimal, a minus sign for a negative value, as "%d" writes it.
    ShortText& Add(LONG value) {
        WCHAR digits[12];
        int n = 0;
        std::int64_t magnitude = value < 0 ? -std::int64_t{value} : value;
        do {
            digits[n++] = static_cast<WCHAR>(L'0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) {
            digits[n++] = L'-';
        }
        while (n > 0 && m_length < kUnits - 1) {
            m_text[m_length++] = digits[--n];
        }
        m_text[m_length] = 0;
        return *this;
    }

  private:
    WCHAR m_text[kUnits] = {};
    int m_length = 0;
};

inline ShortText DateText(LONG day, LONG month, LONG year) {
    return ShortText().Add(day).Add(L"/").Add(month).Add(L"/").Add(year);
}

inline ShortText NumberText(LONG value) {
    return ShortText().Add(value);
}

inline ShortText PercentText(LONG value) {
    return ShortText().Add(value).Add(L"%");
}

inline ShortText CompatibilityText(LONG physical, LONG emotional, LONG mental) {
    return ShortText()
        .Add(L"P:")
        .Add(physical)
        .Add(L"% E:")
        .Add(emotional)
        .Add(L"% M:")
        .Add(mental)
        .Add(L"%");
}
