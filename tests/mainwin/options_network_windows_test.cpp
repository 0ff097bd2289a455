// The options window's network pages and their windows on a private X
// server, against real peers on 127.0.0.1: the DNS settings window asking a
// local unbound, the remote control server turned on from its page and
// paired through the QR code the pairing window draws (read back with
// zbarimg), a manual proxy (tinyproxy) that the next download goes
// through. Every page and window is pictured in the classic and the
// design-system looks, light and dark, and right to left; the pictures are
// kept as test output.
#include <regex>

#include "app/core/actions/add.hpp"
#include "app/core/requests/remote_control.hpp"
#include "app/options/accounts_page.hpp"
#include "app/options/dns_window.hpp"
#include "app/options/pages.hpp"
#include "app/options/pair_window.hpp"
#include "app/options/remote_model.hpp"
#include "app/options/remote_page.hpp"
#include "app/options/state.hpp"
#include "app/options/sub_windows.hpp"
#include "app/options/window.hpp"
#include "app/winui/fit_audit.hpp"
#include "base/runtime.hpp"
#include "base/thread.hpp"
#include "engine/dns_peers.hpp"
#include "engine/download/engine_context.hpp"
#include "mainwin/dialog_driver.hpp"
#include "mainwin/options_pages.hpp"
#include "support/command_output.hpp"
#include "support/proxy_servers.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;
using options::OptionsState;
using options::PageId;

class OptionsNetworkWindows : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({options::k_options_name, options::k_dns_window_name, options::k_pair_window_name,
           options::k_account_window_name});
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
    app_->engine = engine_;
    if (refuse_remote_thread_) {
      RefuseThreads refused("remote control");
      ASSERT_FALSE(start_remote(*app_, dir_.path() / "remote"));
    } else {
      ASSERT_TRUE(start_remote(*app_, dir_.path() / "remote"));
    }
  }
  void TearDown() override {
    tov::test::DialogDriver::TearDown();
    engine_.reset();
    if (runtime_)
      runtime_->stop();
  }
  OptionsState* options() { return windows_->dialog_states.find<OptionsState>(options::k_options_name); }
  // The options window open at `page`, turned there with Ctrl+Tab.
  void open_at(PageId page) {
    if (!options())
      open(command::Options{}, options::k_options_name);
    ASSERT_TRUE(tov::test::turn_options_to(
        page, [&] { return options()->page; }, [&](const std::string& key) { keys(key); }));
  }
  void close_options() {
    shown(options::k_options_name); // the focus back from a closed sub-window
    keys("Escape");
    EXPECT_TRUE(closed(options::k_options_name));
  }
  remote::Remote& server() { return remote_control(*app_)->server(); }
  // The server listens, so that the Remote page and the pairing window show
  // an address, a certificate and a code.
  void listen_remote() {
    app_->settings.remote_on = true;
    app_->settings.remote_listen = "127.0.0.1";
    app_->settings.remote_port = tov::test::free_port();
    ASSERT_TRUE(steps_until([&] { return server().status().kind == remote::RemoteStatus::Kind::listening; }));
  }

  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
  bool refuse_remote_thread_ = false; // the system refuses the server's thread
};

// One look a case.
class OptionsNetworkInLook : public OptionsNetworkWindows,
                             public testing::WithParamInterface<tov::test::DialogDriver::Look> {};

INSTANTIATE_TEST_SUITE_P(Looks, OptionsNetworkInLook, testing::ValuesIn(tov::test::DialogDriver::k_looks),
                         tov::test::DialogDriver::look_case_name);

