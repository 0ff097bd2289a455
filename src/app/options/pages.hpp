#pragma once
// The options window's pages in one table: id, English title, the show
// request's page name, the header icon and the body that draws the page.
// A body draws its page with its top-left at (x, y), in the classic look's
// coordinates, and edits the options state in place; what needs the
// application itself it queues on the context, and the window's host
// carries that out after the frame.
//
// Threads: the UI thread, inside the options window's frame.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "app/core/app/app.hpp"
#include "app/options/state.hpp"

namespace tov::options {

// What a page body reads beside its state.
struct PageContext {
  // The application as it is this frame; never changed by a body.
  const app::App& app;
  // The default download folder (the Save to page's folders start there).
  const std::filesystem::path& downloads_dir;
  // The design-system look with its navigation column (else classic tabs).
  bool sidebar = false;
  // Work on the application a body asks for, run by the host after the
  // frame (a sound played, a picker started, a server's configuration).
  std::vector<std::function<void(app::App&)>>* later = nullptr;

  void then(std::function<void(app::App&)> work) const {
    if (later)
      later->push_back(std::move(work));
  }
};

using PageBody = void (*)(OptionsState& state, const PageContext& context, float x, float y);

struct Page {
  PageId id;
  std::string_view title;     // English
  std::string_view show_name; // "options:<name>"; empty for General
  int icon;                   // the built-in page icon's number
  PageBody draw;
};

void general_page(OptionsState& state, const PageContext& context, float x, float y);
void file_types_page(OptionsState& state, const PageContext& context, float x, float y);
void save_to_page(OptionsState& state, const PageContext& context, float x, float y);
void downloads_page(OptionsState& state, const PageContext& context, float x, float y);
void connection_page(OptionsState& state, const PageContext& context, float x, float y);
void remote_page(OptionsState& state, const PageContext& context, float x, float y);
void proxy_page(OptionsState& state, const PageContext& context, float x, float y);
void logins_page(OptionsState& state, const PageContext& context, float x, float y);
void accounts_page(OptionsState& state, const PageContext& context, float x, float y);
void sounds_page(OptionsState& state, const PageContext& context, float x, float y);
void regional_page(OptionsState& state, const PageContext& context, float x, float y);
void archives_page(OptionsState& state, const PageContext& context, float x, float y);

// Indexed by page id.
inline constexpr std::array<Page, k_page_count> k_pages{{
    {PageId::general, "General", "", 12, general_page},
    {PageId::file_types, "File types", "types", 13, file_types_page},
    {PageId::save_to, "Save to", "saveto", 14, save_to_page},
    {PageId::downloads, "Downloads", "downloads", 15, downloads_page},
    {PageId::connection, "Connection", "connection", 16, connection_page},
    {PageId::proxy, "Proxy / Socks", "proxy", 17, proxy_page},
    {PageId::logins, "Sites Logins", "logins", 18, logins_page},
    {PageId::accounts, "Accounts", "accounts", 18, accounts_page},
    {PageId::sounds, "Sounds", "sounds", 19, sounds_page},
    {PageId::regional, "Regional", "regional", 20, regional_page},
    {PageId::archives, "Archives", "archives", 21, archives_page},
    {PageId::remote, "Remote", "remote", 22, remote_page},
}};

// The page of an id; an id past the table shows the Regional page.
const Page& page_of(PageId id);
// The page a show request's name gives ("types" ... "remote", "pair"):
// General for any other name.
PageId page_from_name(std::string_view name);
// The next or previous page in the navigation order, wrapping round.
PageId next_page(PageId page, int step);

} // namespace tov::options
