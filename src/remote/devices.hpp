#pragma once
// Paired devices and their file "devices.json". Only a hash of each device's
// token is kept. Not thread-safe: the service holds the store behind a lock
// of its own and every call is made under it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_record.hpp"

namespace tov::remote {

struct Device {
  std::string id;          // 8 lower-case hexadecimal digits
  std::string name;        // cleaned at pairing, "?" when none was given
  std::uint64_t added = 0; // seconds since 1970
  std::uint64_t seen = 0;  // last signed-in request, seconds since 1970
  std::string hash;        // token_hash of the device's token
  friend bool operator==(const Device&, const Device&) = default;
};

// What became of the file at load.
enum class DevicesFile : std::uint8_t {
  absent,     // none yet
  read,       // read and parsed
  set_aside,  // did not parse; now "devices.json.bad" and a fresh list is kept
  unreadable, // could not be read (or not moved): left in place, never written this run
};

class DeviceStore {
public:
  using Clock = std::function<std::uint64_t()>;

  // A store kept in memory only.
  DeviceStore() = default;

  // Reads `file`. A file that does not parse is set aside rather than
  // replaced by the next save, so a hand-edited list is never lost.
  static DeviceStore load(const std::filesystem::path& file, Clock clock = {});

  DevicesFile file_state() const { return state_; }
  const std::vector<Device>& devices() const { return devices_; }

  // Appends and saves.
  void add(Device device);
  // A fresh id not used by any listed device.
  std::string new_id() const;
  // Removes every device with `id`; saves only when one went. True when one did.
  bool forget(std::string_view id);
  // The id of the token's device (the last match), marking it seen; saves
  // when the last save is more than 600 seconds ago.
  std::optional<std::string> find_token(std::string_view token);
  // Writes the whole list; a failure is logged and the list kept.
  void save();

private:
  std::uint64_t now() const;

  std::vector<Device> devices_;
  std::optional<std::filesystem::path> file_;
  std::uint64_t last_save_ = 0;
  DevicesFile state_ = DevicesFile::absent;
  Clock clock_;
};

// The file's text: "[]" for none, else the two-space indented array.
std::string devices_text(const std::vector<Device>& devices);

} // namespace tov::remote

template <> struct tov::json::Describe<tov::remote::Device> {
  static constexpr std::string_view name = "Device";
  static constexpr auto fields = std::tuple{
      json::field("id", &remote::Device::id),       json::field("name", &remote::Device::name),
      json::field("added", &remote::Device::added), json::field("seen", &remote::Device::seen),
      json::field("hash", &remote::Device::hash),
  };
};
