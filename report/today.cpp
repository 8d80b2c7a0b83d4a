/*
 * Converts the system clock to the local calendar date, falling back to 1 January 1970 if that
 * fails.
 */
#include "report/today.h"

#include <ctime>

CivilDate LocalToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return CivilDate{1970, 1, 1};
    }
    // tm_year counts from 1900 and tm_mon from 0.
    return CivilDate{std::int64_t{local.tm_year} + 1900, local.tm_mon + 1, local.tm_mday};
}
