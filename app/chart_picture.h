// Ctrl+S: the screen as the window shows it, saved into the user's pictures folder under the
// chart date's name, and what became of it in the window's title and on stderr.
#pragma once

#include <string>

#include "platform/coredll.h"

// "Wavecycle 14-3-2025": the file's name without its ".png", day first as the chart writes it.
std::string ChartPictureStem(LONG day, LONG month, LONG year);

// Main thread; the program goes on whatever happens.
void SaveChartPicture(LONG day, LONG month, LONG year);
