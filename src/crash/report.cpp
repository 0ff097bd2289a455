/*
 * Turns a crash context and, when there is one, a dump into the text report kept in the crash
 * folder. write_report reads and analyses the dump, points a ReportInput at the context and the
 * analysis, has report_text build the sections in a fixed order, masks the result, writes it and
 * then cleans the folder. The block writers append to one string passed down to them and keep
 * nothing between calls. Without a readable dump the analysis pointer stays null, and the sections
 * that need it are left out or fall back to what the context holds.
 */
#include "crash/report.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

#include "base/log.hpp"
#include "crash/analyze.hpp"
#include "crash/dump.hpp"
#include "crash/logfile.hpp"
#include "crash/monitor.hpp"
#include "platform/dirs.hpp"

namespace tov::crash {
namespace {

// report_text picks one by the report's time, with the array's size as the divisor, so entries can
// be added or dropped as long as the declared count follows and at least one stays.
constexpr std::array<std::string_view, 5> apologies = {
    "Sorry about that.",  "That wasn't supposed to happen.",       "Even download managers have bad days.",
    "This one is on us.", "Thank you for sending this; it helps.",
};

// Used both for the grouping key and for the frames printed, so that threads merged under one
// heading agree on the function names shown for them.
constexpr std::size_t group_limit = 12;

// The text ends in a literal Z, which is true only because the time is broken down by gmtime_r and
// not in local time. The result has 20 characters for a four-digit year, so it fits the buffer
// with its end mark.
std::string rfc3339(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The two largest units only, cut and not rounded: 59 gives "59 s", 3599 gives "59 min 59 s" and
// 7325 gives "2 h 2 min". Expects no negative value; report_text checks that before calling.
std::string run_time(std::int64_t seconds) {
  if (seconds < 60)
    return fmt::format("{} s", seconds);
  if (seconds < 3600)
    return fmt::format("{} min {} s", seconds / 60, seconds % 60);
  return fmt::format("{} h {} min", seconds / 3600, (seconds % 3600) / 60);
}

// A missing key and a value that isn't a string both give an empty text, because
// get<std::string>() would throw on another type. Callers can therefore print a field, or test it
// for emptiness, without checking the record first.
std::string text_of(const nlohmann::json& record, const char* key) {
  auto found = record.find(key);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string description(const ReportInput& input) {
  switch (input.kind) {
  case CrashKind::crash:
    return "TOV crashed";
  case CrashKind::panic:
    return "TOV hit an internal error and closed";
  case CrashKind::freeze:
    return input.context->recovered ? "The window stopped responding (it recovered)"
                                    : "The window stopped responding";
  case CrashKind::exit:
    return "TOV closed unexpectedly";
  }
  // Reached only for a value outside the enumerators; a new CrashKind needs its own case above, or
  // its description stays empty.
  return {};
}

// The first module of the list stands for the program itself. The empty check has to come first,
// since front() on an empty vector is undefined.
std::optional<std::string> report_main_module(const Analysis* analysis) {
  if (analysis == nullptr || analysis->modules.empty())
    return std::nullopt;
  return analysis->modules.front().name;
}

// Picks the wording from what is known: no freeze record or zero seconds means the dump was asked
// for, an idle window means the stacks came too late, and otherwise the verdict on the window
// thread's use of the processor decides. The idle test comes before the verdict because a stack
// taken while waiting for events says nothing about the freeze.
void write_freeze_block(std::string& out, const ReportInput& input, const ThreadInfo* blamed) {
  const auto& freeze = input.context->freeze;
  std::uint64_t seconds = freeze ? (*freeze)["seconds"].get<std::uint64_t>() : 0;
  // Stays null when the record has no "busy" or holds a JSON null there. contains() is asked first
  // because operator[] on a const object must not be given a missing key.
  const nlohmann::json* busy = nullptr;
  if (freeze && freeze->contains("busy") && !(*freeze)["busy"].is_null())
    busy = &(*freeze)["busy"];
  // Milliseconds shown as seconds with one decimal: a cpu_ms of 1234 gives "1.2". This text and
  // the next stay empty without `busy`, and the branches below use them only when it is set.
  auto c =
      busy ? fmt::format("{:.1f}", double((*busy)["cpu_ms"].get<std::uint64_t>()) / 1000) : std::string();
  auto w =
      busy ? fmt::format("{:.1f}", double((*busy)["wall_ms"].get<std::uint64_t>()) / 1000) : std::string();
  if (!freeze || seconds == 0) {
    out += "A dump asked for while TOV was running (a freeze or a panic): the window thread first.\n";
  } else if (window_was_idle(input)) {
    out += fmt::format("The window did not answer for {} s, but it was back to waiting for events when this "
                       "snapshot was taken, so the stacks below don't show what held it.{}\n",
                       seconds,
                       busy ? fmt::format(" Its thread ran {} of {} s while it did not answer.", c, w) : "");
  } else {
    std::string verdict;
    const FrameInfo* top = blamed && !blamed->frames.empty() ? &blamed->frames.front() : nullptr;
    // Without processor times a loop and a deadlock can't be told apart, so the text names both.
    if (!busy) {
      verdict = " (a deadlock or an endless loop).";
    } else {
      switch (freeze_verdict(input, top, report_main_module(input.analysis))) {
      case FreezeVerdict::ran_all_along:
        verdict = fmt::format(". Its thread ran all along ({} of {} s): an endless or very long loop.", c, w);
        break;
      case FreezeVerdict::waiting:
        verdict = fmt::format(
            ". Its thread was waiting (it ran {} of {} s): a deadlock, or a wait on the disk or the network.",
            c, w);
        break;
      case FreezeVerdict::starved: {
        // The page fault count is optional within the record; when it is missing or null the
        // sentence simply goes without it.
        std::string faults;
        if (busy->contains("faults") && !(*busy)["faults"].is_null())
          faults = fmt::format(" ({} page faults meanwhile)", (*busy)["faults"].get<std::uint64_t>());
        verdict =
            fmt::format(". Its thread ran only {} of {} s, and not in a wait: the computer was too busy to "
                        "run TOV, or slow to load it from disk{}. Most likely not a bug in TOV.",
                        c, w, faults);
        break;
      }
      case FreezeVerdict::undecided:
        verdict = fmt::format(". Its thread ran {} of {} s.", c, w);
        break;
      }
    }
    out += fmt::format("The window did not answer for {} s: one frame never finished{}\n", seconds, verdict);
  }
  if (input.context->recovered)
    out += "It answered again later.\n";
}

void write_kind_block(std::string& out, const ReportInput& input, const ThreadInfo* blamed) {
  switch (input.kind) {
  case CrashKind::crash:
    // A crash without an analysis gets no line here, as the reason and the address are known only
    // from the dump. An address missing from the analysis prints as 0x0.
    if (input.analysis != nullptr)
      out += fmt::format("{} at {:#x}\n", input.analysis->crash_reason.value_or("Crash"),
                         input.analysis->crash_address.value_or(0));
    break;
  case CrashKind::panic:
    if (const auto& panic = input.context->panic)
      out += fmt::format("{}\n  at {}\n  thread: {}\n", text_of(*panic, "message"),
                         text_of(*panic, "location"), text_of(*panic, "thread"));
    break;
  case CrashKind::exit:
    out +=
        "TOV ended without closing normally, and no crash was caught (it may have been ended from outside, "
        "or the system stopped it).\n";
    break;
  case CrashKind::freeze:
    write_freeze_block(out, input, blamed);
    break;
  }
}

// Prefers the blamed thread's stack from the dump. Without such a thread it falls back to the
// backtrace text that a panic left in the context, and with neither it writes nothing.
void write_blamed_block(std::string& out, const ReportInput& input, const ThreadInfo* blamed) {
  if (blamed != nullptr) {
    out += fmt::format("-- {}: {} --\n",
                       input.kind == CrashKind::freeze ? "Window thread (frozen)" : "Thread that crashed",
                       thread_label(*blamed));
    // For a panic the stack starts at the frame panic_entry_index gives instead of at the top;
    // other kinds start at frame 0. No limit is set, so this stack is printed to its end, unlike
    // those of the other threads.
    write_frames(out, blamed->frames, input.kind == CrashKind::panic ? panic_entry_index(blamed->frames) : 0,
                 std::nullopt);
    out += "\n";
    return;
  }
  if (const auto& panic = input.context->panic) {
    std::string trace = text_of(*panic, "backtrace");
    auto first = trace.find_first_not_of(" \t\r\n");
    // A backtrace that is missing, empty or only white space ends here. Going on would call substr
    // with npos, which throws.
    if (first == std::string::npos)
      return;
    trace = trace.substr(first, trace.find_last_not_of(" \t\r\n") - first + 1);
    out += fmt::format("-- C++ backtrace --\n{}\n\n", trace);
  }
}

// Merges threads whose first group_limit function names are the same, so that a pool of idle
// workers takes one stack and not one for each thread. Groups keep the order in which their first
// thread appears, and the blamed thread is left out because its stack is already printed above.
void write_thread_groups(std::string& out, const Analysis& analysis, const ThreadInfo* blamed) {
  std::vector<std::pair<std::string, std::vector<const ThreadInfo*>>> groups;
  for (const auto& thread : analysis.threads) {
    if (blamed != nullptr && thread.id == blamed->id)
      continue;
    std::string key;
    // Frames without a name count as "?", so two threads with three unnamed frames each share the
    // key "?|?|?" even if their addresses differ. Frames past the limit play no part in the key.
    for (std::size_t i = 0; i < std::min(group_limit, thread.frames.size()); ++i) {
      if (i > 0)
        key += '|';
      key += thread.frames[i].function.value_or("?");
    }
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
    if (group == groups.end())
      groups.push_back({key, {&thread}});
    else
      group->second.push_back(&thread);
  }
  for (const auto& [key, threads] : groups) {
    if (threads.size() == 1) {
      out += fmt::format("\n-- Thread {} --\n", thread_label(*threads[0]));
    } else {
      std::string labels;
      for (const auto* thread : threads)
        labels += (labels.empty() ? "" : ", ") + thread_label(*thread);
      out += fmt::format("-- {} threads: {} --\n", threads.size(), labels);
    }
    // The first thread's frames stand for the whole group; source lines and offsets of the others
    // may differ.
    write_frames(out, threads[0]->frames, 0, group_limit);
    out += "\n";
  }
}

// A newline ends a line and doesn't start another, so a text ending in one gives no empty last
// entry, while empty lines in between are kept: "a\r\n\nb" gives "a", "" and "b".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

// Nothing is returned only when the file can't be opened; an empty file gives an empty string.
std::optional<std::string> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// The markers are tried in order and the first one found wins, wherever it stands in the path. The
// C++ headers must come before the general ones: "/usr/include/c++/14/vector" becomes
// "include/c++/14/vector", while "/usr/include/fmt/format.h" becomes "usr/include/fmt/format.h".
// Backslashes are turned first, since the markers are written with slashes.
std::string clean_source_path(std::string_view path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  // The program's own tree, then the C++ library's headers, then other
  // installed headers.
  const std::array<std::string, 3> markers = {std::string(TOV_SOURCE_ROOT) + "/", "/include/c++/",
                                              "/usr/include/"};
  for (std::size_t i = 0; i < markers.size(); ++i) {
    auto at = text.find(markers[i]);
    if (at == std::string::npos)
      continue;
    // The own tree's root goes entirely; the others keep their marker.
    return i == 0 ? text.substr(at + markers[i].size()) : text.substr(at + 1);
  }
  // Builds that share a compiler cache name sources relative to the build
  // folder ("../../src/x.cpp"): shown from the root of the tree as well.
  while (text.starts_with("../") || text.starts_with("./"))
    text.erase(0, text.find('/') + 1);
  return text;
}

void write_frames(std::string& out, const std::vector<FrameInfo>& frames, std::size_t start,
                  std::optional<std::size_t> limit) {
  // A start past the end counts as no frames, where the plain subtraction would wrap round to a
  // huge number. With 30 frames, start 5 and limit 12, count is 25, shown is 12 and the last line
  // says 13 more.
  std::size_t count = start < frames.size() ? frames.size() - start : 0;
  std::size_t shown = limit ? std::min(*limit, count) : count;
  // The printed numbers begin at 0 from `start`, so they aren't indexes into `frames` when earlier
  // ones were skipped.
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& frame = frames[start + i];
    if (frame.function) {
      out += fmt::format("{:>3}: {}", i, *frame.function);
      if (frame.source_file)
        out +=
            fmt::format("\n       at {}:{}", clean_source_path(*frame.source_file), frame.line.value_or(0));
      out += "\n";
    } else {
      // Without a name the module and the offset in it are printed, which can still be resolved
      // later against that module's symbols.
      out += fmt::format("{:>3}: {} + {:#x}\n", i, frame.module.value_or("?"), frame.module_offset);
    }
  }
  if (shown < count)
    out += fmt::format("     \u2026 {} more\n", count - shown);
}

std::vector<std::filesystem::path> symbol_folders(const std::filesystem::path& data_dir,
                                                  const CrashContext& context) {
  if (!context.session)
    return {};
  // The version is joined to the path below, where an absolute right side would replace data_dir
  // altogether and ".." would climb out of the symbols folder; hence the check for a single name.
  auto version = text_of(*context.session, "version");
  // A version text is one folder name, never a path.
  if (version.empty() || version.find('/') != std::string::npos || version == "." || version == "..")
    return {};
  return {data_dir / "symbols" / version};
}

std::vector<std::string> log_tail(const std::filesystem::path& data_dir, std::size_t count) {
  auto folder = data_dir / "logs";
  std::vector<std::string> lines;
  if (auto text = read_whole(log_path(folder, "tov")))
    lines = split_lines(*text);
  // The rotated file is read only when the current log is too short. With 100 lines here, 400 in
  // the older file and a count of 150, the joined 500 lose their first 350, which leaves the older
  // file's last 50 and then these 100. A log that can't be opened counts as having no lines.
  if (lines.size() < count)
    if (auto older = read_whole(rotated_log_path(folder, "tov", 1))) {
      auto earlier = split_lines(*older);
      lines.insert(lines.begin(), earlier.begin(), earlier.end());
    }
  if (lines.size() > count)
    lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

// Builds the text unmasked; write_report masks it before it is written, and other callers have to
// do so themselves.
std::string report_text(const ReportInput& input, const std::optional<std::string>& dump_name,
                        const std::vector<std::string>& log_lines,
                        std::chrono::system_clock::time_point now) {
  const CrashContext& context = *input.context;
  const Analysis* analysis = input.analysis;
  const ThreadInfo* blamed = blamed_thread(input);
  std::string time = rfc3339(now);
  // The sum of the time's bytes selects the apology, so the same time gives the same text on every
  // run. For "1970-01-01T00:00:00Z" the sum is 1071, and 1071 % 5 picks index 1.
  std::size_t sum = 0;
  for (unsigned char byte : time)
    sum += byte;

  std::string out = "---- Tolvane crash report ----\n";
  out += fmt::format("// {}\n\n", apologies[sum % apologies.size()]);
  out += fmt::format("Time: {}\n", time);
  out += fmt::format("Description: {}\n", description(input));
  out += fmt::format("Signature: {}\n", signature(input));
  if (dump_name)
    out += fmt::format("Dump: {}\n", *dump_name);
  if (context.session && !text_of(*context.session, "renderer").empty())
    out += fmt::format("Drawing with: {}\n", text_of(*context.session, "renderer"));
  out += "\n";
  write_kind_block(out, input, blamed);
  out += "\n";
  write_blamed_block(out, input, blamed);
  if (!log_lines.empty()) {
    out += "-- What TOV was doing (its log) --\n";
    for (const auto& line : log_lines)
      out += line + "\n";
    out += "\n";
  }
  out += "-- System details --\n";
  if (const auto& session = context.session) {
    out += fmt::format("TOV: {} ({})\n", text_of(*session, "version"), text_of(*session, "commit"));
    out += fmt::format("Installed with: {}\n", text_of(*session, "install"));
    out += fmt::format("System: {} ({})\n", text_of(*session, "os_version"), text_of(*session, "arch"));
    out += fmt::format("Language: {}\n", text_of(*session, "language"));
    // "dark" here and "started" below are read directly, not through text_of, so a session has to
    // carry them as a boolean and a number.
    out += fmt::format("Theme: {}\n", (*session)["dark"].get<bool>() ? "dark" : "light");
    out += fmt::format("Program: {}\n", text_of(*session, "exe"));
    auto started = (*session)["started"].get<std::int64_t>();
    // Counted in seconds up to `now`, the report's own time. A start later than that, as after the
    // clock was set back, gives a negative number and the line is left out.
    auto seconds = std::chrono::system_clock::to_time_t(now) - started;
    if (seconds >= 0)
      out += fmt::format("Running for: {}\n", run_time(seconds));
  }
  if (analysis != nullptr) {
    out += fmt::format("CPU: {} {} ({} cores)\n", analysis->cpu, analysis->cpu_info.value_or(""),
                       analysis->cpu_count);
    out += fmt::format("OS (dump): {} {}\n", analysis->os, analysis->os_version.value_or(""));
  }
  if (const auto& state = context.app_state) {
    out += fmt::format("Downloads: {} ({} running), queues: {}\n", (*state)["downloads"].get<std::uint64_t>(),
                       (*state)["running"].get<std::uint64_t>(), (*state)["queues"].get<std::uint64_t>());
    std::string windows;
    for (const auto& id : (*state)["windows"])
      windows += (windows.empty() ? "" : ", ") + id.get<std::string>();
    out += fmt::format("Windows open: {}\n", windows);
    out += fmt::format("Display scale: {}\n", (*state)["scale"].get<float>());
  }
  // Lists the modules whose functions may show as offsets in the stacks; build_report's
  // names_missing tests the same list to decide on fetching symbols.
  if (analysis != nullptr && !analysis->modules_without_symbols.empty()) {
    std::string names;
    for (const auto& name : analysis->modules_without_symbols)
      names += (names.empty() ? "" : ", ") + name;
    out += fmt::format("No symbols for: {}\n", names);
  }
  out += "\n";
  if (analysis != nullptr) {
    write_thread_groups(out, *analysis, blamed);
    out += "-- Modules --\n";
    // The width of 14 includes the "0x", so addresses line up at twelve digits: 0x401000 prints as
    // 0x000000401000.
    for (const auto& module : analysis->modules)
      out += fmt::format("{:#014x}  {:<32} {:<16} {}\n", module.base, module.name,
                         module.version.value_or(""), module.debug_id.value_or(""));
  }
  return out;
}

Report write_report(const std::optional<std::filesystem::path>& dump_path, CrashKind kind,
                    CrashContext context, const std::filesystem::path& data_dir,
                    const std::vector<std::filesystem::path>& symbol_folders, const ReportSetting& setting) {
  auto logger = log::logger("tov_crash::report");
  std::optional<Analysis> analysis;
  // A dump that can't be read or analysed doesn't stop the report: it is written from the context
  // and the log alone.
  if (dump_path) {
    auto dump = read_dump(*dump_path);
    if (!dump) {
      logger->warn("crash report: the dump couldn't be read: {}", dump.error().message());
    } else if (auto analysed = analyze(*dump, symbol_folders)) {
      analysis = std::move(*analysed);
    }
  }
  // `input` points at the local context and analysis, so both may be moved into the report only
  // after the text and the signature have been taken from it.
  ReportInput input{kind, &context, analysis ? &*analysis : nullptr};
  std::optional<std::string> dump_name;
  if (dump_path)
    dump_name = dump_path->filename().string();

  Report report;
  report.text = mask_secrets(report_text(input, dump_name, log_tail(data_dir), setting.now), setting.mask);
  report.signature = signature(input);
  auto crashes = data_dir / "crashes";
  // The report takes the dump's name with another extension, which is also how clean_crash_folder
  // finds the report belonging to a dump.
  if (dump_path)
    report.report_path = std::filesystem::path(*dump_path).replace_extension("txt");
  else
    report.report_path = crashes / fmt::format("{}.txt", dump_file_stem(kind, setting.now));
  // With O_NOFOLLOW the open fails if the last part of the path is a symbolic link. Neither a
  // failed open nor a failed write is passed on: the caller still gets the whole text in the
  // returned Report.
  if (dump_path) {
    // The same dump reported again replaces its report.
    platform::UniqueFd fd(
        ::open(report.report_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd)
      (void)write_whole(fd.get(), report.text);
  } else if (auto file = create_dump_file(crashes, dump_file_stem(kind, setting.now), ".txt")) {
    // create_dump_file may have added a number to the stem, so the path it chose replaces the one
    // worked out above.
    report.report_path = file->path;
    (void)write_whole(file->fd.get(), report.text);
  }
  clean_crash_folder(crashes, setting.now);
  report.analysis = std::move(analysis);
  report.context = std::move(context);
  report.dump_path = dump_path;
  report.kind = kind;
  return report;
}

void clean_crash_folder(const std::filesystem::path& folder, std::chrono::system_clock::time_point now) {
  struct Entry {
    std::filesystem::path path;
    std::filesystem::file_time_type time;
  };
  std::vector<Entry> dumps;
  std::vector<Entry> reports;
  std::error_code ec;
  // The error_code form doesn't throw: a folder that is missing or can't be opened gives an empty
  // loop. Files that vanish while the folder is being read are skipped by the checks below.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec))
      continue;
    auto time = entry.last_write_time(ec);
    if (ec)
      continue;
    if (entry.path().extension() == ".dmp")
      dumps.push_back({entry.path(), time});
    else if (entry.path().extension() == ".txt")
      reports.push_back({entry.path(), time});
  }
  // File times are on the file clock, whose epoch may differ from the system clock's, so `now` is
  // carried over by its distance from the present. A `now` one hour ahead gives a file_now one
  // hour ahead.
  auto file_now = std::chrono::file_clock::now() + (now - std::chrono::system_clock::now());
  auto old = [&](const Entry& e) { return file_now - e.time > keep_for; };
  // Newest first, so that an index below keep_dumps means one of the dumps to keep. Of 12 recent
  // dumps, indexes 0 to 9 stay and 10 and 11 go, each with its report.
  std::sort(dumps.begin(), dumps.end(), [](const Entry& a, const Entry& b) { return a.time > b.time; });
  for (std::size_t i = 0; i < dumps.size(); ++i)
    if (i >= keep_dumps || old(dumps[i])) {
      std::filesystem::remove(dumps[i].path, ec);
      std::filesystem::remove(std::filesystem::path(dumps[i].path).replace_extension("txt"), ec);
    }
  // Goes by each report's own time, with or without a dump. Some may already have been removed
  // with their dump; removing a missing file only returns false.
  for (const auto& report : reports)
    if (old(report))
      std::filesystem::remove(report.path, ec);
}

} // namespace tov::crash