TEST_P(OptionsNetworkInLook, EachPageAndWindow) {
  listen_remote();
  if (HasFatalFailure())
    return;
  const Look& look = GetParam();
  install(look);
  app_->settings.dns_mode = 2;
  app_->settings.dns_provider = "custom";
  app_->settings.dns_servers = "127.0.0.1";
  for (auto [page, name] : {std::pair{PageId::proxy, "proxy"}, std::pair{PageId::remote, "remote"},
                            std::pair{PageId::accounts, "accounts"}}) {
    winui::CollectedAudit audit;
    open_at(page);
    keep(options::k_options_name, fmt::format("options_{}_{}", name, look.name));
    // The certificate's fingerprint, which the user compares with the
    // phone's, shows whole on its lines.
    if (page == PageId::remote) {
      std::string faults;
      for (const std::string& line : audit.take())
        if (line.find("\tallowed: ") == std::string::npos)
          faults += line;
      EXPECT_EQ(faults, "") << name;
    }
  }
  // The DNS window from the connection page's "Settings..." (the user's
  // own server chosen), the account window from the accounts page's
  // "Add...".
  open_at(PageId::connection);
  click_button(options::k_options_name, "Settings...");
  shown(options::k_dns_window_name);
  keep(options::k_dns_window_name, fmt::format("dns_window_{}", look.name));
  keys("Escape");
  EXPECT_TRUE(closed(options::k_dns_window_name));
  shown(options::k_options_name);
  open_at(PageId::accounts);
  click_button(options::k_options_name, "Add...");
  shown(options::k_account_window_name);
  keep(options::k_account_window_name, fmt::format("account_window_{}", look.name));
  keys("Escape");
  EXPECT_TRUE(closed(options::k_account_window_name));
  options::start_pairing(*options());
  shown(options::k_pair_window_name);
  keep(options::k_pair_window_name, fmt::format("pair_window_{}", look.name));
  keys("Escape");
  EXPECT_TRUE(closed(options::k_pair_window_name));
  close_options();
}

// The system refused the server's thread, so nothing can listen.
class OptionsRemoteRefused : public OptionsNetworkWindows {
protected:
  OptionsRemoteRefused() { refuse_remote_thread_ = true; }
};

// Off, the Remote page says that nothing can reach the program; turned on by
// its box and confirmed, it says that the server could not start and why.
TEST_F(OptionsRemoteRefused, TheRemotePageTellsWhyNothingListens) {
  install(k_looks[0]);
  app_->settings.remote_on = false;
  open_at(PageId::remote);
  const text::RgbaImage off = keep(options::k_options_name, "options_remote_refused_off");
  const auto box = access_node(options::k_options_name, winui::AccessRole::checkbox,
                               "Let phones and computers on the local network control TOV");
  ASSERT_TRUE(box);
  click_node(options::k_options_name, *box);
  ASSERT_TRUE(steps_until([&] { return options()->working.remote_on; }));
  keys("Return");
  ASSERT_TRUE(closed(options::k_options_name));
  ASSERT_TRUE(app_->settings.remote_on);
  winui::CollectedAudit audit;
  open_at(PageId::remote);
  const text::RgbaImage on = keep(options::k_options_name, "options_remote_refused_on");
  // The reason shows whole, on the lines it takes.
  std::string faults;
  for (const std::string& line : audit.take())
    if (line.find("\tallowed: ") == std::string::npos)
      faults += line;
  EXPECT_EQ(faults, "");
  // The status line, 115 pixels below the box, differs; nothing else of
  // the status box does (no address, no certificate).
  ASSERT_EQ(off.width, on.width);
  ASSERT_EQ(off.height, on.height);
  int changed_rows = 0;
  const int top = static_cast<int>(box->rect.top) + 95;
  for (int y = top; y < std::min(top + 40, on.height); ++y) {
    bool changed = false;
    for (int x = static_cast<int>(box->rect.left);
         x < std::min(static_cast<int>(box->rect.left) + 380, on.width); ++x)
      changed = changed || off.pixels[std::size_t(y) * std::size_t(on.width) + std::size_t(x)] !=
                               on.pixels[std::size_t(y) * std::size_t(on.width) + std::size_t(x)];
    changed_rows += changed ? 1 : 0;
  }
  EXPECT_GT(changed_rows, 4) << "the status line reads the same as while it was off";
  close_options();
}

