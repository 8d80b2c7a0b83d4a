// The id of the day's notification, kept in the runtime folder, so that a second run on the
// same day replaces the notification instead of adding one. The folder goes at logout, and with
// it an id the next session's service would give to someone else's notification.
#pragma once

#include <cstdint>

#include "report/civil_date.h"

// The id sent for `day`, 0 when there is none (another day's, no runtime folder).
std::uint32_t EarlierNotificationId(const CivilDate& day);

// Keeps `id` as the one for `day`; without a runtime folder nothing is kept.
void KeepNotificationId(const CivilDate& day, std::uint32_t id);
