/*
 * Turns the host part of an address into a typed `Host` value and back into text. parse_host picks
 * the route: bracketed text goes to the IPv6 parser, a non-special host is only checked and
 * percent-encoded, and a special host is percent-decoded, repaired to valid UTF-8, mapped to
 * lower-case ASCII and checked for forbidden characters. The mapped text becomes an IPv4 address
 * if its last label is numeric and a domain otherwise. That order matters, because decoding and
 * mapping can both produce characters that the later steps must see. Nothing is kept between calls
 * except one shared ICU instance.
 */
#include "base/url_host.hpp"

#include <optional>
#include <vector>

#include <fmt/format.h>
#include <unicode/uidna.h>

#include "base/ascii.hpp"
#include "base/percent_encoding.hpp"
#include "base/url_unicode.hpp"

namespace tov::url {

namespace {

using detail::is_ascii_digit;
using detail::is_ascii_hex_digit;

// '%' is not in this set, because an opaque host keeps its percent escapes.
bool is_forbidden_host_code_point(char c) {
  switch (c) {
  case '\0':
  case '\t':
  case '\n':
  case '\r':
  case ' ':
  case '#':
  case '/':
  case ':':
  case '<':
  case '>':
  case '?':
  case '@':
  case '[':
  case '\\':
  case ']':
  case '^':
  case '|':
    return true;
  default:
    return false;
  }
}

// A domain is already percent-decoded when it is tested, so a '%' left in it is no escape and is
// refused. The range test needs the unsigned byte: plain char may be signed, and bytes from 0x80
// up would then be negative and pass as <= 0x1F.
bool is_forbidden_domain_code_point(char c) {
  const auto b = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || b <= 0x1F || c == '%' || b == 0x7F;
}

// Yields at least one part, even for empty text, so callers use back() unchecked. Empty labels are
// kept: "a..b" gives "a", "" and "b". The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// Numbers beyond 32 bits only need to be recognised as too large, so they
// saturate here instead of wrapping.
constexpr std::uint64_t k_saturated = std::uint64_t{1} << 40;

// The IPv4 number parser: decimal, 0x hexadecimal or 0 octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  int radix = 10;
  // The "0x" test comes first, since "0x1f" would otherwise be taken as octal and refused at the
  // 'x'. A lone "0" stays decimal.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  // Only a bare "0x" is empty by now, and it counts as zero.
  if (text.empty())
    return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = 0;
    if (radix == 16 && is_ascii_hex_digit(c))
      digit = ascii::hex_value(c);
    else if (radix == 10 && is_ascii_digit(c))
      digit = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7')
      digit = c - '0';
    else
      return std::nullopt;
    value = value * radix + digit;
    // The cap lies above 2^32, the largest limit parse_ipv4 tests, and 2^40 * 16 + 15 still fits
    // in 64 bits, so no number of further digits can wrap the value back to a small one.
    if (value > k_saturated)
      value = k_saturated;
  }
  return value;
}

// Whether a domain must be read as an IPv4 address: its last label (a
// trailing dot aside) is all digits or a valid IPv4 number.
bool ends_in_a_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_on_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1)
      return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // Digits alone are enough, even when they form no valid number: the "08" in "a.08" fails as
  // octal, but must still send the name to parse_ipv4 to be refused instead of letting it through
  // as a domain.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos)
    return true;
  return parse_ipv4_number(last).has_value();
}

// Up to four parts are taken, and the last one fills all the bytes that are left. For "127.1" the
// last part must be below 2^(8 * (5 - 2)) = 2^24, and the address is 1 + (127 << 24) = 0x7F000001.
std::expected<Host, ParseErrorKind> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1)
    parts.pop_back();
  if (parts.size() > 4)
    return std::unexpected(ParseErrorKind::invalid_ipv4_address);

  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number)
      return std::unexpected(ParseErrorKind::invalid_ipv4_address);
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255)
      return std::unexpected(ParseErrorKind::invalid_ipv4_address);
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size()))))
    return std::unexpected(ParseErrorKind::invalid_ipv4_address);

  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    address += numbers[i] << (8 * (3 - i));
  return Ipv4Address{static_cast<std::uint32_t>(address)};
}

