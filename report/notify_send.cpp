// The sending half of the reminders: libnotify on the session bus, one notification a run.
#include <gio/gio.h>
#include <glib-unix.h>
#include <libnotify/notify.h>
#include <unistd.h>

#include <csignal>

#include "report/notify.h"
#include "report/notify_install.h"
#include "report/notify_replace.h"

namespace {

constexpr const char* kAppName = "Wavecycle";
constexpr const char* kServiceName = "org.freedesktop.Notifications";
// Held by the run that waits for a click. The service tells only the latest sender of a click
// or a close, so a run whose notification a later run replaced takes the name from it and so
// ends its wait.
constexpr const char* kWaiterName = "com.talvin.wavecycle.Reminder";
// The icon's name in the hicolor theme, and the desktop entry the install puts in place.
constexpr const char* kIcon = "wavecycle";
constexpr const char* kDesktopEntry = "wavecycle";
// A timer caught up at login can run before the desktop has started its notification service.
constexpr guint kServiceWaitSeconds = 60;
// A click is listened for while the notification is up, and no longer than this.
constexpr guint kClickWaitSeconds = 180;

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

// One wait on the main loop: for the service's name, then for a click. A stop signal (the
// session ending, Ctrl+C) ends either, and the run with it.
struct Wait {
    GMainLoop* loop = nullptr;
    bool stopped = false;
    bool appeared = false;
    bool clicked = false;
};

// Every caller is a source dispatched by the running loop, so no quit comes before its run.
void Finish(Wait& wait) {
    g_main_loop_quit(wait.loop);
}

gboolean OnStopSignal(gpointer data) {
    auto& wait = *static_cast<Wait*>(data);
    wait.stopped = true;
    Finish(wait);
    return G_SOURCE_CONTINUE;
}

gboolean OnTimeOut(gpointer data) {
    Finish(*static_cast<Wait*>(data));
    return G_SOURCE_REMOVE;
}

void OnServiceAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto& wait = *static_cast<Wait*>(data);
    wait.appeared = true;
    Finish(wait);
}

void OnClicked(NotifyNotification*, char*, gpointer data) {
    auto& wait = *static_cast<Wait*>(data);
    wait.clicked = true;
    Finish(wait);
}

void OnClosed(NotifyNotification*, gpointer data) {
    Finish(*static_cast<Wait*>(data));
}

// Runs the loop until something finishes the wait or `seconds` have passed.
void RunWait(Wait& wait, guint seconds) {
    const guint timeOut = g_timeout_add_seconds(seconds, OnTimeOut, &wait);
    g_main_loop_run(wait.loop);
    // Gone by itself when it fired; otherwise still there.
    if (GSource* source = g_main_context_find_source_by_id(nullptr, timeOut)) {
        g_source_destroy(source);
    }
}

// Whether a service owns the name now or takes it within the bound; one that can be started
// on demand is started.
bool ServiceOwned(GDBusConnection* bus, Wait& wait) {
    const guint watch =
        g_bus_watch_name_on_connection(bus, kServiceName, G_BUS_NAME_WATCHER_FLAGS_AUTO_START,
                                       OnServiceAppeared, nullptr, &wait, nullptr);
    RunWait(wait, kServiceWaitSeconds);
    g_bus_unwatch_name(watch);
    return wait.appeared;
}

void OnWaiterNameLost(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant*, gpointer data) {
    Finish(*static_cast<Wait*>(data));
}

// Takes the waiter's name from an earlier run, which then stops waiting; 0 when the bus refused
// it (then this run waits all the same, and only a later run's wait is not ended).
guint TakeWaiterName(GDBusConnection* bus, Wait& wait) {
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameLost", "/org/freedesktop/DBus",
        kWaiterName, G_DBUS_SIGNAL_FLAGS_NONE, OnWaiterNameLost, &wait, nullptr);
    // Replacing the holder, and letting a later run replace this one.
    constexpr guint32 kAllowReplacement = 0x1;
    constexpr guint32 kReplaceExisting = 0x2;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", kWaiterName, kAllowReplacement | kReplaceExisting),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply == nullptr) {
        g_dbus_connection_signal_unsubscribe(bus, subscription);
        return 0;
    }
    g_variant_unref(reply);
    return subscription;
}

