/*
 * Keeps the application's pending questions and notices in one queue and turns an answer into the
 * action it asks for. file_ask gives each entry an id and the variant's index fixes its kind.
 * answer_ask takes the entry out by id, then hands a Yes to the matching carry_out function, which
 * reports how it went. Notices raised on other threads enter through take_queued_notices. Headless
 * mode drains the queue with answer_all_without_window, which uses the same answer_ask as the
 * other callers. All of it works on app.asks without a lock, so it belongs on the App's own
 * thread.
 */
#include "app/core/app/asks.hpp"

#include <algorithm>

#include "app/core/actions/confirm.hpp"
#include "app/core/actions/duplicate_rule.hpp"
#include "app/core/app/app.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"

namespace tov::app {
namespace {

// Duplicate questions queue: each names a request that must not be lost. A
// notice replaces the one still shown, so that one OK closes what is there.
bool one_slot(AskKind kind) {
  return kind != AskKind::duplicate;
}

// Joins several lambdas into one visitor for std::visit. An alternative added to AskData that no
// lambda here accepts stops the build instead of being passed over.
template <class... F> struct Overloads : F... { using F::operator()...; };

} // namespace

std::string_view kind_name(AskKind kind) {
  switch (kind) {
  case AskKind::remove:
    return "remove";
  case AskKind::redownload:
    return "redownload";
  case AskKind::delete_queue:
    return "delete-queue";
  case AskKind::delete_category:
    return "delete-category";
  case AskKind::notice:
    return "notice";
  case AskKind::limit_notice:
    return "limit-notice";
  case AskKind::duplicate:
    return "duplicate";
  }
  return "ask";
}

std::string_view outcome_text(AskOutcome outcome) {
  switch (outcome) {
  case AskOutcome::done:
    return "done";
  case AskOutcome::declined:
    return "declined: nothing changed";
  case AskOutcome::stale:
    return "what was asked about has changed since: nothing changed";
  case AskOutcome::unknown:
    return "no such question: answered already or replaced";
  }
  return "unknown";
}

AskId file_ask(App& app, AskData data) {
  Asks& asks = app.asks;
  // The cast holds only while AskKind lists its values in AskData's order: Notice is alternative 4
  // and AskKind::notice is 4.
  const auto kind = static_cast<AskKind>(data.index());
  // With notice 3 and duplicate 4 pending, a new notice 5 leaves 4 and 5; an answer to 3 then gets
  // `unknown`.
  if (one_slot(kind))
    std::erase_if(asks.pending, [&](const Ask& ask) { return ask.kind() == kind; });
  // Ids count up and are not reused, so a late answer can't hit a newer ask.
  const AskId id = asks.next_id++;
  asks.pending.push_back(Ask{id, std::move(data)});
  return id;
}

// The pointer leads into the deque: don't keep it across a call that files, answers or drops asks,
// since an erase can leave it dangling.
Ask* find_ask(App& app, AskId id) {
  auto at = std::ranges::find(app.asks.pending, id, &Ask::id);
  return at == app.asks.pending.end() ? nullptr : &*at;
}

Ask* first_ask(App& app, AskKind kind) {
  auto at = std::ranges::find_if(app.asks.pending, [&](const Ask& ask) { return ask.kind() == kind; });
  return at == app.asks.pending.end() ? nullptr : &*at;
}

const Ask* first_ask(const App& app, AskKind kind) {
  // The cast is sound because the other overload only reads, and the result is const again.
  return first_ask(const_cast<App&>(app), kind);
}

bool has_ask(const App& app, AskKind kind) {
  return first_ask(app, kind) != nullptr;
}

AskOutcome answer_ask(App& app, AskId id, const AskAnswer& answer) {
  auto at = std::ranges::find(app.asks.pending, id, &Ask::id);
  if (at == app.asks.pending.end())
    return AskOutcome::unknown;
  // Out of the queue first: carrying it out may file new asks (notices).
  Ask ask = std::move(*at);
  app.asks.pending.erase(at);
  // A notice asks nothing: any answer means it was seen.
  if (ask.kind() == AskKind::notice || ask.kind() == AskKind::limit_notice)
    return AskOutcome::done;
  // Closing the window counts as No. The ask is already out of the queue, so a declined question
  // can't be answered again.
  if (answer.reply != Reply::yes)
    return AskOutcome::declined;
  return std::visit(
      Overloads{
          [&](RemoveRequest& request) {
            // A box the answer leaves empty keeps its filed value: filed true stays true with no
            // value, and becomes false only when the answer says false.
            request.delete_files = answer.delete_files.value_or(request.delete_files);
            request.dont_ask_again = answer.dont_ask.value_or(request.dont_ask_again);
            return carry_out_removal(app, request);
          },
          [&](RedownloadAsk& redownload) { return carry_out_redownload(app, redownload); },
          [&](DeleteQueueAsk& queue) { return carry_out_delete_queue(app, queue); },
          [&](DeleteCategoryRequest& request) {
            request.remove_downloads = answer.remove_downloads.value_or(request.remove_downloads);
            return carry_out_delete_category(app, request);
          },
          [](Notice&) { return AskOutcome::done; },
          [](LimitNotice&) { return AskOutcome::done; },
          [&](DuplicateAsk& duplicate) {
            return carry_out_duplicate(app, duplicate, answer.duplicate_choice.value_or(duplicate.choice));
          },
      },
      ask.data);
}

void show_notice(App& app, Notice notice) {
  file_ask(app, std::move(notice));
}

std::optional<Notice> newest_notice(const App& app) {
  // Searched from the back, where the latest filed ask stands; the caller gets a copy that
  // outlives the ask.
  for (auto at = app.asks.pending.rbegin(); at != app.asks.pending.rend(); ++at)
    if (const auto* notice = std::get_if<Notice>(&at->data))
      return *notice;
  return std::nullopt;
}

void drop_asks(App& app, AskKind kind) {
  std::erase_if(app.asks.pending, [&](const Ask& ask) { return ask.kind() == kind; });
}

void drop_notices(App& app) {
  drop_asks(app, AskKind::notice);
}

void take_queued_notices(App& app) {
  if (!app.queued_notices)
    return;
  // Each goes through file_ask, so the one-slot rule applies here too: of three queued notices,
  // the last stays pending.
  for (Notice& notice : app.queued_notices->take_all())
    show_notice(app, std::move(notice));
}

AskAnswer answer_without_window(const Ask& ask) {
  switch (ask.kind()) {
  case AskKind::notice:
  case AskKind::limit_notice:
    return AskAnswer{.reply = Reply::closed};
  // A kind added later lands here and is carried out unless it gets a case above.
  default:
    // Only a caller of the channel runs a command without a window: it has
    // asked for this already.
    return AskAnswer{.reply = Reply::yes};
  }
}

std::vector<AskReport> answer_all_without_window(App& app) {
  std::vector<AskReport> reports;
  // Carrying out an answer may file more asks (a notice): answered too.
  while (!app.asks.pending.empty()) {
    const Ask& ask = app.asks.pending.front();
    // Id, kind and text are copied before answering, because answer_ask erases the entry and `ask`
    // then refers to nothing. The log line below therefore reads only the report.
    AskReport report{ask.id, ask.kind(), AskOutcome::unknown, ask_text(ask)};
    report.outcome = answer_ask(app, ask.id, answer_without_window(ask));
    log::logger("tolvane::asks")
        ->info("{} {}: \"{}\" answered without a window: {}", kind_name(report.kind), report.id, report.text,
               outcome_text(report.outcome));
    reports.push_back(std::move(report));
  }
  return reports;
}

std::string ask_text(const Ask& ask) {
  return std::visit(Overloads{
                        [](const RemoveRequest& request) { return removal_question(request); },
                        [](const RedownloadAsk& redownload) { return redownload.message; },
                        [](const DeleteQueueAsk& queue) { return queue.message; },
                        [](const DeleteCategoryRequest& request) { return category_question(request); },
                        [](const Notice& notice) { return notice.message; },
                        [](const LimitNotice& limit) { return limit.reached + "\n" + limit.resume; },
                        [](const DuplicateAsk& duplicate) {
                          return std::string(i18n::tr("This address is already in the list of downloads:")) +
                                 "\n" + duplicate.existing_name;
                        },
                    },
                    ask.data);
}

} // namespace tov::app
