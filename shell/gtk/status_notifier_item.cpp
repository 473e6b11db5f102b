/*
 * Publishes the menu-bar icon on the session bus as two objects: the item at kItemPath and its
 * one-entry menu at kMenuPath, both served from one parsed XML description. The owner calls
 * publish() first; after that the bus calls item_method/item_property and
 * menu_method/menu_property with this object as `self`, and the watcher callbacks report the
 * StatusNotifierWatcher coming and going. The set_* methods keep the picture, title and tooltip in
 * fields that item_property reads, and each emits a signal so panels read them again. Clicks and
 * menu choices leave only through the Handlers given at construction.
 */
#include "gtk/status_notifier_item.h"

#include <unistd.h>

#include "app_identity.h"
#include "gtk/png_picture.h"

namespace quibly::shell {
namespace {

// Object paths for the two registrations; the Menu property answers kMenuPath, so the two must
// agree.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
// Used as both the watcher's bus name and its interface name.
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr gint32 kQuitItem = 1;  // the menu's one item; 0 is its root

constexpr const char* kInterfaces = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewIcon"/>
    <signal name="NewTitle"/>
    <signal name="NewToolTip"/>
    <signal name="XAyatanaNewLabel"><arg type="s"/><arg type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="as" direction="in"/>
      <arg type="u" direction="out"/><arg type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" direction="in"/><arg type="as" direction="in"/>
      <arg type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" direction="in"/><arg type="ai" direction="out"/>
    </method>
    <method name="AboutToShow"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
    <method name="AboutToShowGroup">
      <arg type="ai" direction="in"/><arg type="ai" direction="out"/><arg type="ai" direction="out"/>
    </method>
    <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
    <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
  </interface>
</node>)xml";

// Parsed on the first call and kept for the life of the process. publish() relies on the XML
// order: interfaces[0] is the item, interfaces[1] the menu.
GDBusNodeInfo* interfaces() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
  return info;
}

// The properties of one menu entry: the root holds the quit item.
GVariant* menu_entry_properties(gint32 id) {
  // Returns a floating a{sv}. Id 0 gets only children-display; every other id, not just kQuitItem,
  // gets the quit entry's label, enabled and visible.
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  if (id == 0) {
    g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
  } else {
    const std::string label(kQuitMenuText);
    g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(label.c_str()));
    g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&properties, "{sv}", "visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&properties);
}

// Layout with revision 1: root id 0 holding one child, the quit entry, wrapped as a variant with
// an empty child list of its own. The whole tree is answered whatever parent, depth or property
// names the caller asks for.
GVariant* menu_layout() {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  GVariant* quit = g_variant_new("(i@a{sv}@av)", kQuitItem, menu_entry_properties(kQuitItem),
                                 g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
  g_variant_builder_add(&children, "v", quit);
  return g_variant_new("(u(i@a{sv}av))", 1u, 0, menu_entry_properties(0), &children);
}

// Cairo's native-endian premultiplied ARGB to the protocol's straight ARGB in network order.
std::vector<std::uint8_t> network_argb(GdkPixbuf* pixbuf) {
  // Each pixel is written as four bytes A, R, G, B in that memory order. Pixbufs without alpha get
  // 255. Rows start at y * stride, because rows may be padded past width * channels. Example: a
  // 2×2 picture gives 16 bytes.
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<std::uint8_t> argb;
  argb.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      argb.insert(argb.end(), {static_cast<std::uint8_t>(alpha ? p[3] : 255), p[0], p[1], p[2]});
    }
  }
  return argb;
}

}  // namespace

// The bus is referenced here and released in the destructor. popup_menu_ is built from handlers_
// after the move, so both menus report through the same menu_chosen.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, Handlers handlers)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      handlers_(std::move(handlers)),
      popup_menu_(handlers_.menu_chosen) {
  // A per-process counter keeps names unique when more than one item exists. For example, process
  // 4242 names its first item "org.kde.StatusNotifierItem-4242-1".
  static int count = 0;
  bus_name_ =
      "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++count);
}

