// Running whole scripts: answers, failures, limits and the answer cache.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "engine/pac/pac.hpp"

namespace tov::pac {
namespace {

using namespace std::chrono;

} // namespace

void PrintTo(const Entry& entry, std::ostream* out) {
  *out << entry.proxy.value_or("DIRECT");
}

namespace {

url::Url pac_address(std::string_view text) {
  return url::Url::parse(text).value();
}

Options quiet_options(AnswerCache* cache = nullptr) {
  Options options;
  options.host.resolve = [](std::string_view) { return std::string(); };
  options.host.my_ip = [] { return std::string("192.168.7.9"); };
  options.cache = cache;
  options.runner = TOV_PAC_RUNNER;
  return options;
}

std::string returning(std::string_view expression) {
  return "function FindProxyForURL(url, host) { return " + std::string(expression) + "; }";
}

TEST(PacAnswer, ReadsEntriesInOrder) {
  struct Case {
    const char* text;
    Answer expected;
  };
  const Case cases[] = {
      {"PROXY 10.0.0.1:3128; DIRECT", {Entry::via("http://10.0.0.1:3128"), Entry::direct()}},
      {"proxy 10.0.0.1:3128; direct", {Entry::via("http://10.0.0.1:3128"), Entry::direct()}},
      {"DIRECT", {Entry::direct()}},
      {"SOCKS 10.0.0.1", {Entry::via("socks5://10.0.0.1")}},
      {"SOCKS5 a:1", {Entry::via("socks5://a:1")}},
      {"SOCKS4 10.0.0.1:1081", {Entry::via("socks4://10.0.0.1:1081")}},
      {"HTTP a:1;HTTPS b:2", {Entry::via("http://a:1"), Entry::via("https://b:2")}},
      {"PROXY a:1; SOCKS b:2", {Entry::via("http://a:1"), Entry::via("socks5://b:2")}},
      {"  PROXY\ta:1  extra words ;;; ", {Entry::via("http://a:1")}},
      {"PROXY\xC2\xA0"
       "a:1",
       {Entry::via("http://a:1")}},
      {"PROXY a:1; PROXY a:1", {Entry::via("http://a:1"), Entry::via("http://a:1")}},
      {"DIRECT ignored-address", {Entry::direct()}},
      // Nothing usable is DIRECT.
      {"", {Entry::direct()}},
      {"PROXY", {Entry::direct()}},
      {"PROXY ;", {Entry::direct()}},
      {"FTP a:1", {Entry::direct()}},
      {"null", {Entry::direct()}},
      {"undefined", {Entry::direct()}},
      {"junk; PROXY a:1", {Entry::via("http://a:1")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_answer(c.text), c.expected);
  }
}

TEST(PacRun, AnswersFromFindProxyForURL) {
  struct Case {
    std::string script;
    Answer expected;
  };
  const Case cases[] = {
      {returning("'DIRECT'"), {Entry::direct()}},
      {returning("'PROXY a:1; SOCKS b:2'"), {Entry::via("http://a:1"), Entry::via("socks5://b:2")}},
      {returning("'complete junk'"), {Entry::direct()}},
      {returning("null"), {Entry::direct()}},
      {returning("undefined"), {Entry::direct()}},
      {returning("{ toString: function () { return 'PROXY obj:1'; } }"), {Entry::via("http://obj:1")}},
      {returning("Symbol('x')"), {Entry::direct()}},
      // The arguments: the whole address and the host.
      {returning("'PROXY ' + host + ':1; PROXY x' + url.length + ':1'"),
       {Entry::via("http://www.example.com:1"), Entry::via("http://x35:1")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto answer = find_proxy(c.script, pac_address("https://WWW.Example.com/path/to?q=1"), quiet_options());
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(*answer, c.expected);
  }
}

TEST(PacRun, TheScriptNeverSeesTheSignIn) {
  auto answer = find_proxy(returning("'PROXY ' + encodeURIComponent(url) + ':1'"),
                           pac_address("https://user:secret@example.com/file"), quiet_options());
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(*answer, Answer{Entry::via("http://https%3A%2F%2Fexample.com%2Ffile:1")});
}

TEST(PacRun, BrokenScriptsFail) {
  struct Case {
    const char* name;
    std::string script;
    std::string error_part;
  };
  const Case cases[] = {
      {"no function", "var x = 1;", "the script has no FindProxyForURL"},
      {"not a function", "var FindProxyForURL = 5;", "the script has no FindProxyForURL"},
      {"syntax error", "function FindProxyForURL(url, host) { return 'DIRECT' ", "SyntaxError"},
      {"throws", "function FindProxyForURL(url, host) { throw new Error('broken'); }", "broken"},
      {"strict mode", "function FindProxyForURL(url, host) { undeclared = 1; return 'DIRECT'; }",
       "ReferenceError"},
      {"conversion throws", returning("{ toString: function () { throw new Error('no text'); } }"),
       "no text"},
      {"deep recursion", "function f(n) { return f(n + 1) + 1; }\n" + returning("f(0)"), "RangeError"},
      {"empty script", "", "the script has no FindProxyForURL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = find_proxy(c.script, pac_address("http://example.com/"), quiet_options());
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().message().find(c.error_part), std::string::npos) << answer.error().message();
  }
}

TEST(PacRun, ARunnerThatCannotServeIsAFailure) {
  struct Case {
    const char* runner;
    const char* error_part;
  };
  const Case cases[] = {
      {"/nonexistent/tolvane-pac", "cannot start the script runner"},
      {"/bin/false", "ended with code 1"},
      {"/bin/true", "ended with code 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.runner);
    auto options = quiet_options();
    options.runner = c.runner;
    auto answer = find_proxy(returning("'DIRECT'"), pac_address("http://example.com/"), options);
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().message().find(c.error_part), std::string::npos) << answer.error().message();
  }
}

struct Timed {
  std::expected<Answer, ScriptError> answer;
  milliseconds took;
};

Timed timed(const std::string& script, const Options& options) {
  auto start = steady_clock::now();
  auto answer = find_proxy(script, pac_address("http://example.com/"), options);
  return {std::move(answer), duration_cast<milliseconds>(steady_clock::now() - start)};
}

TEST(PacLimits, AnEndlessLoopEndsAfterTwoSeconds) {
  // The second one loops inside a built-in function, where no engine check runs.
  const std::string scripts[] = {
      "function FindProxyForURL(url, host) { while (true) {} }",
      "function FindProxyForURL(url, host) { while (true) { try { while (true) {} } catch (e) {} } }",
      returning("Array.prototype.indexOf.call({ length: 2147483647 }, 1)"),
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script);
    auto result = timed(script, quiet_options());
    ASSERT_FALSE(result.answer);
    EXPECT_EQ(result.answer.error().message(), "the script did not finish in time");
    EXPECT_GE(result.took, milliseconds(1900));
    EXPECT_LT(result.took, milliseconds(15000));
  }
}

TEST(PacLimits, EndlessAllocationEndsAtTheHeapLimit) {
  const std::string scripts[] = {
      "function FindProxyForURL(url, host) { var s = 'x'; while (true) s = s + s; }",
      "function FindProxyForURL(url, host) { var a = []; while (true) a.push({ n: a.length, s: 'v' + "
      "a.length "
      "}); }",
  };
  // Time enough that only the heap limit can end them, on a slow machine too.
  auto options = quiet_options();
  options.limits.time = seconds(60);
  for (const auto& script : scripts) {
    SCOPED_TRACE(script);
    auto result = timed(script, options);
    ASSERT_FALSE(result.answer);
    EXPECT_NE(result.answer.error().message().find("alloc"), std::string::npos)
        << result.answer.error().message();
  }
}

TEST(PacLimits, TheHeapLimitIsTheOneGiven) {
  // 8 MiB of text: too much for 4 MiB, fine for the default 32 MiB.
  auto script = returning("'x'.repeat(8 * 1024 * 1024).length > 0 ? 'DIRECT' : 'PROXY a:1'");
  auto small = quiet_options();
  small.limits.heap_bytes = 4u << 20;
  EXPECT_FALSE(find_proxy(script, pac_address("http://example.com/"), small));
  EXPECT_TRUE(find_proxy(script, pac_address("http://example.com/"), quiet_options()));
}

TEST(PacLimits, NameLookupsAddTheirTimeUpToTheCap) {
  auto options = quiet_options();
  options.host.resolve = [](std::string_view) {
    // A slow lookup: its time is what the budget must add.
    std::this_thread::sleep_for(milliseconds(1200));
    return std::string("10.0.0.1");
  };
  // Three lookups of 1.2 s, then half a second of work (well inside the 2 s
  // of the script's own, even on a busy machine): past 2 s in all, within
  // 2 s + 3.6 s.
  auto script = "function FindProxyForURL(url, host) {\n"
                "  dnsResolve('a'); dnsResolve('b'); dnsResolve('c');\n"
                "  var end = Date.now() + 500; while (Date.now() < end) {}\n"
                "  return 'PROXY ' + dnsResolve('d') + ':1';\n"
                "}";
  auto result = timed(script, options);
  ASSERT_TRUE(result.answer) << result.answer.error().message();
  EXPECT_EQ(*result.answer, Answer{Entry::via("http://10.0.0.1:1")});
  EXPECT_GE(result.took, milliseconds(5000));

  // However long the lookups, time + max_extension ends it.
  options.limits.time = milliseconds(300);
  options.limits.max_extension = milliseconds(700);
  auto lookups = std::make_shared<std::atomic<int>>(0);
  options.host.resolve = [lookups](std::string_view) {
    lookups->fetch_add(1);
    std::this_thread::sleep_for(milliseconds(400)); // a slow lookup, as above
    return std::string();
  };
  auto endless = timed("function FindProxyForURL(url, host) { while (true) dnsResolve('x'); }", options);
  ASSERT_FALSE(endless.answer);
  EXPECT_EQ(endless.answer.error().message(), "the script did not finish in time");
  // Lookups extend the budget; a busy machine may start the script so late
  // that it makes none before its own time is up.
  if (lookups->load() >= 3) {
    EXPECT_GE(endless.took, milliseconds(950));
  }
  EXPECT_LT(endless.took, milliseconds(8000));
}

TEST(PacLimits, NoProcessIsLeftBehind) {
  (void)find_proxy("function FindProxyForURL(url, host) { while (true) {} }", pac_address("http://a/"), [] {
    auto options = quiet_options();
    options.limits.time = milliseconds(100);
    return options;
  }());
  (void)find_proxy(returning("'DIRECT'"), pac_address("http://a/"), quiet_options());
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(PacCache, OneAnswerPerScriptAndHost) {
  AnswerCache cache;
  auto options = quiet_options(&cache);
  // The answer names the path, so a cached answer shows the first path.
  auto script = returning("'PROXY p' + url.length + ':1'");
  auto first = find_proxy(script, pac_address("http://example.com/a"), options);
  auto second = find_proxy(script, pac_address("http://EXAMPLE.com:8080/longer/path"), options);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(cache.size(), 1u);

  // Another host, or another script text, runs the script.
  auto other_host = find_proxy(script, pac_address("http://example.org/longer/path"), options);
  ASSERT_TRUE(other_host);
  EXPECT_NE(*other_host, *first);
  auto other_script = find_proxy(script + " ", pac_address("http://example.com/longer/path"), options);
  ASSERT_TRUE(other_script);
  EXPECT_NE(*other_script, *first);
  EXPECT_EQ(cache.size(), 3u);
}

TEST(PacCache, FailuresAreNotKept) {
  AnswerCache cache;
  auto options = quiet_options(&cache);
  auto script =
      "function FindProxyForURL(url, host) { if (url.indexOf('fail') >= 0) throw 1; return 'DIRECT'; }";
  EXPECT_FALSE(find_proxy(script, pac_address("http://example.com/fail"), options));
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_TRUE(find_proxy(script, pac_address("http://example.com/fine"), options));
  EXPECT_EQ(cache.size(), 1u);
}

TEST(PacCache, ConcurrentCallersShareIt) {
  AnswerCache cache;
  auto options = quiet_options(&cache);
  auto script = returning("'PROXY ' + host + ':1'");
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      for (int j = 0; j < 3; ++j) {
        auto host = "h" + std::to_string((i + j) % 3) + ".example";
        auto answer = find_proxy(script, pac_address("http://" + host + "/"), options);
        if (answer && *answer == Answer{Entry::via("http://" + host + ":1")})
          ++good;
      }
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(good.load(), 12);
  EXPECT_EQ(cache.size(), 3u);
}

TEST(PacCache, KeysFollowTheText) {
  EXPECT_EQ(script_hash("function a() {}"), script_hash(std::string("function a() {}")));
  EXPECT_NE(script_hash("function a() {}"), script_hash("function b() {}"));
}

} // namespace
} // namespace tov::pac
