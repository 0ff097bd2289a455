// Addresses: parsed alone, against bases of each kind, and given to a
// setter. Whatever is taken must serialise to an address that parses back to
// the same serialisation, the getters must be slices of it, and its origin
// must be an address of its own.

#include <array>
#include <string>

#include "base/url.hpp"
#include "fuzz_check.hpp"

namespace {

using tov::url::Url;

void check_address(const Url& url) {
  const std::string& href = url.serialize();
  auto again = Url::parse(href);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->serialize() == href);
  FUZZ_CHECK(href.starts_with(url.scheme()));
  FUZZ_CHECK(href.find(url.path()) != std::string::npos);
  if (auto query = url.query())
    FUZZ_CHECK(href.find(*query) != std::string::npos);
  if (auto fragment = url.fragment())
    FUZZ_CHECK(href.ends_with(*fragment));
  if (auto host = url.host_str())
    FUZZ_CHECK(href.find(*host) != std::string::npos);
  // A tuple origin is an address of its own, with itself as origin.
  const std::string origin = url.origin().serialize();
  if (origin != "null") {
    auto of_origin = Url::parse(origin);
    FUZZ_CHECK(of_origin.has_value() && of_origin->origin().serialize() == origin);
  }
  if (!url.query_pairs().empty())
    FUZZ_CHECK(url.query().has_value());
}

const std::array<Url, 4>& bases() {
  static const std::array<Url, 4> all = {
      *Url::parse("https://user:pw@example.com:8443/dir/file.bin?q=1#frag"),
      *Url::parse("file:///C:/dir/file"),
      *Url::parse("sc://host/a/b"),
      *Url::parse("mailto:someone@example.com"),
  };
  return all;
}

// The setter and the address it changes are picked by the input's first
// byte; the whole input is the new value.
void set_one(std::uint8_t pick, std::string_view value) {
  using Setter = void (*)(Url&, std::string_view);
  static const Setter setters[] = {
      [](Url& u, std::string_view v) { (void)u.set_scheme(v); },
      [](Url& u, std::string_view v) { (void)u.set_username(v); },
      [](Url& u, std::string_view v) { (void)u.set_password(v); },
      [](Url& u, std::string_view v) { (void)u.set_host(v); },
      [](Url& u, std::string_view v) { (void)u.set_hostname(v); },
      [](Url& u, std::string_view v) { (void)u.set_port(v); },
      [](Url& u, std::string_view v) { (void)u.set_path(v); },
      [](Url& u, std::string_view v) { u.set_query(v); },
      [](Url& u, std::string_view v) { u.set_fragment(v); },
  };
  constexpr std::size_t count = std::size(setters);
  Url url = bases()[pick / count % bases().size()];
  setters[pick % count](url, value);
  check_address(url);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = tov::fuzz::text_of(data, size);
  if (auto url = Url::parse(input))
    check_address(*url);
  for (const Url& base : bases())
    if (auto url = Url::parse_with_base(input, base))
      check_address(*url);
  if (size > 0)
    set_one(data[0], input);
  return 0;
}
