// What the browser sends besides addresses: a page's links open the link
// grabber under "Links from the browser" (the page's cookies only with links
// on its own host), the two site lists take a site and are saved, and a
// link to a .torrent file opens the torrent window.
#include "app/core/requests/browser_lists.hpp"

#include <gtest/gtest.h>

#include "app/core/requests/requests.hpp"
#include "app/store/list_file.hpp"
#include "app_support.hpp"
#include "engine/download/engine_context.hpp"
#include "ipc/envelope.hpp"
#include "store_support.hpp"

namespace tov::app {
namespace {

using BrowserLists = test::AppTest;

// The page's address has a capital in its host and the first link has none, yet that link gets the
// cookies: host names are compared without regard to case.
TEST_F(BrowserLists, APagesLinksOpenTheGrabberWithTheirContext) {
  auto app = make();
  // Tells the app that a window is there to ask. No window layer runs in this test, so the request
  // stays queued and can be read back.
  app->window_requests.set_window(true);
  ipc::Envelope request;
  request.referer = "https://Shop.example/list";
  request.cookies = "session=1";
  request.user_agent = "Browser/1";
  request.private_ = true;
  request.links = {"https://shop.example/a.zip", "http://shop.example/b.zip", "https://cdn.example/c.zip",
                   "not an address"};
  EXPECT_EQ(handle_envelope(*app, request), "ok");
  std::vector<WindowRequest> asked = app->window_requests.take();
  ASSERT_EQ(asked.size(), 1u);
  auto* grabber = std::get_if<LinkGrabberWindow>(&asked.front());
  ASSERT_TRUE(grabber);
  EXPECT_EQ(grabber->source, "Links from the browser");
  const std::vector<ListEntry>& given = grabber->entries;
  ASSERT_EQ(given.size(), 4u);
  // Expected cookies by the link's position. The second link is on the page's host but over http
  // while the page was https, so it gets none; the third is on another host and the last is no
  // address.
  const std::optional<std::string> cookies[] = {"session=1", std::nullopt, std::nullopt, std::nullopt};
  for (std::size_t i = 0; i < given.size(); ++i) {
    SCOPED_TRACE(given[i].address);
    // The text is handed on as it came and in the same order, even where it is no address.
    EXPECT_EQ(given[i].address, request.links[i]);
    EXPECT_EQ(given[i].referer, request.referer);
    EXPECT_EQ(given[i].user_agent, request.user_agent);
    EXPECT_TRUE(given[i].private_);
    EXPECT_EQ(given[i].cookie, cookies[i]);
  }
  EXPECT_TRUE(app->items.empty()) << "links are never added straight away";
  app_teardown(std::move(app));
}

// The cases share one app and run in order: the last one is covered only because the first has
// already put the same host in the list.
TEST_F(BrowserLists, SitesJoinTheirListsAndTheListIsSaved) {
  struct Case {
    const char* name;
    const char* site;
    bool exclude; // else the video panel's list
    bool changed;
  } cases[] = {
      {"a host", "Files.example", true, true},
      {"an address", "https://video.example/watch?v=1", false, true},
      {"a host with a path", "pics.example/gallery", true, true},
      {"a malformed site", "bad host!", true, false},
      {"one the list covers", "files.example", true, false},
  };
  auto app = make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Texts before and after are compared, so that the cases don't depend on how the list
    // separates its sites.
    const std::string before = c.exclude ? app->settings.excluded_sites : app->settings.video_panel_sites;
    // The count shows whether this request marked the list as changed; a site that adds nothing
    // must leave it alone.
    const std::uint64_t changes = app->list_dirty.count();
    ipc::Envelope request;
    (c.exclude ? request.exclude_site : request.panel_hide_site) = c.site;
    // The answer is "ok" even for a malformed or already covered site, so only the list tells what
    // happened.
    EXPECT_EQ(handle_envelope(*app, request), "ok");
    const std::string after = c.exclude ? app->settings.excluded_sites : app->settings.video_panel_sites;
    EXPECT_EQ(after != before, c.changed) << after;
    EXPECT_EQ(app->list_dirty.count() != changes, c.changed);
  }
  // The site was sent as "Files.example" and is kept in small letters.
  EXPECT_NE(app->settings.excluded_sites.find("files.example"), std::string::npos);
  EXPECT_NE(app->settings.excluded_sites.find("pics.example"), std::string::npos);
  // Only the host of an address is kept: "watch?v=1" is gone from the entry.
  EXPECT_EQ(app->settings.video_panel_sites.find("watch"), std::string::npos);
  EXPECT_NE(app->settings.video_panel_sites.find("video.example"), std::string::npos);
  // The app is ended before its file is read, so the sites checked below can only have come from
  // disk.
  app_teardown(std::move(app));
  auto saved = store::parse_list_file(store::test::read_text(list_path()));
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->settings.excluded_sites.find("pics.example"), std::string::npos);
  EXPECT_NE(saved->settings.video_panel_sites.find("video.example"), std::string::npos);
}

