/*
 * Reads expected checksums from typed text and HTTP headers, and computes actual ones from memory
 * or files. Both sides meet as raw digest bytes: parsers decode hex or base64 and accept a value
 * only if its size fits the algorithm, while Digest hides zlib's CRC-32 and OpenSSL's hashes
 * behind one update and finish sequence. file_digest feeds a file through a Digest, and
 * digest_file runs that as a blocking job for coroutines. Malformed checksums give an empty
 * optional rather than an error.
 */
#include "engine/core/verify.hpp"

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <zlib.h>

#include "base/ascii.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "platform/unique_fd.hpp"

namespace tov::verify {
namespace {

// The text up to its first white space.
std::string_view first_word(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A malformed sequence doesn't end the word, so it stays in the text that decode_hex has to
    // judge.
    auto decoded = utf8::decode(text, pos);
    if (decoded.well_formed && text::is_white_space(decoded.code_point))
      break;
    pos += decoded.length;
  }
  return text.substr(0, pos);
}

// Takes a length in bytes and works because the five lengths differ: 40 hex digits are 20 bytes,
// hence SHA-1. A new algorithm with a length already used could not be told apart here.
std::optional<HashAlgo> algo_by_length(std::size_t length) {
  for (HashAlgo algo : {HashAlgo::crc32, HashAlgo::md5, HashAlgo::sha1, HashAlgo::sha256, HashAlgo::sha512})
    if (digest_length(algo) == length)
      return algo;
  return std::nullopt;
}

// Expects the form parse_checksum produces, lower case without hyphens, so "SHA-256" arrives as
// "sha256".
std::optional<HashAlgo> algo_by_typed_name(std::string_view name) {
  if (name == "crc32")
    return HashAlgo::crc32;
  if (name == "md5")
    return HashAlgo::md5;
  if (name == "sha1")
    return HashAlgo::sha1;
  if (name == "sha256")
    return HashAlgo::sha256;
  if (name == "sha512")
    return HashAlgo::sha512;
  return std::nullopt;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// Repr-Digest wraps its base64 in colons, as in "sha-256=:...:", while the older Digest header
// does not; stripping them lets one decoder serve both.
std::string_view strip_colons(std::string_view text) {
  while (!text.empty() && text.front() == ':')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ':')
    text.remove_suffix(1);
  return text;
}

// Offers one header value as a candidate. A value that doesn't decode or has the wrong length
// leaves best as it was, so a broken entry can't displace a good one. Strength is compared by enum
// value, so the order of HashAlgo's enumerators matters.
void consider(std::optional<Hash>& best, HashAlgo algo, std::string_view base64) {
  auto bytes = decode_base64(strip_colons(trim_blanks(base64)));
  if (!bytes || bytes->size() != digest_length(algo))
    return;
  // The strongest wins; among equals the one found last.
  if (!best || static_cast<int>(algo) >= static_cast<int>(best->algo))
    best = Hash{algo, std::move(*bytes)};
}

// Calls fn once per comma-separated piece, empty ones included: "a,,b" gives three calls and an
// empty value gives one. Base64 has no comma, so a digest is never split.
template <class Fn> void each_piece(std::string_view value, Fn&& fn) {
  while (true) {
    std::size_t comma = value.find(',');
    fn(trim_blanks(value.substr(0, comma)));
    if (comma == std::string_view::npos)
      return;
    value.remove_prefix(comma + 1);
  }
}

} // namespace

std::string_view display_name(HashAlgo algo) {
  switch (algo) {
  case HashAlgo::crc32:
    return "CRC32";
  case HashAlgo::md5:
    return "MD5";
  case HashAlgo::sha1:
    return "SHA-1";
  case HashAlgo::sha256:
    return "SHA-256";
  case HashAlgo::sha512:
    return "SHA-512";
  }
  return "";
}

// Lengths are in bytes, half the number of hex digits. Both parsers check against this table, so
// it must agree with what finish returns for each algorithm.
std::size_t digest_length(HashAlgo algo) {
  switch (algo) {
  case HashAlgo::crc32:
    return 4;
  case HashAlgo::md5:
    return 16;
  case HashAlgo::sha1:
    return 20;
  case HashAlgo::sha256:
    return 32;
  case HashAlgo::sha512:
    return 64;
  }
  return 0;
}

std::string encode_hex(std::span<const std::uint8_t> bytes) {
  return ascii::encode_hex(bytes);
}

// Empty text decodes to an empty vector, not to a failure; parse_checksum rejects an empty word
// before it gets here.
std::optional<std::vector<std::uint8_t>> decode_hex(std::string_view text) {
  if (text.size() % 2 != 0)
    return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = ascii::hex_value(text[i]);
    int lo = ascii::hex_value(text[i + 1]);
    if (hi < 0 || lo < 0)
      return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}

