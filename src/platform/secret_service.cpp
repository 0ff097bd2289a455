#include "platform/secret_service.hpp"

#include <memory>
#include <mutex>

// The calls by D-Bus object path (secret-paths.h) stand behind this switch;
// they have not changed since libsecret 0.18.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include "platform/lazy_glib.hpp"

namespace tov::platform {
namespace {

const SecretSchema& schema() {
  static const SecretSchema value = [] {
    SecretSchema s{};
    s.name = "org.tolvane.SignIn";
    s.flags = SECRET_SCHEMA_NONE; // the schema name takes part in every match
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"namespace", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[2] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return value;
}

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct TableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Table = std::unique_ptr<GHashTable, TableUnref>;

struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

KeyringError error_of(GError* raw, KeyringFailure otherwise) {
  ErrorPtr error(raw);
  if (!error)
    return {otherwise, "the Secret Service gave no reason"};
  KeyringFailure kind = otherwise;
  if (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
    kind = KeyringFailure::locked;
  return {kind, error->message ? error->message : "the Secret Service gave no reason"};
}

// The keys and values must outlive the table: it only points at them.
Table attributes(std::initializer_list<std::pair<const char*, const std::string*>> pairs) {
  Table table(g_hash_table_new(TOV_GIO(g_str_hash), TOV_GIO(g_str_equal)));
  for (const auto& [name, value] : pairs)
    g_hash_table_insert(table.get(), const_cast<char*>(name), const_cast<char*>(value->c_str()));
  return table;
}

struct StrvFree {
  void operator()(gchar** strv) const { g_strfreev(strv); }
};
using Paths = std::unique_ptr<gchar*, StrvFree>;

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

struct GFree {
  void operator()(gchar* text) const { g_free(text); }
};
using Text = std::unique_ptr<gchar, GFree>;

// Signals the Secret Service sends (items created, properties changed) wait
// for a GLib main loop on the default context; this program runs none, so
// they are dispatched here after each call instead of piling up.
void drain_signals() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

KeyringResult<GObjectPtr<SecretService>> connect() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr)
    return std::unexpected(error_of(error, KeyringFailure::unavailable));
  return GObjectPtr<SecretService>(service);
}

// A property read from the service itself. NOTE: libsecret's own getters
// answer from a cache that only a running GLib main loop keeps current, and
// this program runs none, so a keyring locked after start-up would still read
// as unlocked there.
KeyringResult<Variant> property(SecretService* service, const char* path, const char* interface,
                                const char* name) {
  GDBusProxy* proxy = G_DBUS_PROXY(service);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy), path,
      "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr)
    return std::unexpected(error_of(error, KeyringFailure::failed));
  Variant owned(reply);
  GVariant* inner = nullptr;
  g_variant_get(reply, "(v)", &inner);
  return Variant(inner);
}

// The default keyring's object path, refused when locked: writing into a
// locked keyring would make the Secret Service prompt for its password.
KeyringResult<std::string> unlocked_default(SecretService* service) {
  GError* error = nullptr;
  Text path(secret_service_read_alias_dbus_path_sync(service, SECRET_COLLECTION_DEFAULT, nullptr, &error));
  if (error != nullptr)
    return std::unexpected(error_of(error, KeyringFailure::failed));
  if (!path)
    return std::unexpected(
        KeyringError{KeyringFailure::unavailable, "the Secret Service has no default keyring"});
  auto locked = property(service, path.get(), "org.freedesktop.Secret.Collection", "Locked");
  if (!locked)
    return std::unexpected(std::move(locked).error());
  if (!g_variant_is_of_type(locked->get(), G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(locked->get()))
    return std::unexpected(KeyringError{KeyringFailure::locked, "the default keyring is locked"});
  return std::string(path.get());
}

struct Found {
  Paths unlocked;
  Paths locked;
};

// The matching items, split by the service into unlocked and locked ones.
// Nothing is unlocked on the way (that would prompt).
KeyringResult<Found> search(SecretService* service, GHashTable* match) {
  gchar** unlocked = nullptr;
  gchar** locked = nullptr;
  GError* error = nullptr;
  if (!secret_service_search_for_dbus_paths_sync(service, &schema(), match, nullptr, &unlocked, &locked,
                                                 &error)) {
    g_strfreev(unlocked);
    g_strfreev(locked);
    return std::unexpected(error_of(error, KeyringFailure::failed));
  }
  return Found{Paths(unlocked), Paths(locked)};
}

bool any(const Paths& paths) {
  return paths && *paths;
}

Table entry_attributes(const KeyringEntry& entry) {
  return attributes({{"service", &entry.service}, {"namespace", &entry.ns}, {"account", &entry.account}});
}

std::optional<std::string> account_of(SecretService* service, const char* path) {
  auto found = property(service, path, "org.freedesktop.Secret.Item", "Attributes");
  if (!found || !g_variant_is_of_type(found->get(), G_VARIANT_TYPE("a{ss}")))
    return std::nullopt;
  const gchar* account = nullptr;
  if (!g_variant_lookup(found->get(), "account", "&s", &account) || account == nullptr)
    return std::nullopt;
  return std::string(account);
}

// One call at a time: the main context is drained by one thread, and the
// shared Secret Service object is never used from two threads at once.
// Without libsecret (it is opened on the first call) there is no keyring.
template <class Fn> auto serialized(Fn&& fn) -> decltype(fn()) {
  if (!secret_library().available())
    return std::unexpected(KeyringError{KeyringFailure::unavailable, secret_library().unavailable_text()});
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  auto result = fn();
  drain_signals();
  return result;
}

KeyringResult<void> call_probe() {
  auto service = connect();
  if (!service)
    return std::unexpected(std::move(service).error());
  auto collection = unlocked_default(service->get());
  if (!collection)
    return std::unexpected(std::move(collection).error());
  return {};
}

KeyringResult<std::optional<std::string>> call_read(const KeyringEntry& entry) {
  auto service = connect();
  if (!service)
    return std::unexpected(std::move(service).error());
  Table match = entry_attributes(entry);
  auto found = search(service->get(), match.get());
  if (!found)
    return std::unexpected(std::move(found).error());
  if (!any(found->unlocked)) {
    if (any(found->locked))
      return std::unexpected(KeyringError{KeyringFailure::locked, "the entry is locked"});
    return std::optional<std::string>{};
  }
  GError* error = nullptr;
  GObjectPtr<SecretItem> item(secret_item_new_for_dbus_path_sync(service->get(), found->unlocked.get()[0],
                                                                 SECRET_ITEM_LOAD_SECRET, nullptr, &error));
  if (!item)
    return std::unexpected(error_of(error, KeyringFailure::failed));
  ValuePtr value(secret_item_get_secret(item.get()));
  if (!value)
    return std::unexpected(KeyringError{KeyringFailure::failed, "the entry's secret did not load"});
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  return std::optional<std::string>(std::string(bytes, length));
}

KeyringResult<void> call_write(const KeyringEntry& entry, std::string_view label, std::string_view secret) {
  auto service = connect();
  if (!service)
    return std::unexpected(std::move(service).error());
  auto collection = unlocked_default(service->get());
  if (!collection)
    return std::unexpected(std::move(collection).error());
  Table match = entry_attributes(entry);
  // The value keeps its copy in non-swappable memory and wipes it when freed.
  ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  std::string label_text(label);
  GError* error = nullptr;
  if (!secret_service_store_sync(service->get(), &schema(), match.get(), collection->c_str(),
                                 label_text.c_str(), value.get(), nullptr, &error))
    return std::unexpected(error_of(error, KeyringFailure::failed));
  return {};
}

KeyringResult<void> call_delete(const KeyringEntry& entry) {
  auto service = connect();
  if (!service)
    return std::unexpected(std::move(service).error());
  // By service and account alone, as the listing finds entries: an entry whose
  // namespace was written otherwise (by hand, by another tool) is still the
  // account's, and a removal that left it behind would be told as done.
  Table match = attributes({{"service", &entry.service}, {"account", &entry.account}});
  auto found = search(service->get(), match.get());
  if (!found)
    return std::unexpected(std::move(found).error());
  // Deleting from a locked keyring would prompt for its password.
  if (any(found->locked))
    return std::unexpected(KeyringError{KeyringFailure::locked, "the entry is locked"});
  for (gchar** path = found->unlocked.get(); path != nullptr && *path != nullptr; ++path) {
    GError* error = nullptr;
    if (!secret_service_delete_item_dbus_path_sync(service->get(), *path, nullptr, &error))
      return std::unexpected(error_of(error, KeyringFailure::failed));
  }
  return {};
}

KeyringResult<std::vector<std::string>> call_list(std::string_view service_name, std::string_view ns) {
  auto service = connect();
  if (!service)
    return std::unexpected(std::move(service).error());
  std::string service_text(service_name);
  std::string ns_text(ns);
  // No namespace: every entry of the service, whichever data folder made it.
  Table match = ns.empty() ? attributes({{"service", &service_text}})
                           : attributes({{"service", &service_text}, {"namespace", &ns_text}});
  auto found = search(service->get(), match.get());
  if (!found)
    return std::unexpected(std::move(found).error());
  std::vector<std::string> accounts;
  for (const Paths* paths : {&found->unlocked, &found->locked})
    for (gchar** path = paths->get(); path != nullptr && *path != nullptr; ++path)
      if (auto account = account_of(service->get(), *path))
        accounts.push_back(std::move(*account));
  return accounts;
}

} // namespace

KeyringResult<void> keyring_probe() {
  return serialized([&] { return call_probe(); });
}

KeyringResult<std::optional<std::string>> keyring_read(const KeyringEntry& entry) {
  return serialized([&] { return call_read(entry); });
}

KeyringResult<void> keyring_write(const KeyringEntry& entry, std::string_view label,
                                  std::string_view secret) {
  return serialized([&] { return call_write(entry, label, secret); });
}

KeyringResult<void> keyring_delete(const KeyringEntry& entry) {
  return serialized([&] { return call_delete(entry); });
}

KeyringResult<std::vector<std::string>> keyring_list(std::string_view service, std::string_view ns) {
  return serialized([&] { return call_list(service, ns); });
}

} // namespace tov::platform
