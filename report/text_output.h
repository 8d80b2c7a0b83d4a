// The report for a terminal: aligned columns, the default report within 80 columns.
#pragma once

#include "report/report.h"
#include "report/report_writer.h"

// The day's report, or the table of days when the report has one.
void WriteText(const Report& report, ReportWriter& out);
