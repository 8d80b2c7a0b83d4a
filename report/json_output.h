// The report as one JSON document of a fixed shape (the README describes it).
#pragma once

#include <string>

#include "report/report.h"

std::string JsonOutput(const Report& report);
