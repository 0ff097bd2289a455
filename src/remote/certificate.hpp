#pragma once
// The server's own self-signed certificate: made once, kept in three files
// ("cert.der", "key.der", "cert.json") and renewed at a start when fewer
// than 31 days are left.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/ssl/context.hpp>

#include "base/error.hpp"
#include "base/json_record.hpp"

namespace tov::remote {

struct Made {
  std::uint64_t until = 0; // day number on which the certificate ends
};

struct Certificate {
  std::string fingerprint; // SHA-256 of "cert.der": 32 upper-case pairs joined with ":"
  std::shared_ptr<boost::asio::ssl::context> tls; // TLS 1.2 and 1.3 server, shared read-only
};

struct CivilDate {
  std::int32_t year = 1970;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Whole days since 1970-01-01 UTC; 0 before it.
std::uint64_t day_number();
CivilDate civil_date(std::uint64_t day);

// Reuses the stored certificate when it has 31 days or more left, else makes
// a new key and certificate for `names` ("localhost", the computer's name,
// the listening addresses; addresses become IP entries). The folder is made
// 0700 and the files 0600. Blocks for file work and key generation.
Result<Certificate> load_or_make_certificate(const std::filesystem::path& folder,
                                             const std::vector<std::string>& names);

// The fingerprint text of DER bytes.
std::string fingerprint_text(std::string_view der);

} // namespace tov::remote

template <> struct tov::json::Describe<tov::remote::Made> {
  static constexpr std::string_view name = "Made";
  static constexpr auto fields = std::tuple{json::field("until", &remote::Made::until)};
};
