// Every door that adds a download passes one check of the folder it names,
// whatever it adds (an address, a magnet link, a torrent file of this
// machine): the program's data folder and hidden folders are refused at
// every door, and an assistant may use only the download folder, the
// category folders and the folders chosen before.
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "app/core/requests/requests.hpp"
#include "app/core/torrents/torrent_requests.hpp"
#include "app_support.hpp"
#include "ipc/envelope.hpp"
#include "support/env_guard.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using test::waiting;

class AddDoors : public test::AppTest {};

TEST_F(AddDoors, EveryDoorChecksTheFolderItNames) {
  const fs::path data = dir_ / "data";
  const fs::path downloads = dir_ / "downloads";
  const fs::path picked = dir_ / "picked"; // chosen before, in the history
  const fs::path other = dir_ / "bin";     // a plain folder no one chose
  const fs::path hidden = dir_ / ".hidden";
  for (const fs::path& folder : {data, downloads, picked, other, hidden})
    fs::create_directories(folder);
  tov::test::EnvGuard data_dir("TOV_DATA_DIR", data.string());
  const fs::path torrent_file = dir_ / "album.torrent";
  std::ofstream(torrent_file) << "d4:infod4:name5:albumee";
  const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";

  struct Door {
    const char* name;
    std::function<void(ipc::Envelope&)> fill;
    bool assistant;
  };
  const Door doors[] = {
      {"channel address", [](ipc::Envelope& e) { e.url = "http://127.0.0.1:9/evil.sh"; }, false},
      {"channel magnet", [&](ipc::Envelope& e) { e.url = magnet; }, false},
      {"channel torrent file", [&](ipc::Envelope& e) { e.url = torrent_file.string(); }, false},
      {"browser address",
       [](ipc::Envelope& e) {
         e.url = "http://127.0.0.1:9/evil.sh";
         e.referer = "http://127.0.0.1:9/";
       },
       false},
      {"phone address",
       [](ipc::Envelope& e) {
         e.url = "http://127.0.0.1:9/evil.sh";
         e.from_device = true;
       },
       false},
      {"assistant address",
       [](ipc::Envelope& e) {
         e.url = "http://127.0.0.1:9/evil.sh";
         e.automation = true;
       },
       true},
      {"assistant magnet",
       [&](ipc::Envelope& e) {
         e.url = magnet;
         e.automation = true;
       },
       true},
  };
  struct Folder {
    const char* name;
    fs::path path;
    bool for_others;    // allowed to the channel, the browser and the phone
    bool for_assistant; // allowed to the assistant
  };
  const Folder folders[] = {
      {"download folder", downloads, true, true},
      {"a category's folder", downloads / "Compressed", true, true},
      {"chosen before", picked, true, true},
      {"a folder no one chose", other, true, false},
      {"the data folder", data, false, false},
      {"inside the data folder", data / "sub", false, false},
      {"hidden", hidden, false, false},
  };
  for (const Door& door : doors)
    for (const Folder& folder : folders) {
      SCOPED_TRACE(std::string(door.name) + " into " + folder.name);
      store::DownloadList list;
      list.settings.automation_api = true;
      list.settings.remote_on = true;
      list.settings.folder_history = {picked.string()};
      auto app = make(std::move(list));
      app->window_requests.set_window(true);
      ipc::Envelope request;
      door.fill(request);
      request.dir = folder.path.string();
      request.later = true;
      const std::string answer = answer_request(*app, request);
      const bool allowed = door.assistant ? folder.for_assistant : folder.for_others;
      const std::size_t torrent_windows = waiting<TorrentWindow>(*app).size();
      if (allowed) {
        EXPECT_EQ(answer.find("\"error\""), std::string::npos) << answer;
        EXPECT_EQ(app->items.size() + torrent_windows, 1u) << answer;
      } else {
        EXPECT_NE(answer.find("\"code\":\"refused\""), std::string::npos) << answer;
        EXPECT_TRUE(app->items.empty()) << answer;
        EXPECT_EQ(torrent_windows, 0u) << answer;
        // The assistant hears which folders it may use.
        if (door.assistant && folder.for_others) {
          for (const fs::path& may : {downloads, picked})
            EXPECT_NE(answer.find(may.string()), std::string::npos) << answer;
        }
      }
      app_teardown(std::move(app));
    }
}

} // namespace
} // namespace tov::app
