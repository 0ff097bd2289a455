/*
 * Keeps one map of icon sets behind a mutex and hands it out inside a guard that holds the lock.
 * The first access fills the map by sorting the embedded files into sets by their paths. A guard
 * that ends with more exceptions in flight than when it was made marks the registry, and later
 * lock requests then give nothing.
 */
#include "app/icons/registry.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <string_view>

#include "icon_assets.hpp"

namespace tov::themeicons {

namespace {

struct Registry {
  std::mutex mutex;
  IconSets sets = builtin_icon_sets();
  bool poisoned = false;
};

Registry& registry() {
  static Registry instance; // one-time initialisation: other threads wait for it
  return instance;
}

constexpr std::array<std::pair<std::string_view, bool>, 6> k_builtin = {{
    {"metro", true},
    {"adwaita", false},
    {"breeze", false},
    {"luna", false},
    {"aero", false},
    {"aqua", false},
}};

// "metro/16/tb-stop.svg" -> size 16, name "tb-stop.svg"; other paths give nothing.
std::optional<IconFile> builtin_file(std::string_view set, const embed::File& file) {
  std::string_view path = file.path;
  // The slash test keeps a longer folder name that merely begins with this set's name from
  // matching; the length test before it keeps the index in range.
  if (!path.starts_with(set) || path.size() <= set.size() || path[set.size()] != '/')
    return std::nullopt;
  path.remove_prefix(set.size() + 1);
  auto slash = path.find('/');
  if (slash == std::string_view::npos)
    return std::nullopt;
  std::uint32_t size = 0;
  auto [end, ec] = std::from_chars(path.data(), path.data() + slash, size);
  // The number must end exactly at the slash: "16x/a.svg" is refused, as is an empty or
  // overflowing size.
  if (ec != std::errc{} || end != path.data() + slash)
    return std::nullopt;
  std::string_view name = path.substr(slash + 1);
  if (name.find('/') != std::string_view::npos)
    return std::nullopt;
  return IconFile{std::string(name), size,
                  std::make_shared<const std::vector<std::uint8_t>>(file.bytes.begin(), file.bytes.end())};
}

} // namespace

RegistryGuard::RegistryGuard(std::unique_lock<std::mutex> lock, IconSets& sets, bool& poisoned)
    : lock_(std::move(lock)), sets_(&sets), poisoned_(&poisoned), exceptions_(std::uncaught_exceptions()) {}

RegistryGuard::~RegistryGuard() {
  // A moved-from guard no longer owns the lock and so leaves the flag alone. The owner writes it
  // while still locked, since lock_ is released after this body.
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_)
    *poisoned_ = true;
}

std::shared_ptr<const IconSet> RegistryGuard::find(const std::string& name) const {
  auto it = sets_->find(name);
  return it == sets_->end() ? nullptr : it->second;
}

void RegistryGuard::store(const std::string& name, std::shared_ptr<const IconSet> set) {
  (*sets_)[name] = std::move(set);
}

std::optional<RegistryGuard> icon_cache_lock() {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  // The flag is read under the same mutex that covers its writing.
  if (r.poisoned)
    return std::nullopt;
  return RegistryGuard(std::move(lock), r.sets, r.poisoned);
}

IconSets builtin_icon_sets() {
  IconSets sets;
  for (auto [name, mono] : k_builtin) {
    std::vector<IconFile> files;
    for (const embed::File& file : icons::assets())
      if (auto icon = builtin_file(name, file))
        files.push_back(std::move(*icon));
    // Size, then file name in byte order.
    std::ranges::sort(files, [](const IconFile& a, const IconFile& b) {
      return a.size != b.size ? a.size < b.size : a.name < b.name;
    });
    sets[std::string(name)] = std::make_shared<const IconSet>(build_icon_set(std::move(files), mono));
  }
  return sets;
}

} // namespace tov::themeicons
