// The date set as eight values, read and written in the order Day_0, disp_0, Day_1, ...
#include <cstdio>
#include <string>

#include "platform/registry_store.h"
#include "settings/date_text.h"
#include "settings/settings.h"

namespace {

std::string ValueName(const char* prefix, int entry) {
    return prefix + std::to_string(entry);
}

// The store's file as a line names it.
std::string FileName() {
    std::string file = platform::RegistryStoreFile();
    return file.empty() ? "the settings file" : file;
}

}  // namespace

StoreStatus LoadDateSet(EntryValues& month, EntryValues& day, EntryValues& year,
                        EntryValues& shown) {
    // One read for the eight values: a save by another program in between cannot mix two sets.
    const platform::RegistryReadSnapshot snapshot;
    for (int i = 0; i < kDateSetEntries; ++i) {
        LONG fields[3] = {kDefaultDay, kDefaultMonth, kDefaultYear};
        char text[kSettingTextBytes];
        if (ReadSetting(ValueName("Day_", i).c_str(), text, kProductName) == 1) {
            ParseDateText(text, fields);
        }
        day[i] = fields[0];
        month[i] = fields[1];
        year[i] = fields[2];

        shown[i] = kDefaultShown[i];
        if (ReadSetting(ValueName("disp_", i).c_str(), text, kProductName) == 1) {
            ParseNumberText(text, shown[i]);
        }
    }
    return snapshot.Status();
}

void KeepUnreadableStore(const StoreStatus& status) {
    if (status.found == StoreStatus::Found::Failed) {
        std::fprintf(stderr,
                     "Wavecycle: could not read the dates in %s: %s; the defaults are shown.\n",
                     FileName().c_str(), status.reason.c_str());
        return;
    }
    if (status.found != StoreStatus::Found::Unreadable) {
        return;
    }
    std::string why;
    const std::string copy = platform::KeepUnreadableRegistryStore(why);
    if (copy.empty() && why.empty()) {
        return;  // readable by now: mended by hand in the meantime
    }
    const std::string file = FileName();
    if (copy.empty()) {
        std::fprintf(stderr,
                     "Wavecycle: could not read the dates in %s: %s; the defaults are shown, and "
                     "the file could not be copied aside: %s.\n",
                     file.c_str(), status.reason.c_str(), why.c_str());
        return;
    }
    std::fprintf(stderr,
                 "Wavecycle: could not read the dates in %s: %s; it is kept as %s and the "
                 "defaults are shown.\n",
                 file.c_str(), status.reason.c_str(), copy.c_str());
}

bool SaveDateSet(const EntryValues& month, const EntryValues& day, const EntryValues& year,
                 const EntryValues& shown) {
    // The eight values as one replace of the file: a crash in the middle leaves the old set.
    platform::RegistryWriteBatch batch;
    std::string reason;
    for (int i = 0; i < kDateSetEntries; ++i) {
        const std::string date = FormatDateText(day[i], month[i], year[i]);
        const std::string flag = FormatNumberText(shown[i]);
        for (auto [name, text] :
             {std::pair{ValueName("Day_", i), date}, std::pair{ValueName("disp_", i), flag}}) {
            if (WriteSetting(name.c_str(), text.c_str(), kProductName) == 0 && reason.empty()) {
                reason = platform::LastRegistryWriteError();
                if (reason.empty()) {
                    reason = "the value " + name + " was refused";
                }
            }
        }
    }
    // A set with a value missing is not written at all.
    if (reason.empty() && batch.Commit()) {
        return true;
    }
    if (reason.empty()) {
        reason = platform::LastRegistryWriteError();
    }
    const std::string file = FileName();
    std::fprintf(stderr,
                 "Wavecycle: could not save the dates to %s: %s; this run's changes may be lost.\n",
                 file.c_str(), reason.c_str());
    return false;
}
