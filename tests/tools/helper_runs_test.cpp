// The real yt-dlp, gallery-dl and ffmpeg against a video site on 127.0.0.1:
// look-ups, downloads with their progress lines, a stop in the middle of a
// run, gallery runs, and the relay carrying a helper's traffic through the
// user's proxy.

#include <gtest/gtest.h>

#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "base/base64.hpp"
#include "engine/dns_peers.hpp"
#include "engine/download/engine_context.hpp"
#include "support/loopback_server.hpp"
#include "support/media_site.hpp"
#include "support/proxy_servers.hpp"
#include "support/temp_dir.hpp"
#include "tools/client_config.hpp"
#include "tools/formats.hpp"
#include "tools/gallery.hpp"
#include "tools/helper_path.hpp"
#include "tools/netsetup.hpp"
#include "tools/playlist.hpp"
#include "tools/relay.hpp"
#include "tools/video_info.hpp"
#include "tools/video_run.hpp"
#include "tools/video_worker.hpp"

namespace tov::tools {
namespace {

using namespace std::chrono_literals;
// Upper bound for the waits on real helper processes. Passing it raises nothing by itself: the
// wait loops simply stop, and the checks after them fail on whatever state was reached.
constexpr auto k_patience = 120s;

// The tests share one media site and its log, so several of them add their own query string, such
// as `?through=relay`, to find their request again. The adapter, proxy and DNS choices are set
// through free functions and outlive a test object, so they are put back around the test bodies.
class HelperRuns : public testing::Test {
protected:
  // Ownership goes from the returned smart pointer to the static raw pointer, which
  // TearDownTestSuite deletes. If the site cannot start, `site_` stays null and SetUp skips the
  // tests.
  static void SetUpTestSuite() { site_ = tov::test::MediaSite::start().release(); }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override {
    ytdlp_ = find_helper(tools::Helper::ytdlp);
    gallery_dl_ = find_helper(tools::Helper::gallery_dl);
    // GTEST_SKIP returns from SetUp, so the test body does not run; TearDown still does, and
    // tolerates a null `site_`.
    if (!site_ || !ytdlp_ || !gallery_dl_)
      GTEST_SKIP() << "needs nginx, ffmpeg, yt-dlp and gallery-dl (scripts/setup)";
    set_network_adapter({});
    set_proxy_choice(proxy::Direct{});
  }
  // Runs even when an ASSERT has left the test body early, so tests change the network choices
  // without restoring them. The DNS choice is put back only here, not in SetUp.
  void TearDown() override {
    set_network_adapter({});
    set_proxy_choice(proxy::Direct{});
    set_dns_choice(dns::DnsChoice{dns::DnsChoice::System{}, {}, false});
  }

  // Polls the run until it ends; `each` sees every snapshot.
  template <class Run, class Each> ToolProgress wait_end(const Run& run, Each each) {
    auto until = std::chrono::steady_clock::now() + k_patience;
    ToolProgress p = run.progress();
    while (p.running() && std::chrono::steady_clock::now() < until) {
      // Called for running snapshots only: the one that ends the loop is returned without passing
      // through `each`, so a flag set here speaks of the time before the end.
      each(p);
      std::this_thread::sleep_for(20ms);
      p = run.progress();
    }
    // After a timeout this snapshot still says running, so callers have to test the state and not
    // take the return as an end.
    return p;
  }

