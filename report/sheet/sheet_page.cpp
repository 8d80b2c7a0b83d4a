/*
 * Draws one page of the sheet on a cairo context, in points from the page's top left corner: a
 * white ground, the header, up to four person panels and the footer. `DrawPage` runs these in
 * order, and each panel draws its chart, the day labels below it, the date's values and the
 * compatibility line. Positions come from the layout functions, numbers from the finished report.
 * The helpers share nothing but the context, whose colour, font, line width and dash stay set
 * until changed, so each step sets what it needs before it draws.
 */
#include "report/sheet/sheet_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "report/reading_text.h"
#include "report/repaired_text.h"
#include "report/sheet/sheet_curve.h"

namespace sheet {

namespace {

struct Colour {
    double r, g, b;
};

// The chart's red, blue and green, a shade darker so that they read on white paper.
constexpr std::array<Colour, 3> kCycleColours{Colour{0.84, 0.07, 0.07}, Colour{0.09, 0.24, 0.86},
                                              Colour{0.0, 0.56, 0.16}};
constexpr Colour kInk{0.1, 0.1, 0.1};
constexpr Colour kGrey{0.42, 0.42, 0.42};
constexpr Colour kRule{0.78, 0.78, 0.78};
// Marks the day the report is for, whichever that is, not the day on which it is made.
constexpr Colour kToday{1.0, 0.93, 0.66};
// A switched-off person's curves: there, but in the background.
constexpr double kOffAlpha = 0.45;

constexpr const char* kFont = "DejaVu Sans";

void SetColour(cairo_t* cr, const Colour& c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void SetFont(cairo_t* cr, double size, bool bold = false) {
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// Cairo takes valid UTF-8 only, and a name typed on the command line may be anything: a byte
// that starts no valid sequence, and a control character, become U+FFFD.
std::string Printable(const std::string& text) {
    return RepairedText(text, [](char32_t c) { return c < 0x20 || c == 0x7F; });
}

// Measured in the font set at that moment, so `SetFont` has to come first. It is the advance and
// not the inked width, so spaces count and texts can be set end to end.
double TextWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

enum class Align { Left, Centre, Right };

// Text with its baseline at y; returns the x where it ends.
double Text(cairo_t* cr, double x, double y, const std::string& text, Align align = Align::Left) {
    const double width = TextWidth(cr, text);
    if (align == Align::Centre) {
        x -= width / 2;
    } else if (align == Align::Right) {
        x -= width;
    }
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
    return x + width;
}

// Uses the current colour, width and dash. The stroke clears the path, so the next line does not
// join this one.
void Line(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

std::string Plural(std::int64_t count, const char* one, const char* many) {
    // A count of days lived can be negative for a birth date after the report's date, so -1 takes
    // the singular too.
    return std::to_string(count) + " " + (count == 1 || count == -1 ? one : many);
}

void DrawHeader(cairo_t* cr, const Report& report, const PageSetup& setup) {
    // Only the panel's left and right edges are used, to line the header up with the charts. The
    // fixed heights below end at 88, above the first panel's top at 36 + 64 = 100.
    const PanelLayout first = PanelAt(setup.paper, 0);
    const double left = first.panel.left;
    const double right = first.panel.Right();
    SetColour(cr, kInk);
    SetFont(cr, 20, true);
    Text(cr, left, 58, SheetTitle(report.date, setup.range, setup.month));
    SetColour(cr, kGrey);
    SetFont(cr, 9.5);
    Text(cr, left, 78, "Values for " + DateText(report.date));

    // The legend, right-aligned: a stroke of each colour and its cycle.
    double x = right;
    // Runs from the last cycle to the first because x moves leftwards, so the legend reads in the
    // order of `kCycles` from the left. The test comes before the decrement, so the unsigned index
    // is 0 in the last round and does not wrap inside the loop.
    for (std::size_t c = kCycles.size(); c-- > 0;) {
        const Cycle cycle = kCycles[c];
        const std::string label =
            std::string(CycleName(cycle)) + " " + Plural(CyclePeriod(cycle), "day", "days");
        SetColour(cr, kInk);
        x = x - TextWidth(cr, label);
        Text(cr, x, 78, label);
        SetColour(cr, kCycleColours[c]);
        cairo_set_line_width(cr, 2);
        Line(cr, x - 18, 74.5, x - 5, 74.5);
        // The stroke began 18 points left of the label, so this leaves a gap of 12 before the next
        // label's end.
        x -= 30;
    }
    SetColour(cr, kRule);
    cairo_set_line_width(cr, 0.75);
    Line(cr, left, 88, right, 88);
}

void DrawFooter(cairo_t* cr, const Report& report, const PageSetup& setup) {
    const PanelLayout first = PanelAt(setup.paper, 0);
    // The baseline lies within the 36 + 16 = 52 points that `PanelAt` keeps free at the bottom of
    // the page.
    const double y = setup.paper.height - 30;
    SetColour(cr, kGrey);
    SetFont(cr, 7.5);
    // One past the page's last person. With 6 persons the second page has first = 4 and last =
    // min(6, 8) = 6; with none both are 0 and the search below is empty.
    const std::size_t last = std::min(report.persons.size(), setup.first + kPanelsPerPage);
    const bool anyOff =
        std::any_of(report.persons.begin() + static_cast<std::ptrdiff_t>(setup.first),
                    report.persons.begin() + static_cast<std::ptrdiff_t>(last),
                    [](const PersonReport& p) { return !p.person.shown; });
    if (anyOff) {
        Text(cr, first.panel.left, y, "(off): that person's chart is switched off");
    }
    Text(cr, first.panel.Right(), y,
         "wavecycle-report · page " + std::to_string(setup.page + 1) + " of " +
             std::to_string(setup.pages),
         Align::Right);
}

// Ticks on the chart's bottom edge between the days, numbers under the days: every day's (or
// every few days') for a month or two, the months' names for a longer range.
void DrawDays(cairo_t* cr, const PanelLayout& layout, const SheetRange& range) {
    const Box& chart = layout.chart;
    constexpr std::int32_t kLongRange = 62;
    const bool months = range.days > kLongRange;
    // Rounds up: 31 days give 61 / 31 = 1, a number under each day; 32 give 62 / 31 = 2, every
    // second day.
    const std::int32_t every = (range.days + 30) / 31;  // at most about 31 numbers
    cairo_set_line_width(cr, 0.5);
    CivilDate day = range.first;
    // Starts 10 points outside the chart, so that the first label passes the test for a gap.
    double labelsEnd = chart.left - 10;  // where the last label drawn ends
    for (std::int32_t k = 0; k < range.days; ++k) {
        const double x = XAt(chart, range.days, k);
        const bool isDate = k == range.dateIndex;
        std::string label;
        if (months) {
            if (day.day == 1) {
                label = std::string(MonthName(day.month)).substr(0, 3);
            } else if (isDate) {
                label = std::to_string(day.day) + "/" + std::to_string(day.month);
            }
        } else if (k % every == 0 || isDate) {
            label = std::to_string(day.day);
        }
        SetColour(cr, kGrey);
        // The tick stands at the day's left edge, and is longer for a day with a label even if the
        // label itself finds no room below.
        Line(cr, x, chart.Bottom(), x, chart.Bottom() + (label.empty() ? 2 : 3.5));
        if (!label.empty()) {
            SetFont(cr, 7, isDate);
            SetColour(cr, isDate ? kInk : kGrey);
            // Centred under its day (a month's name starts at its first day), kept inside.
            const double width = TextWidth(cr, label);
            const double centre =
                months && !isDate ? x + width / 2 : XAt(chart, range.days, k + 0.5);
            // The clamp needs a label no wider than the chart, or its lower bound would exceed its
            // upper one.
            const double left = std::clamp(centre - width / 2, chart.left, chart.Right() - width);
            // Labels are placed from left to right and the earlier one wins: a label that would
            // start less than 3 points after the last one drawn is left out, the date's own
            // included.
            if (left >= labelsEnd + 3) {
                labelsEnd = Text(cr, left, chart.Bottom() + 11.5, label);
            }
        }
        day = AddDays(day, 1);
    }
    SetColour(cr, kGrey);
    // The loop draws a tick at the left edge of each day, so the last day's right edge needs its
    // own.
    Line(cr, chart.Right(), chart.Bottom(), chart.Right(), chart.Bottom() + 3.5);
}

void DrawChart(cairo_t* cr, const PersonReport& person, const PanelLayout& layout,
               const SheetRange& range) {
    const Box& chart = layout.chart;
    // The person's count belongs to the report's date, which lies `dateIndex` days into the range.
    // With 10000 days lived on the 15th, index 14, the 1st has 9986.
    const std::int64_t daysLivedFirst = person.daysLived - range.dateIndex;
    const double alpha = person.person.shown ? 1.0 : kOffAlpha;

    // The date's day, behind everything.
    const double dayLeft = XAt(chart, range.days, range.dateIndex);
    // Kept at 1.5 points or more so that the mark stays visible in a long range: A4's 523 points
    // over 3650 days would leave 0.14.
    const double dayWidth = std::max(1.5, chart.width / range.days);
    SetColour(cr, kToday);
    cairo_rectangle(cr, dayLeft, chart.top, dayWidth, chart.height);
    cairo_fill(cr);

    // The frame, the +100% and -100% lines, and the middle line.
    cairo_set_line_width(cr, 0.5);
    SetColour(cr, kRule);
    cairo_rectangle(cr, chart.left, chart.top, chart.width, chart.height);
    cairo_stroke(cr);
    const double dash[] = {1.5, 2};
    cairo_set_dash(cr, dash, 2, 0);
    Line(cr, chart.left, layout.middle - layout.half, chart.Right(), layout.middle - layout.half);
    Line(cr, chart.left, layout.middle + layout.half, chart.Right(), layout.middle + layout.half);
    // Turns dashing off again, or the middle line and the curves would be dashed as well.
    cairo_set_dash(cr, nullptr, 0, 0);
    SetColour(cr, kGrey);
    cairo_set_line_width(cr, 0.75);
    Line(cr, chart.left, layout.middle, chart.Right(), layout.middle);

    // Mental under emotional under physical, as the chart lays them.
    cairo_save(cr);
    cairo_rectangle(cr, chart.left, chart.top, chart.width, chart.height);
    cairo_clip(cr);
    cairo_set_line_width(cr, 1.4);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (std::size_t c = kCycles.size(); c-- > 0;) {
        AppendCurvePath(cr, layout, range.days, daysLivedFirst, kCycles[c]);
        SetColour(cr, kCycleColours[c], alpha);
        cairo_stroke(cr);
    }
    // Lifts the clip to the chart and undoes the curves' line width and round joins, so the rings
    // set a width of their own.
    cairo_restore(cr);

    // Critical days: a ring on the middle line where the curve meets it.
    cairo_set_line_width(cr, 0.9);
    for (std::size_t c = 0; c < kCycles.size(); ++c) {
        for (std::int32_t k = 0; k < range.days; ++k) {
            const std::int64_t daysLived = daysLivedFirst + k;
            if (!ReadCycle(daysLived, kCycles[c]).critical) {
                continue;
            }
            // The day's slot runs from k to k + 1. At phase 0 the ring sits at its right edge, k +
            // 1; with a period of 23 and phase 12 the curve is 12 - 11.5 = 0.5 days past the line,
            // so the ring sits at k + 0.5.
            const double x = XAt(chart, range.days, CrossingPosition(daysLived, kCycles[c], k));
            // Leaves no current point, so that no line leads into the arc.
            cairo_new_sub_path(cr);
            cairo_arc(cr, x, layout.middle, 2.2, 0, 2 * M_PI);
            cairo_set_source_rgb(cr, 1, 1, 1);
            // Keeps the path, so the same circle is filled white over the curves and then outlined
            // in the cycle's colour.
            cairo_fill_preserve(cr);
            SetColour(cr, kCycleColours[c], alpha);
            cairo_stroke(cr);
        }
    }
}

void DrawPanel(cairo_t* cr, const Report& report, std::size_t index, const PanelLayout& layout,
               const SheetRange& range) {
    const PersonReport& person = report.persons[index];
    const Box& panel = layout.panel;
    // Paired with the restore at the end. A clip can only shrink, so without that restore the next
    // panel, which lies outside this one, would not show. Within the panel the clip cuts a long
    // name at the edge.
    cairo_save(cr);
    cairo_rectangle(cr, panel.left, panel.top, panel.width, panel.height);
    cairo_clip(cr);

    SetColour(cr, kInk);
    SetFont(cr, 12, true);
    double x = Text(cr, panel.left, panel.top + 12, Printable(person.person.name));
    if (!person.person.shown) {
        SetColour(cr, kGrey);
        x = Text(cr, x, panel.top + 12, " (off)");
    }
    SetColour(cr, kGrey);
    SetFont(cr, 9);
    // Follows the end of the name and its mark, so a longer name pushes this text to the right.
    Text(cr, x + 10, panel.top + 12,
         "born " + DateText(person.person.day, person.person.month, person.person.year) + " · " +
             Plural(person.daysLived, "day", "days") + " lived on " + DateText(report.date));

    DrawChart(cr, person, layout, range);
    DrawDays(cr, layout, range);

    // The date's three values as the text report writes them, a column each.
    const double valuesTop = layout.chart.Bottom() + 26;
    const double column = panel.width / 3;
    for (std::size_t c = 0; c < kCycles.size(); ++c) {
        const CycleReading& reading = person.cycles[c];
        const double left = panel.left + column * static_cast<double>(c);
        SetColour(cr, kCycleColours[c]);
        cairo_rectangle(cr, left, valuesTop - 7.5, 3, 18);
        cairo_fill(cr);
        SetColour(cr, kInk);
        SetFont(cr, 9, true);
        double end = Text(cr, left + 8, valuesTop, CycleName(reading.cycle));
        SetFont(cr, 9);
        end = Text(cr, end + 6, valuesTop, PercentText(reading.percent));
        SetColour(cr, kGrey);
        Text(cr, end + 6, valuesTop, TrendText(reading));
        SetFont(cr, 8);
        // The dash stands for a date that would fall after the report's last year.
        Text(cr, left + 8, valuesTop + 10,
             "next critical " +
                 (person.nextCritical[c] ? DateText(*person.nextCritical[c]) : std::string("-")));
    }

    // How the others match the first.
    SetFont(cr, 8);
    // 26 + 23 = 49 points below the chart, within the 58 that the layout leaves there; anything
    // beyond the panel's bottom would be clipped.
    const double compatibilityTop = valuesTop + 23;
    if (index > 0) {
        // `BuildReport` makes no entry for the first person and keeps the order of the others, so
        // person 1 has entry 0. A change to either list has to keep this shift.
        const CompatibilityReport& match = report.compatibility[index - 1];
        SetColour(cr, kInk);
        double end = Text(cr, panel.left, compatibilityTop,
                          "Compatibility with " + Printable(match.reference) + ":");
        for (std::size_t c = 0; c < kCycles.size(); ++c) {
            SetColour(cr, kCycleColours[c]);
            end = Text(
                cr, end + 8, compatibilityTop,
                std::string(CycleName(kCycles[c])) + " " + std::to_string(match.percent[c]) + "%");
        }
        SetColour(cr, kInk);
        SetFont(cr, 8, true);
        Text(cr, end + 8, compatibilityTop, "average " + std::to_string(match.average) + "%");
    } else if (report.persons.size() > 1) {
        SetColour(cr, kGrey);
        Text(cr, panel.left, compatibilityTop, "The others' compatibility is with this person.");
    }
    cairo_restore(cr);
}

}  // namespace

std::string SheetTitle(const CivilDate& date, const SheetRange& range, bool month) {
    if (month) {
        return "Biorhythm, " + std::string(MonthName(date.month)) + " " + std::to_string(date.year);
    }
    // The first day counts as one of the days, so 7 days from the 1st end on the 7th.
    return "Biorhythm, " + DateText(range.first) + " to " +
           DateText(AddDays(range.first, range.days - 1));
}

void DrawPage(cairo_t* cr, const Report& report, const PageSetup& setup) {
    // A new image surface is black, so without this ground the PNG's dark text would be lost.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    DrawHeader(cr, report, setup);
    for (int slot = 0; slot < kPanelsPerPage; ++slot) {
        const std::size_t index = setup.first + static_cast<std::size_t>(slot);
        // The last page may hold fewer than four persons. With none in the report the loop ends at
        // once and leaves the header and footer alone.
        if (index >= report.persons.size()) {
            break;
        }
        DrawPanel(cr, report, index, PanelAt(setup.paper, slot), setup.range);
    }
    DrawFooter(cr, report, setup);
}

}  // namespace sheet
