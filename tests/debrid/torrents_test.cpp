// Cloud transfers of torrents against the fake services and a real nginx:
// each service's calls, the files fetched into the folder and the transfer
// removed from the service's list, a stored transfer continued, hostile file
// paths and file trees, stops, and the transfer's bounded log.

#include <gtest/gtest.h>

#include "debrid/torrent_calls.hpp"
#include "debrid/torrents.hpp"
#include "engine/download/state.hpp"
#include "service_test.hpp"
#include "support/nginx.hpp"

namespace tov::debrid::test {
namespace {

using Kind = download::ServiceFault::Kind;
using nlohmann::json;
namespace fs = std::filesystem;
using torrents::Done;
using torrents::Failed;
using torrents::InProgress;

// For answers whose HTTP status matters: refusals with a JSON body, and the 201 that Real-Debrid
// gives for an added magnet.
json torrent_answer(int status, json body) {
  return json{{"status", status}, {"json", std::move(body)}};
}

// The paths come from a service and are later joined to the download folder, so safe_relative_path
// either gives a relative path that stays below that folder or gives none.
TEST(CloudPaths, ServicePathsBecomePlainRelativePathsOrNone) {
  struct Case {
    std::string text;
    std::optional<fs::path> want;
  };
  // Both slashes separate parts, the spaces around a part are cut and "." parts drop out. One ".."
  // refuses the whole path, even in "a/../b", which would stay inside. Leading dots become
  // underscores, so ".config" turns into "_config" and no hidden file is made, while a part of
  // three dots becomes "download".
  const std::vector<Case> cases{
      {"/Show/S01/e1.mkv", fs::path("Show") / "S01" / "e1.mkv"},
      {"\\Show\\S01\\e1.mkv", fs::path("Show") / "S01" / "e1.mkv"},
      {"  Show / S01 /  e1.mkv ", fs::path("Show") / "S01" / "e1.mkv"},
      {"a/./b", fs::path("a") / "b"},
      {"a/../b", std::nullopt},
      {"../../etc/passwd", std::nullopt},
      {"..\\x", std::nullopt},
      {"///./.", std::nullopt},
      {"", std::nullopt},
      {"...", fs::path("download")},
      {"a:b/c?.txt", fs::path("a_b") / "c_.txt"},
      {".config/autostart/evil.desktop", fs::path("_config") / "autostart" / "evil.desktop"},
      {"Show/.hidden/..e1.mkv", fs::path("Show") / "_hidden" / "__e1.mkv"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(torrents::safe_relative_path(c.text), c.want) << c.text;
}

TEST(CloudPaths, IdsOnlyOfLettersDigitsDashAndUnderscore) {
  for (std::string_view id : {"ABC123", "a-b_c", "7"})
    EXPECT_TRUE(torrents::check_id(id)) << id;
  // An id becomes part of a request's path, where "/" or "?" would lead to another call. The
  // accented letter shows that only ASCII letters count.
  for (std::string_view id : {"", "a/b", "../x", "a b", "id?x=1", "é"}) {
    auto refused = torrents::check_id(id);
    ASSERT_FALSE(refused) << id;
    EXPECT_EQ(into_fault(refused.error()).text, "the service gave an id TOV can't use");
  }
}

// Rounding down to tens keeps the log short: polls that moved only a little give the same line,
// which the transfer then logs once.
TEST(CloudPaths, ProgressMovesInStepsOfTen) {
  struct Case {
    std::optional<float> fraction;
    std::string want;
  };
  // 0.37 gives 30, not 40. Values outside 0 to 1 are held at the ends, and a NaN reads as 0, since
  // turning it into a whole number would be undefined. Without a fraction the line has no
  // percentage at all.
  const std::vector<Case> cases{
      {0.37F, "AllDebrid is downloading the torrent: busy, 30%"},
      {1.5F, "AllDebrid is downloading the torrent: busy, 100%"},
      {-0.2F, "AllDebrid is downloading the torrent: busy, 0%"},
      {std::nanf(""), "AllDebrid is downloading the torrent: busy, 0%"},
      {std::nullopt, "AllDebrid is downloading the torrent: busy"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(torrents::progress_line("AllDebrid", InProgress{"busy", c.fraction}), c.want);
}

TEST(CloudPaths, FileTreeFlattensDepthFirstWithFolderNames) {
  // A node with a link becomes a file, and the nodes under "e" are walked with the parent's name
  // in front. "empty" has neither and leaves no trace. "d" has a null link but is still walked,
  // and its nameless child becomes "d/" with size 0.
  auto tree = tov::json::read<std::vector<torrents::AdNode>>(
      R"([{"n":"a","e":[{"n":"b","s":3,"l":"https://x/b"},{"n":"empty"}]},{"n":"c","s":1,"l":"https://x/c"},)"
      R"({"n":"d","l":null,"e":[{"l":"https://x/nameless"}]}])");
  ASSERT_TRUE(tree) << tree.error().message();
  std::vector<CloudFile> files;
  torrents::flatten_nodes(*tree, {}, files);
  EXPECT_EQ(files, (std::vector<CloudFile>{
                       {"a/b", "https://x/b", 3}, {"c", "https://x/c", 1}, {"d/", "https://x/nameless", 0}}));
}

TEST(CloudPaths, LogKeepsItsLatestLines) {
  TransferShared shared;
  for (std::size_t n = 0; n < k_transfer_log_limit + 25; ++n)
    torrents::log_line(shared, "line " + std::to_string(n));
  ASSERT_EQ(shared.log.size(), k_transfer_log_limit);
  EXPECT_EQ(shared.log_dropped, 25U);
  EXPECT_EQ(shared.log.front().text, "line 25");
  EXPECT_EQ(shared.log.back().text, "line " + std::to_string(k_transfer_log_limit + 24));
}

// Calls the services' functions one at a time, without the transfer task around them, so that each
// raw answer can be matched to the check it becomes.
class TorrentCalls : public ServiceTest {
protected:
  // block_on puts a layer of its own around the result. The value() takes that layer off and
  // leaves the call's own check or error.
  std::expected<TorrentCheck, DebridError> rd_check(const std::string& id) {
    return runtime->block_on(realdebrid::check_torrent(*client, "rd-key", id, CancelToken{})).value();
  }
};

TEST_F(TorrentCalls, RealDebridInformationBecomesOneCheck) {
  auto info = [](json fields) { return json{ok(std::move(fields))}; };
  // The state "waiting_files_selection" makes the check itself choose the files, within the same
  // call. It is matched exactly: with a capital W nothing is chosen and the text is only shown,
  // with spaces for the underscores.
  start(json{
      {"/rest/1.0/torrents/info/wait", info({{"status", "waiting_files_selection"}})},
      {"/rest/1.0/torrents/selectFiles/wait", {json{{"status", 204}, {"body", ""}}}},
      {"/rest/1.0/torrents/info/capital", info({{"status", "Waiting_files_selection"}, {"progress", 150}})},
      {"/rest/1.0/torrents/info/bare", info(json::object())},
      {"/rest/1.0/torrents/info/paired", info({{"status", "downloaded"},
                                               {"filename", "Pack"},
                                               {"files",
                                                {{{"path", "/a"}, {"bytes", 1}, {"selected", 1}},
                                                 {{"path", "/b"}, {"bytes", 2}, {"selected", 0}},
                                                 {{"path", "/c"}, {"bytes", 3}, {"selected", 1}},
                                                 {{"path", "/d"}, {"bytes", 4}, {"selected", 2}}}},
                                               {"links", {"https://l/1", "https://l/2"}}})},
      {"/rest/1.0/torrents/info/unpaired",
       info({{"status", "downloaded"},
             {"files", {{{"path", "/a"}, {"selected", 1}}, {{"path", "/c"}, {"selected", 1}}}},
             {"links", {"https://l/1", "https://l/2", "https://l/3"}}})},
      {"/rest/1.0/torrents/info/dead", info({{"status", "dead"}})},
      {"/rest/1.0/torrents/info/magnet", info({{"status", "magnet_error"}})},
      {"/rest/1.0/torrents/info/virus", info({{"status", "virus"}})},
      {"/rest/1.0/torrents/info/error", info({{"status", "error"}})},
      {"/rest/1.0/torrents/info/gone",
       {torrent_answer(404, {{"error", "unknown_ressource"}, {"error_code", 7}})}},
  });
  struct Case {
    std::string id;
    TorrentCheck want;
  };
  // In "paired" only files with selected equal to 1 count, so the two links go to /a and /c in
  // order. In "unpaired" two chosen files face three links, so no link can be matched, and each
  // becomes a file without path or size. The progress of 150 stays 1.5 here; progress_line limits
  // it later.
  const std::vector<Case> cases{
      {"wait", InProgress{"files chosen", 0.0F}},
      {"capital", InProgress{"Waiting files selection", 1.5F}},
      {"bare", InProgress{"", 0.0F}},
      {"paired", Done{"Pack", {{"/a", "https://l/1", 1}, {"/c", "https://l/2", 3}}}},
      {"unpaired", Done{"", {{"", "https://l/1", 0}, {"", "https://l/2", 0}, {"", "https://l/3", 0}}}},
      {"dead", Failed{fault(Kind::torrent_unavailable)}},
      {"magnet", Failed{fault(Kind::torrent_unavailable)}},
      {"virus", Failed{fault(Kind::file_refused)}},
      {"error", Failed{fault(Kind::service_down)}},
  };
  for (const auto& c : cases) {
    auto checked = rd_check(c.id);
    ASSERT_TRUE(checked) << c.id << ": " << into_fault(checked.error()).text;
    EXPECT_EQ(*checked, c.want) << c.id;
  }
  // A refusal by the service is an error of the call. Failed is different: there the service
  // answered, and its answer says that the torrent is lost.
  auto gone = rd_check("gone");
  ASSERT_FALSE(gone);
  EXPECT_EQ(into_fault(gone.error()).text, "unknown_ressource");
  auto chosen = fake->requests_to("/rest/1.0/torrents/selectFiles/wait");
  ASSERT_EQ(chosen.size(), 1U);
  EXPECT_EQ(chosen[0]["body"], "files=all");
  EXPECT_EQ(chosen[0]["headers"]["authorization"], "Bearer rd-key");
  // After choosing the files the check reports "files chosen" at once and leaves the new state to
  // the next check.
  EXPECT_EQ(fake->requests_to("/rest/1.0/torrents/info/wait").size(), 1U);
  // An id that would leave the path is never sent.
  EXPECT_FALSE(rd_check("../user"));
  // An empty id is refused as well. Without that, the request would go to the delete path with no
  // torrent named.
  EXPECT_FALSE(runtime->block_on(realdebrid::delete_torrent(*client, "k", "", CancelToken{})).value());
  for (const auto& request : fake->requests())
    EXPECT_EQ(request["path"].get<std::string>().find(".."), std::string::npos);
}

TEST_F(TorrentCalls, AllDebridStatusCodesAndFileTree) {
  // Builds a status answer with "magnets" as a single object; the upload and files answers below
  // hold a list instead, and both shapes have to be read.
  auto magnet = [](int code, std::string status, std::uint64_t size, std::uint64_t downloaded) {
    return ad_ok({{"magnets",
                   {{"filename", "Pack"},
                    {"size", size},
                    {"status", status},
                    {"statusCode", code},
                    {"downloaded", downloaded}}}});
  };
  // The status path has one answer for each of the nine checks below, so the order here must match
  // the order of the expected results.
  start(json{
      {"/alldebrid/v4.1/magnet/status",
       {magnet(2, "Downloading", 200, 50), magnet(1, "Queued", 0, 0), magnet(7, "", 0, 0),
        magnet(8, "Upload fail", 0, 0), magnet(11, "x", 0, 0), magnet(15, "x", 0, 0),
        magnet(4, "Ready", 0, 0), ad_ok({{"magnets", json::array()}}), ad_ok({{"magnets", {1, 2}}})}},
      {"/alldebrid/v4/magnet/files",
       {ad_ok({{"magnets",
                {{{"files",
                   {{{"n", "Pack"}, {"e", {{{"n", "a.bin"}, {"s", 5}, {"l", "https://l/a"}}}}},
                    {{"n", "b.bin"}, {"s", 6}, {"l", "https://l/b"}}}}}}}})}},
      {"/alldebrid/v4/magnet/upload", {ad_ok({{"magnets", {{{"id", 123}}}}})}},
  });
  auto check = [&] {
    return runtime->block_on(alldebrid::check_magnet(*client, "ad-key", "99", CancelToken{})).value();
  };
  // 50 of 200 bytes give 0.25, while a size of 0 gives no fraction, as there is nothing to divide
  // by. Code 7 comes without a text and is named by its number; code 8 keeps the service's words.
  // An empty list means that the magnet is gone, and a list of plain numbers can't be read.
  const std::vector<std::expected<TorrentCheck, DebridError>> want{
      InProgress{"downloading", 0.25F},
      InProgress{"queued", std::nullopt},
      Failed{fault(Kind::other, "error 7")},
      Failed{fault(Kind::other, "Upload fail")},
      Failed{fault(Kind::file_unavailable)},
      Failed{fault(Kind::torrent_unavailable)},
      Done{"Pack", {{"Pack/a.bin", "https://l/a", 5}, {"b.bin", "https://l/b", 6}}},
      std::unexpected(DebridError(fault(Kind::file_unavailable))),
      std::unexpected(DebridError(fault(Kind::other, std::string(k_unreadable)))),
  };
  for (std::size_t n = 0; n < want.size(); ++n)
    EXPECT_EQ(check(), want[n]) << "answer " << n;
  auto files = fake->requests_to("/alldebrid/v4/magnet/files");
  // Nine checks, but one request for the files: only the answer with code 4, "Ready", leads to it.
  ASSERT_EQ(files.size(), 1U);
  // The field is named "id[]", with its brackets percent-encoded.
  EXPECT_EQ(files[0]["body"], "id%5B%5D=99");
  auto uploaded =
      runtime->block_on(alldebrid::upload_magnet(*client, "ad-key", "magnet:?xt=1", CancelToken{}));
  // The service gives the id as a number and the caller gets it as text, the form in which ids are
  // stored and sent again.
  EXPECT_EQ(uploaded.value(), (std::expected<std::string, DebridError>("123")));
}

// A Premiumize folder tree of `folders` nested folders, each holding one file.
json nested_folders(int folders) {
  json answers = json::array();
  // Answer n holds the file "f<n>" and a folder "d" that leads to answer n + 1. The fake gives the
  // answers in order whatever folder is asked for, so this fits a walk that lists each folder
  // once.
  for (int n = 0; n < folders; ++n) {
    json content = {
        {{"name", "f" + std::to_string(n)}, {"type", "file"}, {"size", 1}, {"link", "https://l/f"}}};
    // The innermost folder holds only its file, so the walk comes to an end.
    if (n + 1 < folders)
      content.push_back({{"name", "d"}, {"type", "folder"}, {"id", "F" + std::to_string(n + 1)}});
    answers.push_back(ok({{"status", "success"}, {"content", content}}));
  }
  return answers;
}

TEST_F(TorrentCalls, PremiumizeTransferListAndFolderWalk) {
  auto listing = [](json transfer) {
    return ok({{"status", "success"}, {"transfers", {std::move(transfer)}}});
  };
  json finished = {{"id", "T"}, {"name", "Pack"}, {"status", "finished"}, {"folder_id", "F0"}};
  json seeding = {
      {"id", "T"}, {"name", "One"}, {"status", "seeding"}, {"folder_id", "F0"}, {"file_id", "I1"}};
  // Six list answers for six checks, in order. An empty message falls back to the status, so the
  // fault reads "timeout". A list without "T" means that the transfer is gone from the service.
  start(json{
      {"/api/transfer/list",
       {listing({{"id", "T"}, {"status", "queued"}}),
        listing({{"id", "T"}, {"status", "running"}, {"progress", 0.5}}),
        listing({{"id", "T"}, {"status", "timeout"}, {"message", ""}}), listing({{"id", "other"}}),
        listing(seeding), listing(finished)}},
      {"/api/item/details",
       {ok({{"status", "success"},
            {"name", "one.mkv"},
            {"size", 9},
            {"link", "https://l/one"},
            {"id", "I1"}})}},
      {"/api/folder/list", nested_folders(3)},
      {"/api/transfer/create", {ok({{"status", "success"}, {"id", 4711}})}},
  });
  auto check = [&] {
    return runtime->block_on(premiumize::check_transfer(*client, "pm-key", "T", CancelToken{})).value();
  };
  EXPECT_EQ(check(), (std::expected<TorrentCheck, DebridError>(InProgress{"queued", std::nullopt})));
  EXPECT_EQ(check(), (std::expected<TorrentCheck, DebridError>(InProgress{"running", 0.5F})));
  EXPECT_EQ(check(), (std::expected<TorrentCheck, DebridError>(Failed{fault(Kind::other, "timeout")})));
  EXPECT_EQ(check(), (std::expected<TorrentCheck, DebridError>(Failed{fault(Kind::file_unavailable)})));
  // With a file id only the item is asked.
  EXPECT_EQ(check(),
            (std::expected<TorrentCheck, DebridError>(Done{"One", {{"one.mkv", "https://l/one", 9}}})));
  // Has to come before the next check, which has no file id and walks the folders: three nested
  // folders give f0, d/f1 and d/d/f2.
  EXPECT_TRUE(fake->requests_to("/api/folder/list").empty());
  EXPECT_EQ(
      check(),
      (std::expected<TorrentCheck, DebridError>(Done{
          "Pack", {{"f0", "https://l/f", 1}, {"d/f1", "https://l/f", 1}, {"d/d/f2", "https://l/f", 1}}})));
  auto created =
      runtime->block_on(premiumize::create_transfer(*client, "pm-key", "magnet:?x", CancelToken{}));
  EXPECT_EQ(created.value(), (std::expected<std::string, DebridError>("4711")));
}

// A whole transfer: the fake services, and nginx serving the files.
class CloudTransfer : public ServiceTest {
protected:
  // The two files differ in length and in letter, so a test can tell which one landed under a
  // name. If nginx does not start, the ASSERT here keeps the test's body from running.
  void SetUp() override {
    ServiceTest::SetUp();
    nginx =
        std::make_unique<tov::test::Nginx>(dir / "nginx", "server { listen 127.0.0.1:{port}; root {root}; }");
    tov::test::write_file(nginx->root() / "a.bin", std::string(30'000, 'a'));
    tov::test::write_file(nginx->root() / "b.bin", std::string(20'000, 'b'));
    ASSERT_TRUE(nginx->start()) << nginx->error_log();
    fs::create_directories(into);
  }
  // Reads nginx's port when called, so links can be built only in a test's body, after SetUp has
  // made the server.
  std::string file_link(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(nginx->port()) + "/" + name;
  }

  std::shared_ptr<TransferShared> shared = std::make_shared<TransferShared>();
  CancelToken cancel;

  // Polls come 20 ms apart to keep the tests quick; the stop test sets a longer interval. A null
  // account is allowed and leaves the service's name empty.
  TransferArgs args(std::shared_ptr<const LiveAccount> live) {
    auto settings = fake_settings();
    settings.context = engine;
    // Read before live is moved into the arguments below, as it is empty afterwards.
    shared->service = live ? std::string(display_name(live->spec.service)) : std::string();
    return TransferArgs{settings,
                        "magnet:?xt=urn:btih:abc&dn=Pack",
                        into,
                        std::chrono::milliseconds(20),
                        std::move(live),
                        shared,
                        cancel};
  }
  // Checks only that the task ran to its end. A failed transfer passes here too, so every test has
  // to look at shared->status itself.
  void transfer(std::shared_ptr<const LiveAccount> live) {
    ASSERT_TRUE(runtime->block_on(torrents::transfer_task(args(std::move(live)))));
  }
  // Copies the texts under the lock, so they can be searched while the transfer goes on logging.
  // It takes the lock itself; a test that already holds it reads shared->log directly.
  std::vector<std::string> log() {
    std::lock_guard hold(shared->mutex);
    std::vector<std::string> lines;
    for (const auto& line : shared->log)
      lines.push_back(line.text);
    return lines;
  }
  bool logged(std::string_view text) {
    auto lines = log();
    return std::ranges::any_of(lines, [&](const std::string& line) { return line == text; });
  }
  std::string failure() {
    std::lock_guard hold(shared->mutex);
    return shared->failure.value_or("");
  }

  // The order of these members matters. The path below is built from this folder, so the folder
  // comes first, and nginx comes last so that it is destroyed while the folder it serves from
  // still stands.
  tov::test::TempDir dir;
  fs::path into = dir / "into";
  std::unique_ptr<tov::test::Nginx> nginx;
};

json pm_listing(json transfer) {
  return ok({{"status", "success"}, {"transfers", {std::move(transfer)}}});
}

// Premiumize with transfer T1 finished as "Pack" in folder F0 holding
// `content`, and its removal answered.
json finished_pack(json content) {
  return json{
      {"/api/transfer/list",
       {pm_listing({{"id", "T1"}, {"name", "Pack"}, {"status", "finished"}, {"folder_id", "F0"}})}},
      {"/api/folder/list", {ok({{"status", "success"}, {"content", std::move(content)}})}},
      {"/api/transfer/delete", {ok({{"status", "success"}})}},
  };
}

TEST_F(CloudTransfer, PremiumizeTorrentOfTwoFilesLandsInItsFolderAndLeavesTheList) {
  // The list is polled three times until the transfer is finished. The first folder answer names
  // F1 as a subfolder, and the second one is that folder's content.
  start(json{
      {"/api/transfer/create", {ok({{"status", "success"}, {"id", "T1"}})}},
      {"/api/transfer/list",
       {pm_listing({{"id", "T1"}, {"status", "running"}, {"progress", 0.37}}),
        pm_listing({{"id", "T1"}, {"status", "running"}, {"progress", 0.38}}),
        pm_listing({{"id", "T1"}, {"name", "Pack"}, {"status", "finished"}, {"folder_id", "F0"}})}},
      {"/api/folder/list",
       {ok({{"status", "success"},
            {"content",
             {{{"name", "a.bin"}, {"type", "file"}, {"size", 30000}, {"link", file_link("a.bin")}},
              {{"name", "sub"}, {"type", "folder"}, {"id", "F1"}}}}}),
        ok({{"status", "success"},
            {"content",
             {{{"name", "b.bin"}, {"type", "file"}, {"size", 20000}, {"link", file_link("b.bin")}}}}})}},
      {"/api/transfer/delete", {ok({{"status", "success"}})}},
  });
  transfer(account(Service::premiumize, ApiToken{"pm-key"}));
  std::lock_guard hold(shared->mutex);
  ASSERT_EQ(shared->status, download::k_complete) << shared->failure.value_or("");
  EXPECT_EQ(shared->transfer, "T1");
  EXPECT_EQ(shared->size, 50'000U);
  EXPECT_EQ(shared->done, 50'000U);
  EXPECT_EQ(shared->final_path, into / "Pack");
  EXPECT_FALSE(shared->cloud.in_cloud);
  EXPECT_EQ(tov::test::read_file(into / "Pack" / "a.bin"), std::string(30'000, 'a'));
  EXPECT_EQ(tov::test::read_file(into / "Pack" / "sub" / "b.bin"), std::string(20'000, 'b'));
  std::vector<std::string> texts;
  for (const auto& line : shared->log)
    texts.push_back(line.text);
  // Gives the position of a line in the log, or the number of lines if it is missing. The check
  // against texts.size() below therefore shows that the removal was logged, and through the order
  // also the lines before it.
  auto at = [&](std::string_view text) { return std::ranges::find(texts, text) - texts.begin(); };
  // 0.37 and 0.38 read the same: one progress line.
  EXPECT_EQ(std::ranges::count(texts, "Premiumize is downloading the torrent: running, 30%"), 1);
  EXPECT_LT(at("Sent to Premiumize"), at("Premiumize is downloading the torrent: running, 30%"));
  EXPECT_LT(at("Premiumize has the torrent: 2 file(s), downloading them"),
            at("Removed from Premiumize's list"));
  EXPECT_LT(at("Removed from Premiumize's list"), static_cast<std::ptrdiff_t>(texts.size()));
  // One removal, sent after the files were fetched: the log lines above show that order.
  auto deleted = fake->requests_to("/api/transfer/delete");
  ASSERT_EQ(deleted.size(), 1U);
  EXPECT_EQ(deleted[0]["body"], "id=T1");
  // The magnet link holds "&" and "=" of its own. Unencoded, the "&" would end the src field and
  // the torrent's name would arrive as a field of its own.
  EXPECT_EQ(fake->requests_to("/api/transfer/create")[0]["body"],
            "src=magnet%3A%3Fxt%3Durn%3Abtih%3Aabc%26dn%3DPack");
}

TEST_F(CloudTransfer, RealDebridFileIsUnlockedAndAStoredTransferIsNotSentAgain) {
  start(json{
      {"/rest/1.0/torrents/info/T9",
       {ok({{"status", "downloaded"},
            {"filename", "a.bin"},
            {"files", {{{"path", "/a.bin"}, {"bytes", 30000}, {"selected", 1}}}},
            {"links", {"https://hoster.example/f/1"}}})}},
      {"/rest/1.0/unrestrict/link",
       {ok({{"filename", "a.bin"}, {"filesize", 30000}, {"download", file_link("a.bin")}})}},
      {"/rest/1.0/torrents/delete/T9", {json{{"status", 204}, {"body", ""}}}},
  });
  // A transfer id set beforehand marks a torrent that the service already has, so the task begins
  // with the check of T9 and sends no magnet.
  shared->transfer = "T9";
  transfer(account(Service::real_debrid, ApiToken{"rd-key"}));
  std::lock_guard hold(shared->mutex);
  ASSERT_EQ(shared->status, download::k_complete) << shared->failure.value_or("");
  // A torrent of one file named like the torrent lands directly in the folder, not as a.bin inside
  // a folder a.bin.
  EXPECT_EQ(shared->final_path, into / "a.bin");
  EXPECT_EQ(tov::test::read_file(into / "a.bin"), std::string(30'000, 'a'));
  EXPECT_TRUE(fake->requests_to("/rest/1.0/torrents/addMagnet").empty());
  for (const auto& line : shared->log)
    EXPECT_FALSE(line.text.starts_with("Sent to")) << line.text;
  auto unlocked = fake->requests_to("/rest/1.0/unrestrict/link");
  ASSERT_EQ(unlocked.size(), 1U);
  // The service's own link leads to the file host. It is exchanged for the download link, here one
  // to nginx, just before the file is fetched.
  EXPECT_EQ(unlocked[0]["body"], "link=https%3A%2F%2Fhoster.example%2Ff%2F1&remote=0");
  auto deleted = fake->requests_to("/rest/1.0/torrents/delete/T9");
  ASSERT_EQ(deleted.size(), 1U);
  EXPECT_EQ(deleted[0]["method"], "DELETE");
}

// Real-Debrid names each file from the torrent's root with a leading "/":
// a torrent whose files sit in its own folder lands in that folder once,
// not in the folder inside a folder of the same name.
TEST_F(CloudTransfer, RealDebridPathsUnderTheTorrentsOwnFolderLandInItOnce) {
  // The unlock answers come in the order of the links. As a.bin and b.bin differ in content, the
  // checks below also show that each link stayed with its own path.
  start(json{
      {"/rest/1.0/torrents/info/T9",
       {ok({{"status", "downloaded"},
            {"filename", "Season"},
            {"files",
             {{{"path", "/Season/a.bin"}, {"bytes", 30000}, {"selected", 1}},
              {{"path", "/Season/b.bin"}, {"bytes", 20000}, {"selected", 1}}}},
            {"links", {"https://hoster.example/f/1", "https://hoster.example/f/2"}}})}},
      {"/rest/1.0/unrestrict/link",
       {ok({{"filename", "a.bin"}, {"filesize", 30000}, {"download", file_link("a.bin")}}),
        ok({{"filename", "b.bin"}, {"filesize", 20000}, {"download", file_link("b.bin")}})}},
      {"/rest/1.0/torrents/delete/T9", {json{{"status", 204}, {"body", ""}}}},
  });
  shared->transfer = "T9";
  transfer(account(Service::real_debrid, ApiToken{"rd-key"}));
  std::lock_guard hold(shared->mutex);
  ASSERT_EQ(shared->status, download::k_complete) << shared->failure.value_or("");
  EXPECT_EQ(shared->final_path, into / "Season");
  EXPECT_EQ(tov::test::read_file(into / "Season" / "a.bin"), std::string(30'000, 'a'));
  EXPECT_EQ(tov::test::read_file(into / "Season" / "b.bin"), std::string(20'000, 'b'));
  EXPECT_FALSE(fs::exists(into / "Season" / "Season")) << "the torrent's folder inside itself";
}

TEST_F(CloudTransfer, FilesCompleteOnDiskAreSkippedOnlyAtTheirListedSize) {
  start(
      finished_pack({{{"name", "a.bin"}, {"type", "file"}, {"size", 30000}, {"link", file_link("a.bin")}},
                     {{"name", "b.bin"}, {"type", "file"}, {"size", 20000}, {"link", file_link("b.bin")}}}));
  fs::create_directories(into / "Pack");
  // a.bin: whole, from an earlier run. b.bin: cut short before its state was
  // written; taken as complete it would stay broken.
  tov::test::write_file(into / "Pack" / "a.bin", std::string(30'000, 'k'));
  tov::test::write_file(into / "Pack" / "b.bin", std::string(7'000, 'b'));
  shared->transfer = "T1";
  transfer(account(Service::premiumize, ApiToken{"pm-key"}));
  std::lock_guard hold(shared->mutex);
  ASSERT_EQ(shared->status, download::k_complete) << shared->failure.value_or("");
  // nginx serves the letter "a" under this name, so the letter "k" shows that the file on disk was
  // left alone.
  EXPECT_EQ(tov::test::read_file(into / "Pack" / "a.bin"), std::string(30'000, 'k'));
  // The short one is fetched again; the engine never writes over a file it
  // did not make, so it lands beside it and the short file stays as it was.
  EXPECT_EQ(tov::test::read_file(into / "Pack" / "b.bin"), std::string(7'000, 'b'));
  EXPECT_EQ(tov::test::read_file(into / "Pack" / "b (1).bin"), std::string(20'000, 'b'));
  // The skipped file counts with its 30,000 listed bytes and the fetched one with 20,000, so a
  // continued transfer still adds up to the whole.
  EXPECT_EQ(shared->done, 50'000U);
}

// A service that names no size for a file (a missing "size", an AllDebrid
// node without "s") leaves nothing to compare: a file there without its
// state is one an earlier run finished, and starting again must not fetch
// it a second time beside itself.
TEST_F(CloudTransfer, AFileListedWithoutItsSizeThatLiesOnDiskIsNotFetchedAgain) {
  start(finished_pack({{{"name", "a.bin"}, {"type", "file"}, {"link", file_link("a.bin")}},
                       {{"name", "b.bin"}, {"type", "file"}, {"link", file_link("b.bin")}}}));
  fs::create_directories(into / "Pack");
  // Only a.bin is laid down. The missing b.bin has no listed size either and must still be
  // fetched.
  tov::test::write_file(into / "Pack" / "a.bin", std::string(30'000, 'k'));
  shared->transfer = "T1";
  transfer(account(Service::premiumize, ApiToken{"pm-key"}));
  std::lock_guard hold(shared->mutex);
  ASSERT_EQ(shared->status, download::k_complete) << shared->failure.value_or("");
  EXPECT_EQ(tov::test::read_file(into / "Pack" / "a.bin"), std::string(30'000, 'k'));
  EXPECT_FALSE(fs::exists(into / "Pack" / "a (1).bin")) << "fetched again beside the finished file";
  EXPECT_EQ(tov::test::read_file(into / "Pack" / "b.bin"), std::string(20'000, 'b'));
  EXPECT_EQ(shared->done, 20'000U) << "a skipped file counts with its listed size, here none";
}

// Files are taken in the order of the listing and each path is checked when its turn comes, so
// a.bin is already fetched when the second name ends the transfer.
TEST_F(CloudTransfer, PathEscapingTheFolderFailsAndKeepsTheTransfer) {
  start(json{
      {"/api/transfer/list",
       {pm_listing({{"id", "T1"}, {"name", "Pack"}, {"status", "finished"}, {"folder_id", "F0"}})}},
      {"/api/folder/list",
       {ok({{"status", "success"},
            {"content",
             {{{"name", "a.bin"}, {"type", "file"}, {"size", 30000}, {"link", file_link("a.bin")}},
              {{"name", "../../../b.bin"},
               {"type", "file"},
               {"size", 20000},
               {"link", file_link("b.bin")}}}}})}},
      {"/api/transfer/delete", {ok({{"status", "success"}})}},
  });
  shared->transfer = "T1";
  transfer(account(Service::premiumize, ApiToken{"pm-key"}));
  std::lock_guard hold(shared->mutex);
  EXPECT_EQ(shared->status, download::k_failed);
  ASSERT_TRUE(shared->error);
  EXPECT_EQ(shared->error->kind, Kind::unsafe_name);
  // The fault carries the name as the service gave it, so the failure can show which file was
  // refused.
  EXPECT_EQ(shared->error->text, "../../../b.bin");
  EXPECT_NE(shared->failure.value_or("").find("A file of this torrent can't be saved safely: "),
            std::string::npos);
  // A failed transfer stays in the service's list; removing it would leave nothing to continue
  // from.
  EXPECT_TRUE(fake->requests_to("/api/transfer/delete").empty());
  // What was downloaded before stays; nothing lands outside the folder.
  EXPECT_EQ(tov::test::read_file(into / "Pack" / "a.bin"), std::string(30'000, 'a'));
  EXPECT_FALSE(fs::exists(dir / "b.bin"));
  // Counted from the torrent's folder "Pack", three steps up lead to the parent of the test's
  // folder, so this is where the file would have landed.
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "b.bin"));
}

// NOTE: the file tree case makes 65 Premiumize requests, past the service's
// budget of 60 a minute: the pacing holds the last ones back for most of a
// minute.
TEST_F(CloudTransfer, FaultsEndTheTransferWithTheirSentence) {
  // One fault for each row: what the services answer, and the kind and sentence that must come of
  // it.
  struct Case {
    const char* name;
    json script;
    Service service;
    Kind kind;
    std::string failure;
    std::string kept_path; // a call that must not have been made
  };
  // The "repeat" answers are built by the fake from a short text: 5000 nested nodes that never
  // close are too deep to read, and "[1," two million times makes six million bytes. The first
  // counts as an unreadable answer, the second as a service that is not responding.
  const std::vector<Case> cases{
      {"file tree too large",
       json{{"/api/transfer/list",
             {pm_listing({{"id", "T1"}, {"name", "P"}, {"status", "finished"}, {"folder_id", "F0"}})}},
            {"/api/folder/list", nested_folders(70)},
            {"/api/transfer/delete", {ok({{"status", "success"}})}}},
       Service::premiumize, Kind::other, "Premiumize: the service holds this torrent in more than 64 folders",
       "/api/transfer/delete"},
      {"link that is no web address",
       json{{"/api/transfer/list",
             {pm_listing({{"id", "T1"}, {"name", "P"}, {"status", "finished"}, {"file_id", "I"}})}},
            {"/api/item/details",
             {ok({{"status", "success"}, {"name", "x"}, {"link", "file:///etc/passwd"}})}},
            {"/api/transfer/delete", {ok({{"status", "success"}})}}},
       Service::premiumize, Kind::other, "Premiumize: the service gave a link TOV can't read",
       "/api/transfer/delete"},
      {"file tree nested past the reader's depth",
       json{{"/alldebrid/v4.1/magnet/status",
             {ad_ok({{"magnets", {{"statusCode", 4}, {"status", "Ready"}}}})}},
            {"/alldebrid/v4/magnet/files",
             {json{{"repeat", {{"text", R"({"n":"a","e":[)"}, {"count", 5000}}}}}},
            {"/alldebrid/v4/magnet/delete", {ad_ok(json::object())}}},
       Service::all_debrid, Kind::other, "AllDebrid: an answer TOV can't read",
       "/alldebrid/v4/magnet/delete"},
      {"answer past the size cap",
       json{{"/api/transfer/list", {json{{"repeat", {{"text", "[1,"}, {"count", 2'000'000}}}}}},
            {"/api/transfer/delete", {ok({{"status", "success"}})}}},
       Service::premiumize, Kind::service_down, "Premiumize is not responding; try again later",
       "/api/transfer/delete"},
      {"torrent given up",
       json{{"/alldebrid/v4.1/magnet/status",
             {ad_ok({{"magnets", {{"statusCode", 15}, {"status", "dead"}}}})}},
            {"/alldebrid/v4/magnet/delete", {ad_ok(json::object())}}},
       Service::all_debrid, Kind::torrent_unavailable,
       "AllDebrid can't get this torrent: nobody shares it, or its link can't be read",
       "/alldebrid/v4/magnet/delete"},
      {"file refused by the service",
       json{
           {"/rest/1.0/torrents/info/T1",
            {ok({{"status", "downloaded"}, {"filename", "a.bin"}, {"links", {"https://hoster.example/1"}}})}},
           {"/rest/1.0/unrestrict/link",
            {torrent_answer(503, {{"error", "unavailable_file"}, {"error_code", 24}})}},
           {"/rest/1.0/torrents/delete/T1", {json{{"status", 204}, {"body", ""}}}}},
       Service::real_debrid, Kind::file_unavailable,
       "Real-Debrid: the file is gone or unavailable on the file host", "/rest/1.0/torrents/delete/T1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.script);
    // A new state for each row, or the status, error and log of the row before would still be in
    // it.
    shared = std::make_shared<TransferShared>();
    // With an id already set, each row begins at the check and needs no scripted answer for
    // sending the magnet.
    shared->transfer = "T1";
    const auto sign_in = c.service == Service::premiumize ? ApiToken{"pm"} : ApiToken{"key"};
    transfer(account(c.service, sign_in));
    std::lock_guard hold(shared->mutex);
    EXPECT_EQ(shared->status, download::k_failed);
    ASSERT_TRUE(shared->error);
    EXPECT_EQ(shared->error->kind, c.kind);
    // Only the start is compared, as the failure may go on after the given sentence.
    EXPECT_TRUE(shared->failure.value_or("").starts_with(c.failure)) << shared->failure.value_or("");
    EXPECT_TRUE(fake->requests_to(c.kept_path).empty());
    // The id survives the failure, so the transfer can be started again without sending the
    // torrent a second time.
    EXPECT_EQ(shared->transfer, "T1");
    if (c.service == Service::premiumize && c.kind == Kind::other &&
        c.failure.find("64") != std::string::npos) {
      // The script offers 70 nested folders, but the walk has to stop asking at its limit instead
      // of reading them all and failing afterwards.
      EXPECT_EQ(fake->requests_to("/api/folder/list").size(), k_folder_listings);
    }
  }
}

TEST_F(CloudTransfer, RealDebridRefreshesADeviceSignInOnceAndCompletesWithNoFiles) {
  // The first access token, a1, is refused with 401. The task then gets a2 with the refresh token
  // and sends the magnet again, so two token answers and two addMagnet answers are used.
  start(json{
      {"/oauth/v2/token",
       {ok({{"access_token", "a1"}, {"expires_in", 3600}, {"refresh_token", "r"}}),
        ok({{"access_token", "a2"}, {"expires_in", 3600}, {"refresh_token", "r"}})}},
      {"/rest/1.0/torrents/addMagnet",
       {torrent_answer(401, {{"error", "bad_token"}, {"error_code", 8}}),
        torrent_answer(201, {{"id", "T5"}, {"uri", "x"}})}},
      {"/rest/1.0/torrents/info/T5",
       {ok({{"status", "downloaded"}, {"filename", "../.."}, {"links", json::array()}})}},
      {"/rest/1.0/torrents/delete/T5", {json{{"status", 204}, {"body", ""}}}},
  });
  transfer(account(Service::real_debrid, DeviceSignIn{"cid", "csecret", "r"}));
  std::lock_guard hold(shared->mutex);
  ASSERT_EQ(shared->status, download::k_complete) << shared->failure.value_or("");
  auto sent = fake->requests_to("/rest/1.0/torrents/addMagnet");
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[0]["headers"]["authorization"], "Bearer a1");
  EXPECT_EQ(sent[1]["headers"]["authorization"], "Bearer a2");
  EXPECT_EQ(shared->transfer, "T5");
  // A name that can't be made safe gives the folder "torrent".
  EXPECT_EQ(shared->final_path, into / "torrent");
  EXPECT_TRUE(fs::is_directory(into / "torrent"));
  // With no links there are no files and so no size to tell. The transfer still counts as
  // complete, makes its folder and is removed from the service's list.
  EXPECT_FALSE(shared->size);
  EXPECT_EQ(fake->requests_to("/rest/1.0/torrents/delete/T5").size(), 1U);
}

TEST_F(CloudTransfer, WithoutTheAccountNothingIsSent) {
  start(json::object());
  transfer(nullptr);
  std::lock_guard hold(shared->mutex);
  EXPECT_EQ(shared->status, download::k_failed);
  ASSERT_TRUE(shared->error);
  EXPECT_EQ(shared->error->kind, Kind::sign_in);
  EXPECT_EQ(shared->failure, download::service_fault_text(shared->error.value()));
  EXPECT_FALSE(shared->failure.value_or(":").starts_with(":"));
  EXPECT_TRUE(fake->requests().empty());
}

TEST_F(CloudTransfer, StopInTheCloudPhaseEndsStoppedAndKeepsTheId) {
  start(json{
      {"/alldebrid/v4/magnet/upload", {ad_ok({{"magnets", {{{"id", 55}}}}})}},
      {"/alldebrid/v4.1/magnet/status",
       {ad_ok(
           {{"magnets", {{"statusCode", 1}, {"status", "Downloading"}, {"size", 10}, {"downloaded", 5}}}})}},
  });
  auto transfer_args = args(account(Service::all_debrid, ApiToken{"ad-key"}));
  // With an hour until the next check, only the stop can end the wait. The test would hang at the
  // join if the wait did not listen to the token.
  transfer_args.interval = std::chrono::hours(1);
  // Spawned rather than blocked on, since this thread has to send the stop while the task is
  // waiting.
  auto task = runtime->spawn(torrents::transfer_task(std::move(transfer_args)));
  // The task reaches its wait once the first check is logged.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The deadline ends the loop if the line never comes; the ASSERT after it tells the two cases
  // apart.
  while (!logged("AllDebrid is downloading the torrent: downloading, 50%") &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_TRUE(logged("AllDebrid is downloading the torrent: downloading, 50%"));
  cancel.stop();
  ASSERT_TRUE(task.join());
  std::lock_guard hold(shared->mutex);
  EXPECT_EQ(shared->status, download::k_stopped);
  // A stop is no failure, so neither an error nor a sentence is left behind. The id 55 and the
  // last progress, 5 of 10 bytes, stay for the next start.
  EXPECT_FALSE(shared->error);
  EXPECT_FALSE(shared->failure);
  EXPECT_EQ(shared->transfer, "55");
  EXPECT_TRUE(shared->cloud.in_cloud);
  EXPECT_EQ(shared->cloud.fraction, 0.5F);
  EXPECT_EQ(fake->requests_to("/alldebrid/v4.1/magnet/status").size(), 1U);
}

TEST_F(CloudTransfer, StopDuringAFileStopsItsJobAndKeepsTheTransfer) {
  // nginx limits each connection to 16 KiB a second, at which the 4 MiB file would take 256
  // seconds over one connection. The stop therefore comes while the file is still being fetched.
  tov::test::Nginx slow(dir / "slow", "server { listen 127.0.0.1:{port}; root {root}; limit_rate 16k; }");
  tov::test::write_file(slow.root() / "big.bin", std::string(4 * 1024 * 1024, 'g'));
  ASSERT_TRUE(slow.start()) << slow.error_log();
  std::string link = "http://127.0.0.1:" + std::to_string(slow.port()) + "/big.bin";
  start(json{
      {"/api/transfer/list",
       {pm_listing({{"id", "T1"}, {"name", "Big"}, {"status", "finished"}, {"file_id", "I1"}})}},
      {"/api/item/details",
       {ok({{"status", "success"}, {"name", "big.bin"}, {"size", 4194304}, {"link", link}})}},
      {"/api/transfer/delete", {ok({{"status", "success"}})}},
  });
  shared->transfer = "T1";
  auto task = runtime->spawn(torrents::transfer_task(args(account(Service::premiumize, ApiToken{"pm"}))));
  // Stopped once the file's job has written something.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The lock is held while the job is looked at, because the task sets shared->job when a file
  // starts and clears it at the end. Waiting for more than 0 bytes makes sure that there is a part
  // on disk to keep.
  auto job_started = [&] {
    std::lock_guard hold(shared->mutex);
    if (!shared->job)
      return false;
    auto seen = download::job_snapshot(*shared->job->shared);
    return seen && seen->downloaded > 0;
  };
  while (!job_started() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_TRUE(job_started());
  cancel.stop();
  ASSERT_TRUE(task.join());
  std::lock_guard hold(shared->mutex);
  EXPECT_EQ(shared->status, download::k_stopped);
  // The file's job is cleared even though it was cut short, so a stopped transfer does not look as
  // if a download were still running.
  EXPECT_FALSE(shared->job);
  EXPECT_FALSE(shared->error);
  EXPECT_TRUE(fake->requests_to("/api/transfer/delete").empty());
  // The part is kept for the next start to resume.
  EXPECT_TRUE(fs::exists(state::state_path(into / "big.bin")));
}

} // namespace
} // namespace tov::debrid::test
