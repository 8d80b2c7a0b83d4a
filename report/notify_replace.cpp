#include "report/notify_replace.h"

#include <glib.h>

#include <cstdlib>
#include <string>

namespace {

std::string IdFile() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') {
        return {};
    }
    return std::string(runtime) + "/wavecycle-reminder-id";
}

}  // namespace

std::uint32_t EarlierNotificationId(const CivilDate& day) {
    const std::string file = IdFile();
    gchar* text = nullptr;
    if (file.empty() || !g_file_get_contents(file.c_str(), &text, nullptr, nullptr)) {
        return 0;
    }
    // "D/M/Y ID": the day first, so that another day's id is not taken.
    const std::string kept(text);
    g_free(text);
    const std::string prefix = DateText(day) + " ";
    if (!kept.starts_with(prefix)) {
        return 0;
    }
    std::string digits = kept.substr(prefix.size());
    if (digits.ends_with('\n')) {
        digits.pop_back();
    }
    guint64 id = 0;
    if (!g_ascii_string_to_unsigned(digits.c_str(), 10, 1, G_MAXUINT32, &id, nullptr)) {
        return 0;
    }
    return static_cast<std::uint32_t>(id);
}

void KeepNotificationId(const CivilDate& day, std::uint32_t id) {
    const std::string file = IdFile();
    if (file.empty() || id == 0) {
        return;
    }
    const std::string text = DateText(day) + " " + std::to_string(id) + "\n";
    // A new file of a random name renamed over the old one: never written through a link. Not
    // kept is no fault: the next run only adds a notification instead of replacing it.
    g_file_set_contents_full(file.c_str(), text.data(), static_cast<gssize>(text.size()),
                             G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr);
}
