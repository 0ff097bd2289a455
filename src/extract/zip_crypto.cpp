/*
 * Decrypts member data in place for the two zip encryptions. Both classes carry their keystream
 * position from one call to the next, so data must be passed in file order, in pieces of any size.
 * ZipCrypto goes from the password through the 12-byte header to the data; WinZipAes derives its
 * keys in the constructor, is checked with verifier_matches, then decrypts, and compares its code
 * last.
 */
#include "extract/zip_crypto.hpp"

#include <cstring>
#include <vector>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <zlib.h>

namespace tov::extract {
namespace {

std::uint32_t crc_byte(std::uint32_t crc, std::uint8_t byte) {
  // zlib's table through its one-byte form keeps us to one CRC definition.
  static const z_crc_t* table = get_crc_table();
  return table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

} // namespace

ZipCrypto::ZipCrypto(std::string_view password) : keys_{0x12345678, 0x23456789, 0x34567890} {
  for (char c : password)
    update(static_cast<std::uint8_t>(c));
}

void ZipCrypto::update(std::uint8_t byte) {
  keys_[0] = crc_byte(keys_[0], byte);
  // Works on the key just updated, and the next line on this one's top byte, so the order of the
  // three is fixed. The product wraps modulo 2^32 by design of the cipher.
  keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813 + 1;
  keys_[2] = crc_byte(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
}

void ZipCrypto::decrypt(std::span<char> data) {
  for (auto& c : data) {
    // With temp 0x0102 the product is 258 * 259 = 0x10506, and the keystream byte is 0x05. The
    // largest product still fits in 32 bits.
    std::uint32_t temp = (keys_[2] | 2) & 0xFFFF;
    auto plain = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) ^ ((temp * (temp ^ 1)) >> 8));
    // The keys advance on the plain byte, so each byte depends on those decrypted before it.
    update(plain);
    c = static_cast<char>(plain);
  }
}

bool ZipCrypto::open_header(std::span<char, 12> header, std::uint8_t check) {
  // This also moves the keys past the header, which leaves them ready for the first data byte.
  decrypt(header);
  return static_cast<std::uint8_t>(header[11]) == check;
}

struct WinZipAes::State {
  EVP_CIPHER_CTX* cipher = nullptr;
  EVP_MAC* mac = nullptr;
  EVP_MAC_CTX* mac_ctx = nullptr;
  std::array<std::uint8_t, 16> counter{};
  std::array<std::uint8_t, 16> stream{};
  // 16 means the block is used up, so the first byte decrypted makes a new one.
  std::size_t used = 16;
  std::array<char, 2> verifier{};

  ~State() {
    EVP_CIPHER_CTX_free(cipher);
    EVP_MAC_CTX_free(mac_ctx);
    EVP_MAC_free(mac);
  }
};

WinZipAes::WinZipAes(std::uint8_t strength, std::string_view password, std::span<const char> salt)
    : state_(std::make_unique<State>()) {
  // Strength 1 gives 16-byte keys and 34 derived bytes: 0-15 for the cipher, 16-31 for the HMAC,
  // 32-33 for the verifier. A failed step returns early and leaves ok_ false.
  std::size_t key_size = 8 + 8 * std::size_t{strength};
  std::vector<unsigned char> keys(2 * key_size + 2);
  if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                             reinterpret_cast<const unsigned char*>(salt.data()),
                             static_cast<int>(salt.size()), 1000, static_cast<int>(keys.size()),
                             keys.data()) != 1)
    return;
  const EVP_CIPHER* kind = strength == 1   ? EVP_aes_128_ecb()
                           : strength == 2 ? EVP_aes_192_ecb()
                                           : EVP_aes_256_ecb();
  state_->cipher = EVP_CIPHER_CTX_new();
  if (!state_->cipher || EVP_EncryptInit_ex(state_->cipher, kind, nullptr, keys.data(), nullptr) != 1)
    return;
  EVP_CIPHER_CTX_set_padding(state_->cipher, 0);
  state_->mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  state_->mac_ctx = state_->mac ? EVP_MAC_CTX_new(state_->mac) : nullptr;
  char digest[] = "SHA1";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                         OSSL_PARAM_construct_end()};
  if (!state_->mac_ctx || EVP_MAC_init(state_->mac_ctx, keys.data() + key_size, key_size, params) != 1)
    return;
  std::memcpy(state_->verifier.data(), keys.data() + 2 * key_size, 2);
  ok_ = true;
}

// Defined here because State is incomplete in the header.
WinZipAes::~WinZipAes() = default;

bool WinZipAes::verifier_matches(std::span<const char, 2> stored) const {
  return ok_ && stored[0] == state_->verifier[0] && stored[1] == state_->verifier[1];
}

void WinZipAes::decrypt(std::span<char> data) {
  // The code covers the encrypted bytes, so they go in before the loop overwrites them. Both
  // contexts must exist, which a true verifier_matches proves.
  EVP_MAC_update(state_->mac_ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  for (auto& c : data) {
    if (state_->used == 16) {
      // WinZip's counter is little-endian and starts at 1.
      for (auto& byte : state_->counter)
        if (++byte != 0)
          break;
      int out = 0;
      EVP_EncryptUpdate(state_->cipher, state_->stream.data(), &out, state_->counter.data(), 16);
      state_->used = 0;
    }
    c = static_cast<char>(static_cast<std::uint8_t>(c) ^ state_->stream[state_->used++]);
  }
}

bool WinZipAes::auth_matches(std::span<const char, k_auth_code> stored) {
  // HMAC-SHA1 gives 20 bytes, of which the archive stores the first 10. The call ends the MAC, so
  // it comes once, after the last decrypt.
  std::array<unsigned char, 20> code{};
  std::size_t size = 0;
  if (EVP_MAC_final(state_->mac_ctx, code.data(), &size, code.size()) != 1)
    return false;
  return std::memcmp(code.data(), stored.data(), k_auth_code) == 0;
}

} // namespace tov::extract
