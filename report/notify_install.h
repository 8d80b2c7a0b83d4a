// Where the notification finds the chart's icon and the chart itself: beside this program, as
// the install lays them out (worked out from its own folder, as the desktop entry's Exec is
// worked out from the prefix), or in the source tree when it runs from its build folder.
#pragma once

#include <string>

// The absolute path of an icon of 128 px, empty when there is none to send (then the theme's
// name alone is sent).
std::string InstalledIconPath();

// The absolute path of the chart program beside this one.
std::string InstalledChartPath();
