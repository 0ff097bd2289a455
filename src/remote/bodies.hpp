#pragma once
// The request bodies of the POST routes and the torrent upload's query, and
// the plain-text refusals of their readers.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_record.hpp"
#include "remote/answers.hpp"

namespace tov::remote {

inline constexpr std::size_t k_body_limit = 2'097'152;
inline constexpr std::size_t k_torrent_limit = 10'485'760;

struct ActBody {
  std::string action;
  std::vector<std::uint64_t> ids;
};

struct AddBody {
  std::string url;
  std::optional<std::string> category;
  std::optional<std::string> queue;
  bool start = false;
};

struct PairBody {
  std::string code;
  std::string name;
};

struct QueueBody {
  std::string name;
  bool start = false;
};

struct TorrentQuery {
  std::optional<std::string> category;
  std::optional<std::string> queue;
  bool start = false;
};

// Whether the content type is application/json or application/*+json.
bool is_json_type(std::string_view content_type);

// The 415 refusal for a body of another type.
Response not_json_type();
// The 413 refusal for a body over its limit.
Response body_too_large();

template <class T> std::expected<T, Response> read_json_body(std::string_view body);

// The query part of a target ("a=1&b=2"), empty when none.
std::string_view query_of(std::string_view target);
std::expected<TorrentQuery, Response> read_torrent_query(std::string_view query);
// The one "lang" value of the page texts route; empty when none.
std::expected<std::string, Response> read_lang_query(std::string_view query);

} // namespace tov::remote

template <> struct tov::json::Describe<tov::remote::ActBody> {
  static constexpr std::string_view name = "ActBody";
  static constexpr auto fields =
      std::tuple{json::field("action", &remote::ActBody::action), json::field("ids", &remote::ActBody::ids)};
};
template <> struct tov::json::Describe<tov::remote::AddBody> {
  static constexpr std::string_view name = "AddBody";
  static constexpr auto fields = std::tuple{
      json::field("url", &remote::AddBody::url),
      json::field("category", &remote::AddBody::category).or_default(),
      json::field("queue", &remote::AddBody::queue).or_default(),
      json::field("start", &remote::AddBody::start).or_default(),
  };
};
template <> struct tov::json::Describe<tov::remote::PairBody> {
  static constexpr std::string_view name = "PairBody";
  static constexpr auto fields = std::tuple{json::field("code", &remote::PairBody::code),
                                            json::field("name", &remote::PairBody::name).or_default()};
};
template <> struct tov::json::Describe<tov::remote::QueueBody> {
  static constexpr std::string_view name = "QueueBody";
  static constexpr auto fields = std::tuple{json::field("name", &remote::QueueBody::name),
                                            json::field("start", &remote::QueueBody::start)};
};
