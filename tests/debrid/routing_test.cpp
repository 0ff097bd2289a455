// Which account serves an address, the accounts carried over when the
// settings are applied again, the sentence of every refusal as the account
// window shows it, and which sign-in pages are handed to the browser.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "debrid/account_status.hpp"
#include "debrid/accounts.hpp"
#include "debrid/fault_text.hpp"
#include "debrid/service_table.hpp"
#include "debrid/sign_in.hpp"
#include "service_test.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"
#include "support/thread_census.hpp"

namespace tov::debrid::test {
namespace {

using Kind = download::ServiceFault::Kind;

// Builds a table as if the host lists had already been fetched. An account paired with
// std::nullopt gets no list entry at all, which is not the same as an empty list.
AccountTable
table_with(std::vector<std::pair<AccountSpec, std::optional<std::vector<std::string>>>> accounts) {
  AccountTable table = new_account_table();
  std::vector<AccountSpec> specs;
  for (const auto& [spec, hosts] : accounts) {
    specs.push_back(spec);
    if (hosts)
      table.hosts->hosts[spec.id] = *hosts;
  }
  // The lists are stored before this call, so it has to leave the list of every id in specs alone.
  // No client is needed, because choosing an account sends nothing.
  set_accounts(table, specs, nullptr);
  return table;
}

// Gives the id of the chosen account. An address that doesn't parse and an address nobody serves
// both come back empty, so a row expecting "not served" can't tell the two apart.
std::optional<std::uint64_t> routed_id(const AccountTable& table, const std::string& address) {
  auto parsed = url::Url::parse(address);
  if (!parsed)
    return std::nullopt;
  auto routed = service_for_url(table, *parsed);
  return routed ? std::optional(routed->first) : std::nullopt;
}

TEST(Routing, HostsMatchTheirEntryOrANameBelowIt) {
  AccountTable table = table_with(
      {{AccountSpec{7, Service::real_debrid, ApiToken{"k"}},
        std::vector<std::string>{"  Example.COM. ", "www.", "www", "  ", "", "WWW.files.net", "10.0.0.5"}}});
  struct Case {
    std::string address;
    bool served;
  };
  const std::vector<Case> cases{
      {"https://example.com/f", true},
      {"http://WWW.example.com./f", true},
      {"https://dl.eu.example.com/f", true},
      {"https://notexample.com/f", false},
      {"https://example.com.evil.net/f", false},
      {"https://files.net/f", true},
      {"https://www.files.net/f", true},
      {"https://www/f", true}, // the entry "www" itself
      {"http://10.0.0.5/f", true},
      {"ftp://example.com/f", false},
      {"magnet:?xt=urn:btih:example.com", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(routed_id(table, c.address).has_value(), c.served) << c.address;
  // "www." alone is no host name: it never matches, not even the host "www".
  AccountTable bare = table_with({{AccountSpec{8, Service::all_debrid, ApiToken{"k"}},
                                   std::vector<std::string>{"www.", "www..", " . "}}});
  // This needs its own table, as the one above also lists a plain "www" and would serve the first
  // address.
  for (std::string address : {"https://www/f", "https://www./f", "https://x.www/f"})
    EXPECT_FALSE(routed_id(bare, address)) << address;
}

// Account 1 comes first but has no list, so it is passed over. Accounts 2 and 3 both cover h.net,
// and the order of the specs decides for 2.
TEST(Routing, FirstAccountWithAListThatCoversTheHostWins) {
  AccountTable table =
      table_with({{AccountSpec{1, Service::premiumize, ApiToken{"a"}}, std::nullopt},
                  {AccountSpec{2, Service::all_debrid, ApiToken{"b"}}, std::vector<std::string>{"h.net"}},
                  {AccountSpec{3, Service::real_debrid, ApiToken{"c"}}, std::vector<std::string>{"h.net"}}});
  EXPECT_EQ(routed_id(table, "https://h.net/x"), 2U);
  // first_account looks at the order alone, so it returns account 1, which routing skipped for
  // want of a list.
  EXPECT_EQ(first_account(table), (std::pair<std::uint64_t, Service>{1, Service::premiumize}));
  auto unlocker = unlocker_for(table, *url::Url::parse("https://h.net/x"));
  ASSERT_TRUE(unlocker);
  EXPECT_EQ(unlocker->service_name(), "AllDebrid");

  // The map gives account names by id, and the last value is the switch that is turned off further
  // down.
  RoutingView view{table, {{2, "bob"}, {3, "carol"}}, true};
  auto address = *url::Url::parse("https://h.net/x");
  EXPECT_EQ(service_name_for(view, address), "AllDebrid");
  // The account name stands between directional isolates, so a name written right to left can't
  // reorder the text around it.
  EXPECT_EQ(service_label(view, address), "AllDebrid (\u2066bob\u2069)");
  EXPECT_TRUE(unlocker_unless_direct(view, address, false));
  // The last argument asks for a direct download and wins over an account that covers the host.
  EXPECT_FALSE(unlocker_unless_direct(view, address, true));
  // With the switch off, all three lookups come back empty although the table still covers h.net.
  view.debrid_on = false;
  EXPECT_FALSE(service_name_for(view, address));
  EXPECT_FALSE(service_label(view, address));
  EXPECT_FALSE(unlocker_unless_direct(view, address, false));
}

// Takes the runtime and engine context from ServiceTest but never calls start, so there is no fake
// service behind these tests.
class Carrying : public ServiceTest {
protected:
  // A client for the services' own addresses; nothing is sent through it.
  std::shared_ptr<const DebridClient> new_client() {
    auto settings = download::default_settings();
    settings.context = engine;
    // Two results are nested here: the outer one tells whether the task ran, the inner one whether
    // the client could be made. Both must hold before the double dereference.
    auto made = runtime->block_on(make_client(settings, public_bases()));
    // EXPECT and not ASSERT, because ASSERT returns without a value and doesn't compile in a
    // function that returns one. A failure therefore gives a null client.
    EXPECT_TRUE(made && *made);
    return made && *made ? **made : nullptr;
  }
};

// Live accounts are compared by pointer. The same spec with the same client must give back the
// very same object, while a new client must give a new one. Host lists follow the id instead and
// outlive a change of client.
TEST_F(Carrying, SameAccountWithTheSameClientCarriesOver) {
  AccountTable table = new_account_table();
  auto client = new_client();
  std::vector<AccountSpec> specs{AccountSpec{1, Service::real_debrid, ApiToken{"a"}},
                                 AccountSpec{2, Service::premiumize, ApiToken{"b"}}};
  set_accounts(table, specs, client);
  auto first = find_account(table, 1);
  // Written by hand, in place of fetched lists, to see which entries the later calls keep.
  table.hosts->hosts[1] = {"one.net"};
  table.hosts->hosts[2] = {"two.net"};

  set_accounts(table, specs, client);
  EXPECT_EQ(find_account(table, 1), first);
  auto other = new_client();
  // Two changes at once: account 1 stays but gets another client, and account 2 is left out.
  // Account 1 is rebuilt with its list kept; account 2 loses both.
  set_accounts(table, {specs[0]}, other);
  EXPECT_NE(find_account(table, 1), first);
  EXPECT_FALSE(find_account(table, 2));
  EXPECT_EQ(table.hosts->hosts.count(1), 1U) << "the id stayed: its list stays";
  EXPECT_EQ(table.hosts->hosts.count(2), 0U);
  // Applying no accounts must empty the lists too, or a later account with an old id would start
  // with a stale list.
  set_accounts(table, {}, other);
  EXPECT_FALSE(first_account(table));
  EXPECT_TRUE(table.hosts->hosts.empty());
}

// Each sentence is checked through both functions, so the account window and the plain fault text
// can't drift apart. The unsafe_name sentence is the one here that doesn't mention the service,
// and it must show the offending name.
TEST(FaultSentences, EveryKindHasItsSentence) {
  struct Case {
    Kind kind;
    std::string text;
    std::string want;
  };
  const std::vector<Case> cases{
      {Kind::sign_in, "", "AllDebrid: sign in again (Options → Accounts)"},
      {Kind::needs_approval, "", "AllDebrid asks you to allow this computer first: see its email"},
      {Kind::account_blocked, "", "AllDebrid: the account is locked or not activated"},
      {Kind::not_premium, "", "AllDebrid: this needs a premium account"},
      {Kind::host_down, "", "AllDebrid can't reach this file host right now; TOV will try again later"},
      {Kind::limit_reached, "", "AllDebrid: your limit for this file host is used up for now"},
      {Kind::too_many_active, "",
       "AllDebrid: too many downloads at once through your account; TOV will try again"},
      {Kind::ip_refused, "", "AllDebrid refuses this connection (a VPN or server address?)"},
      {Kind::file_unavailable, "", "AllDebrid: the file is gone or unavailable on the file host"},
      {Kind::file_refused, "", "AllDebrid won't give this file"},
      {Kind::password_needed, "", "AllDebrid: this file is password-protected"},
      {Kind::too_many_requests, "", "AllDebrid asks to slow down; TOV will try again in a minute"},
      {Kind::service_down, "", "AllDebrid is not responding; try again later"},
      {Kind::torrent_unavailable, "",
       "AllDebrid can't get this torrent: nobody shares it, or its link can't be read"},
      {Kind::unsafe_name, "../x", "A file of this torrent can't be saved safely: ../x"},
      {Kind::other, "an answer TOV can't read", "AllDebrid: an answer TOV can't read"},
  };
  // Catches a row lost from the table by accident. A new row means raising this number as well.
  ASSERT_EQ(cases.size(), 16U);
  for (const auto& c : cases) {
    download::ServiceFault made{c.kind, std::nullopt, c.text};
    EXPECT_EQ(fault_sentence("AllDebrid", made), c.want);
    EXPECT_EQ(account_error_text(Service::all_debrid, made), c.want);
  }
  EXPECT_EQ(account_error_text(Service::premiumize, HostUnsupported{}), "not supported by this service");
  // A service's own words stay apart from the sentence around them.
  download::ServiceFault mixed{Kind::other, std::nullopt, "\u05e9\u05dc\u05d5\u05dd"};
  // The right-to-left letters must bring in an isolate. The plain Latin text in the last row above
  // is expected without one.
  EXPECT_NE(fault_sentence("Premiumize", mixed).find("\u2066"), std::string::npos);
}

TEST(SignInPage, OnlyWebAddressesReachTheBrowser) {
  struct Case {
    std::string page;
    std::optional<std::string> opened;
  };
  const std::vector<Case> cases{
      {"https://real-debrid.com/device", "https://real-debrid.com/device"},
      {"  http://alldebrid.com/pin/?pin=AB12 ", "http://alldebrid.com/pin/?pin=AB12"},
      {"--help", std::nullopt},
      {"-x https://a.example/", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"ftp://files.example/x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(page_to_open(c.page), c.opened) << c.page;
}

TEST(SignInPage, XdgOpenGetsTheAddressAsItsOnlyArgument) {
  // A stand-in xdg-open first on the PATH records what it was given.
  tov::test::TempDir dir;
  // The script's last step creates this file, so its existence means the recording is finished.
  auto record = dir / "args";
  {
    // The inner block closes the stream before the script is run; until then its text might not
    // all be on disk.
    std::ofstream script(dir / "xdg-open");
    // Each argument gets a line of its own. The script writes to a temporary name and renames it
    // at the end, so the polling loop below can't find a half-written file.
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record.string() << ".tmp'\n"
           << "mv '" << record.string() << ".tmp' '" << record.string() << "'\n";
  }
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
  {
    const char* old_path = std::getenv("PATH");
    const tov::test::EnvGuard path("PATH", dir.path().string() + ":" + (old_path ? old_path : ""));
    EXPECT_FALSE(open_sign_in_page("--help"));
    EXPECT_FALSE(open_sign_in_page("file:///etc/passwd"));
    EXPECT_TRUE(open_sign_in_page("https://real-debrid.com/device"));
  }
  // The script runs in another process and may finish after open_sign_in_page has returned, so the
  // test waits for the record, at most 30 seconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_TRUE(std::filesystem::exists(record));
  std::ifstream in(record);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The whole content is compared: a second argument would add a line, and an address split at a
  // space would show as two.
  EXPECT_EQ(all, "https://real-debrid.com/device\n");
}

// The opener is waited for on a worker: unnamed, on the workers' stack.
TEST(SignInPage, TheOpenerIsWaitedForOnAWorker) {
  tov::test::TempDir dir;
  // The script runs until this file appears, which keeps the opener alive while its thread is
  // looked at.
  const auto go = dir / "go";
  {
    std::ofstream script(dir / "xdg-open");
    // The folder is tested as well as the go file, so if the test ends early and the folder is
    // removed, the script stops instead of looping forever.
    script << "#!/bin/sh\nwhile [ -d '" << dir.path().string() << "' ] && [ ! -e '" << go.string()
           << "' ]; do sleep 0.05; done\n";
  }
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
  const char* old_path = std::getenv("PATH");
  const tov::test::EnvGuard path("PATH", dir.path().string() + ":" + (old_path ? old_path : ""));
  // Comes before the snapshot, so a thread this call might start counts as old and isn't taken for
  // the waiter.
  tov::test::keep_worker_stacks_ready();
  const auto before = tov::test::thread_ids();
  ASSERT_TRUE(open_sign_in_page("https://real-debrid.com/device"));
  std::vector<tov::test::SeenThread> waiting;
  // The waiting thread may show up a little after the call returns, so the list is read again
  // until it is no longer empty.
  EXPECT_TRUE(tov::test::wait_until([&] {
    waiting = tov::test::threads_since(before);
    return !waiting.empty();
  }));
  // Releases the script before the assertions, so a failing one doesn't leave the opener hanging.
  std::ofstream(go) << "";
  // Must stop the test on failure, since waiting[0] is read below. It also proves that opening a
  // page costs one extra thread and no more.
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_TRUE(tov::test::has_worker_stack(waiting[0])) << waiting[0].stack << " bytes";
  // The opener ends, and its waiter with it.
  EXPECT_TRUE(tov::test::wait_until([&] { return !tov::test::thread_ids().contains(waiting[0].id); }));
}

} // namespace
} // namespace tov::debrid::test
