/*
 * Checks the start arguments against the known extension identifiers. `caller_allowed` turns each
 * accepted Chromium identifier into an origin and compares it with the first argument, then tries
 * the second argument as a Firefox identifier. `debug_list` prints arguments in quoted, escaped
 * form.
 */
#include "nmhost/caller.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace tov::nmhost {
namespace {

// Entries after the first are dropped while they hold capitals or hyphens, so a placeholder is
// never accepted as an origin.
constexpr std::string_view k_chromium_ids[] = {
    "kfmgdbgljhlbkicghhmgpdkajkeocgpa", // the Chrome Web Store
    "njdbgfohfnmdcnlfapgigobcjmhgacje", // the same extension, second identifier
    "EDGE-ADDONS-ID-NOT-YET-ASSIGNED",  // Edge Add-ons: none yet
    "OPERA-ADDONS-ID-NOT-YET-ASSIGNED", // Opera add-ons: none yet
};

} // namespace

bool well_formed_extension_id(std::string_view id) {
  return id.size() == 32 && std::ranges::all_of(id, [](char c) { return c >= 'a' && c <= 'p'; });
}

std::vector<std::string> allowed_extension_ids() {
  std::vector<std::string> ids{std::string(k_chromium_ids[0])};
  for (std::size_t i = 1; i < std::size(k_chromium_ids); ++i)
    if (well_formed_extension_id(k_chromium_ids[i]))
      ids.emplace_back(k_chromium_ids[i]);
  return ids;
}

std::string allowed_origin(std::string_view id) {
  return fmt::format("chrome-extension://{}/", id);
}

bool caller_allowed(const std::vector<std::string>& args, const ExtensionIds& extra) {
  if (args.empty())
    return false;
  const std::vector<std::string> own = allowed_extension_ids();
  // The whole origin is compared, closing slash included; an argument that merely starts with an
  // accepted origin doesn't match.
  for (const auto* ids : {&own, &extra.chromium})
    for (const auto& id : *ids)
      if (args[0] == allowed_origin(id))
        return true;
  if (args.size() < 2)
    return false;
  return args[1] == k_firefox_extension_id ||
         std::ranges::find(extra.firefox, args[1]) != extra.firefox.end();
}

std::string debug_list(const std::vector<std::string>& args) {
  std::string out = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0)
      out += ", ";
    out += '"';
    // Sanitized first, because bytes from 0x80 up are copied below without escaping.
    std::string text = utf8::sanitized(args[i]);
    for (unsigned char c : text) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c < 0x20 || c == 0x7f) {
        out += fmt::format("\\u{{{:x}}}", c);
      } else {
        out += static_cast<char>(c);
      }
    }
    out += '"';
  }
  return out + "]";
}

} // namespace tov::nmhost