// A link to a .torrent file (by its path, the browser's final address or its
// type) opens the torrent window instead of becoming a plain download; a
// silent request is added as it is.
TEST_F(BrowserLists, ATorrentLinkOpensTheTorrentWindow) {
  // One runtime serves all the cases, while each case makes its own app and engine on it.
  auto runtime = std::move(Runtime::create().value());
  struct Case {
    const char* name;
    ipc::Envelope request;
    bool torrent;
  };
  // Sets what all the cases share, then lets the case's own function change the rest.
  const auto request = [](std::string url, auto fill) {
    ipc::Envelope e;
    e.url = std::move(url);
    e.referer = "http://127.0.0.1:9/page";
    fill(e);
    return e;
  };
  const Case cases[] = {
      {"by its path", request("http://127.0.0.1:9/a.torrent", [](ipc::Envelope&) {}), true},
      {"by its type",
       request("http://127.0.0.1:9/get?id=1", [](ipc::Envelope& e) { e.mime = "application/x-bittorrent"; }),
       true},
      {"by the final address",
       request("http://127.0.0.1:9/get?id=2",
               [](ipc::Envelope& e) { e.final_url = "http://127.0.0.1:9/b.torrent"; }),
       true},
      {"silent",
       request("http://127.0.0.1:9/c.torrent",
               [](ipc::Envelope& e) {
                 // Silent is what keeps this address from the torrent window, although its path
                 // ends in .torrent.
                 e.silent = true;
                 e.later = true;
               }),
       false},
      {"a plain file", request("http://127.0.0.1:9/d.zip", [](ipc::Envelope& e) { e.later = true; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new app for each case, so the counts below start from nothing.
    auto app = make();
    app->window_requests.set_window(true);
    app->engine = download::EngineContext::create(*runtime).value();
    // A torrent link waits for the torrent window: taken, not yet added.
    EXPECT_EQ(handle_envelope(*app, c.request), c.torrent ? "pending" : "ok");
    const std::vector<TorrentWindow> torrents = test::waiting<TorrentWindow>(*app);
    EXPECT_EQ(torrents.size(), c.torrent ? 1u : 0u);
    // The plain file is marked for later because otherwise the new-download window would take it,
    // and it would not be in the list yet.
    EXPECT_EQ(app->items.size(), c.torrent ? 0u : 1u);
    // The count above doesn't end the test when it fails, so an empty list must be ruled out
    // before its front is read.
    if (c.torrent && !torrents.empty()) {
      const TorrentRequest& waiting = torrents.front().request;
      // The request's own address is kept even where the final address gave the torrent away: the
      // window gets the one with id=2, not b.torrent.
      EXPECT_EQ(waiting.text, *c.request.url);
      ASSERT_TRUE(waiting.source);
      EXPECT_EQ(waiting.source->address.serialize(), *c.request.url);
    }
    app_teardown(std::move(app));
  }
  // Stopped only after each app, with the engine built on this runtime, has been torn down.
  runtime->stop();
}

} // namespace
} // namespace tov::app
