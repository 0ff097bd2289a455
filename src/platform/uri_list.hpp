#pragma once
// The texts that drag and drop carries between programs on the desktop: the
// text/uri-list of RFC 2483 (one URI a line, lines ended CR LF, "#" lines
// comments), file:// addresses of local files with their bytes
// percent-encoded, and Mozilla's text/x-moz-url (UTF-16: an address, a line
// break, its title, and so on in pairs).
//
// Threads: any.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tov::platform {

// The URIs of a uri-list, in order: comment lines and empty lines skipped,
// each line trimmed of spaces and tabs, a line end "\r\n" or "\n".
std::vector<std::string> parse_uri_list(std::string_view text);

// The local path a file:// URI names (host empty or "localhost"; the
// percent escapes decoded); none for any other URI, another host, or a
// path that holds a NUL byte or does not start with "/".
std::optional<std::filesystem::path> file_uri_path(std::string_view uri);

// The file:// URI of an absolute path: every byte but the unreserved ones
// and "/" percent-encoded (upper-case hex digits).
std::string file_uri(const std::filesystem::path& path);

// A uri-list of the paths' file:// URIs, each line ended CR LF.
std::string uri_list_of(std::span<const std::filesystem::path> paths);

// The addresses of a text/x-moz-url given as UTF-16 (little-endian, an
// optional byte-order mark, possibly NUL-terminated): its first line and
// every second line after it, trimmed, empty ones skipped. Unpaired
// surrogates become U+FFFD.
std::vector<std::string> moz_url_addresses(std::string_view utf16);

// UTF-16 code units (little-endian bytes) as UTF-8, up to the first NUL
// unit; unpaired surrogates and a last odd byte become U+FFFD.
std::string utf8_of_utf16le(std::string_view bytes);

} // namespace tov::platform