// Right to left: each body drawn in a mirrored region.
TEST_F(OptionsNetworkWindows, EachPageAndWindowRightToLeft) {
  listen_remote();
  if (HasFatalFailure())
    return;
  install(k_looks[0]);
  OptionsState state = options::options_state(*app_);
  const options::PageContext context{.app = *app_, .downloads_dir = app_->downloads_dir};
  for (auto [page, name] :
       {std::pair{&options::proxy_page, "proxy"}, std::pair{&options::remote_page, "remote"},
        std::pair{&options::accounts_page, "accounts"}})
    keep_mirrored(
        430, [&, page = page] { page(state, context, 0, 0); }, fmt::format("options_{}_rtl", name));
  settings::Settings dns;
  dns.dns_mode = 3;
  dns.dns_provider = "nextdns";
  dns.dns_nextdns_id = "abc";
  options::DnsWindowState dns_state = options::dns_window_state(dns);
  {
    // The refusal of the too short ID, wider than the room beside "Test",
    // takes a second line instead of being cut.
    winui::CollectedAudit audit;
    keep_mirrored(
        400, [&] { (void)options::dns_window_ui(dns_state, 400, 0, 0); }, "dns_window_rtl");
    std::string faults;
    for (const std::string& line : audit.take())
      if (line.find("\tallowed: ") == std::string::npos)
        faults += line;
    EXPECT_EQ(faults, "");
  }
  const options::PairWindowView waiting = options::pair_window_view(
      {"https://192.168.1.5:8463/"}, {.code = "12345678", .left = 599s, .paired_name = {}, .burnt = {}});
  keep_mirrored(
      360, [&] { (void)options::phone_pairing_ui(waiting, 360, 0, 0); }, "pair_window_rtl");
}

TEST_F(OptionsNetworkWindows, DnsWindowChecksAndAsksALocalUnbound) {
  tov::test::TempDir peers;
  const tov::test::TestPki pki = tov::test::make_pki(peers.path());
  auto unbound = tov::test::DnsServer::start(peers, pki, {"github.com. 300 IN A 127.0.0.9"});
  ASSERT_TRUE(unbound && unbound->running()) << (unbound ? unbound->log : "no unbound");

  open_at(PageId::connection);
  settings::Settings tls;
  tls.dns_mode = 2;
  tls.dns_provider = "custom";
  tls.dns_servers = "127.0.0.1";
  options()->sub_window = options::DnsWindow{options::dns_window_state(tls)};
  shown(options::k_dns_window_name);
  auto* window = std::get_if<options::DnsWindow>(&options()->sub_window);
  ASSERT_TRUE(window);
  EXPECT_EQ(options::result_line(window->state),
            (options::DnsResultLine{"Type the name the server's certificate shows.", true}));
  keep(options::k_dns_window_name, "dns_window_no_certificate_name");
  keys("Return"); // OK is disabled: the window stays
  EXPECT_TRUE(std::holds_alternative<options::DnsWindow>(options()->sub_window));

  // Plain DNS at the local server; "Test" is clicked.
  window = std::get_if<options::DnsWindow>(&options()->sub_window);
  window->state.protocol = 1;
  window->state.servers = fmt::format("127.0.0.1:{}", unbound->tcp_port);
  for (int i = 0; i < 3; ++i)
    step();
  click(options::k_dns_window_name, 50, 242);
  std::optional<options::DnsResultLine> line;
  ASSERT_TRUE(steps_until([&] {
    window = std::get_if<options::DnsWindow>(&options()->sub_window);
    line = window ? options::result_line(window->state) : std::nullopt;
    return line && line->text != "Asking...";
  }));
  EXPECT_FALSE(line->error) << line->text;
  EXPECT_TRUE(std::regex_match(line->text, std::regex("Answered in [0-9,]+ ms: 127\\.0\\.0\\.9")))
      << line->text;
  EXPECT_NE(unbound->queries().find("github.com. A IN"), std::string::npos) << unbound->queries();
  keep(options::k_dns_window_name, "dns_window_answered");

  keys("Return"); // OK: into the working copy
  EXPECT_TRUE(closed(options::k_dns_window_name));
  EXPECT_EQ(options()->working.dns_mode, 1);
  EXPECT_EQ(options()->working.dns_servers, fmt::format("127.0.0.1:{}", unbound->tcp_port));
  close_options();
}