// Pieces are stored from the left as they are read, and `piece_index` is the next free slot. If
// "::" occurs, `compress` remembers the slot after it, and the pieces from there on are moved to
// the right end once their number is known.
std::expected<Host, ParseErrorKind> parse_ipv6(std::string_view input) {
  const auto fail = std::unexpected(ParseErrorKind::invalid_ipv6_address);
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  std::optional<int> compress;
  std::size_t pointer = 0;
  const auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
  };

  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':')
      return fail;
    pointer += 2;
    compress = ++piece_index;
  }
  while (at(pointer) != -1) {
    // Keeps the writes to `address` in bounds: more input after eight filled slots is an error.
    if (piece_index == 8)
      return fail;
    if (at(pointer) == ':') {
      if (compress)
        return fail;
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && at(pointer) != -1 && is_ascii_hex_digit(at(pointer))) {
      value = value * 16 + ascii::hex_value(input[pointer]);
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      // An IPv4 address in the last 32 bits.
      if (length == 0)
        return fail;
      // The digits before the dot were read as hexadecimal, so step back and read them again as
      // decimal. Two free slots are needed, hence the limit of 6.
      pointer -= length;
      if (piece_index > 6)
        return fail;
      int numbers_seen = 0;
      while (at(pointer) != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4)
            ++pointer;
          else
            return fail;
        }
        if (at(pointer) == -1 || !is_ascii_digit(at(pointer)))
          return fail;
        while (at(pointer) != -1 && is_ascii_digit(at(pointer))) {
          const unsigned number = input[pointer] - '0';
          // The empty optional means "no digit yet", which tells a lone "0" from the leading zero
          // of "01"; the latter is refused.
          if (!ipv4_piece)
            ipv4_piece = number;
          else if (*ipv4_piece == 0)
            return fail;
          else
            ipv4_piece = *ipv4_piece * 10 + number;
          if (*ipv4_piece > 255)
            return fail;
          ++pointer;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4)
          ++piece_index;
      }
      if (numbers_seen != 4)
        return fail;
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      // "1:" ends on a single colon and fails. In "1::" the second colon is still unread here, and
      // the next turn of the loop takes it as the gap.
      if (at(pointer) == -1)
        return fail;
    } else if (at(pointer) != -1) {
      return fail;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }

  // Moves the pieces after the gap to the end by swapping them with zeros, last piece first.
  // "1::2" is stored as 1, 0, 2 with compress 2 and piece_index 3, so one swap puts the 2 into
  // slot 7. Without a gap all eight pieces must have been written.
  if (compress) {
    int swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return fail;
  }
  return Ipv6Address{address};
}

// An empty host is valid here, unlike for special schemes.
std::expected<Host, ParseErrorKind> parse_opaque_host(std::string_view input) {
  if (input.empty())
    return EmptyHost{};
  for (char c : input)
    if (is_forbidden_host_code_point(c))
      return std::unexpected(ParseErrorKind::invalid_domain_character);
  return OpaqueHost{percent_encode(input, EncodeSet::c0_control)};
}

// ASCII domains without punycode labels map to their lower-case form under
// UTS 46 with these options, so they skip ICU.
bool needs_idna(std::string_view domain) {
  for (char c : domain)
    if (static_cast<unsigned char>(c) >= 0x80)
      return true;
  for (std::string_view label : split_on_dots(domain))
    if (label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') && (label[1] == 'n' || label[1] == 'N') &&
        label[2] == '-' && label[3] == '-')
      return true;
  return false;
}

const UIDNA* uts46() {
  // ICU documents a UTS 46 instance as immutable once opened, so one serves
  // every thread; it lives as long as the process.
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                  &status);
    // A failed open is remembered as null for the rest of the process, and domain_to_ascii then
    // reports idna_error for names that need ICU.
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return instance;
}

// Checks that the URL Standard turns off (CheckHyphens, VerifyDnsLength).
constexpr std::uint32_t k_ignored_idna_errors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

} // namespace

