// The report for a terminal: aligned columns, the default report within 80 columns.
#pragma once

#include <string>

#include "report/report.h"

// The day's report, or the table of days when the report has one.
std::string TextOutput(const Report& report);