// Undoes publish() in reverse order. A zero id means that step never happened and is skipped, so
// destroying an unpublished item only drops the bus reference.
StatusNotifierItem::~StatusNotifierItem() {
  if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
  if (name_owner_) g_bus_unown_name(name_owner_);
  if (menu_registration_) g_dbus_connection_unregister_object(bus_, menu_registration_);
  if (item_registration_) g_dbus_connection_unregister_object(bus_, item_registration_);
  g_object_unref(bus_);
}

// The menu is registered only after the item succeeds. So a zero menu_registration_ covers either
// failure, and `failure` holds the error of whichever call failed. On failure the caller drops
// this object, and the destructor unregisters the item if it was made.
bool StatusNotifierItem::publish(std::string* error) {
  static const GDBusInterfaceVTable item_vtable{&item_method, &item_property, nullptr, {}};
  static const GDBusInterfaceVTable menu_vtable{&menu_method, &menu_property, nullptr, {}};
  GError* failure = nullptr;
  item_registration_ = g_dbus_connection_register_object(
      bus_, kItemPath, interfaces()->interfaces[0], &item_vtable, this, nullptr, &failure);
  if (item_registration_) {
    menu_registration_ = g_dbus_connection_register_object(
        bus_, kMenuPath, interfaces()->interfaces[1], &menu_vtable, this, nullptr, &failure);
  }
  if (!menu_registration_) {
    *error = std::string("cannot put the menu-bar icon on the bus: ") + failure->message;
    g_error_free(failure);
    return false;
  }
  // The name is requested with no callbacks, so whether it is actually acquired is not observed
  // here.
  name_owner_ = g_bus_own_name_on_connection(bus_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                             nullptr, nullptr, nullptr, nullptr);
  // GDBus calls one of the two callbacks once the watcher's state is known, then again on each
  // change. This is what drives Handlers::watcher_changed.
  watcher_watch_ =
      g_bus_watch_name_on_connection(bus_, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     &watcher_appeared, &watcher_vanished, this, nullptr);
  return true;
}

void StatusNotifierItem::watcher_appeared(GDBusConnection* bus, const char*, const char*,
                                          gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  // Registers again on every appearance, so a restarted watcher learns of the item. The reply is
  // not awaited and is ignored.
  g_dbus_connection_call(bus, kWatcher, "/StatusNotifierWatcher", kWatcher,
                         "RegisterStatusNotifierItem",
                         g_variant_new("(s)", item->bus_name_.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  item->handlers_.watcher_changed(true);
}

void StatusNotifierItem::watcher_vanished(GDBusConnection*, const char*, gpointer self) {
  static_cast<StatusNotifierItem*>(self)->handlers_.watcher_changed(false);
}

// A PNG that fails to decode returns false and leaves the previous picture in place. Otherwise
// NewIcon tells panels to read IconPixmap again.
bool StatusNotifierItem::set_picture(std::span<const unsigned char> png) {
  GdkPixbuf* pixbuf = pixbuf_from_png(png);
  if (pixbuf == nullptr) return false;
  picture_width_ = gdk_pixbuf_get_width(pixbuf);
  picture_height_ = gdk_pixbuf_get_height(pixbuf);
  picture_argb_ = network_argb(pixbuf);
  g_object_unref(pixbuf);
  emit("NewIcon", nullptr);
  return true;
}

bool StatusNotifierItem::set_title(std::string_view title) {
  title_ = title;
  // Carries the new label and an empty second string, matching the XAyatanaNewLabel signal's two
  // arguments.
  emit("XAyatanaNewLabel", g_variant_new("(ss)", title_.c_str(), ""));
  return true;
}

bool StatusNotifierItem::set_tooltip(std::string_view tooltip) {
  tooltip_ = tooltip;
  emit("NewToolTip", nullptr);
  return true;
}

void StatusNotifierItem::emit(const char* signal, GVariant* parameters) {
  // A null destination broadcasts the signal to every listener on the bus.
  g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, "org.kde.StatusNotifierItem", signal,
                                parameters, nullptr);
}

// Returns a floating list: empty until a picture is set, otherwise one entry of width, height and
// the byte array.
GVariant* StatusNotifierItem::pixmaps() const {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  if (!picture_argb_.empty()) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, picture_argb_.data(),
                                                picture_argb_.size(), 1);
    g_variant_builder_add(&list, "(ii@ay)", picture_width_, picture_height_, bytes);
  }
  return g_variant_builder_end(&list);
}

