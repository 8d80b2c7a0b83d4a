// A cycle's curve across a sheet's chart: the model's sine, continuous between the days.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "model/biorhythm.h"
#include "report/sheet/sheet_layout.h"

namespace sheet {

// The curve, -1 to 1, `position` days from the chart's left edge, for someone who had lived
// `daysLivedFirst` days on the first day shown: at the right edge of each day's slot it is
// that day's value, sin(2π · r / period) with the model's own constants.
double CurveValueAt(std::int64_t daysLivedFirst, Cycle cycle, double position);

// Where the curve meets the middle line during the critical day `index` of the range (a
// position within its slot), for the days lived on that day.
double CrossingPosition(std::int64_t daysLived, Cycle cycle, std::int32_t index);

// The curve over the whole chart as a path of cubic Béziers, a few to a day, each matching the
// sine's value and slope at both ends (far closer than a printer's dot).
void AppendCurvePath(cairo_t* cr, const PanelLayout& layout, std::int32_t days,
                     std::int64_t daysLivedFirst, Cycle cycle);

}  // namespace sheet
