/*
 * Writes the pending asks as JSON and applies a yes or no to asks named by id. The listing copies
 * each ask into a plain record, and the `Describe` specializations tell the JSON writer which
 * members go under which names.
 */
#include "app/core/requests/ask_answers.hpp"

#include "app/core/app/app.hpp"
#include "app/core/app/asks.hpp"
#include "app/model/answers.hpp"
#include "base/json_record.hpp"
#include "ipc/answer_records.hpp"

namespace tov::app {
namespace {

struct AskInfo {
  std::uint64_t id = 0;
  std::string kind;
  std::string text;
};

struct AsksList {
  std::vector<AskInfo> asks;
};

} // namespace
} // namespace tov::app

// Stands outside `tov::app` because a specialization must be declared in a namespace that encloses
// its template, and ahead of `asks_answer`, whose `json::write` call needs it.
template <> struct tov::json::Describe<tov::app::AskInfo> {
  static constexpr std::string_view name = "AskInfo";
  static constexpr auto fields = std::tuple{
      json::field("id", &app::AskInfo::id),
      json::field("kind", &app::AskInfo::kind),
      json::field("text", &app::AskInfo::text),
  };
};

template <> struct tov::json::Describe<tov::app::AsksList> {
  static constexpr std::string_view name = "AsksList";
  static constexpr auto fields = std::tuple{json::field("asks", &app::AsksList::asks)};
};

namespace tov::app {

std::string asks_answer(const App& app) {
  AsksList list;
  for (const Ask& ask : app.asks.pending)
    list.asks.push_back({ask.id, std::string(kind_name(ask.kind())), ask_text(ask)});
  // A question quotes file names and addresses as the list holds them.
  for (AskInfo& info : list.asks)
    ipc::make_texts_valid(info.text);
  auto text = json::write(list, json::Style::compact);
  // A list that cannot be written gives an empty text, not an error.
  return text ? std::move(*text) : std::string();
}

std::string answer_asks(App& app, std::string_view action, const std::vector<std::uint64_t>& ids) {
  answers::IdActionAnswer answer;
  // Any word other than "yes" counts as no.
  const Reply reply = action == "yes" ? Reply::yes : Reply::no;
  for (std::uint64_t id : ids) {
    // Ids are answered one by one, so one that is skipped does not hold up those after it.
    const AskOutcome outcome = answer_ask(app, id, {.reply = reply});
    if (outcome == AskOutcome::done || outcome == AskOutcome::declined)
      answer.done.push_back(id);
    else
      answer.skipped.push_back({id, std::string(outcome_text(outcome))});
  }
  return answers::id_action_answer_text(answer);
}

} // namespace tov::app
