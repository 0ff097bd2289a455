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

namespace tov::answers {

struct AddAnswer {
  std::optional<std::uint64_t> id; // none while the download is prepared (left out, never null)
  bool pending = false;            // added later, by background work
  friend bool operator==(const AddAnswer&, const AddAnswer&) = default;
};

struct Skipped {
  std::uint64_t id = 0; // as given in the request
  std::string why;
  friend bool operator==(const Skipped&, const Skipped&) = default;
};

// The ids in request order; an id given twice is handled, and listed, twice.
struct IdActionAnswer {
  std::vector<std::uint64_t> done;
  std::vector<Skipped> skipped;
  friend bool operator==(const IdActionAnswer&, const IdActionAnswer&) = default;
};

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

template <> struct tov::json::Describe<tov::answers::Skipped> {
  static constexpr std::string_view name = "Skipped";
  static constexpr auto fields = std::tuple{
      json::field("id", &answers::Skipped::id),
      json::field("why", &answers::Skipped::why),
  };
};

template <> struct tov::json::Describe<tov::answers::IdActionAnswer> {
  static constexpr std::string_view name = "IdActionAnswer";
  static constexpr auto fields = std::tuple{
      json::field("done", &answers::IdActionAnswer::done),
      json::field("skipped", &answers::IdActionAnswer::skipped),
  };
};
