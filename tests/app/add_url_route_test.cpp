// Where the add-address window sends a .torrent address: to the torrent
// intake, with the typed login kept in the sign-in store as the download's
// own (for its server and user, which the address then names) and used for the
// fetch of the .torrent file (its Authorization header), together with the
// address's own download settings; a magnet link goes there without any.

#include <gtest/gtest.h>

#include "app/core/torrents/torrent_requests.hpp"
#include "app/dialogs/add_url/add_url.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "served_app_support.hpp"

namespace tov::app::test {
namespace {

class AddUrlRoute : public ServedAppTest {};

std::optional<std::string> header(const download::HeaderMap& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (key == name)
      return value;
  return std::nullopt;
}

TEST_F(AddUrlRoute, ATorrentAddressIsFetchedWithTheTypedLoginWhichIsKept) {
  auto app = make_running();
  app->window_requests.set_window(true);
  dialogs::DialogStates states;
  const std::string address = url("/feeds/linux.torrent");
  dialogs::route_added_address(*app, states, url::Url::parse(address).value(), Login{"ann", "s3cret"});
  const std::vector<TorrentWindow> torrents = waiting<TorrentWindow>(*app);
  ASSERT_EQ(torrents.size(), 1u);
  const TorrentRequest& request = torrents.front().request;
  // The address names the user its sign-in is kept for.
  std::string named = address;
  named.insert(std::string_view("http://").size(), "ann@");
  EXPECT_EQ(request.text, named);
  ASSERT_TRUE(request.source);
  EXPECT_EQ(request.source->address.serialize(), named);
  // "ann:s3cret" in Base64.
  EXPECT_EQ(header(request.source->headers, "Authorization"), "Basic YW5uOnMzY3JldA==");
  ASSERT_EQ(app->settings.site_logins.size(), 1u);
  EXPECT_EQ(app->settings.site_logins.front().site, named.substr(0, named.find("/feeds")));
  EXPECT_EQ(app->settings.site_logins.front().user, "ann");
  EXPECT_EQ(app->settings.site_logins.front().password, "s3cret");
  EXPECT_EQ(states.find<dialogs::FileInfoState>(dialogs::k_file_info_name), nullptr);
}

TEST_F(AddUrlRoute, AMagnetLinkGoesWithoutTheLogin) {
  auto app = make_running();
  app->window_requests.set_window(true);
  dialogs::DialogStates states;
  const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
  dialogs::route_added_address(*app, states, url::Url::parse(magnet).value(), Login{"ann", "s3cret"});
  const std::vector<TorrentWindow> torrents = waiting<TorrentWindow>(*app);
  ASSERT_EQ(torrents.size(), 1u);
  EXPECT_FALSE(torrents.front().request.source);
  EXPECT_TRUE(app->settings.site_logins.empty());
}

} // namespace
} // namespace tov::app::test
