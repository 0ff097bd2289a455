#pragma once
// The two encryptions zip members use: the traditional PKWARE stream cipher
// ("ZipCrypto") and WinZip's AES (AES in counter mode, keys from PBKDF2-SHA1,
// an HMAC-SHA1 code over the encrypted data). Both decrypt in place, block
// by block, so a member is never held whole.
//
// Threads: one object per member stream.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace tov::extract {

class ZipCrypto {
public:
  explicit ZipCrypto(std::string_view password);
  // Decrypts the 12-byte header; true when its last byte is `check`.
  bool open_header(std::span<char, 12> header, std::uint8_t check);
  void decrypt(std::span<char> data);

private:
  void update(std::uint8_t byte);
  std::array<std::uint32_t, 3> keys_;
};

class WinZipAes {
public:
  // `strength` 1, 2, 3: AES-128, -192, -256.
  static std::size_t salt_size(std::uint8_t strength) { return 4 + 4 * std::size_t{strength}; }
  static constexpr std::size_t k_verifier = 2;
  static constexpr std::size_t k_auth_code = 10;

  WinZipAes(std::uint8_t strength, std::string_view password, std::span<const char> salt);
  ~WinZipAes();
  WinZipAes(const WinZipAes&) = delete;
  WinZipAes& operator=(const WinZipAes&) = delete;

  bool valid() const { return ok_; }
  // True when the two stored bytes match the password's verifier.
  bool verifier_matches(std::span<const char, 2> stored) const;
  void decrypt(std::span<char> data);
  // True when the stored code matches the encrypted data seen.
  bool auth_matches(std::span<const char, k_auth_code> stored);

private:
  struct State;
  std::unique_ptr<State> state_;
  bool ok_ = false;
};

} // namespace tov::extract
