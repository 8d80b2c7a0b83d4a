// A notification service that offers neither clicks nor body markup, as the plainest servers do:
// it owns the name, answers GetCapabilities with "body" alone and takes every Notify. Ends on
// SIGTERM.
#include <gio/gio.h>
#include <glib-unix.h>

#include <csignal>

namespace {

// Answers the four declared notification methods from a GLib main loop. GDBus checks incoming
// calls against this XML before they reach OnCall, and the replies there must match its out
// arguments, so the two change together. No signals are declared, and none are emitted.
constexpr const char* kInterface =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
    "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/></method>"
    "</interface></node>";

// Incremented before use, so the first id is 1. It needs no lock because OnCall runs on the main
// loop's thread.
guint32 s_lastId = 0;

void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
            GVariant*, GDBusMethodInvocation* invocation, gpointer) {
    if (g_strcmp0(method, "GetCapabilities") == 0) {
        const gchar* caps[] = {"body", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (g_strcmp0(method, "Notify") == 0) {
        // The arguments are not read, so a call that names a notification to replace still gets a
        // new id.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++s_lastId));
    } else if (g_strcmp0(method, "GetServerInformation") == 0) {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "plain", "wavecycle tests", "1", "1.2"));
    } else {
        // CloseNotification lands here: it has no out arguments, so a null value gives the empty
        // reply its caller waits for.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

// The property handlers stay null because the interface declares no properties.
const GDBusInterfaceVTable kVtable = {OnCall, nullptr, nullptr, {}};

// Runs as a main loop source, not inside a signal handler, so calling GLib here is allowed.
gboolean OnTerm(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    // Registered before the name is requested, so a client that sees the name owned finds the
    // object already there.
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0],
                                      &kVtable, nullptr, nullptr, nullptr);
    g_bus_own_name_on_connection(bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                 nullptr, nullptr, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, OnTerm, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    return 0;
}
