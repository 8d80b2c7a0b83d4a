// The chart's three persons as the settings store holds them.
#pragma once

#include <string>
#include <vector>

#include "report/person.h"

// The exit code when the store exists but cannot be read (beside kExitOutputFailed's 1: either
// way there is no report).
inline constexpr int kExitStoreUnreadable = 1;

// "master", "slave 1" and "slave 2", with the defaults where the store holds nothing, all from
// one read of the store. Only reads: the store is never written, nor created when it is missing.
// False, with `error` naming the file and the reason, when the file exists but cannot be read:
// the defaults would pass for the user's dates.
bool StoredPersons(std::vector<Person>& persons, std::string& error);