// Strict decoder for the standard alphabet: padding is required, and white space or the URL-safe
// '-' and '_' make the whole text fail.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z')
      return c - 'A';
    if (c >= 'a' && c <= 'z')
      return c - 'a' + 26;
    if (c >= '0' && c <= '9')
      return c - '0' + 52;
    if (c == '+')
      return 62;
    if (c == '/')
      return 63;
    return -1;
  };
  if (text.size() % 4 != 0)
    return std::nullopt;
  // At most two '=' are set aside; a third one reaches the loop and fails there. With the length a
  // multiple of 4, count can then end only at 0, 2 or 3.
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
    ++padding;
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    int v = value(text[i]);
    if (v < 0)
      return std::nullopt;
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<std::uint8_t>(bits >> 16));
      out.push_back(static_cast<std::uint8_t>(bits >> 8));
      out.push_back(static_cast<std::uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  // The bits that padding leaves over must be zero (canonical form).
  if (count == 3) {
    // Three digits carry 18 bits, two bytes and two spare bits: "TWE=" gives 0x4D 0x61 with the
    // spare bits zero.
    if (bits & 0x3)
      return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(bits >> 10));
    out.push_back(static_cast<std::uint8_t>(bits >> 2));
  } else if (count == 2) {
    // Two digits carry 12 bits, one byte and four spare bits.
    if (bits & 0xF)
      return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(bits >> 4));
  }
  return out;
}

// Builds a form such as "sha256:" followed by the hex digits, which parse_checksum can read back.
std::string hash_text(const Hash& hash) {
  std::string text;
  for (char c : display_name(hash.algo))
    if (c != '-')
      text += ascii::lower(c);
  text += ':';
  text += encode_hex(hash.value);
  return text;
}

// Accepts a bare digest or one led by a name and ':' or '='. Only the first word of the digest
// part is read, so a file name after it, as in a sha256sum line, is ignored.
std::optional<Hash> parse_checksum(std::string_view text) {
  text = tov::text::trim(text);
  std::optional<std::string> name;
  std::string_view hex_part = text;
  if (std::size_t sep = text.find_first_of(":="); sep != std::string_view::npos) {
    std::string_view before = text.substr(0, sep);
    bool plain = true;
    for (char c : before)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
        plain = false;
    // A separator inside a trailing file name has the digest and a space before it, so it isn't
    // taken for a name's end and the text is read as a bare digest. A leading separator gives an
    // empty name, which no algorithm matches.
    if (plain) {
      name.emplace();
      for (char c : before)
        if (c != '-')
          *name += ascii::lower(c);
      hex_part = text.substr(sep + 1);
    }
  }
  std::string_view word = first_word(tov::text::trim(hex_part));
  if (word.empty())
    return std::nullopt;
  auto bytes = decode_hex(word);
  if (!bytes)
    return std::nullopt;
  // A given name is binding: an unknown one fails instead of falling back to the length, and
  // "md5:" with 40 digits fails the size check below.
  std::optional<HashAlgo> algo = name ? algo_by_typed_name(*name) : algo_by_length(bytes->size());
  if (!algo || digest_length(*algo) != bytes->size())
    return std::nullopt;
  return Hash{*algo, std::move(*bytes)};
}

// Gathers candidates from all the headers into one best hash. The order of the passes settles
// ties, as the later of two equal algorithms wins: Digest over Repr-Digest, and x-goog-hash over
// Content-MD5. A SHA-256 found first still outlasts an MD5 found later.
std::optional<Hash> digest_from_headers(std::span<const HeaderPair> headers) {
  std::optional<Hash> best;
  for (std::string_view header : {"repr-digest", "digest"}) {
    for (const auto& [name, value] : headers) {
      if (!text::ascii_iequals(name, header) || !ascii::is_visible_or_tab(value))
        continue;
      each_piece(value, [&](std::string_view piece) {
        // Splits at the first '=', so that base64 padding at the end stays with the value.
        std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos)
          return;
        std::string algo_name = text::ascii_lower(trim_blanks(piece.substr(0, eq)));
        std::optional<HashAlgo> algo;
        if (algo_name == "sha-512")
          algo = HashAlgo::sha512;
        else if (algo_name == "sha-256")
          algo = HashAlgo::sha256;
        else if (algo_name == "sha-1" || algo_name == "sha")
          algo = HashAlgo::sha1;
        else if (algo_name == "md5")
          algo = HashAlgo::md5;
        if (algo)
          consider(best, *algo, piece.substr(eq + 1));
      });
    }
  }
  for (const auto& [name, value] : headers) {
    if (!text::ascii_iequals(name, "content-md5"))
      continue;
    if (ascii::is_visible_or_tab(value))
      consider(best, HashAlgo::md5, value);
    break; // its first value only
  }
  for (const auto& [name, value] : headers) {
    if (!text::ascii_iequals(name, "x-goog-hash"))
      continue;
    each_piece(value, [&](std::string_view piece) {
      // Pieces with other prefixes, such as "crc32c=", are passed over.
      if (piece.starts_with("md5="))
        consider(best, HashAlgo::md5, piece.substr(4));
    });
  }
  return best;
}

