/*
 * Supplies the base addresses the requests are built on. api_bases settles them once for the whole
 * process, from public_bases or, in a fakes build with a usable environment variable, from a local
 * base. add_service_roots adds the matching certificate to the engine's settings in such a build
 * and does nothing in others.
 */
#include "debrid/service_table.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

namespace tov::debrid {
namespace {

// A text that doesn't parse ends the process, so callers get an address without a check of their
// own.
url::Url constant(std::string_view text) {
  auto parsed = url::Url::parse(text);
  if (!parsed) {
    fmt::print(stderr, "constant\n");
    std::abort();
  }
  return std::move(*parsed);
}

#ifdef TOV_DEBRID_FAKES
// The fakes' base, only when it is an https address on the loopback address.
std::optional<url::Url> fake_base() {
  const char* text = std::getenv("TOV_DEBRID_FAKE_BASE");
  if (!text)
    return std::nullopt;
  auto base = url::Url::parse(text);
  // The host must be the loopback number itself: a name such as "localhost" is refused, and
  // api_bases then uses the public addresses.
  if (!base || base->scheme() != "https" || base->host_str() != "127.0.0.1")
    return std::nullopt;
  return std::move(*base);
}
#endif

} // namespace

ApiBases public_bases() {
  return ApiBases{constant("https://api.real-debrid.com/rest/1.0/"),
                  constant("https://api.real-debrid.com/oauth/v2/"), constant("https://api.alldebrid.com/"),
                  constant("https://www.premiumize.me/api/")};
}

const ApiBases& api_bases() {
  // Built at the first call, which the language guards against several threads; later changes to
  // the environment have no effect.
  static const ApiBases bases = [] {
#ifdef TOV_DEBRID_FAKES
    if (auto base = fake_base()) {
      // The path is added as plain text, so a base with a path of its own has to end in "/".
      auto under = [&](std::string_view path) { return constant(base->serialize() + std::string(path)); };
      return ApiBases{under("rest/1.0/"), under("oauth/v2/"), under("alldebrid/"), under("api/")};
    }
#endif
    return public_bases();
  }();
  return bases;
}

void add_service_roots(download::EngineSettings& settings) {
#ifdef TOV_DEBRID_FAKES
  if (const char* path = std::getenv("TOV_DEBRID_FAKE_ROOT")) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> der{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that is missing or empty adds no root.
    if (!der.empty())
      settings.extra_roots.push_back(std::move(der));
  }
#else
  (void)settings;
#endif
}

} // namespace tov::debrid
