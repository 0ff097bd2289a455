#pragma once
// Private to engine/download: only its own files include this header.
// Just enough HTML for the engine's landing pages: tags of one name, one
// attribute of a tag, character references, and the plain text of the first
// element with a CSS class. No document tree: tags are found by byte
// searches, and comments, scripts and quoting are not treated apart, so a
// ">" inside a quoted value ends a tag's text there.
//
// Pages are untrusted: every function makes one forward pass over its input
// (text_of_class remembers what it read of each tag so that a page of
// overlapping tags costs no more), never reads out of bounds, and takes no
// lock. Any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tov::html {

// Finds the tags of one name in a page, in order. The scanner borrows the
// page: it must not outlive it.
class TagScanner {
public:
  // `tag`: a non-empty ASCII name, matched without letter case.
  TagScanner(std::string_view page, std::string_view tag);

  // The next tag of that name, from its "<" through its ">" (or to the end
  // of the page when it has none), as the page writes it; none at the end.
  // A longer name that begins with the tag's ("<metadata" for "meta") is
  // skipped.
  std::optional<std::string_view> next();

private:
  std::string lower_; // the page with ASCII letters made small; same offsets
  std::string needle_;
  std::string_view page_;
  std::size_t position_ = 0;
};

// The value of the tag's first attribute named `name` (ASCII letter case
// ignored), undecoded; an attribute without "=" has an empty value; none
// when the tag has no such attribute.
std::optional<std::string> parse_tag(std::string_view tag, std::string_view name);

// The text with its character references replaced: &lt; &gt; &amp; &quot;
// &apos; &nbsp; (small letters only) and decimal or hexadecimal numeric
// references of Unicode scalar values. Anything else stays as written.
std::string decode_entities(std::string_view text);

// The plain text of the first element whose class list holds `class_name`
// (letter case counts): markup dropped, references decoded, white space
// runs made one space. None when there is no such element or its text is
// empty; the search stops at the first element with the class either way.
std::optional<std::string> text_of_class(std::string_view page, std::string_view class_name);

} // namespace tov::html
