// Biorhythm numbers: days lived, the start day of each cycle in the chart month, the screen row
// of each curve, and the compatibility of two birth dates.
#pragma once

#include <array>
#include <cstdint>
#include <span>

enum class Cycle { Physical, Emotional, Mental };

// The chart gives each day seven pixel columns.
inline constexpr std::int32_t ColumnsPerDay = 7;
// Two pi cut after the seventh decimal; the chart's rows are computed with exactly this value.
inline constexpr double TwoPi = 6.2831853;
// 1 / (ColumnsPerDay x period), the nearest doubles.
inline constexpr double PhysicalScale = 1.0 / 161.0;
inline constexpr double EmotionalScale = 1.0 / 196.0;
inline constexpr double MentalScale = 1.0 / 231.0;

namespace compatibility_detail {
inline constexpr std::array<std::int32_t, 23> kPhysical{
    100, 86, 73, 60, 48, 36, 26, 18, 11, 5, 2, 0, 0, 2, 5, 11, 18, 26, 36, 48, 60, 73, 86};
inline constexpr std::array<std::int32_t, 28> kEmotional{100, 88, 77, 66, 56, 46, 37, 29, 21, 15,
                                                         9,   5,  2,  0,  0,  0,  2,  5,  9,  15,
                                                         21,  29, 37, 46, 56, 66, 77, 88};
inline constexpr std::array<std::int32_t, 33> kMental{100, 90, 81, 71, 62, 54, 45, 38, 30, 24, 18,
                                                      13,  9,  5,  2,  1,  0,  0,  1,  2,  5,  9,
                                                      13,  18, 24, 30, 38, 45, 54, 62, 71, 81, 90};
}  // namespace compatibility_detail

// Percentages by birth-date difference modulo the period, one table per cycle.
inline constexpr std::array<std::span<const std::int32_t>, 3> CompatibilityTable{
    compatibility_detail::kPhysical, compatibility_detail::kEmotional,
    compatibility_detail::kMental};

// Period of the cycle in days: 23, 28 or 33.
std::int32_t CyclePeriod(Cycle cycle);
// The cycle's scale of the curve's angle: PhysicalScale, EmotionalScale or MentalScale.
double CycleScale(Cycle cycle);

// DayNumber(chart date) - DayNumber(birth date); negative for a birth after the chart date.
std::int64_t DaysLived(std::int32_t chartDay, std::int32_t chartMonth, std::int32_t chartYear,
                       std::int32_t birthDay, std::int32_t birthMonth, std::int32_t birthYear);

// chartDay - (daysLived rem period), the remainder taking the sign of daysLived.
std::int64_t CycleStartDay(std::int32_t chartDay, std::int64_t daysLived, Cycle cycle);

// The sine that places the cycle's curve at a pixel column: 0 at column 7 x startDay, rising
// from there, one full turn per 7 x period columns; the first four steps of CurveRow.
double CurveSine(std::int64_t column, std::int64_t startDay, Cycle cycle);

// Screen row of the cycle's curve at a pixel column of the chart, between mid - half and
// mid + half, in a fixed order of double operations.
std::int64_t CurveRow(std::int64_t column, std::int64_t startDay, Cycle cycle, std::int32_t mid,
                      std::int32_t half);

// The rows of one curve, CurveRow's for columns 0 to columns - 1, from sines each worked out
// once: a chart drawn again for a nearby date (same or shifted start day) needs no new sine.
// The sines are CurveSine's own values, kept by column offset (column - 7 x startDay); offsets
// outside the window that valid dates reach are computed each time.
class CurveRowCache {
  public:
    CurveRowCache();
    void Rows(std::int64_t startDay, Cycle cycle, std::int32_t mid, std::int32_t half,
              std::span<std::int64_t> rows);

  private:
    // Chart days 1 to 31, start days up to a period away, 218 columns: |offset| < 448.
    static constexpr std::int64_t kWindow = 448;
    double Sine(std::int64_t offset, Cycle cycle);

    // NaN: not worked out yet (a sine is never NaN).
    std::array<std::array<double, 2 * kWindow>, 3> m_sines;
};

// The table entry for a difference in days; any difference indexes within the table.
std::int32_t CompatibilityPercent(std::int64_t difference, Cycle cycle);

// (p + e + m) / 3, truncated.
std::int32_t CompatibilityAverage(std::int32_t p, std::int32_t e, std::int32_t m);
