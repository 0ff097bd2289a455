#pragma once
// A download's file name from its answer's Content-Disposition header, or
// from its address when the header gives none. Reads filename* with its
// charset (UTF-8 or Latin-1), then filename (percent-escaped UTF-8 allowed,
// as some servers send), then the address's last path segment. Any thread.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/url.hpp"

namespace tov::naming {

// A safe file name, never empty ("download" at worst). Nothing in the header
// is an error: what cannot be read falls back to the next source.
std::string content_disposition_name(std::optional<std::string_view> header, const url::Url& address);

// The name proposed for a download into a folder: the preferred name (a
// debrid service's name for the file) made safe when the answer has no
// Content-Disposition and the name is not blank; otherwise the header's
// name, or the address's.
std::string file_name_for(std::optional<std::string_view> disposition, const url::Url& address,
                          std::optional<std::string_view> preferred);

// The safe name the address's last path segment gives (percent-decoded,
// bytes that are not UTF-8 read as U+FFFD); "download" when it has none.
std::string address_file_name(const url::Url& address);

// The header's parameters in order, names as written (without the
// disposition type); exposed for tests and for callers that want other
// parameters.
using DispositionParams = std::vector<std::pair<std::string, std::string>>;
DispositionParams disposition_params(std::string_view header);

} // namespace tov::naming
