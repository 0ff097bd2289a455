// The sign-in code against a real Secret Service: gnome-keyring on a private
// session bus (tests/fixtures/keyring), and no Secret Service at all.
//
// The KeyringSession tests start this same test program again inside such a
// session and run the DISABLED_ cases there; those never run on their own, so
// no test ever touches the keyring of the person running the tests.

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/secrets/fields.hpp"
#include "app/secrets/forget.hpp"
#include "app/secrets/sign_in_store.hpp"
#include "ipc/client.hpp"
#include "ipc/envelope.hpp"
#include "platform/secret_service.hpp"
#include "secrets_support.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/program.hpp"

namespace tov::secrets {
namespace {

using settings::Settings;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Marks a process as the inner run. InSession::SetUp skips its cases when this variable is absent.
constexpr const char* k_inside = "TOV_TEST_KEYRING_SESSION";
// Has the "TOV-test-" prefix that the program accepts from the environment, so this test and the
// tolvane it starts share entries away from the default service name.
constexpr std::string_view k_service = "TOV-test-live";
const fs::path k_fixtures = fs::path(TOV_TEST_FIXTURES) / "keyring";
const fs::path k_tolvane = fs::path(TOV_BIN_DIR) / "tolvane";

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The code stays -1 when fork fails, which no exit status can equal, so a check for a given code
// fails as it should.
struct ProgramRun {
  int code = -1;
  std::string output;
};

// Runs a program with changes to the environment (nullopt: removed), its
// standard output and error together in `output`. 127 when it cannot start.
ProgramRun run_program(const std::vector<std::string>& argv, const Environment& env,
                       std::string_view input = {}) {
  // Input and output go through files, not pipes: the child can write any amount without the
  // parent having to drain it. The folder has to last until the output is read back below.
  tov::test::TempDir dir;
  fs::path out_file = dir / "output";
  fs::path in_file = dir / "input";
  tov::test::write_file(in_file, std::string(input));
  pid_t pid = ::fork();
  if (pid < 0)
    return {};
  if (pid == 0) {
    // The copies that dup2 makes on 0, 1 and 2 do not carry O_CLOEXEC, so those three survive the
    // exec while the descriptors opened here close.
    int in = ::open(in_file.c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    // Applied in the child only, so the environment of the running test stays as it is. The list
    // is worked through in order, so a later entry for the same name wins.
    for (const auto& [name, value] : env) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    // The pointers refer to the strings in argv and stay valid until the exec. execvp needs the
    // closing null pointer and a first element to run.
    std::vector<char*> args;
    for (const auto& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  // A signal can interrupt the wait; it is then taken up again, as the status would otherwise not
  // be filled in.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ProgramRun run;
  // An end by signal is told as 128 plus its number, as shells do: SIGTERM, 15, gives 143.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.output = tov::test::read_file(out_file);
  return run;
}

// The link is resolved here, in the parent. Passed on as it stands, it would name whichever
// program opens it, such as timeout or the session script.
std::string self() {
  return fs::read_symlink("/proc/self/exe").string();
}

// For processes that use GLib: its slice allocator hides blocks from the
// sanitizers (plain malloc lets them see what GLib keeps), and its own locks
// are invisible to ThreadSanitizer (tsan.supp).
Environment glib_environment() {
  // setenv replaces the whole variable in the child, so options already set for this run are
  // carried over in front of the suppressions file.
  const char* tsan = std::getenv("TSAN_OPTIONS");
  std::string tsan_options = tsan ? std::string(tsan) + " " : std::string();
  tsan_options += "suppressions=" + (k_fixtures / "tsan.supp").string();
  return {{"G_SLICE", "always-malloc"}, {"G_DEBUG", "gc-friendly"}, {"TSAN_OPTIONS", tsan_options}};
}

// The environment of this program started again to run its own DISABLED_
// cases: every case runs, whatever shard of the cases this run is.
Environment own_cases_environment() {
  // With an inherited shard setting, the inner run could leave out the very cases the filter names
  // and still exit with 0.
  Environment env = glib_environment();
  env.insert(env.end(), {{"GTEST_TOTAL_SHARDS", "1"}, {"GTEST_SHARD_INDEX", "0"}});
  return env;
}

// A run of this program's own cases that ran at least one and passed.
bool ran_and_passed(const std::string& output) {
  // GoogleTest exits with 0 and prints "[  PASSED  ] 0 tests" when the filter matches nothing or
  // the matching cases were skipped. The exit code alone would take that for a pass.
  return output.find("[  PASSED  ]") != std::string::npos &&
         output.find("[  PASSED  ] 0 tests") == std::string::npos;
}

// Runs the DISABLED_ cases matching `filter` inside a private session bus;
// with `daemon`, gnome-keyring runs on it, unlocked.
ProgramRun in_session(bool daemon, const std::string& filter) {
  // timeout ends a hanging session after 240 seconds and kills it 10 seconds later if it is still
  // there. What follows session.sh is handed to that script as its arguments.
  std::vector<std::string> argv = {"timeout",
                                   "--kill-after=10",
                                   "240",
                                   "dbus-run-session",
                                   "--config-file=" + (k_fixtures / "session-bus.conf").string(),
                                   "--",
                                   (k_fixtures / "session.sh").string()};
  // Has to be added before the test program's path, so that it reaches the script as an option and
  // not the program as one of its arguments.
  if (!daemon)
    argv.emplace_back("--no-daemon");
  argv.insert(argv.end(), {self(), "--gtest_also_run_disabled_tests", "--gtest_filter=" + filter});
  auto env = own_cases_environment();
  env.emplace_back(k_inside, "1");
  env.emplace_back("TOV_TEST_KEYRING_PASSWORD", "tolvane-test");
  return run_program(argv, env);
}

// "command -v" is built into the shell, so sh has to run it. It exits with 0 only when the program
// is found.
bool have(const char* program) {
  return run_program({"sh", "-c", std::string("command -v ") + program}, {}).code == 0;
}

TEST(KeyringSession, LiveCasesPassUnderGnomeKeyring) {
  if (!have("dbus-run-session"))
    GTEST_SKIP() << "dbus-run-session is not installed (scripts/setup installs it)";
  // The store on the keyring, and the program itself on it.
  ProgramRun run = in_session(true, "DISABLED_LiveKeyring.*:DISABLED_LiveProgram*");
  // 77 is the code by which the session tells that the keyring did not start. It has to be looked
  // at before the check for 0, or a machine without a working keyring would fail instead of skip.
  if (run.code == 77)
    GTEST_SKIP() << "gnome-keyring could not start:\n" << run.output;
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_TRUE(ran_and_passed(run.output)) << run.output;
}

// Runs in a session of its own because the case locks the default keyring, which would make the
// live cases fail if they shared it.
TEST(KeyringSession, ALockedKeyringIsNeitherWrittenNorPrompted) {
  if (!have("dbus-run-session"))
    GTEST_SKIP() << "dbus-run-session is not installed (scripts/setup installs it)";
  ProgramRun run = in_session(true, "DISABLED_LockedKeyring.*");
  if (run.code == 77)
    GTEST_SKIP() << "gnome-keyring could not start:\n" << run.output;
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_TRUE(ran_and_passed(run.output)) << run.output;
}

TEST(KeyringSession, ABusWithoutSecretServiceMeansNoKeychain) {
  if (!have("dbus-run-session"))
    GTEST_SKIP() << "dbus-run-session is not installed (scripts/setup installs it)";
  // No keyring is started here, so there is no 77 to look for. The filter has no dot before its
  // star, so it takes in DISABLED_NoKeychainCopies as well as DISABLED_NoKeychain.
  ProgramRun run = in_session(false, "DISABLED_NoKeychain*");
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_TRUE(ran_and_passed(run.output)) << run.output;
}

TEST(KeyringSession, NoSessionBusMeansNoKeychain) {
  tov::test::TempDir home;
  auto env = own_cases_environment();
  // The bus address names a socket that does not exist. The runtime folder is moved because a user
  // bus socket usually lives there, and DISPLAY goes because D-Bus can use it to find or start a
  // bus. The home and XDG folders keep the run out of the real user's files.
  env.insert(env.end(), {
                            {k_inside, "1"},
                            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-bus").string()},
                            {"HOME", home.path().string()},
                            {"XDG_CONFIG_HOME", (home / "config").string()},
                            {"XDG_DATA_HOME", (home / "data").string()},
                            {"XDG_RUNTIME_DIR", (home / "run").string()},
                            {"DISPLAY", std::nullopt},
                        });
  // Needs no dbus-run-session, so unlike the cases above it also runs where that tool is not
  // installed.
  ProgramRun run = run_program({"timeout", "--kill-after=10", "240", self(),
                                "--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_NoKeychain*"},
                               env);
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_TRUE(ran_and_passed(run.output)) << run.output;
}

// ---- the cases run inside a session ----------------------------------------

Settings keyring_sample() {
  // Holds one sign-in of each kind: a proxy password, a debrid token and a site login. The live
  // case counts on exactly three when it checks writes_done().
  Settings s = settings::defaults();
  s.proxy_host = "proxy.example";
  s.proxy_port = "8080";
  s.proxy_pass = "hunter2-live-proxy";
  s.debrid_accounts.push_back(
      {5, DebridService::real_debrid, true, "ann", "", R"({"kind":"token","token":"tok-live"})"});
  s.site_logins.push_back({"files", "ann", "pw-live-login"});
  return s;
}

// Has to follow keyring_sample(): a secret added there but not here would not be searched for. The
// token stands without its surrounding JSON, because the quotes around it are escaped when the
// settings are written.
const std::string k_secrets[] = {"hunter2-live-proxy", "tok-live", "pw-live-login"};

void expect_no_secret_in(const std::string& text, std::string_view where) {
  for (const auto& secret : k_secrets)
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << where << ": " << text;
}

void expect_no_secret_logged() {
  for (const auto& line : test::log_lines().lines())
    expect_no_secret_in(line, "the log");
}

// The secrets are turned into their stored forms first; the switch is then on while the JSON is
// written, so those forms go out as they stand. Callers put a store in use with UseStore
// beforehand, since its state decides between sealed text and a reference.
std::string written_for_file(const Settings& settings) {
  Settings saved = settings_for_saving(settings);
  PassThrough pass;
  return json::write(saved).value();
}

// One data folder and a store on the real keyring, with its own worker.
class InSession : public testing::Test {
protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is not run. The guards below are filled only
    // after this check, so a skipped case leaves the environment alone.
    if (std::getenv(k_inside) == nullptr)
      GTEST_SKIP() << "runs only inside the private session that KeyringSession.* starts";
    service_.emplace("TOV_KEYCHAIN_SERVICE", std::string(k_service));
    data_dir_env_.emplace("TOV_DATA_DIR", data_dir_.path().string());
    // A key loaded for an earlier case must not serve this one, which has its own data folder.
    platform::forget_user_key();
    test::log_lines();
  }
  // Puts the log check at the end of each case in this fixture and in those derived from it, with
  // nothing to remember in the case itself.
  void TearDown() override { expect_no_secret_logged(); }

  // The store does its keyring work on its own thread, so a case has to call wait_until_idle()
  // before it looks at the status, the write count or the entries. A second store on the same
  // namespace stands for a restarted program.
  std::unique_ptr<SignInStore> make_store() {
    return std::make_unique<SignInStore>(std::string(k_service), ns_, secret_service_store(), Enabled::yes,
                                         Threaded::yes);
  }
  // Runs the real program in a process of its own, so its exit code and printed text are checked
  // along with what it does to the keyring.
  ProgramRun forget() const {
    Environment env = glib_environment();
    env.emplace_back("TOV_DATA_DIR", data_dir_.path().string());
    env.emplace_back("TOV_KEYCHAIN_SERVICE", std::string(k_service));
    return run_program({k_tolvane.string(), "--forget-sign-ins"}, env);
  }
  // With the namespace "4fd0bfc1", the name "proxy" gives "4fd0bfc1/proxy".
  std::string account(std::string_view name) const { return fmt::format("{}/{}", ns_, name); }

  tov::test::TempDir data_dir_;
  // Must stay declared after data_dir_: members are initialised in that order, and the namespace
  // is derived from the folder's path.
  std::string ns_ = data_folder_namespace(data_dir_.path());
  // The keyring's service and the data folder, for the test.
  std::optional<tov::test::EnvGuard> service_;
  std::optional<tov::test::EnvGuard> data_dir_env_;
  // The checks look at the keyring through this handle, not through the SignInStore under test, so
  // a wrong belief held by the store shows up.
  std::shared_ptr<CredentialStore> keychain_ = secret_service_store();
};

using DISABLED_LiveKeyring = InSession;
using DISABLED_LockedKeyring = InSession;
using DISABLED_NoKeychain = InSession;

// The suite name is an alias of InSession. Its DISABLED_ prefix keeps the case out of ordinary
// runs, and the rest lets the filter choose which cases go into which session.
TEST_F(DISABLED_LiveKeyring, EntriesAreWrittenReadListedAndRemoved) {
  ASSERT_TRUE(keychain_->probe(k_service)) << keychain_->probe(k_service).error().message();
  EXPECT_EQ(keychain_->list(k_service, ns_).value(), std::vector<std::string>{});
  EXPECT_EQ(keychain_->read(k_service, account("proxy")).value(), std::nullopt);
  EXPECT_TRUE(keychain_->remove(k_service, account("proxy"))) << "a missing entry counts as removed";

  ASSERT_TRUE(keychain_->write(k_service, account("proxy"), "label one", "first"));
  ASSERT_TRUE(keychain_->write(k_service, account("proxy"), "label two", "second \xE2\x9C\x93"));
  EXPECT_EQ(keychain_->read(k_service, account("proxy")).value(), "second \xE2\x9C\x93");
  EXPECT_EQ(keychain_->list(k_service, ns_).value(), std::vector<std::string>{account("proxy")})
      << "a second write replaces the entry";

  // Tries the limit from both sides: k_max_keychain_secret bytes are stored and read back whole,
  // one more is refused and leaves no entry behind.
  std::string longest(k_max_keychain_secret, 'L');
  ASSERT_TRUE(keychain_->write(k_service, account("login/long"), "long", longest));
  EXPECT_EQ(keychain_->read(k_service, account("login/long")).value(), longest);
  auto too_long = keychain_->write(k_service, account("login/longer"), "longer", longest + "L");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message(), "longer than the keychain takes");
  EXPECT_EQ(keychain_->read(k_service, account("login/longer")).value(), std::nullopt);

  EXPECT_TRUE(keychain_->remove(k_service, account("proxy")));
  EXPECT_TRUE(keychain_->remove(k_service, account("login/long")));
  EXPECT_EQ(keychain_->list(k_service, ns_).value(), std::vector<std::string>{});
}

TEST_F(DISABLED_LiveKeyring, SecretsMoveIntoTheKeyringAndReadBackAfterARestart) {
  Settings settings = keyring_sample();
  // An entry this folder no longer refers to, and entries that are not ours.
  ASSERT_TRUE(keychain_->write(k_service, account("login/old"), "old", "old"));
  // One decoy shares only the service and the other only the account. Cleaning up has to match
  // both service and namespace, or one of them would be lost.
  ASSERT_TRUE(keychain_->write(k_service, "ffffffff/proxy", "another folder", "theirs"));
  ASSERT_TRUE(keychain_->write("TOV-test-other", account("proxy"), "another program", "theirs"));

  std::string first;
  {
    auto store = make_store();
    UseStore use(*store);
    // At this first save nothing is in the keyring yet, so the text must carry the sealed form.
    // Only after the worker has finished may a save name keyring entries; a list that named them
    // sooner could refer to something never stored.
    first = written_for_file(settings);
    EXPECT_NE(first.find(R"("proxy_pass": "dpapi:)"), std::string::npos) << first;
    ASSERT_TRUE(store->wait_until_idle(120s));
    EXPECT_EQ(store->status(), StoreStatus::in_keychain);
    EXPECT_EQ(store->writes_done(), 3u);
    std::string second = written_for_file(settings);
    EXPECT_NE(second.find(fmt::format(R"("proxy_pass": "keychain:{}/{}/proxy")", k_service, ns_)),
              std::string::npos)
        << second;
    expect_no_secret_in(first, "the first save");
    expect_no_secret_in(second, "the second save");
    // Entries that the list no longer names, here login/old, are removed only after this call.
    // Removing them before the new list is written could leave an older list on disk with
    // references to nothing.
    store->after_list_written();
    ASSERT_TRUE(store->wait_until_idle(120s));
    // Keeps the text with the references for the restart below. The block then ends the first
    // store, so nothing it remembers can help the second one.
    first = second;
  }
  EXPECT_EQ(keychain_->read(k_service, account("login/old")).value(), std::nullopt);
  EXPECT_EQ(keychain_->read(k_service, "ffffffff/proxy").value(), "theirs");
  EXPECT_EQ(keychain_->read("TOV-test-other", account("proxy")).value(), "theirs");

  // A new process: the references read back from the keyring.
  auto restarted = make_store();
  UseStore use(*restarted);
  EXPECT_EQ(json::read<Settings>(first).value(), settings);
  // secret-tool finds the entry by its service and account attributes alone, so it also pins those
  // attribute names. It adds no newline when its output is not a terminal, hence the exact
  // comparison.
  ProgramRun lookup = run_program(
      {"secret-tool", "lookup", "service", std::string(k_service), "account", account("proxy")}, {});
  EXPECT_EQ(lookup.output, "hunter2-live-proxy") << "another keyring client sees the entry";
}

TEST_F(DISABLED_LiveKeyring, ReferencesToOtherEntriesReadAsAbsent) {
  ASSERT_TRUE(keychain_->write("TOV-test-other", account("proxy"), "other", "not ours"));
  ASSERT_TRUE(keychain_->write(k_service, "ffffffff/proxy", "other", "not ours"));
  auto store = make_store();
  // One reference differs in the service, the other in the namespace. Both entries exist, so the
  // empty answer comes from turning the reference down and not from a missing entry.
  for (std::string reference : {fmt::format("keychain:TOV-test-other/{}/proxy", ns_),
                                fmt::format("keychain:{}/ffffffff/proxy", k_service)}) {
    EXPECT_EQ(store->reveal(reference, "proxy"), "") << reference;
    EXPECT_TRUE(store->kept_reference("proxy"));
    // The settings passed in have no proxy password, so the reference can only come from what the
    // store kept. In the second round it has replaced the one kept under the same name in the
    // first.
    EXPECT_EQ(store->for_saving(settings::defaults()).proxy_pass, reference) << "kept as it was";
  }
}

TEST_F(DISABLED_LiveKeyring, ForgettingRemovesEveryFoldersEntriesAndNoOtherProgramsOnes) {
  ASSERT_TRUE(keychain_->write(k_service, account("proxy"), "mine", "mine"));
  ASSERT_TRUE(keychain_->write(k_service, account("debrid/1"), "mine", "mine"));
  ASSERT_TRUE(keychain_->write(k_service, "ffffffff/proxy", "another folder", "theirs"));
  ASSERT_TRUE(keychain_->write("TOV-test-other", account("proxy"), "another program", "theirs"));
  // Another program's entry that carries every attribute this folder's entries
  // are looked up by, under its own schema. (It must differ in some attribute:
  // the keyring would take the very same attributes for a replacement.)
  ProgramRun planted =
      run_program({"secret-tool", "store", "--label=Foreign", "service", std::string(k_service), "namespace",
                   ns_, "account", account("debrid/9"), "application", "other"},
                  {}, "foreign");
  ASSERT_EQ(planted.code, 0) << planted.output;

  // Earlier cases of the session leave entries of other folders too.
  const std::size_t ours = keychain_->list(k_service, "").value().size();
  // An empty namespace lists the whole service. Three entries were written under it above, and
  // leftovers of earlier cases may add more, so the exact number is taken from the keyring and
  // compared with what the program prints.
  ASSERT_GE(ours, 3u);
  ProgramRun run = forget();
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(run.output, fmt::format("{} sign-in(s) removed from the keychain\n", ours))
      << "another data folder's too";
  EXPECT_EQ(keychain_->list(k_service, "").value(), std::vector<std::string>{});
  EXPECT_EQ(keychain_->read(k_service, account("proxy")).value(), std::nullopt);
  EXPECT_EQ(keychain_->read(k_service, account("debrid/1")).value(), std::nullopt);
  EXPECT_EQ(keychain_->read(k_service, "ffffffff/proxy").value(), std::nullopt);
  EXPECT_EQ(keychain_->read("TOV-test-other", account("proxy")).value(), "theirs");
  // The foreign entry is still there although the listing above came back empty, so both listing
  // and forgetting passed over it.
  ProgramRun foreign = run_program({"secret-tool", "lookup", "application", "other"}, {});
  EXPECT_EQ(foreign.output, "foreign");

  // Having nothing to remove is a success with a count of zero, not an error.
  run = forget();
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.output, "0 sign-in(s) removed from the keychain\n");
}

// Entries of the program's own kind whose namespace attribute is not the
// head of their account, as a keyring tool or an older copy may leave them:
// listed under the service, so forgetting must remove them, and its count
// must be what it removed.
TEST_F(DISABLED_LiveKeyring, ForgettingRemovesEntriesWhateverNamespaceTheyCarry) {
  struct Planted {
    std::string account;
    std::string ns;
  };
  const Planted planted[] = {
      {account("debrid/7"), "written-elsewhere"}, // another namespace
      {account("proxy-old"), ""},                 // none where one belongs
      {"proxy-global", ns_},                      // one where none belongs
  };
  for (const Planted& entry : planted) {
    // The xdg:schema attribute is what makes these entries count as the program's own kind; the
    // foreign entry in the case before is stored without it and is left alone.
    ProgramRun stored =
        run_program({"secret-tool", "store", "--label=Planted", "xdg:schema", "org.tolvane.SignIn", "service",
                     std::string(k_service), "namespace", entry.ns, "account", entry.account},
                    {}, "planted");
    ASSERT_EQ(stored.code, 0) << stored.output;
  }
  ASSERT_TRUE(keychain_->write(k_service, account("proxy"), "mine", "mine"));

  // Taken before forgetting, as the number the program must print. If removal went by namespace,
  // the planted entries would be counted but stay behind, which the last check would show.
  const std::vector<std::string> listed = keychain_->list(k_service, "").value();
  for (const Planted& entry : planted)
    EXPECT_NE(std::ranges::find(listed, entry.account), listed.end()) << entry.account;
  ProgramRun run = forget();
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(run.output, fmt::format("{} sign-in(s) removed from the keychain\n", listed.size()));
  EXPECT_EQ(keychain_->list(k_service, "").value(), std::vector<std::string>{})
      << "told as removed, still there";
}

// Calls the Secret Service's own Lock method on the default collection. A failed ASSERT returns
// only from this helper, so the caller has to look at HasFatalFailure() before going on.
void lock_default_keyring() {
  ProgramRun run =
      run_program({"gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                   "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                   "[objectpath '/org/freedesktop/secrets/aliases/default']"},
                  {});
  ASSERT_EQ(run.code, 0) << run.output;
}

TEST_F(DISABLED_LockedKeyring, SignInsStayInTheSettingsAndForgettingFails) {
  // Written while the keyring is still open, so there is a real entry that the later calls could
  // reach if the lock were not respected.
  ASSERT_TRUE(keychain_->write(k_service, account("proxy"), "mine", "mine"));
  std::string reference = fmt::format("keychain:{}/{}/proxy", k_service, ns_);
  lock_default_keyring();
  if (HasFatalFailure())
    return;

  // Each call has to come back with the error "locked". One that asked for the keyring to be
  // unlocked would wait for an answer nobody gives in this session.
  auto probed = keychain_->probe(k_service);
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error().kind(), KeychainErrorKind::locked);
  EXPECT_EQ(keychain_->read(k_service, account("proxy")).error().kind(), KeychainErrorKind::locked);
  EXPECT_EQ(keychain_->write(k_service, account("x"), "x", "x").error().kind(), KeychainErrorKind::locked);

  auto store = make_store();
  UseStore use(*store);
  EXPECT_EQ(store->reveal(reference, "proxy"), "");
  EXPECT_TRUE(store->kept_reference("proxy"));
  Settings settings = keyring_sample();
  // Settings loaded while the keyring is locked hold an empty proxy password. Saving them must
  // write back the kept reference, or the entry would be orphaned and the sign-in lost.
  settings.proxy_pass.clear();
  std::string text = written_for_file(settings);
  ASSERT_TRUE(store->wait_until_idle(120s));
  EXPECT_EQ(store->status(), StoreStatus::locked);
  EXPECT_EQ(store->writes_done(), 0u);
  // Saved again once the worker has met the lock, so the text shows what is written when the state
  // is known and not just before the first attempt.
  text = written_for_file(settings);
  EXPECT_NE(text.find(reference), std::string::npos) << "the reference that did not read is kept";
  EXPECT_NE(text.find(R"("dpapi:)"), std::string::npos);
  expect_no_secret_in(text, "the saved text");
  // The site logins are stored sealed, so they read back although the keyring is still locked.
  EXPECT_EQ(json::read<Settings>(text).value().site_logins, settings.site_logins);
  bool logged = false;
  for (const auto& line : test::log_lines().lines())
    logged |= line.find("sign-ins: the keychain is locked; kept in the settings") != std::string::npos;
  EXPECT_TRUE(logged);

  ProgramRun run = forget();
  // Entries may remain behind the lock, so forgetting fails loudly here. With no keychain at all
  // it exits with 0 and prints nothing.
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.output, "Error: the keychain is locked\n");
}

// Runs in two surroundings, a bus without a Secret Service and no bus at all, and expects the same
// of both.
TEST_F(DISABLED_NoKeychain, SignInsStayInTheSettingsAndForgettingSaysNothing) {
  auto probed = keychain_->probe(k_service);
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error().kind(), KeychainErrorKind::no_keychain) << probed.error().message();
  EXPECT_EQ(keychain_->list(k_service, ns_).error().kind(), KeychainErrorKind::no_keychain);

