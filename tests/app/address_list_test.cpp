// Address lists: what is written, what is read back, and the broken blocks
// that are dropped alone.

#include "app/core/actions/address_list.hpp"

#include "app/core/actions/address_file.hpp"

#include <fstream>
#include <mutex>
#include <thread>

#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/core/app/logic_step.hpp"
#include "app_support.hpp"
#include "ipc/envelope.hpp"
#include "support/latch.hpp"
#include "worker_support.hpp"

namespace tov::app::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> addresses(const std::vector<ListEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries)
    out.push_back(entry.address);
  return out;
}

class AddressListTest : public AppTest {
protected:
  std::unique_ptr<App> app_with_list() {
    auto app = make();
    auto browser = plain_item(1);
    browser.url = "https://127.0.0.1/a.zip";
    auto request = std::make_shared<ipc::Envelope>();
    request->referer = "https://127.0.0.1/page";
    request->cookies = "k=v";
    request->user_agent = "Agent/1";
    browser.runtime.request = request;
    auto loaded = plain_item(2);
    loaded.url = "ftp://127.0.0.1/b.iso";
    app->items = {browser, loaded};
    app->window_requests.set_window(true);
    return app;
  }
  // The link grabber's requests so far: the last one's entries, and every
  // one's source.
  void take_grabber_requests(App& app) {
    for (WindowRequest& request : app.window_requests.take())
      if (auto* grabber = std::get_if<LinkGrabberWindow>(&request)) {
        grabbed_ = std::move(grabber->entries);
        sources_.push_back(std::move(grabber->source));
      }
  }
  const std::vector<ListEntry>& grabbed(App& app) {
    take_grabber_requests(app);
    return grabbed_;
  }
  const std::vector<std::string>& sources(App& app) {
    take_grabber_requests(app);
    return sources_;
  }
  // Waits for the reads under way and applies them, as the logic step does.
  static void finish_reads(App& app) {
    app.workers.join_all();
    take_list_reads(app);
    EXPECT_EQ(list_reads_pending(app), 0u);
  }
  std::vector<ListEntry> grabbed_;
  std::vector<std::string> sources_;
};

TEST_F(AddressListTest, WrittenListsReadBackTheSame) {
  auto app = app_with_list();
  EXPECT_EQ(address_list_text(*app, true),
            "<\r\nhttps://127.0.0.1/a.zip\r\nreferer: https://127.0.0.1/page\r\n"
            "cookie: k=v\r\nUser-Agent: Agent/1\r\n>\r\n"
            "<\r\nftp://127.0.0.1/b.iso\r\n>\r\n");
  EXPECT_EQ(address_list_text(*app, false), "https://127.0.0.1/a.zip\r\nftp://127.0.0.1/b.iso\r\n");
  for (bool ef2 : {true, false}) {
    SCOPED_TRACE(ef2 ? "EF2" : "text");
    fs::path file = dir_ / (ef2 ? "list.ef2" : "list.txt");
    write_address_list(*app, file, ef2);
    EXPECT_FALSE(newest_notice(*app));
    import_address_list(*app, file);
    finish_reads(*app);
    ASSERT_EQ(addresses(grabbed(*app)),
              (std::vector<std::string>{"https://127.0.0.1/a.zip", "ftp://127.0.0.1/b.iso"}));
    EXPECT_EQ(grabbed(*app)[0].referer,
              ef2 ? std::optional<std::string>("https://127.0.0.1/page") : std::nullopt);
    EXPECT_EQ(grabbed(*app)[0].user_agent, ef2 ? std::optional<std::string>("Agent/1") : std::nullopt);
    EXPECT_EQ(sources(*app).back(), file.filename());
  }
}

TEST_F(AddressListTest, EmptyListExportsAnEmptyFile) {
  auto app = make();
  write_address_list(*app, dir_ / "empty.ef2", true);
  EXPECT_EQ(read_file(dir_ / "empty.ef2"), "");
  EXPECT_FALSE(newest_notice(*app));
}

TEST_F(AddressListTest, ExportThatCannotBeWrittenTellsWhyAndKeepsTheOldFile) {
  auto app = app_with_list();
  write_address_list(*app, dir_ / "no-such-folder" / "list.txt", false);
  ASSERT_TRUE(newest_notice(*app));
  EXPECT_EQ(newest_notice(*app)->title, "Export");
  EXPECT_TRUE(newest_notice(*app)->message.starts_with("The list could not be saved: "))
      << newest_notice(*app)->message;
}

