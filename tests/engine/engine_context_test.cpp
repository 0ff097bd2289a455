// Each program's engine context: two contexts on two runtimes share neither
// the HTTP multi, nor what their auto-config scripts see and run in, nor the
// fetched scripts, nor the targets their downloads claim; a job's client uses
// the multi of the context in its settings, and so does DNS over HTTPS;
// libcurl is set up by the first HTTP download, never by an FTP one.
#include <fstream>
#include <future>
#include <optional>
#include <sstream>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "context_support.hpp"
#include "dns_peers.hpp"
#include "engine/download/download.hpp"
#include "engine/download/ftp_download.hpp"
#include "engine/download/job_client.hpp"
#include "engine/download/reserved_paths.hpp"
#include "engine/ftp/ftp_control.hpp"
#include "engine/pac/pac.hpp"
#include "http_fixture.hpp"
#include "support/ftp_servers.hpp"
#include "support/nginx.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"

namespace tov::download {
namespace {

// One program: its runtime and its context, whose scripts see `address` as
// this computer's and run in `runner`.
struct Program {
  explicit Program(const char* address, const char* runner = TOV_PAC_RUNNER) {
    auto created = Runtime::create({.task_threads = 1, .blocking_threads = 1});
    EXPECT_TRUE(created) << created.error().message();
    runtime = std::move(*created);
    pac::AddressLookups lookups;
    lookups.source = [address](const boost::asio::ip::address&) -> std::optional<boost::asio::ip::address> {
      return boost::asio::ip::make_address(address);
    };
    EngineParts parts;
    parts.addresses = std::move(lookups);
    parts.pac_runner = runner;
    context = tov::test::make_context(*runtime, std::move(parts));
  }
  ~Program() {
    context.reset();
    runtime->stop();
  }

  std::unique_ptr<Runtime> runtime;
  EngineContextRef context;
};

TEST(EngineContext, TwoProgramsShareNoMultiAndNoAddressLookups) {
  Program first("127.0.0.2");
  Program second("127.0.0.3");
  ASSERT_TRUE(first.context && second.context);
  EXPECT_NE(first.context->multi(), second.context->multi());
  EXPECT_EQ(&first.context->runtime(), first.runtime.get());
  EXPECT_EQ(&second.context->runtime(), second.runtime.get());

  const std::string script =
      "function FindProxyForURL(url, host) { return 'PROXY ' + myIpAddress() + ':3128'; }";
  auto target = url::Url::parse("http://example.com/");
  ASSERT_TRUE(target);
  // The same script and host: a cache or lookup shared between the two would
  // give the second program the first one's answer.
  for (const auto& [program, expected] :
       {std::pair{&first, "http://127.0.0.2:3128"}, std::pair{&second, "http://127.0.0.3:3128"}}) {
    auto answer = program->context->auto_config().find_proxy(script, *target);
    ASSERT_TRUE(answer) << answer.error().message();
    ASSERT_EQ(answer->size(), 1u);
    EXPECT_EQ(answer->front().proxy, expected);
  }
}

// The interface that holds the default route, read from the kernel's route
// table (the lowest metric wins), and its first IPv4 address; none when no
// route is the default.
std::optional<std::string> default_route_address() {
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line); // the column names
  std::optional<std::string> interface;
  long best_metric = 0;
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags, references, use, metric, mask;
    if (!(fields >> name >> destination >> gateway >> flags >> references >> use >> metric >> mask))
      continue;
    const bool up = (std::stoul(flags, nullptr, 16) & 0x1) != 0;
    if (!up || destination != "00000000" || mask != "00000000")
      continue;
    if (!interface || std::stol(metric) < best_metric) {
      interface = name;
      best_metric = std::stol(metric);
    }
  }
  if (!interface)
    return std::nullopt;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0)
    return std::nullopt;
  std::optional<std::string> address;
  for (const ifaddrs* it = list; it != nullptr && !address; it = it->ifa_next)
    if (it->ifa_addr != nullptr && it->ifa_addr->sa_family == AF_INET && *interface == it->ifa_name) {
      char text[INET_ADDRSTRLEN] = {};
      const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
      if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr)
        address = text;
    }
  ::freeifaddrs(list);
  return address;
}