  auto store = make_store();
  UseStore use(*store);
  std::string reference = fmt::format("keychain:{}/{}/proxy", k_service, ns_);
  EXPECT_EQ(store->reveal(reference, "proxy"), "");
  EXPECT_EQ(store->status(), StoreStatus::no_keychain) << "a reference that finds no keychain says so";

  // The first store learned that there is no keychain by reading a reference. This one starts
  // without that knowledge, so it has to find out through a save.
  auto fresh = make_store();
  UseStore use_fresh(*fresh);
  Settings settings = keyring_sample();
  std::string text = written_for_file(settings);
  ASSERT_TRUE(fresh->wait_until_idle(120s));
  EXPECT_EQ(fresh->status(), StoreStatus::no_keychain);
  EXPECT_EQ(fresh->for_saving(settings).proxy_pass.substr(0, 6), "dpapi:");
  expect_no_secret_in(text, "the saved text");
  EXPECT_EQ(json::read<Settings>(text).value(), settings);
  bool logged = false;
  for (const auto& line : test::log_lines().lines())
    logged |= line.find("sign-ins: no keychain (") != std::string::npos;
  EXPECT_TRUE(logged);

  // Without a keychain there can be nothing in it to remove, so this is neither an error nor worth
  // a message.
  ProgramRun run = forget();
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.output, "");
}

