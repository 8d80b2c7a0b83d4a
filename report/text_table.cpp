/*
 * Aligns cells by the columns they take on a terminal, not by their bytes. AddRow and Measure
 * raise the widest width seen per column, AddHeading notes a group's span, and Widths combines the
 * two anew for each rendered line. Lines therefore match only if all measuring and all headings
 * come before the first render. Render prints the rows that were kept; a caller that keeps none
 * uses Measure, RenderHeadings and RenderRow itself.
 */
#include "report/text_table.h"

#include <glib.h>

#include <algorithm>
#include <utility>

namespace {

constexpr std::size_t kGap = 2;

void TrimRight(std::string& line) {
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
}

}  // namespace

std::size_t DisplayWidth(const std::string& text) {
    std::size_t width = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        // GLib returns -1 for an invalid sequence and -2 for one cut off by the end of the text.
        // Either way only one byte is skipped, so decoding picks up again at the next byte.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            ++width;  // a stray byte: the terminal shows a replacement character
            ++p;
            continue;
        }
        // Combining marks join the character before them; CJK and other wide ones take two.
        width += g_unichar_iszerowidth(c) ? 0 : g_unichar_iswide(c) ? 2 : 1;
        p = g_utf8_next_char(p);
    }
    return width;
}

TextTable::TextTable(std::vector<Align> columns)
    : m_columns(std::move(columns)), m_measured(m_columns.size(), 0) {}

void TextTable::AddRow(std::vector<std::string> cells) {
    cells.resize(m_columns.size());
    Measure(cells);
    m_rows.push_back(std::move(cells));
}

void TextTable::Measure(const std::vector<std::string>& cells) {
    for (std::size_t c = 0; c < cells.size() && c < m_measured.size(); ++c) {
        m_measured[c] = std::max(m_measured[c], DisplayWidth(cells[c]));
    }
}

void TextTable::AddHeading(std::size_t first, std::size_t span, std::string text) {
    // A heading over no column or past the last one is dropped, as Widths computes `span - 1` and
    // indexes the columns without further checks.
    if (span == 0 || first + span > m_columns.size()) {
        return;
    }
    m_headings.push_back({first, span, std::move(text)});
}

std::vector<std::size_t> TextTable::Widths() const {
    std::vector<std::size_t> widths = m_measured;
    for (const Heading& h : m_headings) {
        // The gaps inside the span count as room too. Three columns of 5 give 2 * 2 + 15 = 19, so
        // a heading of 25 widens the last of them by 6, to 11.
        std::size_t room = kGap * (h.span - 1);
        for (std::size_t c = h.first; c < h.first + h.span; ++c) {
            room += widths[c];
        }
        const std::size_t need = DisplayWidth(h.text);
        if (need > room) {
            widths[h.first + h.span - 1] += need - room;
        }
    }
    return widths;
}

std::string TextTable::RenderHeadings() const {
    if (m_headings.empty()) {
        return {};
    }
    const std::vector<std::size_t> widths = Widths();
    std::string line;
    std::size_t column = 0;
    std::size_t position = 0;  // screen column of `line`'s end
    // `column` only moves forward, so headings are expected in the order of their columns, left to
    // right.
    for (const Heading& h : m_headings) {
        for (; column < h.first; ++column) {
            position += widths[column] + kGap;
        }
        line.append(position - std::min(position, DisplayWidth(line)), ' ');
        line += h.text;
    }
    TrimRight(line);
    return line + "\n";
}

std::string TextTable::RenderRow(const std::vector<std::string>& cells) const {
    const std::vector<std::size_t> widths = Widths();
    std::string line;
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        static const std::string kBlank;
        const std::string& cell = c < cells.size() ? cells[c] : kBlank;
        // A cell wider than anything measured gets no padding, where a plain unsigned subtraction
        // would wrap to a huge count.
        const std::size_t pad = widths[c] - std::min(widths[c], DisplayWidth(cell));
        if (c > 0) {
            line.append(kGap, ' ');
        }
        if (m_columns[c] == Align::Right) {
            line.append(pad, ' ');
            line += cell;
        } else {
            line += cell;
            line.append(pad, ' ');
        }
    }
    TrimRight(line);
    return line + "\n";
}

std::string TextTable::Render() const {
    std::string out = RenderHeadings();
    for (const auto& row : m_rows) {
        out += RenderRow(row);
    }
    return out;
}
