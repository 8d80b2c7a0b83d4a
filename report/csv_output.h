// The report as RFC 4180 CSV: a header row, then records, every line ending in CRLF.
#pragma once

#include <string>

#include "report/report.h"
#include "report/report_writer.h"

// Without a table of days: one record per person and cycle. With one: one record a day.
void WriteCsv(const Report& report, ReportWriter& out);

// One field, quoted when it holds a comma, a quote, CR or LF.
std::string CsvField(const std::string& text);

// User text (a name) as a spreadsheet takes it for text: one beginning with =, +, -, @, tab or
// CR would be read as a formula, so it gets a leading '. Numbers and dates are left as they are:
// the report makes them of digits, signs and slashes, and a spreadsheet is meant to read them as
// numbers.
std::string SpreadsheetSafe(const std::string& text);
