#include "app/model/answers.hpp"

#include <cmath>
#include <limits>

#include "app/model/list_answer.hpp"

namespace tov::answers {
namespace {

template <class T> std::string compact(const T& answer) {
  auto text = json::write(answer, json::Style::compact);
  return text ? std::move(*text) : std::string();
}

} // namespace

std::string add_answer_text(const AddAnswer& answer) {
  return compact(answer);
}

std::string id_action_answer_text(const IdActionAnswer& answer) {
  return compact(answer);
}

std::string list_answer_text(const ListAnswer& answer) {
  return compact(answer);
}

std::uint64_t saturated_speed(double speed) {
  if (!(speed > 0))
    return 0;
  if (speed >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(speed);
}

} // namespace tov::answers
