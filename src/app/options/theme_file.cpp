/*
 * Copies a chosen theme file into the themes folder under a free id and switches the application
 * to it. take_theme_file collects the picker's answer and hands the path to load_theme_file, which
 * calls add_theme_file to read, parse, name, copy and test-load the file in that order. Parsing
 * comes before the folder is touched, so a file that fails it leaves nothing behind. Failures
 * travel up as a sentence in std::expected, and load_theme_file turns that into a log line and a
 * notice.
 */
#include "app/options/theme_file.hpp"

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/core/actions/pickers.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/app/commands.hpp"
#include "app/icons/folder_set.hpp"
#include "app/model/pywal_colors.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/schemes.hpp"
#include "app/theme/themefile.hpp"
#include "base/log.hpp"
#include "base/text_case.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "ipc/datadir.hpp"

namespace tov::options {
namespace {

namespace fs = std::filesystem;

// Lower case and without the dot, the form add_theme_file gives an extension before looking here.
// The same list serves to find ids already taken.
constexpr std::array<std::string_view, 4> k_extensions{"toml", "json", "yaml", "yml"};

// Ids that an added file must not get: two fixed names and those of the built-in themes. A file
// called native.toml is therefore added as native-2.
bool reserved(std::string_view id) {
  if (id == "pywal" || id == "native")
    return true;
  for (const theme::Theme* builtin : theme::builtin_themes())
    if (builtin && builtin->id == id)
      return true;
  return false;
}

// "path: message", or the message alone when no file was named: an empty
// path would leave the sentence with a stray colon.
std::string about(const fs::path& path, std::string_view message) {
  if (path.empty())
    return std::string(message);
  return fmt::format("{}: {}", path.string(), message);
}

// Binary mode keeps the bytes as they are, which matters because add_theme_file compares them to
// recognise a copy already there. An empty file gives an empty string, not an error.
std::expected<std::string, std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::unexpected(about(path, std::error_code(errno, std::generic_category()).message()));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return std::unexpected(about(path, "read error"));
  return text;
}

// The id the file's own name (or a pywal file's "name") gives.
std::string base_id(const fs::path& file, std::string_view extension, const std::string& text) {
  std::string id;
  // Parsed with exceptions off: malformed JSON gives a discarded value, and the id then comes from
  // the file name.
  const nlohmann::json raw =
      extension == "json" ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
  if (extension == "json" && !raw.is_discarded() && schemes::is_pywal_colors(raw)) {
    if (auto name = raw.find("name"); name != raw.end() && name->is_string())
      id = themefile::theme_id_from_name(name->get<std::string>());
  } else {
    id = themefile::theme_id_from_name(file.stem().string());
  }
  return id.empty() ? "theme" : id;
}

} // namespace

std::expected<std::string, std::string> add_theme_file(const fs::path& file,
                                                       const std::optional<fs::path>& data_dir) {
  const std::optional<fs::path> folder = themefile::themes_dir(data_dir);
  if (!folder)
    return std::unexpected(std::string("TOV has no data folder"));
  std::string extension = text::ascii_lower(file.extension().string());
  if (!extension.empty())
    extension.erase(0, 1);
  if (std::ranges::find(k_extensions, extension) == k_extensions.end())
    return std::unexpected(about(file, "not a theme file (.toml, .json, .yaml, .yml)"));
  auto text = read_text(file);
  if (!text)
    return std::unexpected(text.error());
  auto parsed = schemes::parse_theme_text(file, *text);
  if (!parsed)
    return std::unexpected(parsed.error());
  const std::string base = base_id(file, extension, *text);
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec)
    return std::unexpected(about(*folder, ec.message()));
  // Tries nord, nord-2, nord-3 and so on until an id is free or holds the same bytes. If nord.toml
  // differs but nord-2.toml matches, the answer is nord-2 and nothing is copied.
  for (int n = 1;; ++n) {
    const std::string id = n == 1 ? base : fmt::format("{}-{}", base, n);
    if (reserved(id))
      continue;
    const fs::path target = *folder / fmt::format("{}.{}", id, extension);
    if (fs::exists(target, ec)) {
      if (auto there = read_text(target); there && *there == *text)
        return id; // the same theme added before
      continue;
    }
    // An id names one theme whatever its form, so a folder of that name or a file with another
    // accepted extension takes it too: with nord.json there, nord.toml is added as nord-2.toml.
    bool taken = fs::exists(*folder / id, ec);
    for (std::string_view other : k_extensions)
      taken = taken || fs::exists(*folder / fmt::format("{}.{}", id, other), ec);
    if (taken)
      continue;
    fs::copy_file(file, target, ec);
    if (ec)
      return std::unexpected(about(target, ec.message()));
    // The copy is loaded from its final place. If that fails it is removed again, so that it does
    // not stay behind and occupy the id.
    auto loaded = themefile::load_theme(*folder, id, std::nullopt, themeicons::register_icon_set);
    if (!loaded) {
      fs::remove(target, ec);
      return std::unexpected(loaded.error().text);
    }
    return id;
  }
}

void load_theme_file(app::App& app, const fs::path& file) {
  auto added = add_theme_file(file, ipc::data_dir());
  if (!added) {
    log::logger("tolvane::app")->warn("add a theme file: {}", added.error());
    app::show_notice(app, {std::string(i18n::tr("Add a theme file")),
                           i18n::format_named(i18n::tr("This file can't be used as a theme: {error}"),
                                              {{"error", added.error()}})});
    return;
  }
  app::run_command(app, app::command::Theme{std::move(*added)});
}

bool open_theme_picker(app::App& app, dialogs::Openers&, const app::UiCommand& command) {
  if (!command.is<app::command::AddThemeFile>())
    return false;
  app::start_picker(app, "app-theme-file", app::theme_file_request(model::PywalEnv::from_environment()));
  return true;
}

void take_theme_file(app::App& app) {
  if (auto path = app::take_picked_path(app, "app-theme-file"))
    load_theme_file(app, *path);
}

} // namespace tov::options