std::expected<std::string, ParseErrorKind> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (!needs_idna(domain)) {
    result.assign(domain);
    for (char& c : result)
      c = static_cast<char>(detail::ascii_lower(static_cast<unsigned char>(c)));
  } else {
    const UIDNA* idna = uts46();
    if (idna == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 4))
      return std::unexpected(ParseErrorKind::idna_error);
    // Mapping can lengthen the text a lot (one code point may map to 18), so
    // ask ICU for the size when the first guess is short.
    result.resize(domain.size() * 4 + 64);
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const int32_t length =
          uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), result.data(),
                                 static_cast<int32_t>(result.size()), &info, &status);
      // On overflow ICU returns the length it needs, so one retry is enough; a second overflow
      // falls through to the failure test.
      if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
        result.resize(static_cast<std::size_t>(length));
        continue;
      }
      // `status` tells whether the call worked, `info.errors` what is wrong with the name. A
      // buffer filled to the last byte has no room for a terminator, but ICU reports that as a
      // warning, which U_FAILURE does not count.
      if (U_FAILURE(status) || (info.errors & ~k_ignored_idna_errors) != 0)
        return std::unexpected(ParseErrorKind::idna_error);
      result.resize(static_cast<std::size_t>(length));
      break;
    }
  }
  // A name that is not empty can still map to nothing, for instance a lone soft hyphen.
  if (result.empty())
    return std::unexpected(ParseErrorKind::idna_error);
  return result;
}

std::expected<Host, ParseErrorKind> parse_host(std::string_view input, HostKind kind) {
  if (!input.empty() && input.front() == '[') {
    // This also refuses a lone "[", so the substr below has at least two characters to work on.
    if (input.back() != ']')
      return std::unexpected(ParseErrorKind::invalid_ipv6_address);
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (kind == HostKind::opaque)
    return parse_opaque_host(input);
  if (input.empty())
    return std::unexpected(ParseErrorKind::empty_host);

  // Escapes can decode to arbitrary bytes, while domain_to_ascii expects UTF-8, hence the repair.
  const std::string domain = detail::to_valid_utf8(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii)
    return std::unexpected(ascii.error());
  // Tested on the final text, so that "a%2Fb", which decodes to "a/b", cannot bring a delimiter
  // into the host.
  for (char c : *ascii)
    if (is_forbidden_domain_code_point(c))
      return std::unexpected(ParseErrorKind::invalid_domain_character);
  if (ends_in_a_number(*ascii))
    return parse_ipv4(*ascii);
  return Domain{std::move(*ascii)};
}

std::string serialize_ipv4(std::uint32_t address) {
  return fmt::format("{}.{}.{}.{}", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                     address & 0xFF);
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& pieces) {
  // The first longest run of two or more zero pieces becomes "::".
  int compress = -1;
  // Starting at 1 with a strict comparison leaves a single zero piece uncompressed and lets the
  // first of two equal runs win.
  int best = 1;
  for (int i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && pieces[end] == 0)
      ++end;
    if (end - i > best) {
      best = end - i;
      compress = i;
    }
    i = end;
  }

  std::string out;
  for (int i = 0; i < 8; ++i) {
    // The piece before the run has already written its colon, so one more makes "::"; at the start
    // both are needed. Pieces 2001, db8, five zeros and 1 give "2001:db8::1".
    if (i == compress) {
      out += i == 0 ? "::" : ":";
      i += best - 1;
      continue;
    }
    out += fmt::format("{:x}", pieces[i]);
    if (i != 7)
      out += ':';
  }
  return out;
}

std::string serialize_host(const Host& host) {
  // std::visit needs an overload for each alternative, so a type added to Host will not compile
  // until it is handled here.
  struct Visitor {
    std::string operator()(const NoHost&) const { return {}; }
    std::string operator()(const EmptyHost&) const { return {}; }
    std::string operator()(const Domain& d) const { return d.name; }
    std::string operator()(const Ipv4Address& a) const { return serialize_ipv4(a.value); }
    std::string operator()(const Ipv6Address& a) const {
      std::string out = "[";
      out += serialize_ipv6(a.pieces);
      out += ']';
      return out;
    }
    std::string operator()(const OpaqueHost& h) const { return h.text; }
  };
  return std::visit(Visitor{}, host);
}

} // namespace tov::url