// ---- the program itself, in the session ------------------------------------

// `tolvane --headless` on this case's data folder, named by `data_spelling`
// (relative to the folder that holds it), ended by SIGTERM once it is up and
// `while_up` has run. Its exit code and its output.
class ProgramInSession : public InSession {
protected:
  std::pair<int, std::string> run_headless(const std::string& data_spelling,
                                           const std::function<void()>& while_up = {}) {
    // The program options take plain values, so an entry that stands for removing a variable
    // cannot be passed on; glib_environment() has none.
    std::vector<std::pair<std::string, std::string>> env;
    for (const auto& [name, value] : glib_environment())
      if (value)
        env.emplace_back(name, *value);
    env.emplace_back("TOV_KEYCHAIN_SERVICE", std::string(k_service));
    // Switching the remote control off makes the program print the line that is waited for below
    // as the sign that it is up.
    env.emplace_back("TOV_REMOTE", "off");
    tov::test::ProgramOptions options = tov::test::with_env(std::move(env));
    // The program starts in the folder above the data folder, which lets a relative spelling such
    // as the bare folder name or "./name/" find it.
    options.folder = data_dir_.path().parent_path();
    auto program = tov::test::start_program(
        {k_tolvane.string(), "--headless", "--data", data_spelling, "--downloads", downloads().string()},
        options);
    const bool up = tov::test::wait_until(
        [&] { return program.out_so_far().find("The remote control is off") != std::string::npos; }, 60s);
    EXPECT_TRUE(up) << program.out_so_far() << program.err_so_far();
    // If the program did not come up, the callback is left out, but the signal is still sent so
    // that no process outlives the case.
    if (up && while_up)
      while_up();
    ::kill(program.pid(), SIGTERM);
    // A program that does not end is told as code -1, which fails the callers' check for 0 and
    // brings the text along.
    auto ended = program.wait_for(60s);
    if (!ended)
      return {-1, "it did not end"};
    return {ended->code, ended->out + ended->err};
  }

