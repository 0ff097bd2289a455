/*
 * Boils an analysed event down to a single line that stays the same when the same fault happens
 * again. Function names are first reduced to their namespace and class, and the frames of
 * libraries and crash handling are filtered out by prefix. The signature function ties the rest
 * together: it picks the thread to blame, settles the two kinds of freeze that no code is to blame
 * for, then looks for the program's own code on the stack. Without any such frame it falls back to
 * the panic's source location or to a module and offset. Nothing is kept between calls.
 */
#include "crash/classify.hpp"

#include <algorithm>
#include <array>

namespace tov::crash {
namespace {

// The program's own panic path: the function every panic goes through and
// the hook behind it, which asks for the dump.
constexpr std::string_view panic_function = "tov::app::crash_link::panic";
// Has to stay a prefix of panic_function, so that the panic function never counts as the program's
// own code.
constexpr std::string_view panic_machinery = "tov::app::crash_link::";

// Where the standard library, the locking and runtime libraries, the crash
// machinery itself (the library's and the program's panic path) and the
// sanitizers live: never the place of a fault.
constexpr std::array<std::string_view, 13> foreign_prefixes = {
    "std::",           "__gnu_cxx::",           "__cxxabiv1::",
    "boost::detail::", "boost::asio::detail::", "tov::crash::",
    panic_machinery,   "__sanitizer::",         "__asan::",
    "__ubsan::",       "__interception::",      "testing::",
    "fmt::",
};

// Where the window thread waits for its next event (GLFW over X11).
constexpr std::string_view message_wait = "glfwWaitEvents";

// Matched as case-sensitive substrings of the top frame's full name, which is why some words
// appear in two spellings.
constexpr std::array<std::string_view, 19> wait_fragments = {
    "Wait",      "wait",   "Sleep",     "sleep",   "Delay",    "futex",        "psynch",
    "poll",      "select", "Recv",      "recv",    "NtRead",   "IoCompletion", "accept",
    "semaphore", "park",   "lock_slow", "syscall", "mach_msg",
};

// The first module is taken for the program itself, so the analysis has to list the executable
// first. Without modules there is no answer, and callers then stop filtering by module.
std::optional<std::string> main_module_of(const Analysis* analysis) {
  if (analysis == nullptr || analysis->modules.empty())
    return std::nullopt;
  return analysis->modules.front().name;
}

// Turns a file name into the namespace its code would use: "my-app.bin" loses everything from the
// first dot and becomes "my_app".
std::string own_code_stem(const std::optional<std::string>& main_module) {
  if (!main_module)
    return "tolvane";
  std::string stem = main_module->substr(0, main_module->find('.'));
  std::replace(stem.begin(), stem.end(), '-', '_');
  return stem;
}

std::string first_segment(std::string_view name) {
  return std::string(name.substr(0, name.find("::")));
}

// Expects a normalised name. Comparing the bare namespace or the namespace with "::" keeps a name
// like "stdx::list" out.
bool in_standard_library(std::string_view normalized) {
  return normalized == "std" || normalized.starts_with("std::") || normalized == "__gnu_cxx" ||
         normalized.starts_with("__gnu_cxx::") || normalized == "__cxxabiv1" ||
         normalized.starts_with("__cxxabiv1::");
}

std::string hex(std::uint64_t value) {
  return fmt::format("{:#x}", value);
}

} // namespace

// "tov::Map<int>::at(int)" is cut to "tov::Map<int>::at", loses its template arguments and ends as
// "tov::Map". A plain C function such as "main" has no scope and gives an empty string, which
// callers treat as no place at all.
std::string normalize_function_name(std::string_view name) {
  std::string text;
  // "(anonymous namespace)" is a namespace, not an argument list; a file's
  // own namespace says no more of the place than the one around it.
  constexpr std::string_view anonymous = "(anonymous namespace)::";
  for (std::size_t at = 0; at < name.size();) {
    if (name.substr(at).starts_with(anonymous)) {
      at += anonymous.size();
      continue;
    }
    if (name[at] == '(')
      break;
    text += name[at++];
  }
  std::size_t lead = text.find_first_not_of("<&");
  text.erase(0, lead == std::string::npos ? text.size() : lead);
  std::string plain;
  // Nesting depth of template arguments; text is kept only at depth 0. A ">" with nothing open is
  // kept as text, as in "operator->".
  int depth = 0;
  for (char c : text) {
    if (c == '<')
      ++depth;
    else if (c == '>' && depth > 0)
      --depth;
    else if (depth == 0)
      plain += c;
  }
  // "tov::A::run::{lambda(int)#1}" arrives here as "tov::A::run::{lambda". Cutting the lambda
  // first makes the last step drop "run" and give "tov::A", the same place as for run itself.
  if (auto lambda = plain.find("::{lambda"); lambda != std::string::npos)
    plain.erase(lambda);
  auto last = plain.rfind("::");
  return last == std::string::npos ? std::string() : plain.substr(0, last);
}

std::vector<std::string> own_frame_names(const std::vector<FrameInfo>& frames, std::size_t start,
                                         const std::optional<std::string>& main_module) {
  std::vector<std::string> out;
  for (std::size_t i = start; i < frames.size(); ++i) {
    const auto& frame = frames[i];
    // With a main module given, a frame whose module is unknown is skipped too.
    if (!frame.function || (main_module && frame.module != main_module))
      continue;
    auto name = normalize_function_name(*frame.function);
    // A function of the top namespace normalises to the namespace alone.
    std::string scoped = name + "::";
    // Without the added "::", the name "std" that comes from "std::sort" would not match the
    // prefix "std::" and would pass for own code.
    if (name.empty() || std::any_of(foreign_prefixes.begin(), foreign_prefixes.end(),
                                    [&](std::string_view prefix) { return scoped.starts_with(prefix); }))
      continue;
    out.push_back(std::move(name));
  }
  return out;
}

// The result points into the analysis and lives no longer than it. Null means nobody can be
// blamed, and callers have to expect it.
const ThreadInfo* blamed_thread(const ReportInput& input) {
  const Analysis* analysis = input.analysis;
  if (analysis == nullptr)
    return nullptr;
  auto with_id = [&](std::uint32_t id) -> const ThreadInfo* {
    for (const auto& thread : analysis->threads)
      if (thread.id == id)
        return &thread;
    return nullptr;
  };
  if (input.kind == CrashKind::freeze) {
    const auto& freeze = input.context->freeze;
    if (!freeze)
      return nullptr;
    auto ui_thread = (*freeze)["ui_thread"].get<std::uint32_t>();
    // An id of 0 stands for no known thread. An id that is not in the dump falls through to the
    // "main" flag, which selects the first thread.
    if (ui_thread != 0)
      if (const ThreadInfo* thread = with_id(ui_thread))
        return thread;
    if (freeze->value("main", false) && !analysis->threads.empty())
      return &analysis->threads.front();
    return nullptr;
  }
  return analysis->crash_thread ? with_id(*analysis->crash_thread) : nullptr;
}

bool window_was_idle(const ReportInput& input) {
  if (input.kind != CrashKind::freeze || !input.context->freeze)
    return false;
  const ThreadInfo* thread = blamed_thread(input);
  if (thread == nullptr)
    return false;
  // The whole stack is searched, since the innermost frames are usually the system calls below the
  // wait.
  return std::any_of(thread->frames.begin(), thread->frames.end(),
                     [](const FrameInfo& f) { return f.function && f.function->contains(message_wait); });
}

// Compares processor time with elapsed time, then looks at the top frame. With 5000 ms elapsed,
// 3500 ms of processor time is 0.7 and ran_all_along. 500 ms is 0.1, which means waiting in a
// function named like a wait and starved in any other named one.
FreezeVerdict freeze_verdict(const ReportInput& input, const FrameInfo* top,
                             const std::optional<std::string>& main_module) {
  const auto& freeze = input.context->freeze;
  if (!freeze || !freeze->contains("busy") || (*freeze)["busy"].is_null())
    return FreezeVerdict::undecided;
  const auto& busy = (*freeze)["busy"];
  auto wall_ms = busy["wall_ms"].get<std::uint64_t>();
  auto cpu_ms = busy["cpu_ms"].get<std::uint64_t>();
  // Too short a sample says little, and this also keeps a zero out of the division below.
  if (wall_ms < 1000)
    return FreezeVerdict::undecided;
  double ratio = double(cpu_ms) / double(wall_ms);
  if (ratio >= 0.6)
    return FreezeVerdict::ran_all_along;
  if (top == nullptr)
    return FreezeVerdict::undecided;
  if (top->function) {
    if (std::any_of(wait_fragments.begin(), wait_fragments.end(),
                    [&](std::string_view part) { return top->function->contains(part); }))
      return FreezeVerdict::waiting;
    // Between 0.3 and 0.6 a named function that is no wait stays undecided.
    return ratio <= 0.3 ? FreezeVerdict::starved : FreezeVerdict::undecided;
  }
  // Without a function name only the module is left to judge by. Little processor time inside the
  // program's own module counts as starved, inside another module as a wait there.
  if (ratio > 0.3 || !top->module)
    return FreezeVerdict::undecided;
  if (!main_module)
    return FreezeVerdict::waiting;
  return *top->module == *main_module ? FreezeVerdict::starved : FreezeVerdict::waiting;
}

std::size_t panic_entry_index(const std::vector<FrameInfo>& frames) {
  // A C++ program's "panic" is the program's own panic function, or an
  // exception nobody caught: the throw and terminate machinery of the C++
  // runtime.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (!frames[i].function)
      continue;
    const std::string& name = *frames[i].function;
    // The whole name before the argument list must match, so a longer name that merely begins the
    // same is not taken.
    if (std::string_view(name).substr(0, name.find('(')) == panic_function)
      return i;
    if (normalize_function_name(name).empty() && !name.contains("__cxa_throw"))
      continue;
    if (name.contains("__cxa_throw") || name.contains("__cxa_rethrow") ||
        normalize_function_name(name).starts_with("__cxxabiv1") || name.starts_with("std::terminate"))
      return i;
  }
  // The same value as a match on the first frame: without panic machinery the search starts at the
  // top of the stack.
  return 0;
}

