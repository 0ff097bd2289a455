#include "app/model/answers.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

#include "app/model/list_answer.hpp"

namespace tov::answers {
namespace {

// Downloads written by one writer before their text joins the answer.
constexpr std::size_t k_batch = 64;
// The size of the last list answer, for the room the next one takes.
std::atomic<std::size_t> g_last_list_size{0};

template <class T> std::string compact(const T& answer) {
  auto text = json::write(answer, json::Style::compact);
  return text ? std::move(*text) : std::string();
}

// An outside text that is not UTF-8 is answered with its bad bytes replaced.
template <class T> std::string compact_valid(T answer) {
  ipc::make_texts_valid(answer);
  return compact(answer);
}

} // namespace

std::string add_answer_text(const AddAnswer& answer) {
  return compact(answer);
}

std::string id_action_answer_text(const IdActionAnswer& answer) {
  return compact_valid(answer);
}

std::string list_answer_text(const ListAnswer& answer) {
  return compact_valid(answer);
}

std::string list_answer_text(const ListAnswer& answer, const DownloadSource& downloads) {
  // The frame with its downloads standing empty, then the downloads written a
  // few dozen at a time into room taken once: a long list's text is not
  // copied as it grows.
  std::string frame;
  if (answer.downloads.empty()) {
    frame = list_answer_text(answer);
  } else {
    ListAnswer without = answer;
    without.downloads.clear();
    frame = list_answer_text(without);
  }
  constexpr std::string_view k_empty_downloads = "{\"downloads\":[]";
  if (!frame.starts_with(k_empty_downloads))
    return {};
  const std::size_t open = k_empty_downloads.size() - 1;

  std::string out;
  const std::size_t last = g_last_list_size.load(std::memory_order_relaxed);
  out.reserve(std::max(frame.size(), last + last / 8));
  out.append(frame, 0, open);
  bool failed = false;
  bool first = true;
  std::size_t in_batch = 0;
  std::optional<json::Writer> batch;
  auto flush = [&] {
    batch->end_array();
    auto text = std::move(*batch).finish();
    batch.reset();
    in_batch = 0;
    if (!text) {
      failed = true;
      return;
    }
    // "[a,b]": the elements without the brackets.
    if (!first)
      out += ',';
    out.append(*text, 1, text->size() - 2);
    first = false;
  };
  downloads([&](const DownloadInfo& info) {
    if (failed)
      return;
    if (!batch) {
      batch.emplace(json::Style::compact);
      batch->begin_array();
    }
    if (ipc::texts_valid(info)) {
      json::write_to(*batch, info);
    } else {
      DownloadInfo valid = info;
      ipc::make_texts_valid(valid);
      json::write_to(*batch, valid);
    }
    if (++in_batch == k_batch)
      flush();
  });
  if (batch && !failed)
    flush();
  if (failed)
    return {}; // as the writer of the whole text: the empty text
  out.append(frame, open);
  g_last_list_size.store(out.size(), std::memory_order_relaxed);
  return out;
}

std::uint64_t saturated_speed(double speed) {
  if (!(speed > 0))
    return 0;
  if (speed >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(speed);
}

} // namespace tov::answers
