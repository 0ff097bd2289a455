#include "remote/devices.hpp"

#include <cerrno>
#include <chrono>
#include <system_error>

#include "base/ascii.hpp"
#include "base/log.hpp"
#include "i18n/save.hpp"
#include "platform/small_file.hpp"
#include "remote/tokens.hpp"

namespace tov::remote {
namespace {

constexpr std::uint64_t k_save_every = 600;
// Far beyond any real number of paired devices: a larger file counts as
// unreadable (and is left as it is) rather than being read into memory.
constexpr std::uint64_t k_max_devices_file = 16 << 20;

std::uint64_t system_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

} // namespace

std::string devices_text(const std::vector<Device>& devices) {
  if (devices.empty())
    return "[]";
  auto text = json::write(devices);
  if (!text)
    return "[]";
  while (!text->empty() && text->back() == '\n')
    text->pop_back();
  return std::move(*text);
}

DeviceStore DeviceStore::load(const std::filesystem::path& file, Clock clock) {
  DeviceStore store;
  store.clock_ = std::move(clock);
  store.file_ = file;
  store.last_save_ = store.now();
  auto log = log::logger("tov_remote::devices");
  auto text = platform::read_small_file(file, k_max_devices_file);
  if (!text && text.error().code() == ENOENT) {
    store.state_ = DevicesFile::absent;
    return store;
  }
  if (!text) {
    log->warn("remote control: the paired devices could not be read ({}); \"{}\" is left as it is",
              text.error().message(), file.string());
    store.state_ = DevicesFile::unreadable;
    store.file_.reset();
    return store;
  }
  auto devices = json::read<std::vector<Device>>(*text);
  if (devices) {
    store.devices_ = std::move(*devices);
    store.state_ = DevicesFile::read;
    return store;
  }
  auto aside = file;
  aside += ".bad";
  std::error_code ec;
  std::filesystem::rename(file, aside, ec);
  if (ec) {
    log->warn("remote control: the paired devices file does not parse and could not be set aside: {}",
              ec.message());
    store.state_ = DevicesFile::unreadable;
    store.file_.reset();
    return store;
  }
  log->warn("remote control: the paired devices file does not parse; it is kept as \"{}\"", aside.string());
  store.state_ = DevicesFile::set_aside;
  return store;
}

std::uint64_t DeviceStore::now() const {
  return clock_ ? clock_() : system_now();
}

void DeviceStore::save() {
  last_save_ = now();
  if (!file_)
    return;
  std::error_code ec;
  std::filesystem::create_directories(file_->parent_path(), ec);
  if (auto saved = i18n::save_atomic(*file_, devices_text(devices_)); !saved)
    log::logger("tov_remote::devices")
        ->warn("remote control: the paired devices could not be saved: {}", saved.error().message());
}

void DeviceStore::add(Device device) {
  devices_.push_back(std::move(device));
  save();
}

std::string DeviceStore::new_id() const {
  for (;;) {
    auto id = ascii::encode_hex(random_bytes(4));
    bool used = false;
    for (const auto& device : devices_)
      used = used || device.id == id;
    if (!used)
      return id;
  }
}

bool DeviceStore::forget(std::string_view id) {
  auto before = devices_.size();
  std::erase_if(devices_, [&](const Device& device) { return device.id == id; });
  if (devices_.size() == before)
    return false;
  save();
  return true;
}

std::optional<std::string> DeviceStore::find_token(std::string_view token) {
  auto hash = token_hash(token);
  Device* match = nullptr;
  // The whole list is compared whatever matches, so timing tells nothing.
  for (auto& device : devices_)
    if (same_bytes(device.hash, hash))
      match = &device;
  if (!match)
    return std::nullopt;
  auto time = now();
  match->seen = time;
  auto id = match->id;
  if (time > last_save_ + k_save_every)
    save();
  return id;
}

} // namespace tov::remote
