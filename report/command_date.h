// Dates typed on the command line, read strictly: the day and the month as digits, the year as
// digits with an optional sign, separated by "/", nothing else, and a real date.
#pragma once

#include <string>
#include <string_view>

#include "report/civil_date.h"

// Empty when `text` is such a date, which is then in `date`; otherwise what is wrong with it,
// quoting the text. The year fits 32 bits, as the model's dates do.
std::string ParseCommandDate(std::string_view text, CivilDate& date);
