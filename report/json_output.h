// The report as one JSON document of a fixed shape (the README describes it).
#pragma once

#include <string>

#include "report/report.h"
#include "report/report_writer.h"

void WriteJson(const Report& report, ReportWriter& out);