// A program's context made as the programs make theirs, with no lookups of
// its own: myIpAddress() in a script is the address of the adapter that
// holds the default route, as a script switching on this computer's network
// expects.
TEST(EngineContext, AScriptSeesTheAddressOfTheDefaultRoutesAdapter) {
  const auto expected = default_route_address();
  if (!expected)
    GTEST_SKIP() << "this machine has no default route";
  auto created = Runtime::create({.task_threads = 1, .blocking_threads = 1});
  ASSERT_TRUE(created);
  auto context = tov::test::make_context(**created);
  ASSERT_TRUE(context);
  const std::string script = "function FindProxyForURL(url, host) {\n"
                             "  if (isInNet(myIpAddress(), '" +
                             *expected +
                             "', '255.255.255.255'))\n"
                             "    return 'PROXY ' + myIpAddress() + ':1';\n"
                             "  return 'DIRECT';\n"
                             "}";
  auto answer = context->auto_config().find_proxy(script, *url::Url::parse("http://example.com/"));
  ASSERT_TRUE(answer) << answer.error().message();
  ASSERT_EQ(answer->size(), 1u);
  EXPECT_EQ(answer->front().proxy, "http://" + *expected + ":1") << "the script took the other branch";
  context.reset();
  (*created)->stop();
}

TEST(EngineContext, EachProgramRunsScriptsInItsOwnRunner) {
  Program working("127.0.0.2");
  Program failing("127.0.0.3", "/bin/false");
  const std::string script = "function FindProxyForURL(url, host) { return 'DIRECT'; }";
  const auto target = *url::Url::parse("http://example.com/");
  // Twice each, in turn: neither program's runner (nor cached answer) is
  // taken up by the other.
  for (int round = 0; round < 2; ++round) {
    auto answer = working.context->auto_config().find_proxy(script, target);
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(*answer, pac::Answer{pac::Entry::direct()});
    auto failed = failing.context->auto_config().find_proxy(script, target);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message().find("ended with code 1"), std::string::npos)
        << failed.error().message();
  }
  EXPECT_EQ(working.context->auto_config().answers().size(), 1u);
  EXPECT_EQ(failing.context->auto_config().answers().size(), 0u);
}

TEST(EngineContext, FetchedScriptsAndClaimedTargetsAreEachProgramsOwn) {
  Program first("127.0.0.2");
  Program second("127.0.0.3");
  const std::string address = "http://wpad.example/proxy.pac";
  first.context->auto_config().scripts()->put(address, "function FindProxyForURL() {}");
  EXPECT_TRUE(first.context->auto_config().scripts()->find(address));
  EXPECT_FALSE(second.context->auto_config().scripts()->find(address));

  // Two programs may each start a download to one name; within a program
  // the second is refused.
  const std::filesystem::path target = "/tov-test/contexts/file.bin";
  auto claim = first.context->reserved_paths().reserve(target);
  ASSERT_TRUE(claim);
  EXPECT_FALSE(first.context->reserved_paths().reserve(target));
  EXPECT_FALSE(second.context->reserved_paths().is_reserved(target));
  EXPECT_TRUE(second.context->reserved_paths().reserve(target));
}

// Looks `host` up the way an FTP job of `settings` does, until stopped.
Task<void> ftp_lookup(url::Url address, EngineSettings settings, CancelToken token) {
  auto target = ftp_params_for(address, {}, settings);
  EXPECT_TRUE(target) << target.error().message();
  if (target)
    (void)co_await ftp::open_control_connection(std::move(*target), std::move(token));
}

// Looks the address's host up the way a job's HTTP client does, until stopped.
Task<void> job_lookup(url::Url address, EngineSettings settings, CancelToken token) {
  auto resolver = dns::EngineResolver::create({}, 443, settings.dns, {}, dns::unbound(),
                                              settings.context->resolver_options());
  (void)co_await resolver->resolve(address.host_str().value_or(""), std::move(token));
}

// The number of transfers in the multi, read on its strand.
std::size_t transfers_in(const std::shared_ptr<http::CurlMulti>& multi) {
  std::promise<std::size_t> count;
  if (!multi->post([&] { count.set_value(multi->active()); }))
    return 0; // the runtime has stopped
  return count.get_future().get();
}

