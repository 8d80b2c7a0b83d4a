// The printable sheet (cairo): PDF with a page for every four persons, each page written out as
// soon as it is drawn; SVG and PNG of the first page.
#pragma once

#include "report/options.h"
#include "report/report.h"
#include "report/report_writer.h"

#include <string>

// `days` 0 for the date's month, else the sheet's days from the date. Cairo's reason when it
// could not draw, else empty (a failed write is the writer's to tell).
std::string WriteSheet(const Report& report, const Options& options, std::int32_t days,
                       ReportWriter& out);
