// The report as RFC 4180 CSV: a header row, then records, every line ending in CRLF.
#pragma once

#include <string>

#include "report/report.h"
#include "report/report_writer.h"

// Without a table of days: one record per person and cycle. With one: one record a day.
void WriteCsv(const Report& report, ReportWriter& out);

// One field, quoted when it holds a comma, a quote, CR or LF.
std::string CsvField(const std::string& text);