bool ServerCan(GList* caps, const char* capability) {
    return g_list_find_custom(caps, capability, reinterpret_cast<GCompareFunc>(g_strcmp0)) !=
           nullptr;
}

// The chart outlives this run: GLib forks twice, so it is nobody's child, and a session of its
// own keeps it out of the run's signals.
void Detach(gpointer) {
    setsid();
}

std::string StartChart() {
    std::string chart = InstalledChartPath();
    if (chart.empty()) {
        return "the chart could not be started: this program's folder is unknown";
    }
    gchar* argv[] = {chart.data(), nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(g_get_home_dir(), argv, nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, Detach,
                       nullptr, nullptr, &error)) {
        std::string why = "the chart could not be started: " + OneLine(error);
        g_error_free(error);
        return why;
    }
    return {};
}

// Shows the notification, keeps its id, and waits for a click where the service offers clicks.
std::string ShowAndWait(GDBusConnection* bus, const std::vector<Reminder>& reminders,
                        const CivilDate& today, std::int32_t ahead, Wait& wait) {
    GList* caps = notify_get_server_caps();
    const bool markup = ServerCan(caps, "body-markup");
    const bool actions = ServerCan(caps, "actions");
    g_list_free_full(caps, g_free);

    NotifyNotification* notification = notify_notification_new(
        RemindersSummary(ahead).c_str(), RemindersBody(reminders, markup).c_str(), kIcon);
    notify_notification_set_hint(notification, "desktop-entry",
                                 g_variant_new_string(kDesktopEntry));
    // A file every service reads; the theme's name above is for those that look it up.
    const std::string icon = InstalledIconPath();
    if (!icon.empty()) {
        notify_notification_set_hint(notification, "image-path",
                                     g_variant_new_string(icon.c_str()));
    }
    g_object_set(notification, "id", static_cast<gint>(EarlierNotificationId(today)), nullptr);
    if (actions) {
        notify_notification_add_action(notification, "default", "Open the chart", OnClicked, &wait,
                                       nullptr);
        g_signal_connect(notification, "closed", G_CALLBACK(OnClosed), &wait);
    }
    const guint waiter = actions ? TakeWaiterName(bus, wait) : 0;
    std::string why;
    GError* error = nullptr;
    if (!notify_notification_show(notification, &error)) {
        why = (NoService(error) ? "no notification service answers on the session bus: "
                                : "the notification service refused the reminders: ") +
              OneLine(error);
        g_error_free(error);
    } else {
        gint id = 0;
        g_object_get(notification, "id", &id, nullptr);
        KeepNotificationId(today, static_cast<std::uint32_t>(id));
        if (actions) {
            RunWait(wait, kClickWaitSeconds);
            if (wait.clicked) {
                why = StartChart();
            }
        }
    }
    if (waiter != 0) {
        g_dbus_connection_signal_unsubscribe(bus, waiter);
    }
    g_object_unref(notification);
    return why;
}

}  // namespace

std::string SendReminders(const std::vector<Reminder>& reminders, const CivilDate& today,
                          std::int32_t ahead) {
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
    Wait wait;
    wait.loop = g_main_loop_new(nullptr, FALSE);
    guint signals[3] = {};
    int k = 0;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        signals[k++] = g_unix_signal_add(number, OnStopSignal, &wait);
    }

    std::string why;
    if (!notify_init(kAppName)) {
        why = "the notification library did not start";
    } else if (!ServiceOwned(bus, wait)) {
        if (!wait.stopped) {
            why = "no notification service answers on the session bus: none took " +
                  std::string(kServiceName) + " in " + std::to_string(kServiceWaitSeconds) + " s";
        }
    } else {
        why = ShowAndWait(bus, reminders, today, ahead, wait);
    }
    // Stopped while it waited: it did what it was asked until then.
    if (wait.stopped) {
        why.clear();
    }
    if (notify_is_initted()) {
        notify_uninit();
    }
    for (guint id : signals) {
        g_source_remove(id);
    }
    g_main_loop_unref(wait.loop);
    g_object_unref(bus);
    return why;
}