std::string signature(const ReportInput& input) {
  std::string kind(kind_name(input.kind));
  // Tested before anything else, because a stack taken after the window recovered says nothing
  // about what held it up.
  if (window_was_idle(input))
    return fmt::format("{} over before the snapshot", kind);
  auto main_module = main_module_of(input.analysis);
  const ThreadInfo* thread = blamed_thread(input);
  if (input.kind == CrashKind::freeze && input.context->freeze) {
    const FrameInfo* top = thread && !thread->frames.empty() ? &thread->frames.front() : nullptr;
    if (freeze_verdict(input, top, main_module) == FreezeVerdict::starved)
      return "freeze while the computer was busy";
  }
  if (thread != nullptr) {
    std::size_t entry = input.kind == CrashKind::panic ? panic_entry_index(thread->frames) : 0;
    std::size_t start = entry;
    while (start < thread->frames.size()) {
      const auto& function = thread->frames[start].function;
      if (!function)
        break;
      auto name = normalize_function_name(*function);
      if (name.empty() || !in_standard_library(name))
        break;
      ++start;
    }
    if (start == thread->frames.size())
      start = entry;
    auto candidates = own_frame_names(thread->frames, start, main_module);
    if (!candidates.empty()) {
      std::string stem = own_code_stem(main_module);
      // Libraries linked into the program share its module and survive the filter. From
      // "json::Parser" and "tov::engine::Planner" the second is chosen, though the first lies
      // nearer the top; if no name fits, the topmost is used.
      auto chosen = std::find_if(candidates.begin(), candidates.end(), [&](const std::string& name) {
        std::string segment = first_segment(name);
        return segment == stem || segment == "tov";
      });
      return fmt::format("{} in {}", kind, chosen != candidates.end() ? *chosen : candidates.front());
    }
  }
  if (!input.context->panic) {
    if (thread == nullptr || thread->frames.empty())
      return fmt::format("{} in unknown", kind);
    const auto& top = thread->frames.front();
    // An offset within the module stays the same wherever the module is loaded, which an absolute
    // address would not.
    return fmt::format("{} in {}+{}", kind, top.module.value_or("?"), hex(top.module_offset));
  }
  std::string location = (*input.context->panic)["location"].get<std::string>();
  // Drops the column but keeps the line: "a.cpp:12:5" becomes "a.cpp:12". "a.cpp:12" has no colon
  // before its last one and stays whole.
  auto colon = location.rfind(':');
  if (colon != std::string::npos && colon + 1 < location.size() &&
      location.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
      location.substr(0, colon).find(':') != std::string::npos)
    location.erase(colon);
  return fmt::format("{} in {}", kind, location);
}

std::string thread_label(const ThreadInfo& thread) {
  return thread.name ? fmt::format("{} ({})", *thread.name, thread.id) : std::to_string(thread.id);
}

} // namespace tov::crash
