/*
 * Turns a drop into downloads in three stages: the drop's forms are reduced to one list of texts,
 * the list is sorted into a plan, and the plan is carried out on the application. Planning touches
 * the disk only through the check it is given, so it can run without real files. A text lands in
 * one part of the plan, decided by the first test it passes: address list, link, then magnet or
 * torrent file.
 */
#include "app/core/desktop/dropped_items.hpp"

#include <array>
#include <string_view>

#include "app/core/actions/address_list.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/desktop/show_main.hpp"
#include "app/core/requests/requests.hpp"
#include "app/core/torrents/torrent_requests.hpp"
#include "app/model/typed_text.hpp"
#include "base/log.hpp"
#include "base/text_case.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"
#include "engine/download/job.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "ipc/envelope.hpp"
#include "platform/uri_list.hpp"
#include "torrent/names.hpp"

namespace tov::app {
namespace {

// The user-facing text names only .txt and .ef2; the other three are
// taken all the same.
constexpr std::array<std::string_view, 5> k_list_types{"txt", "ef2", "htm", "html", "csv"};

// One text may hold several addresses; each becomes an entry of its own.
void add_tokens(std::vector<std::string>& links, std::string_view text) {
  std::size_t pos = 0;
  while (auto token = model::next_address_token(text, pos))
    links.emplace_back(*token);
}

// The name is tested before the disk is asked, so only a path with a listed ending costs a file
// lookup. Case does not matter: "Links.TXT" gives "txt". A missing file is no list and goes on to
// the later tests.
bool is_list_file(const std::string& text, const RegularFile& regular_file) {
  const std::filesystem::path path(text);
  // ".txt" alone and ".." have no extension; "name." has an empty one.
  const std::string extension = path.filename().extension().string();
  if (extension.size() < 2)
    return false;
  const std::string type = text::ascii_lower(std::string_view(extension).substr(1));
  return std::ranges::find(k_list_types, type) != k_list_types.end() && regular_file(path);
}

bool is_link(const std::string& text) {
  auto address = url::Url::parse(text::trim(text));
  return address && download::scheme_supported(*address);
}

bool is_torrent_file(const std::string& text, const RegularFile& regular_file) {
  return text::ascii_lower(text).ends_with(".torrent") && regular_file(std::filesystem::path(text));
}

} // namespace

std::vector<std::string> read_drop_items(const platform::DropData& data) {
  std::vector<std::string> links;
  if (data.moz_url)
    for (const std::string& address : platform::moz_url_addresses(*data.moz_url))
      add_tokens(links, address);
  std::vector<std::string> files;
  // Held apart from the first form's links: the same link counted from both would look like two
  // and open the link grabber instead of making one request.
  std::vector<std::string> uri_links;
  if (data.uri_list)
    for (const std::string& uri : platform::parse_uri_list(*data.uri_list)) {
      if (auto path = platform::file_uri_path(uri))
        files.push_back(path->string());
      else
        add_tokens(uri_links, uri);
    }
  // Browsers offer the same link in both forms.
  if (links.empty())
    links = std::move(uri_links);
  // Links win over files, and the plain text is consulted only when the address forms gave no
  // link. File paths come last, so a drop with both a file and a link in its text gives the link
  // alone.
  if (!links.empty())
    return links;
  if (data.text)
    add_tokens(links, *data.text);
  if (!links.empty())
    return links;
  // A text without a link gives nothing: such a drag is refused.
  return files;
}

// Lists are taken out first, so a list file never reaches the link test. One link fills
// `requests`; two or more fill `grabbed`, so the two are never both filled. A web address ending
// in ".torrent" is a link here, since the torrent test sees only what is left over.
DropPlan plan_dropped_items(const std::vector<std::string>& items, const RegularFile& regular_file) {
  DropPlan plan;
  std::vector<std::string> rest;
  for (const std::string& item : items)
    (is_list_file(item, regular_file) ? plan.lists : rest).push_back(item);
  std::vector<std::string> links;
  std::vector<std::string> others;
  for (std::string& item : rest)
    (is_link(item) ? links : others).push_back(std::move(item));
  (links.size() >= 2 ? plan.grabbed : plan.requests) = std::move(links);
  // Each unusable text replaces the one before, so three of them lead to a single notice, about
  // the third.
  for (std::string& item : others) {
    if (torrent::as_magnet(item) || is_torrent_file(item, regular_file))
      plan.torrents.push_back(std::move(item));
    else
      plan.nothing = std::move(item);
  }
  return plan;
}

std::string nothing_to_download_text(const std::string& item) {
  // The isolate mark U+2068 keeps a right-to-left file name from reordering the sentence around
  // it.
  return i18n::format_named(
      i18n::tr("Nothing to download in {item}: drop links, a .torrent file, or a list of "
               "addresses (.txt, .ef2)."),
      {{"item", i18n::isolate_bidi(U'\u2068', item)}});
}

void handle_dropped_items(App& app, std::vector<std::string> items) {
  if (items.empty())
    return;
  log::logger("tolvane::app")->info("dropped: {} item(s)", items.size());
  const DropPlan plan = plan_dropped_items(items, [](const std::filesystem::path& path) {
    // With the error code a path that cannot be examined counts as no regular file instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
  });
  for (const std::string& list : plan.lists)
    import_address_list(app, list);
  // Runs at most once, since the plan puts two or more links elsewhere.
  for (const std::string& link : plan.requests) {
    ipc::Envelope request;
    request.url = link;
    (void)handle_envelope(app, std::move(request));
  }
  if (!plan.grabbed.empty()) {
    show_main_window(app);
    std::vector<ListEntry> entries;
    for (const std::string& link : plan.grabbed) {
      ListEntry entry;
      entry.address = link;
      entries.push_back(std::move(entry));
    }
    open_link_grabber(app, std::move(entries), std::string(i18n::tr("Dropped links")));
  }
  // NOTE: a .torrent path is no address the request handler adds, so both
  // kinds go to the open-torrent window, which takes paths and magnet links.
  if (!plan.torrents.empty())
    show_main_window(app);
  for (const std::string& torrent : plan.torrents)
    add_magnet_or_torrent(app, torrent);
  if (plan.nothing)
    show_notice(app, {"Kestrun Download Manager", nothing_to_download_text(*plan.nothing)});
}

} // namespace tov::app