TEST(EngineContext, DnsOverHttpsGoesThroughTheContextsMulti) {
  using Lookup = Task<void> (*)(url::Url, EngineSettings, CancelToken);
  const std::pair<const char*, Lookup> lookups[] = {{"a job's client", job_lookup},
                                                    {"an FTP job", ftp_lookup}};
  for (const auto& [name, lookup] : lookups) {
    SCOPED_TRACE(name);
    Program program("127.0.0.2");
    // Takes the DNS-over-HTTPS request's TLS hello and never answers.
    tov::test::Listener doh_server;
    ASSERT_TRUE(doh_server.ok());
    auto settings = with_context(default_settings(), program.context);
    settings.dns = dns::DnsChoice{
        dns::DnsChoice::Https{"https://dns.test:" + std::to_string(doh_server.port()) + "/dns-query",
                              {tov::test::ip("127.0.0.1")}},
        "test DoH", false};
    CancelToken token;
    auto handle = program.runtime->spawn(lookup(*url::Url::parse("ftp://files.test/f.bin"), settings, token));
    ASSERT_TRUE(doh_server.wait_for_first_bytes());
    // The request is a transfer of the program's one multi, not of a multi
    // made for it (whose every request would add to what a stop must end).
    EXPECT_GE(transfers_in(program.context->multi()), 1u);
    token.stop();
    EXPECT_TRUE(handle.join());
  }
}

TEST(EngineContext, AJobClientNeedsTheContextInItsSettings) {
  Program program("127.0.0.2");
  auto settings = default_settings();
  settings.proxy = proxy::Direct{};
  auto at = *url::Url::parse("http://127.0.0.1:1/f.bin");
  auto make = [](EngineSettings settings, url::Url at) -> Task<std::expected<http::Client, EngineError>> {
    co_return job_client(settings, at, std::make_shared<server::RedirectSet>(), server::new_server_cell());
  };
  auto without = program.runtime->block_on(make(settings, at));
  ASSERT_TRUE(without);
  EXPECT_FALSE(*without);
  settings.context = program.context;
  auto with = program.runtime->block_on(make(settings, at));
  ASSERT_TRUE(with);
  EXPECT_TRUE(*with) << with->error().message();
}

// An FTP download, over one session or several, sets no part of libcurl up
// (its global set-up is mostly OpenSSL's, paid in memory); the first HTTP
// download sets it up on the way and is whole.
TEST(EngineContext, LibcurlIsSetUpByTheFirstHttpDownloadAlone) {
  Program program("127.0.0.2");
  tov::test::TempDir folder;
  tov::test::Vsftpd ftp(folder / "ftp");
  tov::test::Nginx site(folder / "nginx", "server { listen 127.0.0.1:{port}; root {root}; }");
  const std::string body = tov::test::random_bytes(1'500'000, 92);
  tov::test::write_file(ftp.root() / "data.bin", body);
  tov::test::write_file(site.root() / "data.bin", body);
  ASSERT_TRUE(ftp.start()) << ftp.output();
  ASSERT_TRUE(site.start()) << site.error_log();
  ASSERT_FALSE(program.context->multi()->made());

  struct Case {
    const char* name;
    std::string address;
    std::uint32_t connections;
    bool made_after; // whether libcurl's multi exists once it is done
  };
  const std::string ftp_at = fmt::format("ftp://127.0.0.1:{}/data.bin", ftp.port());
  const std::string http_at = fmt::format("http://127.0.0.1:{}/data.bin", site.port());
  const Case cases[] = {
      {"FTP, one session", ftp_at, 1, false},
      {"FTP, four sessions", ftp_at, 4, false},
      {"HTTP, four connections", http_at, 4, true},
      {"HTTP again", http_at, 1, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = with_context(default_settings(), program.context);
    settings.connections = c.connections;
    settings.min_split = 65'536;
    const auto file = folder / fmt::format("out-{}.bin", n++);
    auto handle = start_to_file(program.context, *url::Url::parse(c.address), file, settings);
    auto outcome = program.runtime->block_on(wait_job(std::move(handle)));
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(*outcome) << outcome->error().message();
    EXPECT_EQ(tov::test::read_file(file), body);
    EXPECT_EQ(program.context->multi()->made(), c.made_after);
  }
}

} // namespace
} // namespace tov::download
