#include "platform/secret_service.hpp"

#include <memory>

#include <libsecret/secret.h>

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

struct ListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ListFree>;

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
  Table table(g_hash_table_new(g_str_hash, g_str_equal));
  for (const auto& [name, value] : pairs)
    g_hash_table_insert(table.get(), const_cast<char*>(name), const_cast<char*>(value->c_str()));
  return table;
}

KeyringResult<GObjectPtr<SecretService>> connect() {
  GError* error = nullptr;
  auto flags = static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION | SECRET_SERVICE_LOAD_COLLECTIONS);
  SecretService* service = secret_service_get_sync(flags, nullptr, &error);
  if (service == nullptr)
    return std::unexpected(error_of(error, KeyringFailure::unavailable));
  return GObjectPtr<SecretService>(service);
}

// The default keyring, refused when locked: writing into a locked keyring
// would make the Secret Service prompt for its password.
KeyringResult<GObjectPtr<SecretCollection>> unlocked_default(SecretService* service) {
  GError* error = nullptr;
  SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, nullptr, &error);
  if (collection == nullptr) {
    if (error != nullptr)
      return std::unexpected(error_of(error, KeyringFailure::failed));
    return std::unexpected(
        KeyringError{KeyringFailure::unavailable, "the Secret Service has no default keyring"});
  }
  GObjectPtr<SecretCollection> owned(collection);
  if (secret_collection_get_locked(collection))
    return std::unexpected(KeyringError{KeyringFailure::locked, "the default keyring is locked"});
  return owned;
}

// Never with SECRET_SEARCH_UNLOCK: locked items are found but not opened.
KeyringResult<ItemList> search(SecretService* service, GHashTable* match, bool load_secrets) {
  int flags = SECRET_SEARCH_ALL;
  if (load_secrets)
    flags |= SECRET_SEARCH_LOAD_SECRETS;
  GError* error = nullptr;
  GList* items = secret_service_search_sync(service, &schema(), match, static_cast<SecretSearchFlags>(flags),
                                            nullptr, &error);
  if (error != nullptr) {
    g_list_free_full(items, g_object_unref);
    return std::unexpected(error_of(error, KeyringFailure::failed));
  }
  return ItemList(items);
}

Table entry_attributes(const KeyringEntry& entry) {
  return attributes({{"service", &entry.service}, {"namespace", &entry.ns}, {"account", &entry.account}});
}

} // namespace

KeyringResult<void> keyring_probe() {
  auto service = connect();
  if (!service)
    return std::unexpected(std::move(service).error());
  auto collection = unlocked_default(service->get());
  if (!collection)
    return std::unexpected(std::move(collection).error());
  return {};
}

KeyringResult<std::optional<std::string>> keyring_read(const KeyringEntry& entry) {
  auto service = connect();
  if (!service)
    return std::unexpected(std::move(service).error());
  Table match = entry_attributes(entry);
  auto items = search(service->get(), match.get(), true);
  if (!items)
    return std::unexpected(std::move(items).error());
  if (!*items)
    return std::optional<std::string>{};
  auto* item = static_cast<SecretItem*>(items->get()->data);
  if (secret_item_get_locked(item))
    return std::unexpected(KeyringError{KeyringFailure::locked, "the entry is locked"});
  ValuePtr value(secret_item_get_secret(item));
  if (!value)
    return std::unexpected(KeyringError{KeyringFailure::failed, "the entry's secret did not load"});
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  return std::optional<std::string>(std::string(bytes, length));
}

KeyringResult<void> keyring_write(const KeyringEntry& entry, std::string_view label,
                                  std::string_view secret) {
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
  const char* path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection->get()));
  GError* error = nullptr;
  if (!secret_service_store_sync(service->get(), &schema(), match.get(), path, label_text.c_str(),
                                 value.get(), nullptr, &error))
    return std::unexpected(error_of(error, KeyringFailure::failed));
  return {};
}

KeyringResult<void> keyring_delete(const KeyringEntry& entry) {
  auto service = connect();
  if (!service)
    return std::unexpected(std::move(service).error());
  Table match = entry_attributes(entry);
  auto items = search(service->get(), match.get(), false);
  if (!items)
    return std::unexpected(std::move(items).error());
  for (GList* node = items->get(); node != nullptr; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    // Deleting from a locked keyring would prompt for its password.
    if (secret_item_get_locked(item))
      return std::unexpected(KeyringError{KeyringFailure::locked, "the entry is locked"});
    GError* error = nullptr;
    if (!secret_item_delete_sync(item, nullptr, &error))
      return std::unexpected(error_of(error, KeyringFailure::failed));
  }
  return {};
}

KeyringResult<std::vector<std::string>> keyring_list(std::string_view service_name, std::string_view ns) {
  auto service = connect();
  if (!service)
    return std::unexpected(std::move(service).error());
  std::string service_text(service_name);
  std::string ns_text(ns);
  Table match = attributes({{"service", &service_text}, {"namespace", &ns_text}});
  auto items = search(service->get(), match.get(), false);
  if (!items)
    return std::unexpected(std::move(items).error());
  std::vector<std::string> accounts;
  for (GList* node = items->get(); node != nullptr; node = node->next) {
    Table found(secret_item_get_attributes(static_cast<SecretItem*>(node->data)));
    if (!found)
      continue;
    const auto* account = static_cast<const char*>(g_hash_table_lookup(found.get(), "account"));
    if (account != nullptr)
      accounts.emplace_back(account);
  }
  return accounts;
}

} // namespace tov::platform