  // The settings have to be the text of a whole JSON object, as they are pasted in unquoted.
  // Doubled braces in the format stand for single ones in the file.
  void write_list(std::string_view settings) const {
    tov::test::write_file(
        data_dir_ / "downloads.json",
        fmt::format(R"({{"version": 2, "next_id": 1, "items": [], "settings": {}}})", settings));
  }
  // Reads the file anew at each call, so it can be polled while the program is running and saving.
  nlohmann::json saved_settings() const {
    return nlohmann::json::parse(tov::test::read_file(data_dir_ / "downloads.json"))["settings"];
  }
  // Downloads may not go into the data folder.
  std::filesystem::path downloads() const { return elsewhere_ / "downloads"; }
  tov::test::TempDir elsewhere_;
};

using DISABLED_LiveProgram = ProgramInSession;

TEST_F(DISABLED_LiveProgram, ARunThatEndsAtOnceLeavesTheKeyringAsItsListSays) {
  // Sign-ins removed while the program was not running (a site login's
  // password emptied, the proxy's gone), and one given in the clear: this
  // run saves the list only as it ends.
  const std::string emptied = account(login_name("files", "ann"));
  const std::string given = account(login_name("other.example", "bob"));
  ASSERT_TRUE(keychain_->write(k_service, emptied, "ann", "removed-login"));
  ASSERT_TRUE(keychain_->write(k_service, account("proxy"), "proxy", "removed-proxy"));
  ASSERT_TRUE(keychain_->write(k_service, "ffffffff/proxy", "another folder", "theirs"));
  write_list(R"({"site_logins": [["files", "ann", ""], ["other.example", "bob", "given-at-once"]]})");

  // With no callback the signal comes as soon as the program is up. The removals, the write to the
  // keyring and the final save must therefore all be done by the time it has ended.
  auto [code, output] = run_headless(data_dir_.path().string());
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("Stopping: the list is saved."), std::string::npos) << output;
  EXPECT_EQ(keychain_->read(k_service, emptied).value(), std::nullopt);
  EXPECT_EQ(keychain_->read(k_service, account("proxy")).value(), std::nullopt);
  EXPECT_EQ(keychain_->read(k_service, "ffffffff/proxy").value(), "theirs") << "another folder's entry";
  EXPECT_EQ(keychain_->read(k_service, given).value(), "given-at-once");
  // Index 1 is the second login and index 2 its password. The saved list must already name the
  // entry, although there was only this one short run to store it in.
  EXPECT_EQ(saved_settings()["site_logins"][1][2], fmt::format("keychain:{}/{}", k_service, given))
      << saved_settings().dump();
  EXPECT_TRUE(keychain_->remove(k_service, "ffffffff/proxy"));
  EXPECT_TRUE(keychain_->remove(k_service, given));
}