// A folder the user can pick but nobody can write into says so: it is
// there, so it is not called missing.
TEST_F(AddressListTest, ExportIntoAFolderThatMakesNoFilesSaysWhatIsWrong) {
  auto app = app_with_list();
  write_address_list(*app, "/proc/self/downloads.txt", false);
  ASSERT_TRUE(newest_notice(*app));
  const std::string message = newest_notice(*app)->message;
  EXPECT_NE(message.find("the folder /proc/self takes no new files"), std::string::npos) << message;
  EXPECT_EQ(message.find("does not exist"), std::string::npos) << message;
}

TEST(FindAddresses, ReadingRules) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"ef2 header in capitals with spaces",
       "<\nhttp://127.0.0.1/x\n  REFERER :  http://r/  \n>\n",
       {"http://127.0.0.1/x"}},
      {"ef2 duplicate blocks kept",
       "<\nhttp://127.0.0.1/x\n>\n<\nhttp://127.0.0.1/x\n>\n",
       {"http://127.0.0.1/x", "http://127.0.0.1/x"}},
      {"ef2 of rejected addresses falls to the scan",
       "<\nmagnet:?xt=urn:btih:abc\n>\nsee http://127.0.0.1/y here\n",
       {"http://127.0.0.1/y"}},
      {"running text trims ).", "(get it at https://127.0.0.1/f.zip).", {"https://127.0.0.1/f.zip"}},
      {"quotes and brackets end it",
       "<a href=\"http://127.0.0.1/q\">x</a> <http://127.0.0.1/b>",
       {"http://127.0.0.1/q", "http://127.0.0.1/b"}},
      {"first occurrence wins", "http://127.0.0.1/d http://127.0.0.1/d", {"http://127.0.0.1/d"}},
      {"glued letters change the scheme", "Xhttps://127.0.0.1/x", {}},
      {"no scheme mark", "just words", {}},
      {"byte order mark", "\xEF\xBB\xBF<\nhttp://127.0.0.1/bom\n>\n", {"http://127.0.0.1/bom"}},
      {"csv",
       "name,url\r\na,ftp://127.0.0.1/a.bin\r\nb,ftpes://127.0.0.1/b.bin\r\n",
       {"ftp://127.0.0.1/a.bin", "ftpes://127.0.0.1/b.bin"}},
      {"unicode space ends it", "http://127.0.0.1/u\xE2\x80\x83next", {"http://127.0.0.1/u"}},
      {"other schemes are not taken", "file:///etc/passwd javascript://x", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(addresses(find_addresses(c.text)), c.want);
  }
}

