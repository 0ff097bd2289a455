#include "app/model/answers.hpp"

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

} // namespace tov::answers