TEST_F(DISABLED_LiveProgram, ASiteLoginSignsInWhicheverSpellingNamesTheDataFolder) {
  tov::test::Nginx nginx(elsewhere_ / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      location /private/ { auth_basic "files"; auth_basic_user_file {root}/../htpasswd; }
    })");
  // The password file lies beside the served root, not under it. The {PLAIN} mark tells nginx to
  // compare the password as it stands, so no hash has to be made.
  tov::test::write_file(nginx.root().parent_path() / "htpasswd", "ann:{PLAIN}pw-live-login\n");
  std::filesystem::create_directories(nginx.root() / "private");
  const std::string content(200 * 1024, 'k');
  ASSERT_TRUE(nginx.start()) << nginx.error_log();
  // The login is kept for the bare host, while the address requested below also carries a port, so
  // the match has to be made on the host.
  const std::string site = "127.0.0.1";
  write_list(fmt::format(R"({{"site_logins": [["{}", "ann", "pw-live-login"]]}})", site));

  // The first run moves the password into the keyring; the list then names it.
  const std::string reference = fmt::format("keychain:{}/{}", k_service, account(login_name(site, "ann")));
  // The result of the wait is dropped on purpose: the assertions after the run check the same
  // value in the finally saved file, with a fuller message.
  auto [first_code, first_output] = run_headless(data_dir_.path().string(), [&] {
    (void)tov::test::wait_until([&] { return saved_settings()["site_logins"][0][2] == reference; }, 20s);
  });
  ASSERT_EQ(first_code, 0) << first_output;
  ASSERT_EQ(saved_settings()["site_logins"][0][2], reference) << saved_settings().dump();

  // The namespace comes from the folder's path, and a reference with another namespace reads as
  // empty. For a folder /tmp/data the spellings are "/tmp/data/", "data", "./data/" and
  // "/tmp/data/../data"; each must lead to the same namespace, or the login would not be sent.
  const std::string name = data_dir_.path().filename().string();
  const std::vector<std::string> spellings = {data_dir_.path().string() + "/", name, "./" + name + "/",
                                              (data_dir_.path() / ".." / name).string()};
  for (std::size_t n = 0; n < spellings.size(); ++n) {
    // Each spelling gets a file name of its own, so a download left by an earlier round cannot
    // pass for this one.
    const std::string file = fmt::format("file-{}.bin", n);
    tov::test::write_file(nginx.root() / "private" / file, content);
    bool downloaded = false;
    auto [code, output] = run_headless(spellings[n], [&] {
      tov::ipc::Envelope request;
      request.url = fmt::format("http://127.0.0.1:{}/private/{}", nginx.port(), file);
      auto answer = tov::ipc::send_request(data_dir_ / "ipc.json", request);
      // A failed ASSERT leaves only this lambda. The program is still ended in the usual way, and
      // downloaded stays false, so the check after the run fails as well.
      ASSERT_TRUE(answer) << answer.error().message();
      downloaded = tov::test::wait_until(
          [&] {
            // Until the file exists, the overload with an error code gives the largest possible
            // number instead of throwing. That never equals the 204800 bytes expected, so the poll
            // simply goes on.
            std::error_code error;
            return std::filesystem::file_size(downloads() / file, error) == content.size() &&
                   !std::filesystem::exists(downloads() / (file + ".tov.part"));
          },
          20s);
    });
    EXPECT_EQ(code, 0) << spellings[n] << "\n" << output;
    EXPECT_TRUE(downloaded) << "the site's login was not sent with the data folder named " << spellings[n]
                            << "\n"
                            << nlohmann::json::parse(
                                   tov::test::read_file(data_dir_ / "downloads.json"))["items"];
    // Each run also saves the list as it ends, and must write the same reference back and not one
    // built from its own spelling.
    EXPECT_EQ(saved_settings()["site_logins"][0][2], reference) << spellings[n];
  }
  expect_no_secret_in(tov::test::read_file(data_dir_ / "downloads.json"), "the list file");
  EXPECT_TRUE(keychain_->remove(k_service, account(login_name(site, "ann"))));
}

