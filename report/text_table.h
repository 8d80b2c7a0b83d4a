// Columns aligned for a terminal: each as wide as its widest cell, two spaces between them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Columns on a terminal: a wide character (CJK, most emoji) two, a combining mark none, any other
// character or stray byte one.
std::size_t DisplayWidth(const std::string& text);

class TextTable {
  public:
    enum class Align { Left, Right };

    explicit TextTable(std::vector<Align> columns);

    // Missing cells at the end are blank; extra ones are dropped.
    void AddRow(std::vector<std::string> cells);

    // A cell over `span` columns from `first`, left-aligned, in a line above all the rows
    // (a group heading). Its columns widen when it does not fit them.
    void AddHeading(std::size_t first, std::size_t span, std::string text);

    // The lines, each ending in "\n", with no blanks at the end of a line.
    std::string Render() const;

    // For a table too long to keep: measure every row first, then render the headings' line
    // ("" without headings) and each row in turn, in the widths of all that was measured.
    void Measure(const std::vector<std::string>& cells);
    std::string RenderHeadings() const;
    std::string RenderRow(const std::vector<std::string>& cells) const;

  private:
    std::vector<std::size_t> Widths() const;

    struct Heading {
        std::size_t first;
        std::size_t span;
        std::string text;
    };

    std::vector<Align> m_columns;
    std::vector<std::size_t> m_measured;  // the widest cell of each column
    std::vector<std::vector<std::string>> m_rows;
    std::vector<Heading> m_headings;
};
