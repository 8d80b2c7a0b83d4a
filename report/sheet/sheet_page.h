// One page of the printable sheet: the title, and up to four persons' panels.
#pragma once

#include <cairo.h>

#include <cstddef>

#include "report/report.h"
#include "report/sheet/sheet_layout.h"

namespace sheet {

// "Biorhythm, March 2025", or for a range of days "Biorhythm, 14/3/2025 to 12/4/2025".
std::string SheetTitle(const CivilDate& date, const SheetRange& range, bool month);

struct PageSetup {
    PaperSize paper;
    SheetRange range;
    bool month = true;      // the range is the date's month
    std::size_t first = 0;  // the first person of the page
    std::size_t page = 0;   // from 0
    std::size_t pages = 1;
};

// Draws the page in points; the caller shows it.
void DrawPage(cairo_t* cr, const Report& report, const PageSetup& setup);

}  // namespace sheet