TEST(FindAddresses, BrokenBlocksAreDroppedAlone) {
  auto link = [](std::string address, std::optional<std::string> referer = {},
                 std::optional<std::string> cookie = {}) {
    return ListEntry{std::move(address), std::move(referer), std::move(cookie), {}};
  };
  struct Case {
    const char* name;
    std::string text;
    std::vector<ListEntry> want;
  } cases[] = {
      {"a block opened again keeps the blocks around it",
       "<\nhttp://127.0.0.1/a\nreferer: http://r/a\n>\n"
       "<\nhttp://127.0.0.1/broken\ncookie: lost=1\n"
       "<\nhttp://127.0.0.1/c\nCOOKIE: k=v\n>\n",
       {link("http://127.0.0.1/a", "http://r/a"), link("http://127.0.0.1/c", {}, "k=v")}},
      {"the headers of a dropped block do not reach the next one",
       "<\nhttp://127.0.0.1/broken\nreferer: http://r/lost\n<\nhttp://127.0.0.1/b\n>\n",
       {link("http://127.0.0.1/b")}},
      {"a block never closed at the end is dropped alone",
       "<\nhttp://127.0.0.1/a\n>\n<\nhttp://127.0.0.1/open\n",
       {link("http://127.0.0.1/a")}},
      {"a block never closed and nothing else: the text is scanned",
       "<\nhttp://127.0.0.1/open\n",
       {link("http://127.0.0.1/open")}},
      {"a stray close and blank lines before the address",
       ">\n<\n\n  \nftp://127.0.0.1/f.iso.\nUser-Agent: A/1\n>\n",
       {ListEntry{"ftp://127.0.0.1/f.iso.", {}, {}, "A/1"}}},
      {"the first line is the address whatever it holds",
       "<\nreferer: http://127.0.0.1/x\nhttp://127.0.0.1/y\n>\n<\nhttp://127.0.0.1/z\n>\n",
       {link("http://127.0.0.1/z")}},
      {"a file with NUL bytes is scanned like any text",
       std::string("PK\x03\x04\0\0http://127.0.0.1/z", 24),
       {link("http://127.0.0.1/z")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_addresses(c.text), c.want);
  }
}

TEST(FindAddresses, RepeatedAddressesKeepTheirFirstPlace) {
  // A page of links where each one appears twice, far apart.
  std::string text;
  for (int i = 0; i < 4000; ++i)
    text += fmt::format("<a href=\"http://127.0.0.1/{}\">x</a>\n", i % 2000);
  auto found = find_addresses(text);
  ASSERT_EQ(found.size(), 2000u);
  EXPECT_EQ(found.front().address, "http://127.0.0.1/0");
  EXPECT_EQ(found.back().address, "http://127.0.0.1/1999");
}

TEST_F(AddressListTest, ImportProblemsBecomeNoticesAndReachNoGrabber) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes; // none: no file
    std::string message_start;
    bool fifo = false; // a FIFO nobody writes to: refused, never waited on
  } cases[] = {
      {"missing file", std::nullopt, "The file could not be read: "},
      {"only broken EF2 blocks and no address", "<\nmailto:a@b\n<\nnothing\n",
       "No web addresses were found in "},
      {"no address", "nothing here", "No web addresses were found in "},
      {"a FIFO", std::nullopt, "The file could not be read: it is not a regular file", true},
      {"a folder", std::nullopt, "The file could not be read: Is a directory"},
  };
  auto app = app_with_list();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = dir_ / "in.txt";
    fs::remove_all(file);
    if (c.bytes)
      write_file(file, *c.bytes);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    }
    if (std::string_view(c.name) == "a folder")
      fs::create_directory(file);
    drop_notices(*app);
    import_address_list(*app, file);
    finish_reads(*app);
    ASSERT_TRUE(newest_notice(*app));
    EXPECT_EQ(newest_notice(*app)->title, "Import");
    EXPECT_TRUE(newest_notice(*app)->message.starts_with(c.message_start)) << newest_notice(*app)->message;
    EXPECT_TRUE(grabbed(*app).empty());
  }
}

// Only the lines that end within the limit are read; a longer file says so.
TEST(ReadListFile, StopsAtTheLastLineEndWithinTheLimit) {
  tov::test::TempDir dir;
  const fs::path file = dir.path() / "list.txt";
  const std::string first = "http://127.0.0.1/first.bin\n";
  const std::string second = "http://127.0.0.1/second.bin\n";
  struct Case {
    std::uint64_t limit;
    std::vector<std::string> found;
    bool cut;
  } cases[] = {
      {first.size() + second.size(), {"http://127.0.0.1/first.bin", "http://127.0.0.1/second.bin"}, false},
      {first.size() + second.size() - 1, {"http://127.0.0.1/first.bin"}, true}, // the second line cut
      {first.size() + 4, {"http://127.0.0.1/first.bin"}, true},
      {10, {}, true}, // no whole line: nothing half read
  };
  { std::ofstream(file, std::ios::binary) << first << second; }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    const ListRead read = read_list_file(file, c.limit);
    EXPECT_FALSE(read.error);
    EXPECT_EQ(addresses(read.entries), c.found);
    EXPECT_EQ(read.cut, c.cut);
  }
}

