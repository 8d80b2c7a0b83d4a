#include "report/sheet/sheet_curve.h"

#include <cmath>

namespace sheet {

namespace {

constexpr int kSegmentsPerDay = 4;

std::int64_t Phase(std::int64_t daysLived, std::int64_t period) {
    const std::int64_t r = daysLived % period;
    return r < 0 ? r + period : r;
}

// Days into the cycle at the chart's left edge, taken into 0 to period - 1, so that the sine's
// argument stays small and exact whatever the days lived.
double StartPhase(std::int64_t daysLivedFirst, Cycle cycle) {
    return static_cast<double>(Phase(daysLivedFirst - 1, CyclePeriod(cycle)));
}

// The model's order of operations: columns (seven a day), times 2π, times 1 / (7 · period).
double SineOfDays(double days, Cycle cycle) {
    const double columns = days * ColumnsPerDay;
    const double a = columns * TwoPi;
    return std::sin(a * CycleScale(cycle));
}

double SlopeOfDays(double days, Cycle cycle) {
    const double perDay = ColumnsPerDay * TwoPi * CycleScale(cycle);
    return perDay * std::cos(days * ColumnsPerDay * TwoPi * CycleScale(cycle));
}

}  // namespace

double CurveValueAt(std::int64_t daysLivedFirst, Cycle cycle, double position) {
    return SineOfDays(StartPhase(daysLivedFirst, cycle) + position, cycle);
}

double CrossingPosition(std::int64_t daysLived, Cycle cycle, std::int32_t index) {
    const std::int64_t period = CyclePeriod(cycle);
    const std::int64_t phase = Phase(daysLived, period);
    // On the line at phase 0 and at half the period: the day ends on it or just past it.
    const double pastLine = phase == 0 ? 0.0 : static_cast<double>(phase) - period / 2.0;
    return index + 1 - pastLine;
}

void AppendCurvePath(cairo_t* cr, const PanelLayout& layout, std::int32_t days,
                     std::int64_t daysLivedFirst, Cycle cycle) {
    const double start = StartPhase(daysLivedFirst, cycle);
    const double xPerDay = layout.chart.width / days;
    const auto y = [&](double value) { return layout.middle - layout.half * value; };
    const double step = 1.0 / kSegmentsPerDay;
    double at = 0;
    double value = SineOfDays(start, cycle);
    double slope = SlopeOfDays(start, cycle);
    cairo_move_to(cr, XAt(layout.chart, days, 0), y(value));
    for (std::int32_t s = 1; s <= days * kSegmentsPerDay; ++s) {
        const double next = static_cast<double>(s) / kSegmentsPerDay;
        const double nextValue = SineOfDays(start + next, cycle);
        const double nextSlope = SlopeOfDays(start + next, cycle);
        // Hermite to Bézier: control points a third of the step along each end's tangent.
        const double dx = step * xPerDay / 3;
        const double dv = step / 3;
        cairo_curve_to(cr, XAt(layout.chart, days, at) + dx, y(value + slope * dv),
                       XAt(layout.chart, days, next) - dx, y(nextValue - nextSlope * dv),
                       XAt(layout.chart, days, next), y(nextValue));
        at = next;
        value = nextValue;
        slope = nextSlope;
    }
}

}  // namespace sheet
