// A stand-in for a desktop panel in tests: owns org.kde.StatusNotifierWatcher on the session
// bus and prints the bus name of every StatusNotifierItem that registers, one per line.
#include <gio/gio.h>

#include <cstdio>

namespace {

// Introspection data for the watcher: both methods take one string and return nothing, and both
// properties are read-only. Only its first interface is registered, in acquired().
constexpr const char* kInterface = R"xml(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)xml";

void method(GDBusConnection*, const char* sender, const char*, const char*, const char* name,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  if (g_str_equal(name, "RegisterStatusNotifierItem")) {
    const char* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    // An item may register with an object path rather than a bus name; in that case the caller's
    // unique bus name is printed in its place.
    std::printf("%s\n", service[0] == '/' ? sender : service);
    std::fflush(stdout);
  }
  // Every call, RegisterStatusNotifierHost included, gets an empty reply, so hosts are accepted
  // and otherwise ignored.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                   GError**, gpointer) {
  // Always reports a host as present; any other property, here ProtocolVersion, reads 0.
  if (g_str_equal(name, "IsStatusNotifierHostRegistered")) return g_variant_new_boolean(TRUE);
  return g_variant_new_int32(0);
}

void acquired(GDBusConnection* bus, const char*, gpointer) {
  static const GDBusInterfaceVTable vtable{&method, &property, nullptr, {}};
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable,
                                    nullptr, nullptr, nullptr);
  g_dbus_node_info_unref(info);
}

}  // namespace

int main() {
  // acquired() runs only once this process owns the name, so the watcher object is registered only
  // then; losing the name has no handler.
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                 &acquired, nullptr, nullptr, nullptr, nullptr);
  // Dispatches bus calls until the process is killed.
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
