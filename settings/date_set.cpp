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

}  // namespace

void LoadDateSet(EntryValues& month, EntryValues& day, EntryValues& year, EntryValues& shown) {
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
}

bool SaveDateSet(const EntryValues& month, const EntryValues& day, const EntryValues& year,
                 const EntryValues& shown) {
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
    if (reason.empty()) {
        return true;
    }
    std::string file = platform::RegistryStoreFile();
    std::fprintf(stderr,
                 "Wavecycle: could not save the dates to %s: %s; this run's changes may be lost.\n",
                 file.empty() ? "the settings file" : file.c_str(), reason.c_str());
    return false;
}