  // Raw because static fixture members outlive single tests; it is valid between SetUpTestSuite
  // and TearDownTestSuite.
  static inline tov::test::MediaSite* site_ = nullptr;
  std::optional<Installed> ytdlp_, gallery_dl_;
};

// Processes whose command line names `text`.
std::vector<pid_t> processes_naming(const std::string& text) {
  std::vector<pid_t> out;
  std::error_code error;
  // The error_code forms keep a failing /proc read from throwing; an error ends the walk with what
  // was found so far.
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
       it.increment(error)) {
    std::string name = it->path().filename().string();
    // Only the all-digit entries of /proc are processes; the digits are the pid that std::stol
    // reads below.
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
      continue;
    // The kernel separates the arguments in cmdline with NUL bytes, so `text` has to lie within a
    // single argument to be found.
    std::string cmdline = tov::test::read_file(it->path() / "cmdline");
    std::string stat = tov::test::read_file(it->path() / "stat");
    // The state letter follows the process name, which stands in brackets and may hold brackets
    // itself, hence the search from the right. For "42 (a) b) Z" the last ')' is at 8 and the
    // state at 8 + 2 = 10.
    auto close = stat.rfind(')');
    // A zombie has already ended and only waits for its parent to collect it, so it does not count
    // as a running process.
    bool zombie = close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
    if (!zombie && cmdline.find(text) != std::string::npos)
      out.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return out;
}

TEST_F(HelperRuns, LooksUpAPageADirectFileAndAList) {
  // The result is one of three: a single video, a list, or a run error. The checks below bring out
  // each of them with a different page of the site.
  auto page = video::video_info(ytdlp_->exe, site_->url("/page.html"), {});
  ASSERT_TRUE(std::holds_alternative<video::VideoInfo>(page)) << std::get<proc::RunError>(page).message();
  const auto& video = std::get<video::VideoInfo>(page);
  EXPECT_NE(video.title.find("Test clip page"), std::string::npos) << video.title;
  ASSERT_FALSE(video.formats.empty());
  EXPECT_FALSE(video::format_choices(video, true).empty());

  auto direct = video::single_video_info(ytdlp_->exe, site_->url("/clip.mp4"), {});
  ASSERT_TRUE(direct) << direct.error().message();
  EXPECT_TRUE(direct->direct);

  auto list = video::video_info(ytdlp_->exe, site_->url("/list.html"), {});
  ASSERT_TRUE(std::holds_alternative<video::VideoList>(list));
  EXPECT_EQ(std::get<video::VideoList>(list).title, "Two clips");
  EXPECT_EQ(std::get<video::VideoList>(list).count, 2u);
  // The single-video form cannot return a list, so it turns one into an error that carries the
  // list's title.
  auto refused = video::single_video_info(ytdlp_->exe, site_->url("/list.html"), {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "yt-dlp failed: the address is a list of videos (Two clips)");

  auto missing = video::video_info(ytdlp_->exe, site_->url("/nothing-here.html"), {});
  ASSERT_TRUE(std::holds_alternative<proc::RunError>(missing));
  // The site's HTTP status has to survive into the message, so that a user can tell a missing page
  // from a broken helper.
  EXPECT_NE(std::get<proc::RunError>(missing).message().find("404"), std::string::npos)
      << std::get<proc::RunError>(missing).message();
}

TEST_F(HelperRuns, WindowLookUpProbesTheSizeOfADirectFile) {
  auto created = Runtime::create({.task_threads = 2, .blocking_threads = 2});
  ASSERT_TRUE(created);
  std::shared_ptr<Runtime> runtime = std::move(*created);
  // Shared between this test and the look-up: the request is moved away below, and the answer
  // comes back through this slot.
  auto slot = std::make_shared<video::LookUpSlot>();
  // Set by the wake callback. A promise takes one value only, so a second wake-up would throw in
  // the calling thread.
  std::promise<void> woken;
  video::LookUpRequest request{ytdlp_->exe, site_->url("/clip.mp4")};
  request.referer = "http://127.0.0.1/from";
  request.user_agent = "window-probe";
  request.cookie = "a=1\r\nX-Injected: yes"; // no header value: left out, the probe still runs
  auto context = download::EngineContext::create(*runtime);
  ASSERT_TRUE(context);
  request.settings = download::with_context(engine_client_config(), *context);
  video::start_video_lookup(runtime, std::move(request), slot, [&] { woken.set_value(); });
  ASSERT_EQ(woken.get_future().wait_for(k_patience), std::future_status::ready);
  // The answer is written by the look-up's side, so it is read under the slot's mutex even after
  // the wake-up.
  std::lock_guard lock(slot->mutex);
  ASSERT_TRUE(slot->answer);
  auto* info = std::get_if<video::VideoInfo>(&*slot->answer);
  ASSERT_TRUE(info);
  ASSERT_FALSE(info->formats.empty());
  // The formats must carry the clip's true byte count, which the probe asks the site for.
  for (const auto& format : info->formats)
    EXPECT_EQ(format.size, site_->clip_size());
  // The log joins request line and user agent with '|', so this match ties the agent
  // "window-probe" to the clip's own request and not to one made by yt-dlp.
  EXPECT_NE(site_->log().find(" /clip.mp4 HTTP/1.1|window-probe|"), std::string::npos)
      << "the probe goes with the request's user agent: " << site_->log();
  // The context was created on this runtime, so this reference to it is dropped before the runtime
  // stops.
  context->reset();
  runtime->stop();
}

TEST_F(HelperRuns, DownloadShowsProgressAndEndsWithTheSavedFile) {
  tov::test::TempDir out;
  // The title holds a percent sign, which yt-dlp's output templates treat as the start of a field.
  // It has to reach the file name as it stands, which the check for "50% off.mp4" proves.
  video::VideoRequest request{ytdlp_->exe, site_->url("/steady/long.mp4"), "b", out.path(), "50% off"};
  request.ffmpeg = program_on_path("ffmpeg");
  auto run = video::download_video(request);
  ASSERT_TRUE(run) << run.error().message();
  std::uint64_t size = std::filesystem::file_size(site_->root() / "steady/long.mp4");
  bool partial_seen = false;
  ToolProgress end = wait_end(*run, [&](const ToolProgress& p) {
    // Counts only a true midpoint: some bytes but not all, with a known total above them.
    // `total_bytes` is tested before it is dereferenced, as it may be empty early in a run.
    if (p.bytes_done > 0 && p.bytes_done < size && p.total_bytes && *p.total_bytes > p.bytes_done)
      partial_seen = true;
  });
  // get_if gives null unless the run ended as done; the ASSERT below then prints the helper's
  // failure text, or nothing for a stop or a timeout.
  auto* done = std::get_if<ToolDone>(&end.state);
  ASSERT_TRUE(done) << (std::holds_alternative<ToolFailed>(end.state) ? std::get<ToolFailed>(end.state).text
                                                                      : "");
  EXPECT_TRUE(partial_seen) << "no progress line was read while the file came";
  EXPECT_EQ(done->path, out / "50% off.mp4");
  EXPECT_EQ(std::filesystem::file_size(done->path), size);
  EXPECT_EQ(end.bytes_done, size);
  // `total_bytes` is optional, and an empty one never equals a number, so this also demands that
  // the total is known at the end.
  EXPECT_EQ(end.total_bytes, size);
  EXPECT_EQ(end.speed, 0);
  // The information file of the attempt is gone with it.
  auto folder = private_temp_dir();
  ASSERT_TRUE(folder);
  // The file names carry the process id, so files that other processes keep in the same folder do
  // not disturb the check.
  for (const auto& entry : std::filesystem::directory_iterator(*folder))
    EXPECT_EQ(entry.path().filename().string().find(fmt::format("tov-video-{}-", ::getpid())),
              std::string::npos);
}

TEST_F(HelperRuns, StopInTheMiddleEndsTheWholeProcessGroup) {
  tov::test::TempDir out;
  auto run = video::download_video({ytdlp_->exe, site_->url("/slow/long.mp4"), "b", out.path(), "slow"});
  ASSERT_TRUE(run) << run.error().message();
  auto until = std::chrono::steady_clock::now() + k_patience;
  // Leaves on the first byte, on an early end or at the deadline; the ASSERT that follows tells
  // the first from the other two.
  while (run->progress().bytes_done == 0 && run->progress().running() &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  ASSERT_GT(run->progress().bytes_done, 0u) << "the download never started";
  // The output folder is unique to this test and appears in the helper's command line. Finding it
  // now gives the later empty result its meaning: the search does work for this run.
  ASSERT_FALSE(processes_naming(out.path().string()).empty());
  run->stop();
  // The state has to be "stopped" as soon as stop() returns, before the processes are necessarily
  // gone.
  EXPECT_TRUE(std::holds_alternative<ToolStopped>(run->progress().state));
  // Processes take a moment to end after the stop, so they get a limit of their own, shorter than
  // the general patience.
  until = std::chrono::steady_clock::now() + 30s;
  while (!processes_naming(out.path().string()).empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(processes_naming(out.path().string()).empty()) << "a process of the stopped run is still there";
  // The run's thread leaves the state as the stop set it.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(std::holds_alternative<ToolStopped>(run->progress().state));
}

TEST_F(HelperRuns, GalleryRunCountsNewAndExistingFiles) {
  tov::test::TempDir out;
  EXPECT_EQ(gallery::probe_address(*gallery_dl_, site_->url("/pic.png")), gallery::Probe::can_read);
  // The folder name is derived from the address and stays the same for both rounds, so the second
  // round meets the file of the first.
  std::filesystem::path folder = out / gallery::default_folder_name(site_->url("/pic.png"));
  for (int round = 0; round < 2; ++round) {
    auto run = gallery::download_gallery(*gallery_dl_, site_->url("/pic.png"), folder, {}, {});
    ASSERT_TRUE(run) << run.error().message();
    ToolProgress end = wait_end(*run, [](const ToolProgress&) {});
    ASSERT_TRUE(std::holds_alternative<ToolDone>(end.state));
    EXPECT_EQ(std::get<ToolDone>(end.state).path, folder);
    // An ASSERT, because back() on an empty message list below would be undefined behaviour.
    ASSERT_FALSE(end.messages.empty());
    if (round == 0) {
      EXPECT_EQ(end.new_files, 1u);
      ASSERT_EQ(end.files.size(), 1u);
      // With one new file, the run's byte count has to equal that file's size on disk.
      EXPECT_EQ(end.bytes_done, std::filesystem::file_size(end.files[0]));
      EXPECT_EQ(end.messages.back().second, "gallery-dl saved 1 files (0 already there)");
    } else {
      EXPECT_EQ(end.existing_files, 1u);
      EXPECT_EQ(end.messages.back().second, "gallery-dl saved 0 files (1 already there)");
    }
  }
  auto failed = gallery::download_gallery(*gallery_dl_, site_->url("/missing.png"), out / "none", {}, {});
  // Starting the run succeeds even for a missing address; the failure shows only in the state once
  // gallery-dl has ended.
  ASSERT_TRUE(failed);
  ToolProgress end = wait_end(*failed, [](const ToolProgress&) {});
  ASSERT_TRUE(std::holds_alternative<ToolFailed>(end.state));
  EXPECT_NE(std::get<ToolFailed>(end.state).text.find("gallery-dl failed:"), std::string::npos);
}

// Each call builds a new BoundAdapter, so two results agree in their values but not in their
// pointers. The adapter test below uses this to show that setting equal values again leaves a
// tunnel open.
net::AdapterBinding loopback_adapter() {
  auto adapter = std::make_shared<net::BoundAdapter>();
  adapter->label = "lo";
  adapter->name = "lo";
  adapter->ipv4 = boost::asio::ip::make_address_v4("127.0.0.1");
  return net::AdapterBinding{net::AdapterBinding::Connected{adapter}};
}

// Helper runs go through the relay, and the relay through `user_proxy` with
// its sign-in.
void through_relay_to(const tov::test::Tinyproxy& user_proxy) {
  // The sign-in has to match the ProxyLogin with which the calling tests start their Tinyproxy,
  // and that proxy has to be running before helper traffic is sent.
  set_proxy_choice(proxy::Manual{fmt::format("http://127.0.0.1:{}", user_proxy.port()),
                                 proxy::Credentials{"viewer", "hidden42pass"}, true, true});
  set_network_adapter(loopback_adapter());
}

// One request to the relay over a plain socket; the whole answer.
std::string ask_relay(std::uint16_t port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    // An empty string stands for a failed connection as well as for a connection closed without an
    // answer.
    return {};
  }
  tov::test::send_all(fd, request);
  std::string answer;
  char buffer[4096];
  // Reads until the relay closes the connection, with no time limit: an answer counts as whole
  // because the relay ends its connection after it.
  for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
    answer.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return answer;
}

TEST_F(HelperRuns, RelayDemandsItsPasswordAndForwardsPlainRequests) {
  auto relay = relay::proxy_url();
  ASSERT_TRUE(relay) << relay.error().message();
  EXPECT_EQ(relay::proxy_url()->url, relay->url) << "one relay for the whole process";
  std::string target = site_->url("/clip.mp4");
  // The user name is arbitrary: "anyone" is accepted here and "tov" elsewhere, so the token alone
  // decides.
  std::string login = "Proxy-Authorization: Basic " + base64::encode("anyone:" + relay->token) + "\r\n";
  std::string denied = ask_relay(relay->port, "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(denied.starts_with("HTTP/1.1 407 Proxy Authentication Required\r\n")) << denied;
  EXPECT_NE(denied.find("Proxy-Authenticate: Basic realm=\"TOV\""), std::string::npos);
  // The right token with one character added, so a comparison of the beginning alone would let it
  // through.
  std::string wrong = ask_relay(relay->port, "GET " + target + " HTTP/1.1\r\nProxy-Authorization: Basic " +
                                                 base64::encode("tov:" + relay->token + "x") + "\r\n\r\n");
  EXPECT_TRUE(wrong.starts_with("HTTP/1.1 407")) << wrong;
  // Signed in correctly, so the 400 is about the request itself: an https address in a plain GET
  // is refused, and encrypted targets go through CONNECT.
  std::string https = ask_relay(relay->port, "GET https://127.0.0.1/ HTTP/1.1\r\n" + login + "\r\n");
  EXPECT_TRUE(https.starts_with("HTTP/1.1 400 Bad Request")) << https;
  // Tests what the relay rewrites on the way: the fragment "#frag" must not reach the site, the
  // query "?a=1" must, and keep-alive becomes close in both directions.
  std::string fine = ask_relay(relay->port, "GET " + target + "?a=1#frag HTTP/1.1\r\n" + login +
                                                "Connection: keep-alive\r\nUser-Agent: relay-probe\r\n\r\n");
  EXPECT_TRUE(fine.starts_with("HTTP/1.1 200")) << fine.substr(0, 200);
  EXPECT_NE(fine.find("Connection: close\r\n"), std::string::npos);
  EXPECT_EQ(fine.find("keep-alive"), std::string::npos);
  EXPECT_NE(site_->log().find("GET /clip.mp4?a=1 HTTP/1.1|relay-probe|close"), std::string::npos)
      << site_->log();
}

// What the relay answers to requests it cannot carry: the status line, or
// nothing at all for a head that never ends.
TEST_F(HelperRuns, RelayRefusesWhatItCannotCarryWithItsAnswer) {
  auto relay = relay::proxy_url();
  ASSERT_TRUE(relay) << relay.error().message();
  // All cases carry a valid login, so what they get back is the verdict on the request and not a
  // 407.
  const std::string login = "Proxy-Authorization: Basic " + base64::encode("tov:" + relay->token) + "\r\n";
  // A port on 127.0.0.1 where nothing listens.
  platform::UniqueFd closed(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free one. The socket is bound but never listens, so connections
  // are refused, and holding it until the test ends keeps the port from going to somebody else.
  ASSERT_EQ(::bind(closed.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  ::getsockname(closed.get(), reinterpret_cast<sockaddr*>(&address), &size);
  const std::string refused_port = std::to_string(ntohs(address.sin_port));
  // The malformed requests get 400, a well-formed tunnel to a dead port gets 502. The last case
  // sends a header value of 65,600 bytes, a little over 64 KiB, and no closing blank line.
  struct Case {
    const char* label;
    std::string request;
    std::string answer; // the beginning of the whole answer
  } cases[] = {
      {"tunnel to port 0", "CONNECT 127.0.0.1:0 HTTP/1.1\r\n" + login + "\r\n",
       "HTTP/1.1 400 Bad Request\r\n"},
      {"tunnel without a port", "CONNECT 127.0.0.1 HTTP/1.1\r\n" + login + "\r\n",
       "HTTP/1.1 400 Bad Request\r\n"},
      {"tunnel without a host", "CONNECT :443 HTTP/1.1\r\n" + login + "\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"tunnel to a host with a slash", "CONNECT a/b:443 HTTP/1.1\r\n" + login + "\r\n",
       "HTTP/1.1 400 Bad Request\r\n"},
      {"origin-form target", "GET /clip.mp4 HTTP/1.1\r\n" + login + "\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"request line of four parts", "GET  http://127.0.0.1/ HTTP/1.1\r\n" + login + "\r\n",
       "HTTP/1.1 400 Bad Request\r\n"},
      {"header line without a colon", "GET http://127.0.0.1/ HTTP/1.1\r\nno colon\r\n" + login + "\r\n",
       "HTTP/1.1 400 Bad Request\r\n"},
      {"HTTP/2 request line", "GET http://127.0.0.1/ HTTP/2\r\n" + login + "\r\n",
       "HTTP/1.1 400 Bad Request\r\n"},
      {"nobody listens", "CONNECT 127.0.0.1:" + refused_port + " HTTP/1.1\r\n" + login + "\r\n",
       "HTTP/1.1 502 "},
      {"a head that never ends",
       "GET http://127.0.0.1/ HTTP/1.1\r\n" + login + "X: " + std::string(65'600, 'a'), ""},
  };
  for (const Case& c : cases) {
    std::string answer = ask_relay(relay->port, c.request);
    EXPECT_TRUE(answer.starts_with(c.answer)) << c.label << ": " << answer.substr(0, 200);
    // Every string starts with the empty string, so the check above proves nothing for this case
    // and equality is asked for.
    if (c.answer.empty()) {
      EXPECT_EQ(answer, "") << c.label;
    }
  }
}

// A target whose answer has no complete head: what it sent before closing
// reaches the client unchanged; a head past the limit reaches it not at all.
TEST_F(HelperRuns, RelayPassesATargetsEarlyCloseButNotAnEndlessHead) {
  auto relay = relay::proxy_url();
  ASSERT_TRUE(relay) << relay.error().message();
  const std::string login = "Proxy-Authorization: Basic " + base64::encode("tov:" + relay->token) + "\r\n";
  struct Case {
    const char* label;
    std::string answer; // what the target sends before it closes
    std::string passed; // what the client gets
  } cases[] = {
      {"closed inside the head", "HTTP/1.1 200 OK\r\nContent-Le", "HTTP/1.1 200 OK\r\nContent-Le"},
      {"a head past the limit", "HTTP/1.1 200 OK\r\nX: " + std::string(70'000, 'a'), ""},
  };
  for (const Case& c : cases) {
    tov::test::LoopbackServer target([&](int fd) {
      std::string request;
      char byte;
      // The request is taken in up to its blank line before the answer goes out. Closing a socket
      // with unread input can reset the connection, and the answer could then be lost on its way.
      while (!request.ends_with("\r\n\r\n") && ::recv(fd, &byte, 1, 0) == 1)
        request += byte;
      (void)tov::test::send_all(fd, c.answer);
    });
    const std::string answer = ask_relay(
        relay->port, fmt::format("GET http://127.0.0.1:{}/ HTTP/1.1\r\n{}\r\n", target.port(), login));
    // Full equality, so the relay may neither add an error page of its own to the cut-off head nor
    // pass on part of the oversized one.
    EXPECT_EQ(answer, c.passed) << c.label;
  }
}

// A tunnel through the relay to a listener of the test; the tunnel is open
// once the relay has said so.
struct Tunnel {
  // `client` is the helper's end, connected to the relay; `server` is the target's end, accepted
  // from the listener. -1 means not opened.
  int client = -1, server = -1;
  // Closes whatever was opened, also after open_tunnel failed halfway. Pass a Tunnel by reference:
  // a copy would close the same descriptors a second time.
  ~Tunnel() {
    if (client >= 0)
      ::close(client);
    if (server >= 0)
      ::close(server);
  }
};

bool open_tunnel(Tunnel& tunnel, std::uint16_t relay_port, const std::string& token, int listener,
                 std::uint16_t target_port) {
  tunnel.client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(relay_port);
  if (::connect(tunnel.client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return false;
  tov::test::send_all(tunnel.client,
                      fmt::format("CONNECT 127.0.0.1:{} HTTP/1.1\r\nProxy-Authorization: Basic {}\r\n\r\n",
                                  target_port, base64::encode("tov:" + token)));
  // Waits without a limit for the relay's connection, so the token must be the relay's own and
  // `target_port` the port of `listener`.
  tunnel.server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  std::string answer;
  char c;
  // One byte at a time, so that nothing past the blank line is taken: what follows there already
  // belongs to the tunnel.
  while (!answer.ends_with("\r\n\r\n") && ::recv(tunnel.client, &c, 1, 0) == 1)
    answer += c;
  return tunnel.server >= 0 && answer == "HTTP/1.1 200 Connection established\r\n\r\n";
}

// A listener on 127.0.0.1 for a tunnel's far end, and its port.
platform::UniqueFd tunnel_target(std::uint16_t& port) {
  platform::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // `address` has port 0, so bind picks a free port and getsockname reads it back. If a step
  // fails, the result is an invalid descriptor and `port` keeps its old value.
  socklen_t size = sizeof address;
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), 4) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return platform::UniqueFd();
  port = ntohs(address.sin_port);
  return listener;
}

// What arrives on `fd` within a minute (a guard against a hang, not a
// measure): its bytes, or none at the end of the stream.
std::optional<std::string> next_bytes(int fd) {
  pollfd p{fd, POLLIN, 0};
  // Silence returns a text and not nullopt, so a connection that merely hangs cannot pass for one
  // that was ended.
  if (::poll(&p, 1, 60'000) != 1)
    return "(nothing within a minute)";
  char buffer[256];
  ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
  // Both an orderly close (0) and an error such as a reset (-1) count as the end of the stream.
  if (got <= 0)
    return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(got));
}

// Up to `size` bytes from `fd`, as they come; fewer where the stream ends or
// stays silent for 10 s.
std::string receive_up_to(int fd, std::size_t size) {
  std::string got;
  char chunk[65536];
  while (got.size() < size) {
    pollfd p{fd, POLLIN, 0};
    // The 10 s start anew with each chunk: they limit the silence, not the whole transfer.
    if (::poll(&p, 1, 10'000) != 1)
      break;
    // Asks for a full chunk whatever is still missing, so the result can run past `size` if the
    // peer sends more. The caller below sends exactly `size` bytes.
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0)
      break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

// A new adapter binding ends what the relay carries through the old one;
// the same binding set again leaves it alone.
TEST_F(HelperRuns, AChangedAdapterEndsTheRelaysOpenConnections) {
  // Set before the tunnel is opened, because a change of adapter afterwards is the very thing that
  // ends it.
  set_network_adapter(loopback_adapter());
  auto relay = relay::proxy_url();
  ASSERT_TRUE(relay) << relay.error().message();
  std::uint16_t port = 0;
  platform::UniqueFd listener = tunnel_target(port);
  ASSERT_TRUE(listener.valid());

  Tunnel tunnel;
  ASSERT_TRUE(open_tunnel(tunnel, relay->port, relay->token, listener.get(), port));
  // A new object with the same values: the relay has to compare the content of the bindings, not
  // their identity.
  set_network_adapter(loopback_adapter());
  tov::test::send_all(tunnel.client, "still there");
  EXPECT_EQ(next_bytes(tunnel.server), "still there") << "an equal binding changes nothing";

  // Both ends are checked below, since closing just one of them would leave the helper or the
  // target waiting.
  set_network_adapter({});
  EXPECT_EQ(next_bytes(tunnel.client), std::nullopt) << "the helper's side is ended";
  EXPECT_EQ(next_bytes(tunnel.server), std::nullopt) << "the target's side is ended";
}

// A target that does not read while it sends (an answer before the
// request's body is taken in) must not stop the answer reaching the helper:
// each direction of a tunnel waits only for its own side.
TEST_F(HelperRuns, ATunnelCarriesOneWayWhileTheOtherWaits) {
  set_network_adapter(loopback_adapter());
  auto relay = relay::proxy_url();
  ASSERT_TRUE(relay) << relay.error().message();
  std::uint16_t port = 0;
  platform::UniqueFd listener = tunnel_target(port);
  ASSERT_TRUE(listener.valid());
  Tunnel tunnel;
  ASSERT_TRUE(open_tunnel(tunnel, relay->port, relay->token, listener.get(), port));

  // Far more than the sockets' buffers hold, both ways.
  const std::string answer(16 << 20, 'a'), body(16 << 20, 'b');
  // Both senders run before anything is read. With 16 MiB (16,777,216 bytes) each way, the relay's
  // buffers fill and the two directions are blocked at the same time.
  std::thread target([&] { (void)tov::test::send_all(tunnel.server, answer); });
  std::thread helper([&] { (void)tov::test::send_all(tunnel.client, body); });
  // Only the client's end is read here, so the body stays stuck until the whole answer has come.
  // The checks are EXPECTs: an ASSERT would leave with the threads still joinable, and their
  // destructors would end the process.
  const std::string got = receive_up_to(tunnel.client, answer.size());
  EXPECT_EQ(got.size(), answer.size()) << "the answer stalled behind the body the target does not read yet";
  EXPECT_EQ(receive_up_to(tunnel.server, body.size()).size(), body.size())
      << "the body arrives once the target reads";
  ::shutdown(tunnel.client, SHUT_RDWR);
  ::shutdown(tunnel.server, SHUT_RDWR);
  // The two shutdowns make a send that is still blocked fail, so the joins return even when a
  // transfer has stalled.
  target.join();
  helper.join();
}

TEST_F(HelperRuns, HelperTrafficGoesThroughTheRelayAndTheUsersProxy) {
  tov::test::TempDir dir;
  tov::test::Tinyproxy user_proxy(dir / "proxy", tov::test::ProxyLogin{"viewer", "hidden42pass"});
  ASSERT_TRUE(user_proxy.start());
  through_relay_to(user_proxy);
  // The query marks this request, so the proxy's and the site's log can both be searched for it.
  auto page = video::video_info(ytdlp_->exe, site_->url("/page.html?through=relay"), {});
  ASSERT_TRUE(std::holds_alternative<video::VideoInfo>(page)) << std::get<proc::RunError>(page).message();
  // yt-dlp was given only the relay; only the relay knows the user's proxy.
  EXPECT_NE(user_proxy.log().find(fmt::format("GET {}", site_->url("/page.html?through=relay"))),
            std::string::npos)
      << user_proxy.log();
  EXPECT_NE(site_->log().find("GET /page.html?through=relay HTTP/1.1"), std::string::npos) << site_->log();

  // A failure through the relay never shows the relay's password.
  auto relay = relay::proxy_url();
  ASSERT_TRUE(relay);
  // Fails on the far side of the relay, which is where an error text could pick up an address with
  // a password in it.
  auto missing = video::video_info(ytdlp_->exe, "http://127.0.0.1:9/gone.html", {});
  ASSERT_TRUE(std::holds_alternative<proc::RunError>(missing));
  std::string text = std::get<proc::RunError>(missing).message();
  // Two secrets are in play, the relay's token and the sign-in for the user's proxy; neither may
  // show in the message.
  EXPECT_EQ(text.find(relay->token), std::string::npos) << text;
  EXPECT_EQ(text.find("hidden42pass"), std::string::npos) << text;
}

// The relay's address holds its password, and every local user can read a
// process's command line: each kind of helper run gets the address through
// its environment alone, and still reaches a page through the relay (the
// user's proxy, which only the relay knows, carries the request).
TEST_F(HelperRuns, TheRelaysPasswordReachesEveryHelperRunThroughItsEnvironmentAlone) {
  tov::test::TempDir dir;
  tov::test::Tinyproxy user_proxy(dir / "proxy", tov::test::ProxyLogin{"viewer", "hidden42pass"});
  ASSERT_TRUE(user_proxy.start());
  through_relay_to(user_proxy);
  auto relay = relay::proxy_url();
  ASSERT_TRUE(relay) << relay.error().message();
  const std::string page = site_->url("/page.html");

  // Waits until `done` holds or the patience is spent.
  auto wait_for = [](auto done) {
    auto until = std::chrono::steady_clock::now() + k_patience;
    while (!done() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(20ms);
  };
  struct Case {
    std::string kind;
    std::function<void(const std::filesystem::path& helper, const std::filesystem::path& asked)> run;
  } cases[] = {
      {"look-up", [&](const auto& helper, const auto&) { (void)video::video_info(helper, page, {}); }},
      {"listing",
       [&](const auto& helper, const auto&) {
         auto listing = playlist::list_playlist(helper, page, {}, 1, std::nullopt);
         ASSERT_TRUE(listing) << listing.error().message();
         // The listing has to stay alive until it has finished, so the wait is inside the lambda
         // that owns it.
         wait_for([&] { return listing->summary().finished; });
       }},
      {"download",
       [&](const auto& helper, const auto& asked) {
         auto run = video::download_video({helper, page, "b", dir / "videos", "clip"});
         ASSERT_TRUE(run) << run.error().message();
         // A download calls the helper more than once. Waiting for the call with --load-info-json
         // gets that later command line on record before the run is stopped.
         wait_for([&] { return tov::test::read_file(asked).find("--load-info-json") != std::string::npos; });
         run->stop();
       }},
      {"gallery",
       [&](const auto& helper, const auto&) {
         // Built by hand with a fixed version, so the run uses the script and not the gallery-dl
         // found by SetUp.
         auto run = gallery::download_gallery(Installed{"1.30.0", helper}, page, dir / "gallery", {}, {});
         ASSERT_TRUE(run) << run.error().message();
         (void)wait_end(*run, [](const ToolProgress&) {});
       }},
  };
  for (const Case& c : cases) {
    const std::filesystem::path asked = dir / (c.kind + ".args");
    const std::filesystem::path proxy_seen = dir / (c.kind + ".proxy");
    const std::string target = site_->url("/page.html?through=relay-" + c.kind);
    std::filesystem::path helper = dir / ("helper-" + c.kind);
    // The script answers --version without recording it and appends the arguments and http_proxy
    // of other calls. Its curl knows the proxy from the environment alone. The stream is a
    // temporary and closes at the end of the statement; Linux would refuse to execute a file still
    // open for writing.
    std::ofstream(helper) << "#!/bin/sh\n"
                          << "if [ \"$1\" = --version ]; then echo 2025.12.01; exit 0; fi\n"
                          << "printf '%s\\n' \"$@\" >> '" << asked.string() << "'\n"
                          << "printf '%s\\n' \"$http_proxy\" >> '" << proxy_seen.string() << "'\n"
                          << "curl -s -o '" << (dir / (c.kind + ".page")).string() << "' '" << target << "'\n"
                          << "case \"$*\" in *--load-info-json*) exit 1;; esac\n"
                          << "echo '{\"id\": \"x\", \"title\": \"t\", \"ext\": \"mp4\"}'\n";
    ::chmod(helper.c_str(), 0755);
    c.run(helper, asked);
    const std::string args = tov::test::read_file(asked);
    // An empty record would pass the password check below without proving anything.
    ASSERT_FALSE(args.empty()) << c.kind << ": the helper never ran";
    EXPECT_EQ(args.find(relay->token), std::string::npos)
        << c.kind << ": the relay's password in the arguments\n"
        << args;
    // The whole address is looked for, token included: the environment has to hold what the
    // arguments must not.
    EXPECT_NE(tov::test::read_file(proxy_seen).find(relay->url), std::string::npos)
        << c.kind << ": the relay is not in the environment";
    EXPECT_NE(user_proxy.log().find("GET " + target), std::string::npos)
        << c.kind << ": the page was not reached through the relay\n"
        << user_proxy.log();
  }
}

// The relay looks the helper's targets up with the user's DNS choice: a
// name only the chosen DNS server knows reaches the site through it, and
// fails again once the system's resolver is back.
TEST_F(HelperRuns, TheRelayLooksNamesUpWithTheUsersDns) {
  tov::test::TempDir dir;
  auto dns_server = tov::test::DnsServer::start(dir, tov::test::make_pki(dir.path()),
                                                {"media.tolvane.test. 300 IN A 127.0.0.1"});
  ASSERT_TRUE(dns_server);
  set_network_adapter(loopback_adapter());
  set_dns_choice(dns::DnsChoice{dns::DnsChoice::Plain{{dns::SocketAddress(
                                    boost::asio::ip::make_address("127.0.0.1"), dns_server->tcp_port)}},
                                "the test DNS", false});
  // The name stands in the address given to yt-dlp, and the relay has to look it up to reach the
  // site.
  std::string page = fmt::format("http://media.tolvane.test:{}/page.html?through=dns", site_->port());
  auto found = video::video_info(ytdlp_->exe, page, {});
  ASSERT_TRUE(std::holds_alternative<video::VideoInfo>(found)) << std::get<proc::RunError>(found).message();
  EXPECT_NE(site_->log().find("GET /page.html?through=dns HTTP/1.1"), std::string::npos) << site_->log();

  set_dns_choice(dns::DnsChoice{dns::DnsChoice::System{}, {}, false});
  // "&again" sets this request apart from the first one in the log. It also shows that the relay
  // does not go on using the earlier answer for the name once the DNS choice has changed.
  auto lost = video::video_info(ytdlp_->exe, page + "&again", {});
  EXPECT_TRUE(std::holds_alternative<proc::RunError>(lost)) << "the system's resolver knows no such name";
  EXPECT_EQ(site_->log().find("through=dns&again"), std::string::npos) << site_->log();
}

} // namespace
} // namespace tov::tools
