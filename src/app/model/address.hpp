#pragma once
// Addresses as the user types or pastes them into the add-address, batch and
// file-information dialogs.

#include <expected>
#include <string_view>

#include "base/url.hpp"

namespace tov::model {

// The text as an absolute address. White space around it is dropped. A text
// without a scheme is taken as an https address when it holds no white space
// and its part before the first "/" has a dot ("example.com/file.zip",
// "file.zip"); otherwise, and for every other failure, the parser's first
// error is the answer. A text with a scheme is never rewritten; note that a
// word before a colon reads as one ("localhost:8080/x" has the scheme
// "localhost"), so such a text is left for the caller to refuse.
std::expected<url::Url, url::ParseError> parse_user_url(std::string_view text);

} // namespace tov::model
