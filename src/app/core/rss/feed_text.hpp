#pragma once
// A fetched feed's bytes made into UTF-8 text before the XML reader sees
// them. The character set comes, in this order, from a byte order mark, the
// HTTP answer's charset, the first bytes of UTF-16 or UTF-32 text, and the
// XML declaration's encoding; the first of those the bytes are valid in
// wins. When none says (or none fits), UTF-8 text stays as it is and other
// bytes are read in the character set that detection guesses; what still
// does not decode becomes U+FFFD.
//
// Threads: any.

#include <optional>
#include <string>
#include <string_view>

namespace tov::rss {

// The charset parameter of a Content-Type value ("text/xml; charset=ISO-8859-1"
// gives "ISO-8859-1"), unquoted; none without one.
std::optional<std::string> charset_of(std::string_view content_type);

// The encoding an XML declaration at the start of ASCII-compatible bytes names.
std::optional<std::string> declared_encoding(std::string_view bytes);

std::string feed_utf8(std::string_view bytes, std::optional<std::string_view> http_charset);

} // namespace tov::rss
