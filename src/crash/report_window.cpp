/*
 * Runs the work behind the crash window and decides what the window shows and does.
 * start_report_job runs build_report on a thread of its own, which writes the report, fetches
 * missing symbols, writes it again and looks for a known issue, publishing each step through the
 * shared state's change(). headline, status_line, crash_buttons and dump_box_shown derive texts
 * and buttons from that state and don't alter it. act carries out a press through the effects it
 * is given and leaves its message in window.notice, which status_line can then show.
 */
#include "crash/report_window.hpp"

#include "base/log.hpp"
#include "base/runtime.hpp"
#include "base/thread.hpp"
#include "base/white_space.hpp"
#include "crash/fetch.hpp"
#include "crash/issue_link.hpp"
#include "engine/download/engine_context.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::crash {
namespace {

// Compared with the session's "install" text; a build whose text equals this gets no symbol
// download.
constexpr std::string_view from_source = "Built from source";

std::string session_text(const CrashContext& context, const char* key) {
  if (!context.session)
    return {};
  auto found = context.session->find(key);
  return found != context.session->end() && found->is_string() ? found->get<std::string>() : std::string();
}

// False for a report without an analysis, so a true answer also means that a dump was given and
// read.
bool names_missing(const Report& report) {
  return report.analysis && !report.analysis->modules_without_symbols.empty();
}

// Divides by 1024 * 1024 and asks for one decimal: 1572864 bytes are passed on as 1.5.
std::string mebibytes(std::uint64_t bytes) {
  return i18n::format_decimal(double(bytes) / 1048576.0, 1);
}

} // namespace

// The hooks run later and on another thread, so the lambdas hold copies of the folder, the sources
// and the settings, not references to these parameters.
ReportJobHooks network_hooks(const std::filesystem::path& data_dir, SymbolSource symbols,
                             IssueSearchSource issues, download::EngineSettings net) {
  ReportJobHooks hooks;
  hooks.fetch_symbols = [data_dir, symbols, net](Runtime& runtime, std::string_view version,
                                                 const FetchProgress& progress) -> Result<void> {
    auto context = download::EngineContext::create(runtime);
    if (!context)
      return std::unexpected(Error(context.error().message()));
    auto ended = runtime.block_on(fetch_symbols(download::with_context(net, *context), symbols, data_dir,
                                                std::string(version), progress));
    // Two results lie inside each other: the outer one fails when block_on couldn't finish the
    // work, the inner one is the fetch's own. Both reach the caller as one Result.
    return ended ? std::move(*ended) : std::unexpected(Error(ended.error().message()));
  };
  // A request that fails gives nullopt, the same as an answer without a match; no error text is
  // kept for the window.
  hooks.search = [issues](std::string_view signature) -> std::optional<FoundIssue> {
    auto answer = fetch_bytes({issue_search_address(issues, signature),
                               {{"Accept", std::string(issue_search_accept)}},
                               std::string(issue_search_agent),
                               {}});
    return answer ? choose_issue(*answer) : std::nullopt;
  };
  return hooks;
}

// Blocks until the network work is over, so it belongs on a worker thread. The first report is
// published before any of that work, so the user can read and send it while symbols are still
// being fetched.
void build_report(const ReportJob& job) {
  std::string version = session_text(job.context, "version");
  bool released = !version.empty() && session_text(job.context, "install") != from_source;
  auto write = [&] {
    auto report = write_report(job.dump, job.kind, job.context, job.data_dir,
                               symbol_folders(job.data_dir, job.context));
    job.state->change([&](ReportState& state) { state.report = report; });
    return report;
  };
  Report report = write();
  // What follows reaches the network from a runtime of the job's own;
  // without one the first report stays, and nothing tells of the rest.
  auto runtime = Runtime::create({.task_threads = 1, .blocking_threads = 1});
  if (!runtime) {
    log::logger("tov_crash::report")
        ->info("crash report: no symbols and no search: {}", runtime.error().message());
    return;
  }
  // The cheap tests come first, and the folder is looked at only when a fetch would be of use. A
  // failed fetch isn't fatal: the first report stays, and its error goes into the state.
  if (released && names_missing(report) && job.hooks.fetch_symbols &&
      !has_symbol_files(symbols_dir(job.data_dir, version), 3)) {
    job.state->change([](ReportState& state) { state.symbol_progress = {{0, std::nullopt}}; });
    auto fetched = job.hooks.fetch_symbols(
        **runtime, version, [&](std::uint64_t done, std::optional<std::uint64_t> total) {
          job.state->change([&](ReportState& state) { state.symbol_progress = {{done, total}}; });
        });
    // Cleared on success and failure alike, because status_line ranks progress above the found
    // issue, the search and the symbol error, and would go on showing it.
    job.state->change([](ReportState& state) { state.symbol_progress.reset(); });
    if (fetched) {
      // Analyses the dump again, now with the fetched symbols. names_missing held, so there is a
      // dump, and write_report puts the text in the same .txt instead of making a second one.
      report = write();
    } else {
      log::logger("tov_crash::report")
          ->warn("crash report: symbols not fetched: {}", fetched.error().message());
      job.state->change([&](ReportState& state) { state.symbols_error = fetched.error().message(); });
    }
  }
  // Comes after the rewrite, because the search takes its signature from the report in the state
  // at that moment.
  search_known_issue(*job.state, job.hooks);
  (*runtime)->stop();
}

// The job moves into the thread, which is detached, so nobody can wait for it. The Result tells
// only whether the thread started; later outcomes show up in the job's state.
Result<void> start_report_job(ReportJob job) {
  auto builder = tov::start_thread({}, [job = std::move(job)] { build_report(job); });
  if (!builder)
    return std::unexpected(builder.error());
  builder->detach();
  return {};
}

