#include "ipc/error_answer.hpp"

namespace tov::ipc {

std::string error_answer_json(const ErrorAnswer& answer) {
  auto text = json::write(answer, json::Style::compact);
  return text ? std::move(*text) : std::string();
}

} // namespace tov::ipc