// ---- copies of a list that held sign-ins in the clear ---------------------

// A list written by hand or by an earlier version, with every kind of
// sign-in in the clear; its backups as that version left them.
struct ClearList {
  const char* name;
  bool cut_off; // the list breaks off inside its items: it is rebuilt
};

constexpr ClearList k_clear_lists[] = {{"a whole list", false}, {"a list cut off", true}};

// Has to match the values written in clear_list(). The words are unusual enough that finding one
// in a file means a sign-in was left there.
const std::string k_clear[] = {"PROXYSECRET-copies", "LOGINSECRET-copies", "TOKENSECRET-copies"};

std::string clear_list(bool cut_off) {
  // The debrid secret is itself JSON inside a JSON string. The raw literal keeps the backslashes,
  // so they reach the file as JSON escapes.
  const std::string settings = R"({"proxy_mode": 3, "proxy_host": "127.0.0.1", "proxy_port": "42099",
    "proxy_user": "pat", "proxy_pass": "PROXYSECRET-copies",
    "site_logins": [["files.example", "ann", "LOGINSECRET-copies"]],
    "debrid_accounts": [{"id": 3, "service": "RealDebrid", "user": "ann",
                         "secret": "{\"kind\":\"token\",\"token\":\"TOKENSECRET-copies\"}"}]})";
  const std::string item = R"({"id": 1, "url": "http://127.0.0.1:42098/a.bin", "file_name": "a.bin"})";
  std::string text = fmt::format(R"({{"version": 2, "next_id": 3, "settings": {}, "items": [{}, {}]}})",
                                 settings, item, item);
  // Of the 20 bytes cut, two are the closing "]}" and 18 belong to the second item. The settings
  // stand before the items, so the sign-ins in them stay whole although the file no longer parses.
  if (cut_off)
    text.resize(text.size() - 20);
  return text;
}