TEST_F(OptionsNetworkWindows, RemoteTurnedOnIsReachedAndPairsThroughItsCode) {
  install(k_looks[0]); // the classic look: the page at the window's origin
  const std::uint16_t port = tov::test::free_port();
  open_at(PageId::remote);
  options()->working.remote_on = true;
  options()->working.remote_listen = "127.0.0.1";
  options()->remote_port_text = std::to_string(port);
  for (int i = 0; i < 3; ++i)
    step();
  keep(options::k_options_name, "options_remote_changes_wait");
  keys("Return");
  ASSERT_TRUE(closed(options::k_options_name));
  ASSERT_TRUE(steps_until([&] { return server().status().kind == remote::RemoteStatus::Kind::listening; }));
  const std::string https = fmt::format("https://127.0.0.1:{}/", port);
  EXPECT_EQ(tov::test::output_of(fmt::format("curl -k -s -o /dev/null -w '%{{http_code}}' {}", https)),
            "200");

  // The page shows the server's own certificate.
  open_at(PageId::remote);
  keep(options::k_options_name, "options_remote_on");
  const std::string openssl =
      tov::test::output_of(fmt::format("openssl s_client -connect 127.0.0.1:{} </dev/null 2>/dev/null | "
                                       "openssl x509 -noout -fingerprint -sha256",
                                       port));
  ASSERT_NE(openssl.find('='), std::string::npos) << openssl;
  const std::string expected = openssl.substr(openssl.find('=') + 1, 95);
  ASSERT_TRUE(server().fingerprint());
  EXPECT_EQ(*server().fingerprint(), expected);
  EXPECT_NE(options::certificate_line(*server().fingerprint()).find(expected), std::string::npos);

  // "Pair a device..." opens the pairing window with a code in its QR code.
  click(options::k_options_name, 80, 408);
  shown(options::k_pair_window_name);
  keep(options::k_pair_window_name, "pair_window_waiting");
  const auto picture = std::filesystem::path(TOV_BUILD_DIR) / "test-output" / "pair_window_waiting.png";
  const std::string read = tov::test::output_of("zbarimg --quiet --raw " + picture.string());
  std::smatch found;
  ASSERT_TRUE(std::regex_search(read, found, std::regex(R"(#pair=([0-9]{8}))"))) << read;
  EXPECT_TRUE(read.starts_with(https)) << read;
  const std::string code = found[1];
  EXPECT_EQ(server().pairing_progress().code, code);

  keys("Escape");
  ASSERT_TRUE(closed(options::k_pair_window_name));
  const std::string refused = tov::test::output_of(
      fmt::format("curl -k -s -w ' %{{http_code}}' -H 'content-type: application/json' -d "
                  "'{{\"code\":\"{}\",\"name\":\"Phone\"}}' {}api/pair",
                  code, https));
  EXPECT_TRUE(refused.ends_with(" 410")) << refused;
  EXPECT_NE(refused.find("no-code"), std::string::npos) << refused;
  EXPECT_TRUE(server().devices().empty());
  close_options();
}

