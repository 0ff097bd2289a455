#pragma once
// Two answers of the automation channel and the remote control, as compact
// JSON: to an add request, and to an action on a list of download ids.
// Errors of either request are answered with ipc::ErrorAnswer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_record.hpp"
#include "ipc/answer_records.hpp"

namespace tov::answers {

struct AddAnswer {
  std::optional<std::uint64_t> id; // none while the download is prepared (left out, never null)
  bool pending = false;            // added later, by background work
  friend bool operator==(const AddAnswer&, const AddAnswer&) = default;
};

using ipc::IdActionAnswer;
using ipc::Skipped;

// Why an id was skipped.
inline constexpr std::string_view k_no_such_download = "no such download";
inline constexpr std::string_view k_already_running = "already running";
inline constexpr std::string_view k_pause_first = "running: pause it first";
inline constexpr std::string_view k_not_running = "not running";
inline constexpr std::string_view k_complete = "complete";

// {"id":7,"pending":false} / {"pending":true}; the empty text when it cannot
// be written.
std::string add_answer_text(const AddAnswer& answer);
// {"done":[3],"skipped":[{"id":9,"why":"no such download"}]}; the empty text
// when it cannot be written.
std::string id_action_answer_text(const IdActionAnswer& answer);

} // namespace tov::answers

template <> struct tov::json::Describe<tov::answers::AddAnswer> {
  static constexpr std::string_view name = "AddAnswer";
  static constexpr auto fields = std::tuple{
      json::field("id", &answers::AddAnswer::id).write_if_present(),
      json::field("pending", &answers::AddAnswer::pending),
  };
};
