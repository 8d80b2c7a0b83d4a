// Today's date on the local clock.
#pragma once

#include "report/civil_date.h"

CivilDate LocalToday();