// A dropped or imported file past the limit: the addresses of its first part
// reach the grabber, and the user is told the rest was left out.
TEST_F(AddressListTest, AFileOverTheLimitIsReadInPartAndSaysSo) {
  auto app = app_with_list();
  const fs::path file = dir_ / "huge.txt";
  {
    std::ofstream out(file, std::ios::binary);
    out << "http://127.0.0.1/early.bin\n";
    const std::string filler(1023, ' ');
    for (std::uint64_t at = 0; at < k_list_file_limit / 1024; ++at)
      out << filler << '\n';
    out << "http://127.0.0.1/late.bin\n";
  }
  import_address_list(*app, file);
  finish_reads(*app);
  EXPECT_EQ(addresses(grabbed(*app)), std::vector<std::string>{"http://127.0.0.1/early.bin"});
  auto notice = newest_notice(*app);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "Import");
  EXPECT_NE(notice->message.find("is larger than 16 MiB: only the addresses in its first 16 MiB were read."),
            std::string::npos)
      << notice->message;
}

// A list file is read on a worker while the logic step goes on; what was
// read is applied by a later step, in the order the files were asked for.
TEST_F(AddressListTest, FilesAreReadOnWorkersAndAppliedInOrderByTheLogicStep) {
  auto app = app_with_list();
  write_file(dir_ / "slow.txt", "http://127.0.0.1/slow.bin\n");
  write_file(dir_ / "quick.txt", "http://127.0.0.1/quick.bin\n");
  auto slow_may_end = std::make_shared<tov::test::Latch>();
  // Released on every way out, before the application joins its workers.
  struct Release {
    std::shared_ptr<tov::test::Latch> latch;
    ~Release() { latch->release(); }
  } release_at_end{slow_may_end};
  auto reads_done = std::make_shared<tov::test::Count>();
  auto readers = std::make_shared<std::vector<std::thread::id>>();
  auto readers_mutex = std::make_shared<std::mutex>();
  const ListReader reader = [=](const fs::path& path) {
    {
      std::lock_guard lock(*readers_mutex);
      readers->push_back(std::this_thread::get_id());
    }
    if (path.filename() == "slow.txt") {
      EXPECT_TRUE(slow_may_end->wait());
    }
    ListRead read = read_list_file(path);
    reads_done->add();
    return read;
  };
  auto wakes = std::make_shared<tov::test::Count>();
  app->wake = [wakes] { wakes->add(); };

  import_address_list(*app, dir_ / "slow.txt", reader);
  import_address_list(*app, dir_ / "quick.txt", reader);
  EXPECT_TRUE(grabbed(*app).empty()) << "the import waited for the read";
  ASSERT_TRUE(reads_done->wait_for(1)); // the quick one
  for (int step = 0; step < 3; ++step)
    app_logic_step(*app);
  EXPECT_TRUE(sources(*app).empty()) << "the quick file went before the slow one";
  EXPECT_EQ(list_reads_pending(*app), 2u);

  slow_may_end->release();
  ASSERT_TRUE(reads_done->wait_for(2));
  EXPECT_TRUE(wakes->wait_for(2)) << "each finished read asks for a pass";
  app_logic_step(*app);
  EXPECT_EQ(sources(*app), (std::vector<std::string>{"slow.txt", "quick.txt"}));
  EXPECT_EQ(addresses(grabbed(*app)), std::vector<std::string>{"http://127.0.0.1/quick.bin"});
  EXPECT_EQ(list_reads_pending(*app), 0u);
  std::lock_guard lock(*readers_mutex);
  ASSERT_EQ(readers->size(), 2u);
  for (std::thread::id id : *readers)
    EXPECT_NE(id, std::this_thread::get_id()) << "a file was read on the logic step's thread";
}

TEST_F(AddressListTest, PickersDeliverToTheLogicStep) {
  auto app = app_with_list();
  auto dialogs = std::make_shared<FakeDialogs>(dir_ / "chosen.ef2");
  app->file_dialogs = dialogs;
  start_export_picker(*app, true);
  app->workers.join_all();
  app_logic_step(*app);
  EXPECT_EQ(read_file(dir_ / "chosen.ef2"), address_list_text(*app, true));
  start_import_picker(*app, false);
  app->workers.join_all();
  app_logic_step(*app); // takes the path and starts the read
  app->workers.join_all();
  app_logic_step(*app); // takes what was read
  EXPECT_EQ(grabbed(*app).size(), 2u);
  auto shown = dialogs->shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].file_name, "downloads.ef2");
  ASSERT_EQ(shown[0].filters.size(), 1u);
  EXPECT_EQ(shown[0].filters[0].name, "EF2");
  EXPECT_EQ(shown[1].filters.size(), 2u);
}

} // namespace
} // namespace tov::app::test
