#pragma once
// Encryption "for this user": the stand-in for protecting data with the
// user's log-on secret. A random 32-byte key lives in a file only the user can
// read, outside the data folder, so a copied or backed-up data folder carries
// no readable secret:
//
//   $XDG_CONFIG_HOME/tolvane/secret.key   ($XDG_CONFIG_HOME when absolute,
//   ~/.config/tolvane/secret.key          else this)
//
// The folder is created 0700 and the file 0600. A key file that is not a
// regular file of this user, that other users may read or write, that sits in
// a folder other users may write, or that does not hold exactly 32 bytes is
// refused and never replaced: secrets sealed with the right key stay readable
// once the file is mended.
//
// A sealed text is AES-256-GCM over the plain bytes:
//
//   version (1 byte, 1) || nonce (12 random bytes) || ciphertext || tag (16 bytes)
//
// with the version byte as additional authenticated data, so a changed byte
// anywhere makes opening fail.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tov::platform {

inline constexpr std::size_t k_user_key_size = 32;
inline constexpr std::uint8_t k_sealed_version = 1;
inline constexpr std::size_t k_sealed_nonce_size = 12;
inline constexpr std::size_t k_sealed_tag_size = 16;
// The bytes a sealed text adds to the plain text.
inline constexpr std::size_t k_sealed_overhead = 1 + k_sealed_nonce_size + k_sealed_tag_size;

// The key file's path by the rule above, nothing without a home folder.
std::optional<std::filesystem::path> user_key_path();
std::optional<std::filesystem::path> user_key_path_from(std::optional<std::string_view> xdg_config_home,
                                                        std::optional<std::filesystem::path> home);

enum class KeyUse : std::uint8_t { existing_only, create_if_missing };

// One loaded key. Any thread; the key bytes are wiped when it goes away.
class UserCipher {
public:
  // Reads the key file; with KeyUse::create_if_missing a missing file (and
  // its folder) is made first. Two processes creating it at once end up with
  // the same key: the file appears whole or not at all.
  static Result<UserCipher> load(const std::filesystem::path& key_file, KeyUse use);

  UserCipher(const UserCipher&) = delete;
  UserCipher& operator=(const UserCipher&) = delete;
  UserCipher(UserCipher&& other) noexcept;
  UserCipher& operator=(UserCipher&& other) noexcept;
  ~UserCipher();

  Result<std::string> seal(std::string_view plain) const;
  // The plain bytes, or an error when the text is too short, of another
  // version, or was not sealed with this key exactly as it stands.
  Result<std::string> open(std::string_view sealed) const;

private:
  UserCipher() = default;
  std::array<unsigned char, k_user_key_size> key_{};
};

// The user's key from user_key_path(), loaded on first need and kept for the
// life of the process. Sealing makes the key when there is none; opening never
// does (without a key nothing sealed can be read). A failed load is tried
// again on the next call. Any thread.
Result<std::string> seal_for_user(std::string_view plain);
Result<std::string> open_for_user(std::string_view sealed);

// Drops the kept key, so that the next call reads the key file again.
void forget_user_key();

} // namespace tov::platform
