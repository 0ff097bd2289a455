/*
 * Words a failed helper install as a sentence in the user's language, chosen by the kind of error.
 * A sentence is translated with its placeholders still in it and filled afterwards. What detail(),
 * version() and oldest() hold depends on the kind, so each case names them for itself.
 */
#include "app/core/video/tool_errors.hpp"

#include "app/core/app/errors.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::errors {

std::string tools_message(const tools::InstallError& error) {
  using Kind = tools::InstallErrorKind;
  auto fill = [](std::string_view english, std::initializer_list<i18n::NamedArg> args) {
    return i18n::format_named(i18n::tr(english), args);
  };
  // There is no default label, so a compiler that checks enum switches can point at a kind added
  // without a case. A value outside the cases gets message() at the end.
  switch (error.kind()) {
  case Kind::io:
    return fill("its files could not be written: {error}", {{"error", error.detail()}});
  case Kind::bad_signature:
    return std::string(i18n::tr("the release's checksum list is not signed by its publisher's key"));
  case Kind::bad_checksum:
    return std::string(i18n::tr("the downloaded program doesn't match its signed checksum"));
  case Kind::missing:
    // U+2066 is the left-to-right isolate: it sets the name left to right even inside a
    // right-to-left sentence.
    return fill("the release has no {what}", {{"what", i18n::isolate_bidi(U'\u2066', error.detail())}});
  case Kind::bad_release:
    return fill("its release information is not as expected: {detail}", {{"detail", error.detail()}});
  case Kind::not_the_program:
    return fill("this program isn't {name}", {{"name", error.detail()}});
  case Kind::too_old:
    return fill("{name} {version} is too old: TOV needs {oldest} or newer",
                {{"name", error.detail()}, {"version", error.version()}, {"oldest", error.oldest()}});
  case Kind::wrong_version:
    if (error.version().empty())
      return fill("the downloaded {name} doesn't tell its version", {{"name", error.detail()}});
    // oldest() holds the release's version here, not a minimum: version 1.2 with oldest 1.3 reads
    // as reporting 1.2, not the release's 1.3.
    return fill("the downloaded {name} reports version {reported}, not the release's {version}",
                {{"name", error.detail()}, {"reported", error.version()}, {"version", error.oldest()}});
  case Kind::downgrade:
    // Here oldest() is the version already installed.
    return fill("{name} {version} is older than the installed {installed}: a downgrade is refused",
                {{"name", error.detail()}, {"version", error.version()}, {"installed", error.oldest()}});
  case Kind::other_release:
    return fill("the release's signed checksum list is not for release {version}",
                {{"version", error.detail()}});
  case Kind::http:
    // An attached HTTP failure is worded by http_message; without one the detail is shown as it
    // stands.
    if (const http::HttpError* failure = error.http_error())
      return http_message(*failure);
    return error.detail();
  case Kind::adapter:
    if (const net::AdapterError* adapter = error.adapter_error())
      return adapter_message(*adapter);
    return error.detail();
  case Kind::download:
    // Already the download engine's own sentence.
    return error.detail();
  }
  return error.message();
}

} // namespace tov::errors
