// The decisions a report takes about its event, on small hand-made analyses:
// the freeze verdict at each of its thresholds, the signature's fallbacks
// and the thread that is blamed.

#include <gtest/gtest.h>

#include "crash/classify.hpp"

namespace tov::crash {
namespace {

// Builds one stack frame. The module defaults to the program's own, so a case names a module just
// when it is about a foreign or missing one. A null `function` is a frame without a symbol name.
FrameInfo frame(std::optional<std::string> function, std::optional<std::string> module = "tolvane",
                std::uint64_t offset = 0) {
  FrameInfo f;
  f.function = std::move(function);
  f.module = std::move(module);
  f.module_offset = offset;
  return f;
}

// Mimics the freeze part of a crash context. The verdict rests on cpu_ms / wall_ms, so 600 of 1000
// is a share of 0.6. The default thread id matches the one in one_thread.
CrashContext freeze_context(std::uint64_t wall_ms, std::uint64_t cpu_ms, std::uint32_t ui_thread = 7) {
  CrashContext context;
  // nlohmann::json turns a braced list into an object when each element is a pair that starts with
  // a string, which holds at every level here.
  context.freeze = nlohmann::json{
      {"ui_thread", ui_thread}, {"main", false}, {"busy", {{"wall_ms", wall_ms}, {"cpu_ms", cpu_ms}}}};
  return context;
}

// Builds an analysis whose single thread is also the crash thread, so the blamed thread is not in
// question. Both modules that the frames commonly refer to are listed.
Analysis one_thread(std::vector<FrameInfo> frames, std::uint32_t id = 7) {
  Analysis analysis;
  analysis.modules.push_back({.name = "tolvane"});
  analysis.modules.push_back({.name = "libc.so.6"});
  analysis.threads.push_back({.frames = std::move(frames), .name = "main", .id = id});
  analysis.crash_thread = id;
  return analysis;
}

TEST(FreezeVerdict, ThresholdsOfTimeAndProcessorShareAndTheTopFrame) {
  struct Case {
    const char* what;
    std::uint64_t wall, cpu;
    // Empty when no top frame is known; the loop below turns that into a null pointer.
    std::optional<FrameInfo> top;
    std::optional<std::string> main_module;
    FreezeVerdict expected;
  };
  const std::optional<std::string> own = "tolvane";
  // The checks come in order: under 1000 ms of wall time nothing is decided; from a share of 0.6
  // the thread ran; below that the top frame decides. A known wait function means waiting even at
  // 0.599, and frame() gives it our own module, so its name settles it. Our own code counts as
  // starved up to and including 0.3 and stays undecided above. A frame without a name is judged by
  // comparing its module with `main_module`.
  const Case cases[] = {
      {"under a second says nothing", 999, 999, frame("tov::x::f()"), own, FreezeVerdict::undecided},
      {"a second at full share ran", 1000, 1000, frame("tov::x::f()"), own, FreezeVerdict::ran_all_along},
      {"exactly 0.6 ran", 1000, 600, frame("tov::x::f()"), own, FreezeVerdict::ran_all_along},
      {"just under 0.6 in a wait", 1000, 599, frame("__futex_abstimed_wait_common"), own,
       FreezeVerdict::waiting},
      {"named own frame at exactly 0.3 is starved", 1000, 300, frame("tov::x::f()"), own,
       FreezeVerdict::starved},
      {"named own frame above 0.3 is undecided", 1000, 301, frame("tov::x::f()"), own,
       FreezeVerdict::undecided},
      {"no top frame", 1000, 100, std::nullopt, own, FreezeVerdict::undecided},
      {"unnamed frame in our module is starved", 1000, 100, frame(std::nullopt, "tolvane"), own,
       FreezeVerdict::starved},
      {"unnamed frame in another module waits", 1000, 100, frame(std::nullopt, "libc.so.6"), own,
       FreezeVerdict::waiting},
      {"unnamed frame without a module", 1000, 100, frame(std::nullopt, std::nullopt), own,
       FreezeVerdict::undecided},
      {"unnamed frame and no main module waits", 1000, 100, frame(std::nullopt, "libc.so.6"), std::nullopt,
       FreezeVerdict::waiting},
      {"unnamed frame above 0.3", 1000, 400, frame(std::nullopt, "tolvane"), own, FreezeVerdict::undecided},
  };
  for (const auto& c : cases) {
    CrashContext context = freeze_context(c.wall, c.cpu);
    // The input holds plain pointers, so the context must outlive the call. The analysis may be
    // null because freeze_verdict gets its top frame and main module as arguments.
    ReportInput input{CrashKind::freeze, &context, nullptr};
    const FrameInfo* top = c.top ? &*c.top : nullptr;
    EXPECT_EQ(freeze_verdict(input, top, c.main_module), c.expected) << c.what;
  }
  CrashContext no_busy;
  // Without busy times there is no share to judge, so even a named frame of our own leaves the
  // verdict open.
  no_busy.freeze = nlohmann::json{{"ui_thread", 7}, {"main", false}, {"busy", nullptr}};
  FrameInfo top = frame("tov::x::f()");
  EXPECT_EQ(freeze_verdict({CrashKind::freeze, &no_busy, nullptr}, &top, own), FreezeVerdict::undecided);
}

TEST(Signature, NamesTheOwnPlaceElseTheModuleOffsetElseThePanicLocation) {
  struct Case {
    const char* what;
    CrashKind kind;
    std::vector<FrameInfo> frames;
    // Set for panics, whose location serves as the last resort. In the crash cases it stays empty.
    std::optional<nlohmann::json> panic;
    std::string expected;
  };
  // A place is the function's name without its arguments, its last part and any anonymous
  // namespace, so tov::engine::(anonymous namespace)::Planner::split(int) gives
  // tov::engine::Planner. For a panic the search starts below the panic function or the terminate
  // call, so the reporting code isn't blamed. (anonymous namespace)::helper(int) leaves nothing
  // after the cutting, and the signature falls back to the panic location. There src/x.cpp:3:1
  // loses its column, while a location ending in a single number keeps it.
  const Case cases[] = {
      {"the first own frame past the standard library",
       CrashKind::crash,
       {frame("std::vector<int>::at(unsigned long)"), frame("tov::engine::Planner::next(int)")},
       std::nullopt,
       "crash in tov::engine::Planner"},
      {"the crash machinery is never the place",
       CrashKind::crash,
       {frame("tov::crash::handler(int)"), frame("tov::app::Queue::run()")},
       std::nullopt,
       "crash in tov::app::Queue"},
      {"frames of other modules are skipped",
       CrashKind::crash,
       {frame("helper::call()", "libhelper.so"), frame("tov::ui::Frame::draw()")},
       std::nullopt,
       "crash in tov::ui::Frame"},
      {"no names: the top frame's module and offset",
       CrashKind::crash,
       {frame(std::nullopt, "libc.so.6", 0x1f2e)},
       std::nullopt,
       "crash in libc.so.6+0x1f2e"},
      {"no frames at all", CrashKind::crash, {}, std::nullopt, "crash in unknown"},
      {"a panic without own frames: its location without the column",
       CrashKind::panic,
       {frame(std::nullopt, "libc.so.6", 0x10)},
       nlohmann::json{{"location", "src/app/core/app.cpp:120:7"}},
       "panic in src/app/core/app.cpp:120"},
      {"a location with a line only keeps it",
       CrashKind::panic,
       {},
       nlohmann::json{{"location", "src/app/core/app.cpp:120"}},
       "panic in src/app/core/app.cpp:120"},
      {"a panic starts at the throw",
       CrashKind::panic,
       {frame("tov::crash::on_terminate()"), frame("std::terminate()"), frame("tov::rss::Feed::parse()")},
       nlohmann::json{{"location", "x"}},
       "panic in tov::rss::Feed"},
      // The program's panic path as a dump shows it: the dump request, the
      // hook, the panic function, then the code that panicked.
      {"a panic names the panic function's caller",
       CrashKind::panic,
       {frame("tov::crash::request_dump_here(tov::crash::CrashClient const&, tov::crash::DumpEnd)"),
        frame("tov::app::crash_link::(anonymous namespace)::report_panic(std::basic_string_view<char, "
              "std::char_traits<char> >, std::basic_string_view<char, std::char_traits<char> >)"),
        frame("tov::app::crash_link::panic(std::basic_string_view<char, std::char_traits<char> >, "
              "std::source_location)"),
        frame("tov::app::(anonymous namespace)::run_crash_test(std::basic_string_view<char, "
              "std::char_traits<char> >)"),
        frame(
            "tov::app::show_window(tov::app::App&, std::basic_string_view<char, std::char_traits<char> >)")},
       nlohmann::json{{"location", "src/app/core/requests/show_window.cpp:43:5"}},
       "panic in tov::app"},
      {"a panic from a class of a file's own namespace",
       CrashKind::panic,
       {frame("tov::app::crash_link::(anonymous namespace)::report_panic(std::basic_string_view<char>)"),
        frame("tov::app::crash_link::panic(std::basic_string_view<char>, std::source_location)"),
        frame("tov::engine::(anonymous namespace)::Planner::split(int)")},
       nlohmann::json{{"location", "x"}},
       "panic in tov::engine::Planner"},
      {"an exception nobody caught goes through the terminate hook",
       CrashKind::panic,
       {frame("tov::crash::request_dump_here(tov::crash::CrashClient const&, tov::crash::DumpEnd)"),
        frame("tov::app::crash_link::(anonymous namespace)::report_panic(std::basic_string_view<char>)"),
        frame("tov::app::crash_link::(anonymous namespace)::on_terminate_linked()"),
        frame("__cxxabiv1::__terminate(void (*)())"), frame("std::terminate()"), frame("__cxa_throw"),
        frame("tov::rss::Feed::parse()")},
       nlohmann::json{{"location", "an exception nobody caught"}},
       "panic in tov::rss::Feed"},
      {"a panic whose caller is a file's own function at the top",
       CrashKind::panic,
       {frame("tov::app::crash_link::panic(std::basic_string_view<char>, std::source_location)"),
        frame("(anonymous namespace)::helper(int)")},
       nlohmann::json{{"location", "src/x.cpp:3:1"}},
       "panic in src/x.cpp:3"},
  };
  for (const auto& c : cases) {
    CrashContext context;
    context.panic = c.panic;
    // The frames are copied because the cases are const. The analysis has to be a named local,
    // since the input keeps a pointer to it.
    Analysis analysis = one_thread(c.frames);
    ReportInput input{c.kind, &context, &analysis};
    EXPECT_EQ(signature(input), c.expected) << c.what;
  }
}

TEST(Signature, AFreezeBlamesTheWindowThreadAndSaysWhenItWasIdleOrStarved) {
  Analysis analysis;
  analysis.modules.push_back({.name = "tolvane"});
  // The worker comes first in the list and is the crash thread too, so blaming thread 7 below
  // can't be down to its position or to crash_thread.
  analysis.threads.push_back({.frames = {frame("tov::engine::Worker::run()")}, .name = "worker", .id = 3});
  analysis.threads.push_back({.frames = {frame("tov::app::Window::frame()")}, .name = "main", .id = 7});
  analysis.crash_thread = 3;

  // 4000 of 5000 ms is a share of 0.8, above 0.6: the thread ran all along, so its own place is
  // named.
  CrashContext running = freeze_context(5000, 4000, 7);
  ReportInput input{CrashKind::freeze, &running, &analysis};
  // Fatal, because the next line dereferences the pointer.
  ASSERT_NE(blamed_thread(input), nullptr);
  EXPECT_EQ(blamed_thread(input)->id, 7u) << "the window's thread, not the crash thread";
  EXPECT_EQ(signature(input), "freeze in tov::app::Window");

  // 500 of 5000 ms is 0.1 with our own frame on top, which is the starved verdict. The signature
  // then names the busy computer and no place in the code.
  CrashContext starved = freeze_context(5000, 500, 7);
  EXPECT_EQ(signature({CrashKind::freeze, &starved, &analysis}), "freeze while the computer was busy");

  // Puts an event wait on top of the window thread's stack. The busy share is still 0.8 and our
  // own frame is still right below, yet the idle top frame wins: the window was already waiting
  // for events when the snapshot was taken.
  analysis.threads[1].frames.insert(analysis.threads[1].frames.begin(),
                                    frame("glfwWaitEvents", "libglfw.so.3"));
  EXPECT_EQ(signature({CrashKind::freeze, &running, &analysis}), "freeze over before the snapshot");

  // No window thread named: the first thread when the freeze was on the
  // main thread, else none.
  CrashContext unnamed = freeze_context(5000, 4000, 0);
  (*unnamed.freeze)["main"] = true;
  // The fallback goes by position and not by name: thread 3 is called "worker" but stands first in
  // the list.
  EXPECT_EQ(blamed_thread({CrashKind::freeze, &unnamed, &analysis})->id, 3u);
  (*unnamed.freeze)["main"] = false;
  // A freeze away from the main thread with no thread named blames nobody, so callers have to be
  // ready for a null pointer.
  EXPECT_EQ(blamed_thread({CrashKind::freeze, &unnamed, &analysis}), nullptr);
}

} // namespace
} // namespace tov::crash
