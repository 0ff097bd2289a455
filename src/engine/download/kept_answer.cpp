/*
 * Compares the serialized addresses, then the age rounded down to whole seconds: 899.9 s counts as
 * 899 and fits, 900 does not.
 */
#include "engine/download/kept_answer.hpp"

namespace tov::download {

bool kept_answer_fits(const url::Url& asked, clock::Instant received, const url::Url& address,
                      clock::Instant now) {
  if (asked.serialize() != address.serialize())
    return false;
  const auto whole_seconds = std::chrono::floor<std::chrono::seconds>(now - received);
  return whole_seconds < k_kept_answer_age;
}

} // namespace tov::download