// Blocks the calling thread during the request. The signature is set only if this call made the
// claim, so an empty one means there is no report yet or another search is running.
void search_known_issue(SharedReportState& state, const ReportJobHooks& hooks) {
  if (!hooks.search)
    return;
  // Claimed in one locked step, so that two presses start one search.
  std::optional<std::string> signature;
  state.change([&](ReportState& s) {
    if (!s.report || s.searching)
      return;
    s.searching = true;
    signature = s.report->signature;
  });
  if (!signature)
    return;
  // Runs outside change(), so readers of the state aren't held up by the request. Afterwards the
  // flag and the result are set in one step, and no reader sees the search ended without its
  // outcome.
  auto found = hooks.search(*signature);
  state.change([&](ReportState& s) {
    s.searching = false;
    s.found = std::move(found);
  });
}

std::string_view headline(CrashKind kind, bool alive, bool thawed) {
  switch (kind) {
  case CrashKind::panic:
    return alive ? "Kestrun Download Manager hit an internal error"
                 : "Kestrun Download Manager closed unexpectedly";
  case CrashKind::freeze:
    return thawed ? "Kestrun Download Manager stopped responding for a while"
                  : "Kestrun Download Manager stopped responding";
  default:
    return "Kestrun Download Manager closed unexpectedly";
  }
}

// The first condition that holds wins: the notice from the last press, then symbol progress, the
// found issue, a running search and last the symbol error. A notice is kept in English and
// translated here.
std::optional<std::string> status_line(const ReportState& state, const std::optional<std::string>& notice) {
  if (notice)
    return std::string(i18n::tr(*notice));
  if (state.symbol_progress) {
    auto [done, total] = *state.symbol_progress;
    const std::string done_text = mebibytes(done);
    // The total may be unknown, as it is before the first progress call; a question mark then
    // takes its place.
    const std::string total_text = total ? mebibytes(*total) : std::string("?");
    return i18n::format_named(
        i18n::tr("Making the report readable: fetching the symbols ({done} of {total} MB)…"),
        {{"done", done_text}, {"total", total_text}});
  }
  if (state.found) {
    const std::string number = std::to_string(state.found->number);
    return i18n::format_named(i18n::tr("Already reported as issue #{number}: {title}"),
                              {{"number", number}, {"title", state.found->title}});
  }
  if (state.searching)
    return std::string(i18n::tr("Looking for this problem on GitHub…"));
  if (state.symbols_error)
    return std::string(i18n::tr("The symbols couldn't be fetched: some lines of the report show addresses "
                                "instead of names (the developers can still read them)."));
  return std::nullopt;
}

// An empty `restart` means no such button. A dead program can be restarted, a living one only
// while its window is still frozen; after a panic that left it running, or a freeze that thawed,
// there is nothing to restart.
CrashButtons crash_buttons(const CrashWindow& window, const ReportState& state, bool alive) {
  CrashButtons buttons;
  buttons.send = state.found ? "Open the reported issue" : "Send on GitHub";
  buttons.send_enabled = state.report.has_value();
  buttons.copy_enabled = state.report.has_value();
  if (!alive)
    buttons.restart = "Restart TOV";
  else if (window.kind == CrashKind::freeze && !window.thawed)
    buttons.restart = "End and restart TOV";
  return buttons;
}

// Asks the disk on each call, since clean_crash_folder may have removed the dump since the report
// was made. An error while asking counts as not there.
bool dump_box_shown(const ReportState& state) {
  std::error_code ec;
  return state.report && state.report->dump_path && std::filesystem::exists(*state.report->dump_path, ec);
}

// A note of white space only counts as none, and the report then goes out without the extra
// heading.
std::string text_to_hand_on(const Report& report, std::string_view note) {
  auto said = text::trim(note);
  if (said.empty())
    return report.text;
  return fmt::format("What I was doing:\n{}\n\n{}", said, report.text);
}

void act(CrashAction action, CrashWindow& window, const ReportState& state, bool alive,
         const CrashWindowEffects& effects, std::string_view repository) {
  if (action == CrashAction::close) {
    effects.close();
    return;
  }
  if (!state.report)
    return; // before the report only Close acts
  const Report& report = *state.report;
  switch (action) {
  case CrashAction::send:
    // An issue already exists, so no new form is opened: the text goes to the clipboard for a
    // comment, and no files are revealed.
    if (state.found) {
      effects.copy_text(text_to_hand_on(report, window.note));
      effects.open(state.found->html_url);
      window.notice = "The report is on your clipboard: paste it in a comment on the issue.";
      return;
    }
    effects.open(crash_issue_address(repository, report, text::trim(window.note)));
    effects.reveal(report.report_path);
    if (window.attach_dump && report.dump_path)
      effects.reveal(*report.dump_path);
    window.notice = "The form opened in your browser. Drag the report's file (and the .dmp, if you chose to) "
                    "into it, then submit.";
    log::logger("tov_crash::report")->info("crash report sent to the browser ({})", report.signature);
    return;
  case CrashAction::copy:
    effects.copy_text(text_to_hand_on(report, window.note));
    window.notice = "The report is on your clipboard.";
    return;
  case CrashAction::open_folder:
    effects.reveal(report.report_path);
    return;
  case CrashAction::restart:
    // Asks the same rule that offers the button, so a restart does nothing once it no longer
    // applies, such as when the window has thawed in the meantime.
    if (!crash_buttons(window, state, alive).restart)
      return;
    if (alive)
      effects.end_program();
    // The order matters: a program still alive is ended before a new one starts, and this window
    // closes last.
    effects.start_program();
    effects.close();
    return;
  // Handled at the top, before the check for a report; listed here so that the switch names each
  // action.
  case CrashAction::close:
    return;
  }
}

} // namespace tov::crash
