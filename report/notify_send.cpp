// The sending half of the reminders: libnotify on the session bus.
#include <gio/gio.h>
#include <libnotify/notify.h>

#include "report/notify.h"

namespace {

constexpr const char* kAppName = "Wavecycle";
// The icon the install puts in the hicolor theme, and the desktop entry it installs.
constexpr const char* kIcon = "wavecycle";
constexpr const char* kDesktopEntry = "wavecycle";

// GLib's message on one line, without the D-Bus error name a remote error carries.
std::string OneLine(GError* error) {
    g_dbus_error_strip_remote_error(error);
    std::string text = error->message;
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

// Nobody owns the notification name and nothing could be started for it, or it did not answer.
bool NoService(const GError* error) {
    if (error->domain != G_DBUS_ERROR) {
        return false;
    }
    switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string SendReminders(const std::vector<Reminder>& reminders) {
    if (reminders.empty()) {
        return {};
    }
    // Asked first, so that a missing bus is told apart from a missing service. libnotify
    // shares this connection.
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::string why = "no D-Bus session bus to send the reminders on: " + OneLine(error);
        g_error_free(error);
        return why;
    }
    std::string why;
    if (!notify_init(kAppName)) {
        why = "the notification library did not start";
    }
    for (const Reminder& reminder : reminders) {
        if (!why.empty()) {
            break;
        }
        NotifyNotification* notification = notify_notification_new(
            ReminderSummary(reminder).c_str(), ReminderBody(reminder).c_str(), kIcon);
        notify_notification_set_hint(notification, "desktop-entry",
                                     g_variant_new_string(kDesktopEntry));
        if (!notify_notification_show(notification, &error)) {
            why = (NoService(error) ? "no notification service answers on the session bus: "
                                    : "the notification service refused a reminder: ") +
                  OneLine(error);
            g_clear_error(&error);
        }
        g_object_unref(notification);
    }
    if (notify_is_initted()) {
        notify_uninit();
    }
    g_object_unref(bus);
    return why;
}