// Answers each property from constants or the stored fields. An unknown name returns null.
GVariant* StatusNotifierItem::item_property(GDBusConnection*, const char*, const char*, const char*,
                                            const char* property, GError**, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  const std::string name(property);
  const std::string product(kProductName);
  if (name == "Category") return g_variant_new_string("Communications");
  if (name == "Id") return g_variant_new_string(std::string(kBundleIdentifier).c_str());
  if (name == "Title") return g_variant_new_string(product.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  // An empty IconName leaves IconPixmap as the only picture source.
  if (name == "IconName") return g_variant_new_string("");
  if (name == "IconPixmap") return item->pixmaps();
  if (name == "ToolTip") {
    // The tooltip tuple carries an empty icon name, the current pixmaps, tooltip_ as its title and
    // an empty description.
    return g_variant_new("(s@a(iiay)ss)", "", item->pixmaps(), item->tooltip_.c_str(), "");
  }
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(kMenuPath);
  if (name == "XAyatanaLabel") return g_variant_new_string(item->title_.c_str());
  return nullptr;
}

void StatusNotifierItem::item_method(GDBusConnection*, const char*, const char*, const char*,
                                     const char* method, GVariant* parameters,
                                     GDBusMethodInvocation* invocation, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  const std::string name(method);
  // Every method gets its empty reply first. Scroll is only acknowledged, and SecondaryActivate is
  // read but acted on by neither branch below.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (name == "Scroll") return;
  gint32 x = 0;
  gint32 y = 0;
  // Activate, SecondaryActivate and ContextMenu all carry (ii). The only other method is Scroll,
  // which returned above.
  g_variant_get(parameters, "(ii)", &x, &y);
  if (name == "Activate") item->handlers_.activated(x, y);
  // The menu opens at the point the panel gave.
  if (name == "ContextMenu") item->popup_menu_.pop_up_under({x, y, 1, 1});
}

GVariant* StatusNotifierItem::menu_property(GDBusConnection*, const char*, const char*, const char*,
                                            const char* property, GError**, gpointer) {
  const std::string name(property);
  // Version 3 of the dbusmenu protocol, with left-to-right text, normal status and no extra icon
  // theme paths.
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

void StatusNotifierItem::menu_method(GDBusConnection*, const char*, const char*, const char*,
                                     const char* method, GVariant* parameters,
                                     GDBusMethodInvocation* invocation, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  const std::string name(method);
  if (name == "GetLayout") {
    g_dbus_method_invocation_return_value(invocation, menu_layout());
  } else if (name == "GetGroupProperties") {
    GVariantBuilder entries;
    g_variant_builder_init(&entries, G_VARIANT_TYPE("a(ia{sv})"));
    for (const gint32 id : {0, kQuitItem}) {
      g_variant_builder_add(&entries, "(i@a{sv})", id, menu_entry_properties(id));
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &entries));
  } else if (name == "GetProperty") {
    gint32 id = 0;
    const char* key = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &key);
    // Takes ownership of the floating dict so it can be released after the lookup. For example,
    // (1, "label") answers the quit text, while (0, "label") finds nothing and answers "".
    GVariant* properties = g_variant_ref_sink(menu_entry_properties(id));
    GVariant* value = g_variant_lookup_value(properties, key, nullptr);
    g_variant_unref(properties);
    if (value == nullptr) value = g_variant_new_string("");
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
  } else if (name == "Event") {
    gint32 id = 0;
    const char* event = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    // Only a "clicked" event on the quit entry counts. The reply goes out before menu_chosen runs,
    // so the panel is answered whatever the handler then does.
    const bool clicked = id == kQuitItem && std::string(event) == "clicked";
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (clicked) item->handlers_.menu_chosen(std::string(kQuitMenuItem));
  } else if (name == "EventGroup") {
    // An empty list of ids that had errors.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  } else if (name == "AboutToShow") {
    // FALSE: the layout does not need to be fetched again before the menu shows.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else {
    // The remaining method, AboutToShowGroup, answers two empty id lists.
    GVariant* none = g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0);
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(@ai@ai)", none, g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  }
}

}  // namespace quibly::shell
