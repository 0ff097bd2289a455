/*
 * Turns a page name and an interface language into a web address, and hands addresses to whatever
 * can open them. The name is split at its first "#", its path part is mapped to the site's layout,
 * and the language prefix goes between the site root and that path. Opening falls back from a
 * given browser program to the hook, then to the desktop. The off-screen test stands before both
 * process starts, but the hook is called in off-screen runs too.
 */
#include "app/core/help/help_pages.hpp"

#include <array>

#include "app/core/app/action_hooks.hpp"
#include "app/core/app/shared_ops.hpp"
#include "app/core/desktop/launch.hpp"
#include "base/log.hpp"

namespace tov::help {
namespace {

// Looked up in this order; every other language reads the pages without a prefix.
constexpr std::array<std::string_view, 21> k_help_languages{"es",      "pt-br", "pt", "fr", "de", "ru", "ar",
                                                            "zh-hans", "ja",    "ko", "tr", "it", "id", "vi",
                                                            "hi",      "fa",    "pl", "uk", "nl", "th", "bn"};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  return out;
}

bool has_pages(std::string_view code) {
  for (std::string_view known : k_help_languages)
    if (known == code)
      return true;
  return false;
}

} // namespace

std::string language_prefix(std::string_view language) {
  const std::string code = ascii_lower(language);
  // The whole code is tried before its cut form: "pt-BR" gives "/pt-br", while "pt_PT" is not
  // listed and falls back to "/pt". "zh-CN" is cut to "zh", which is not listed either, so it gets
  // no prefix.
  if (has_pages(code))
    return "/" + code;
  const std::size_t cut = code.find_first_of("-_");
  if (cut != std::string::npos && has_pages(std::string_view(code).substr(0, cut)))
    return "/" + code.substr(0, cut);
  return {};
}

std::string help_page_address(std::string_view page, std::string_view language) {
  const std::size_t hash = page.find('#');
  const std::string_view path = page.substr(0, hash);
  // Without a "#" `hash` is npos: the substr above then takes the whole name, but this one would
  // throw, hence the test.
  const std::string_view fragment = hash == std::string_view::npos ? std::string_view{} : page.substr(hash);
  std::string address_path;
  if (path.empty())
    address_path = "/";
  else if (path == "README.md")
    address_path = "/help/";
  else {
    // "options.md#top" has the stem "options" here and ends as "/help/options.html#top".
    std::string_view stem = path;
    if (stem.size() >= 3 && stem.ends_with(".md"))
      stem.remove_suffix(3);
    address_path = "/help/" + std::string(stem) + ".html";
  }
  return std::string(k_site_root) + language_prefix(language) + address_path + std::string(fragment);
}

void open_link(const app::ActionHooks& hooks, std::string address) {
  if (hooks.open_path) {
    hooks.open_path(std::move(address));
    return;
  }
  if (app::offscreen_on()) {
    log::logger("tolvane::help")->info("off-screen: {} is not opened", address);
    return;
  }
  launch::open_path_detached(std::move(address));
}

void open_link_in(const app::ActionHooks& hooks, const std::optional<std::filesystem::path>& program,
                  std::string address) {
  if (!program) {
    open_link(hooks, std::move(address));
    return;
  }
  if (app::offscreen_on()) {
    log::logger("tolvane::help")->info("off-screen: {} is not started for {}", program->string(), address);
    return;
  }
  launch::start_detached(*program, std::move(address));
}

} // namespace tov::help
