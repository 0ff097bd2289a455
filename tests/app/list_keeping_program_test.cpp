// `tolvane --headless` as a user runs it on a data folder that went wrong:
// a list file cut short beside whole backups comes back whole and stays
// whole over the following starts, adds, saves and backup rotations; and a
// download asked to land in the data folder (a planted record of update
// leftovers) is refused, and no start removes anything for such a record.
#include <csignal>
#include <filesystem>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/store/list_file.hpp"
#include "ipc/client.hpp"
#include "ipc/envelope.hpp"
#include "support/nginx.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path k_keeping_main = fs::path(TOV_BIN_DIR) / "tolvane";

class ListKeepingProgram : public testing::Test {
protected:
  fs::path data() const { return dir_.path() / "data"; }
  fs::path list() const { return data() / "downloads.json"; }

  tov::test::RunningProgram start_main() {
    auto program = tov::test::start_program({k_keeping_main.string(), "--headless", "--data", data().string(),
                                             "--downloads", (dir_.path() / "downloads").string()},
                                            tov::test::with_env({{"TOV_REMOTE", "off"}}));
    EXPECT_TRUE(tov::test::wait_until(
        [&] { return program.out_so_far().find("The remote control") != std::string::npos; }, 20s))
        << program.err_so_far();
    return program;
  }

  static void stop(tov::test::RunningProgram& program) {
    ::kill(program.pid(), SIGTERM);
    auto run = program.wait_for(20s);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->code, 0) << run->err;
  }

  std::expected<std::string, tov::ipc::ChannelError> send(tov::ipc::Envelope request) {
    return tov::ipc::send_request(data() / "ipc.json", request);
  }

  tov::test::TempDir dir_;
};

std::string keeping_list(std::size_t count) {
  std::string items;
  for (std::size_t i = 1; i <= count; ++i)
    items += fmt::format(R"({}
    {{"id": {}, "url": "http://127.0.0.1:9/file-{}.bin", "file_name": "file-{}.bin",
     "dest": "/nowhere/file-{}.bin", "size": 5000, "downloaded": 0, "status": "Stopped",
     "category": "General", "description": "", "last_try": null, "error": null, "resumable": true}})",
                         i == 1 ? "" : ",", i, i, i, i);
  return fmt::format(R"({{"version": 2, "next_id": {}, "items": [{}
  ],
  "settings": {{"automation_api": true, "max_connections": 7}},
  "queues": [{{"name": "Main download queue", "files_at_once": 4, "items": [], "sync": false}},
             {{"name": "Nightly", "files_at_once": 2, "items": [2, 3], "sync": false}}]}})",
                     count + 1, items);
}

// Every copy of the list on disk holds the first `count` downloads.
void every_copy_holds(const fs::path& list, std::size_t count) {
  for (const fs::path& copy : {list, tov::store::backup_path(list, 0), tov::store::backup_path(list, 1),
                               tov::store::backup_path(list, 2)}) {
    if (!fs::exists(copy))
      continue;
    auto read = tov::store::parse_list_file(tov::test::read_file(copy));
    ASSERT_TRUE(read) << copy;
    std::set<std::uint64_t> ids;
    for (const auto& item : read->items)
      ids.insert(item.id);
    for (std::uint64_t id = 1; id <= count; ++id)
      EXPECT_TRUE(ids.contains(id)) << copy << " lacks download " << id;
    EXPECT_TRUE(read->settings.automation_api) << copy;
    EXPECT_EQ(read->settings.max_connections, 7u) << copy;
  }
}

TEST_F(ListKeepingProgram, ACutListComesBackWholeAndStaysWholeOverSavesAndRotations) {
  constexpr std::size_t k_count = 31;
  fs::create_directories(data());
  const std::string whole = keeping_list(k_count);
  // Two starts saved it: ".bak" and ".1.bak" hold all of it.
  tov::test::write_file(tov::store::backup_path(list(), 0), whole);
  tov::test::write_file(tov::store::backup_path(list(), 1), whole);
  tov::test::write_file(list(), whole.substr(0, 700));

  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    auto program = start_main();
    if (run == 0) {
      const std::string err = program.err_so_far();
      EXPECT_NE(err.find("is damaged"), std::string::npos) << err;
      EXPECT_NE(err.find("taken from the backup"), std::string::npos) << err;
    }
    // The automation channel was on before: it still is.
    tov::ipc::Envelope query;
    query.query = "list";
    auto listed = send(query);
    ASSERT_TRUE(listed) << listed.error().message();
    EXPECT_EQ(listed->find("\"error\""), std::string::npos) << *listed;
    for (std::size_t id = 1; id <= k_count; ++id)
      EXPECT_NE(listed->find(fmt::format("file-{}.bin", id)), std::string::npos) << id;
    tov::ipc::Envelope add;
    add.url = fmt::format("http://127.0.0.1:9/added-{}.bin", run);
    add.later = true;
    auto added = send(add);
    ASSERT_TRUE(added) << added.error().message();
    EXPECT_EQ(*added, "ok\n");
    stop(program);
    every_copy_holds(list(), k_count);
    // Time passes: the next start's save rotates the numbered backups.
    for (unsigned n : {1u, 2u})
      if (fs::exists(tov::store::backup_path(list(), n)))
        fs::last_write_time(tov::store::backup_path(list(), n),
                            fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  EXPECT_TRUE(fs::exists(tov::store::backup_path(list(), 2))) << "the rotations happened";
}

TEST_F(ListKeepingProgram, ADownloadIntoTheDataFolderIsRefusedAndAPlantedRecordRemovesNothing) {
  tov::test::Nginx nginx{dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
    })"};
  const fs::path precious = dir_.path() / "home" / "precious";
  fs::create_directories(precious);
  tov::test::write_file(precious / "thesis.txt", "the user's");
  const std::string record = fmt::format(R"({{"made":[{{"path":"{}","kind":"tree"}}]}})", precious.string());
  tov::test::write_file(nginx.root() / "record.json", record);
  ASSERT_TRUE(nginx.start()) << nginx.error_log();

  auto program = start_main();
  for (const fs::path& folder : {data(), data() / "updates", data() / "sub" / ".."}) {
    SCOPED_TRACE(folder);
    tov::ipc::Envelope add;
    add.url = fmt::format("http://127.0.0.1:{}/record.json", nginx.port());
    add.dir = folder.string();
    add.name = "update_leftovers.json";
    auto answer = send(add);
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_NE(answer->find("downloads may not go into the program's data folder"), std::string::npos)
        << *answer;
  }
  stop(program);
  EXPECT_FALSE(fs::exists(data() / "update_leftovers.json"));

  // Planted by anything else: a start without a window removes nothing for
  // it, and a record's entry outside the update's places is never honoured.
  tov::test::write_file(data() / "update_leftovers.json", record);
  auto again = start_main();
  stop(again);
  EXPECT_EQ(tov::test::read_file(precious / "thesis.txt"), "the user's");
}

} // namespace