// Pairing from the page runs the page's edits at once (the remote control
// turned on there, its address and port) for as long as the options window
// is open, although the settings still say off; Cancel puts the settings'
// configuration back.
TEST_F(OptionsNetworkWindows, PairingRunsThePagesEditsUntilTheWindowCloses) {
  install(k_looks[0]);
  ASSERT_FALSE(app_->settings.remote_on);
  const std::uint16_t port = tov::test::free_port();
  open_at(PageId::remote);
  options()->working.remote_on = true;
  options()->working.remote_listen = "127.0.0.1";
  options()->remote_port_text = std::to_string(port);
  for (int i = 0; i < 3; ++i)
    step();
  click(options::k_options_name, 80, 408); // "Pair a device..."
  shown(options::k_pair_window_name);
  ASSERT_TRUE(steps_until([&] { return server().status().kind == remote::RemoteStatus::Kind::listening; }));
  // Many passes of the application later it still listens there.
  for (int i = 0; i < 20; ++i)
    step();
  ASSERT_EQ(server().status().kind, remote::RemoteStatus::Kind::listening);
  ASSERT_FALSE(server().urls().empty());
  const std::string https = fmt::format("https://127.0.0.1:{}/", port);
  EXPECT_EQ(server().urls().front(), https);
  keep(options::k_pair_window_name, "pair_window_edits_held");
  const std::optional<std::string> code = server().pairing_progress().code;
  ASSERT_TRUE(code);
  const std::string paired = tov::test::output_of(
      fmt::format("curl -k -s -w ' %{{http_code}}' -H 'content-type: application/json' -d "
                  "'{{\"code\":\"{}\",\"name\":\"Phone\"}}' {}api/pair",
                  *code, https));
  EXPECT_TRUE(paired.ends_with(" 200")) << paired;
  ASSERT_TRUE(steps_until([&] { return server().devices().size() == 1; }));
  keep(options::k_pair_window_name, "pair_window_edits_held_paired");
  keys("Return");
  ASSERT_TRUE(closed(options::k_pair_window_name));
  for (int i = 0; i < 5; ++i)
    step();
  EXPECT_EQ(server().status().kind, remote::RemoteStatus::Kind::listening) << "held while the window is open";
  close_options();
  ASSERT_TRUE(steps_until([&] { return server().status().kind == remote::RemoteStatus::Kind::stopped; }))
      << "Cancel: the settings' configuration (off) runs again";
  EXPECT_FALSE(app_->settings.remote_on);
  EXPECT_EQ(server().devices().size(), 1U) << "the paired device stays paired";
}

TEST_F(OptionsNetworkWindows, ManualProxyTakesTheNextDownload) {
  tov::test::Tinyproxy proxy(dir_.path() / "tinyproxy");
  ASSERT_TRUE(proxy.start()) << proxy.output();
  tov::test::Nginx site(dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
    })");
  ASSERT_TRUE(site.start()) << site.error_log();
  std::ofstream(site.root() / "file.bin", std::ios::binary) << std::string(4096, 'x');

  open_at(PageId::proxy);
  settings::Settings& w = options()->working;
  w.proxy_mode = 3;
  w.proxy_host = "127.0.0.1";
  w.proxy_port = std::to_string(proxy.port());
  w.proxy_http = true;
  w.proxy_user = "ann";
  w.proxy_pass = "proxy-secret-42"; // shown as a fixed row of stars
  for (int i = 0; i < 3; ++i)
    step();
  keep(options::k_options_name, "options_proxy_manual");
  keys("Return");
  ASSERT_TRUE(closed(options::k_options_name));
  EXPECT_EQ(app_->settings.proxy_mode, 3);
  // The saved list carries the password's protected form only.
  std::string bytes;
  ASSERT_TRUE(steps_until([&] {
    std::ifstream in(dir_.path() / "data" / "downloads.json", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bytes.find("\"proxy_user\": \"ann\"") != std::string::npos;
  }));
  EXPECT_EQ(bytes.find("proxy-secret-42"), std::string::npos);
  step(); // the network choices follow the settings

  const std::string address = fmt::format("http://localhost:{}/file.bin", site.port());
  ipc::Envelope request;
  request.url = address;
  auto added = add_download(*app_, request, AddSource::command_line);
  ASSERT_TRUE(added) << added.error().error;
  ASSERT_TRUE(
      steps_until([&] { return app_->find(*added->id)->status != model::DownloadStatus::downloading; }));
  EXPECT_EQ(app_->find(*added->id)->status, model::DownloadStatus::complete)
      << app_->find(*added->id)->error.value_or("");
  EXPECT_NE(proxy.log().find("GET " + address), std::string::npos) << proxy.log();
}

} // namespace
} // namespace tov::app