// Fills the data folder with lists in the clear, lets the real program run on it twice, and then
// searches what is left. Both suites share this and differ only in the stored form they expect,
// which depends on whether the session has a keyring.
class ListCopies : public ProgramInSession {
protected:
  // Every regular file under the data folder but the user's own.
  std::vector<fs::path> program_files() const {
    // Walks the folder recursively and does not pick by name, so a copy the program makes under an
    // unexpected name is searched too.
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(data_dir_.path()))
      if (entry.is_regular_file() && !mine_.contains(entry.path().filename().string()))
        out.push_back(entry.path());
    return out;
  }

  void run_case(const ClearList& row, std::string_view stored_prefix) {
    SCOPED_TRACE(row.name);
    // Dates the backups before the list, as those left by an earlier run would be.
    const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    tov::test::write_file(data_dir_ / "downloads.json", clear_list(row.cut_off));
    for (const char* backup : {"downloads.json.bak", "downloads.json.1.bak", "downloads.json.2.bak"}) {
      tov::test::write_file(data_dir_ / backup, clear_list(false));
      fs::last_write_time(data_dir_ / backup, an_hour_ago);
    }
    // The user's own copies, under names the program does not give.
    for (const auto& name : mine_)
      tov::test::write_file(data_dir_ / name, clear_list(false));

    // A run that saves and sees its sign-ins move, then a second start.
    auto [code, output] = run_headless(data_dir_.path().string(), [&] {
      (void)tov::test::wait_until(
          [&] {
            // The list as first found may not parse: it is rebuilt.
            const auto list =
                nlohmann::json::parse(tov::test::read_file(data_dir_ / "downloads.json"), nullptr, false);
            // Parsing with exceptions off gives a discarded value for a broken file. That, like a
            // list without settings, only means that the rebuilt one is not there yet, so the poll
            // tries again.
            if (list.is_discarded() || !list.contains("settings"))
              return false;
            const auto& stored = list["settings"]["proxy_pass"];
            // The clear password starts with neither stored form, so this turns true only once the
            // sign-in has been moved.
            return stored.is_string() && stored.get<std::string>().starts_with(stored_prefix);
          },
          20s);
    });
    ASSERT_EQ(code, 0) << output;
    // This start finds a list that already holds the stored forms. The folder is judged only after
    // it, so copies made or rewritten by either run are covered.
    auto [again, again_output] = run_headless(data_dir_.path().string());
    ASSERT_EQ(again, 0) << again_output;

    std::size_t backups = 0;
    for (const fs::path& file : program_files()) {
      const std::string text = tov::test::read_file(file);
      for (const std::string& secret : k_clear)
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << file.filename();
      if (!file.filename().string().ends_with(".bak"))
        continue;
      ++backups;
      // What a backup keeps still reads back as the sign-in it was.
      const auto parsed = nlohmann::json::parse(text, nullptr, false);
      // A backup that does not parse has nothing to read back, but the search for clear text above
      // has already covered it.
      if (parsed.is_discarded())
        continue;
      // Missing settings or a missing password give an empty string, which fails the prefix check
      // below instead of passing unnoticed.
      const std::string stored =
          parsed.contains("settings") ? parsed["settings"].value("proxy_pass", std::string()) : std::string();
      // Either form is accepted whatever prefix the case waits for, since a backup may date from a
      // save made before the sign-in reached the keyring.
      if (stored.starts_with("dpapi:"))
        EXPECT_EQ(read_unreferenced(stored).value(), "PROXYSECRET-copies") << file.filename();
      else
        EXPECT_TRUE(stored.starts_with("keychain:")) << file.filename() << ": " << stored;
    }
    // Three backups were put there, so a program that got rid of the clear text by deleting its
    // backups would fail here.
    EXPECT_GE(backups, 3u);
    // The user's copies must stay the same byte for byte, clear sign-ins included: files the
    // program did not name are not its to change.
    for (const auto& name : mine_)
      EXPECT_EQ(tov::test::read_file(data_dir_ / name), clear_list(false)) << name << " was touched";
    // A list that had to be rebuilt is kept under a name of its own. That copy was among the files
    // searched above, so it too must hold no sign-in in the clear.
    if (row.cut_off) {
      bool aside = false;
      for (const fs::path& file : program_files())
        aside |= file.filename().string().starts_with("downloads.json.corrupt-");
      EXPECT_TRUE(aside) << "the damaged list was not copied aside";
    }
  }

  void run_every_case(std::string_view stored_prefix) {
    for (const ClearList& row : k_clear_lists) {
      run_case(row, stored_prefix);
      // Only the contents go, not the folder: the next row needs the same path, and so the same
      // namespace, but none of the backups of the row before.
      for (const auto& entry : fs::directory_iterator(data_dir_.path()))
        fs::remove_all(entry.path());
    }
  }

  // Names chosen close to the program's own: "downloads.json.mine.bak" differs from
  // "downloads.json.1.bak" only in its middle part, so a loose pattern for backups would catch it.
  const std::set<std::string> mine_ = {"downloads-mine.json", "downloads.json.mine.bak", "notes.bak"};
};

using DISABLED_LiveProgramCopies = ListCopies;
using DISABLED_NoKeychainCopies = ListCopies;

// Picked up by the "DISABLED_LiveProgram*" filter, so a keyring is running and the list must end
// up with references.
TEST_F(DISABLED_LiveProgramCopies, NoCopyOfTheListKeepsASignInInTheClear) {
  run_every_case("keychain:");
}

// With no keychain to move to, the sign-ins have to be sealed in the list itself, and the copies
// are held to the same rule.
TEST_F(DISABLED_NoKeychainCopies, NoCopyOfTheListKeepsASignInInTheClear) {
  run_every_case("dpapi:");
}

} // namespace
} // namespace tov::secrets
