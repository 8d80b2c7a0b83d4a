// The chart program's screen layout, resources and colours: the one place the drawing and the
// hit tests read their numbers from. Rectangles are (left, top, right, bottom), right and
// bottom exclusive, in display pixels unless they name a source image.
#pragma once

#include "platform/coredll.h"

namespace layout {

inline constexpr LONG kScreenWidth = 240;
inline constexpr LONG kScreenHeight = 320;

// Image resources (type "GIF").
inline constexpr DWORD kBackgroundImage = 106;
inline constexpr DWORD kPickerImage = 124;
inline constexpr DWORD kIconImage = 120;
inline constexpr DWORD kLargeFontImage = 102;
inline constexpr DWORD kSmallFontImage = 123;
inline constexpr const WCHAR* kImageType = L"GIF";
inline constexpr DWORD kColorKey = 0xFF00FF;

// Fixed rectangles, set by LoadAssets.
inline constexpr RECT kPanelSrc{0, 0, 219, 240};
inline constexpr RECT kMarkerSrc{219, 0, 244, 14};
inline constexpr RECT kMinusIconSrc{0, 0, 11, 11};
inline constexpr RECT kPlusIconSrc{11, 0, 22, 11};
inline constexpr RECT kExitIconSrc{22, 0, 33, 11};
inline constexpr RECT kMonthPrev{22, 43, 34, 58};
inline constexpr RECT kMonthNext{135, 43, 147, 58};
inline constexpr RECT kYearPrev{150, 43, 162, 58};
inline constexpr RECT kYearNext{206, 43, 218, 58};
inline constexpr RECT kOkButton{172, 239, 221, 262};
inline constexpr RECT kNowButton{20, 239, 67, 262};
inline constexpr RECT kExitIcon{0, 300, 20, 320};

// The chart screen. Rows 0 to kChartAreaBottom - 1 hold the persons' charts and strips; the
// chart-date row below them holds the day axis, the legend, the exit icon and the chart date.
inline constexpr LONG kChartAreaBottom = 300;
inline constexpr RECT kChartDateRow{20, 300, 240, 320};
inline constexpr LONG kExitIconX = 4;
inline constexpr LONG kExitIconY = 305;
inline constexpr LONG kIconSide = 11;
inline constexpr LONG kToggleIconX = 4;
inline constexpr LONG kRowLeft = 20;  // a row strip's date row starts here; its toggle left of it
inline constexpr LONG kLabelX = 20;
inline constexpr LONG kCompatibilityX = 60;
inline constexpr LONG kRightEdgeX = 240;  // right-aligned texts end here
// Day k of the month covers chart columns 7(k - 1) to 7(k - 1) + 6, at pixel x = 15 + column.
inline constexpr LONG kChartLeftX = 15;
inline constexpr LONG kDayMarkerOffsetX = 8;  // the chart day d: x from 7d + 8 to 7d + 14
// Text rows: the small font's height must leave room for the icons and three strips.
inline constexpr LONG kMinLineHeight = kIconSide;
inline constexpr LONG kPersons = 3;

// The date picker.
inline constexpr LONG kPanelX = 10;
inline constexpr LONG kPanelY = 30;
inline constexpr LONG kMonthNameX = 85;
inline constexpr LONG kYearX = 184;
inline constexpr LONG kPickerTitleY = 42;
inline constexpr LONG kDayCellSide = 30;
inline constexpr LONG kDayGridColumns = 7;
inline constexpr LONG kDayGridRows = 5;
// Day cell at (col, row): left 30 col + 15, top 30 row + 85; its number centred on
// 30 col + 30 at top 30 row + 90; the ring's corner at 30 col + 16, 30 row + 92.
inline constexpr LONG kDayCellLeft = 15;
inline constexpr LONG kDayCellTop = 85;
inline constexpr LONG kDayNumberX = 30;
inline constexpr LONG kDayNumberY = 90;
inline constexpr LONG kMarkerX = 16;
inline constexpr LONG kMarkerY = 92;

// Colours: 24-bit for FillRect, RGB 565 for words written into the buffer.
inline constexpr DWORD kDayMarkerColor = 0x282828;
inline constexpr DWORD kRowStripColor = 0x626622;
inline constexpr WORD kGridDotColor = 0x31A6;
inline constexpr WORD kMiddleLineColor = 0xFFFF;
inline constexpr WORD kPhysicalColor = 0xF800;
inline constexpr WORD kEmotionalColor = 0x001F;
inline constexpr WORD kMentalColor = 0x07E0;

}  // namespace layout