// ---- digests ----------------------------------------------------------------

struct Digest::State {
  HashAlgo algo;
  uLong crc = 0;
  // Owned by the state. It stays null for CRC-32, which EVP_MD_CTX_free accepts.
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

Digest::Digest(HashAlgo algo) : state_(std::make_unique<State>()) {
  state_->algo = algo;
  if (algo == HashAlgo::crc32) {
    state_->crc = ::crc32(0L, Z_NULL, 0);
    return;
  }
  // The last arm takes whatever isn't named before it, so a new algorithm needs an arm of its own
  // or it would be hashed as SHA-512.
  const EVP_MD* md = algo == HashAlgo::md5      ? EVP_md5()
                     : algo == HashAlgo::sha1   ? EVP_sha1()
                     : algo == HashAlgo::sha256 ? EVP_sha256()
                                                : EVP_sha512();
  state_->ctx = EVP_MD_CTX_new();
  // Only allocation can fail here; a digest that cannot start is a broken process.
  if (!state_->ctx || EVP_DigestInit_ex(state_->ctx, md, nullptr) != 1)
    std::abort();
}

// Defaulted here, where State is complete, because destroying or replacing state_ has to delete
// one. A moved-from Digest holds no state and must not be updated or finished.
Digest::~Digest() = default;
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;

void Digest::update(std::span<const std::uint8_t> bytes) {
  if (state_->algo == HashAlgo::crc32) {
    // zlib takes at most 4 GiB per call.
    while (!bytes.empty()) {
      // Steps of 1 GiB fit zlib's uInt, and each call carries on from the checksum so far, so the
      // split doesn't change the result.
      std::size_t n = std::min<std::size_t>(bytes.size(), 1u << 30);
      state_->crc = ::crc32(state_->crc, bytes.data(), static_cast<uInt>(n));
      bytes = bytes.subspan(n);
    }
    return;
  }
  EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

void Digest::update(std::string_view bytes) {
  update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Call once, after the last update, since EVP_DigestFinal_ex ends the context. CRC-32 is put out
// high byte first to match its usual written form: 0xCBF43926 becomes CB F4 39 26.
std::vector<std::uint8_t> Digest::finish() {
  if (state_->algo == HashAlgo::crc32) {
    auto crc = static_cast<std::uint32_t>(state_->crc);
    return {static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
            static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
  }
  // Sized for the largest digest OpenSSL has, then cut to the length actually written.
  std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->ctx, out.data(), &length);
  out.resize(length);
  return out;
}

// Reads in pieces of 1 MiB, so memory use doesn't grow with the file. The stop is looked at before
// each read, so a read under way finishes first; a null stop means the run can't be cancelled. An
// empty file gives the digest of no bytes.
Result<std::vector<std::uint8_t>> file_digest(const std::filesystem::path& path, HashAlgo algo,
                                              const CancelToken* stop) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd)
    return std::unexpected(Error::from_errno("open"));
  Digest digest(algo);
  std::vector<std::uint8_t> buffer(1'048'576);
  while (true) {
    if (stop && stop->stopped())
      return std::unexpected(Error("cancelled"));
    ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      // An interrupted read has consumed nothing and is tried again, after another look at the
      // stop.
      if (errno == EINTR)
        continue;
      return std::unexpected(Error::from_errno("read"));
    }
    if (n == 0)
      break;
    digest.update(std::span(buffer.data(), static_cast<std::size_t>(n)));
  }
  return digest.finish();
}

Task<std::expected<Result<std::vector<std::uint8_t>>, WaitError>>
digest_file(std::filesystem::path path, HashAlgo algo, CancelToken token) {
  // The closure owns the path and its own copy of the token, and &token points at that copy, so
  // the job doesn't depend on the coroutine's parameters. The outer expected tells of the wait,
  // the inner Result of the file.
  auto job = [path = std::move(path), algo, token] { return file_digest(path, algo, &token); };
  auto result = co_await run_blocking(std::move(job), token);
  co_return result;
}

// ---- JSON -----------------------------------------------------------------

json::Result<std::vector<std::uint8_t>> HexCodec::read(json::Reader& reader) {
  std::string_view text = TRY(reader.read_string("a hex string"));
  // decode_hex rejects an odd length too, but testing it first gives the reader a more exact
  // message.
  if (text.size() % 2 != 0)
    return std::unexpected(reader.invalid_value("an even number of hex digits"));
  auto bytes = decode_hex(text);
  if (!bytes)
    return std::unexpected(reader.invalid_value("a string of hex digits"));
  return std::move(*bytes);
}

void HexCodec::write(json::Writer& writer, const std::vector<std::uint8_t>& value) {
  writer.string(encode_hex(value));
}

} // namespace tov::verify
