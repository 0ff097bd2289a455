#include "ipc/error_answer.hpp"

#include "ipc/answer_records.hpp"

namespace tov::ipc {

std::string error_answer_json(const ErrorAnswer& answer) {
  // A sentence can quote a name or a folder as the file system holds it.
  ErrorAnswer valid = answer;
  make_texts_valid(valid.error);
  if (valid.code)
    make_texts_valid(*valid.code);
  auto text = json::write(valid, json::Style::compact);
  return text ? std::move(*text) : std::string();
}

} // namespace tov::ipc
