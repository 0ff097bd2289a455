#include "app/model/answers.hpp"

#include <cmath>
#include <limits>
#include <type_traits>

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

std::string list_answer_text(const ListAnswer& answer, const DownloadSource& downloads) {
  json::Writer writer(json::Style::compact);
  writer.begin_object();
  json::detail::each_field<ListAnswer>([&](auto, const auto& f) {
    using F = std::remove_cvref_t<decltype(f)>;
    const auto& member = answer.*f.member;
    if (!f.should_write(member))
      return true;
    writer.key(f.key);
    if constexpr (std::is_same_v<typename F::value_type, std::vector<DownloadInfo>>) {
      writer.begin_array();
      downloads([&](const DownloadInfo& info) { json::write_to(writer, info); });
      writer.end_array();
    } else {
      F::codec_type::write(writer, member);
    }
    return true;
  });
  writer.end_object();
  auto text = std::move(writer).finish();
  return text ? std::move(*text) : std::string();
}

std::uint64_t saturated_speed(double speed) {
  if (!(speed > 0))
    return 0;
  if (speed >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(speed);
}

} // namespace tov::answers
