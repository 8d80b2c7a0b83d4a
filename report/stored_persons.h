// The chart's three persons as the settings store holds them.
#pragma once

#include <vector>

#include "report/person.h"

// "master", "slave 1" and "slave 2", with the defaults where the store holds nothing. Only
// reads: the store is never written, nor created when it is missing.
std::vector<Person> StoredPersons();
