#pragma once
// The answer to the status query "list": every download, the total speed,
// the queues, the categories and the free space, as compact JSON.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_record.hpp"

namespace tov::answers {

struct DownloadInfo {
  std::uint64_t id = 0;
  std::string file;
  std::string url; // never with a password
  std::string path;
  std::string status;
  std::optional<std::uint64_t> size;
  std::uint64_t downloaded = 0;
  std::uint64_t speed = 0;
  std::optional<std::string> added;
  std::string category;
  std::optional<std::string> error; // left out when none
  friend bool operator==(const DownloadInfo&, const DownloadInfo&) = default;
};

struct QueueInfo {
  std::string name;
  bool running = false;
  std::vector<std::uint64_t> ids;
  friend bool operator==(const QueueInfo&, const QueueInfo&) = default;
};

struct CategoryInfo {
  std::string key;
  std::string name;
  friend bool operator==(const CategoryInfo&, const CategoryInfo&) = default;
};

struct ListAnswer {
  std::vector<DownloadInfo> downloads;
  std::uint64_t speed = 0;
  std::vector<QueueInfo> queues;
  std::vector<CategoryInfo> categories;
  std::optional<std::uint64_t> free; // null while unknown
  friend bool operator==(const ListAnswer&, const ListAnswer&) = default;
};

// Bytes per second as a whole number: negative or not a number gives 0, too
// large the largest value.
std::uint64_t saturated_speed(double speed);

// The empty text when it cannot be written.
std::string list_answer_text(const ListAnswer& answer);

} // namespace tov::answers

template <> struct tov::json::Describe<tov::answers::DownloadInfo> {
  using D = answers::DownloadInfo;
  static constexpr std::string_view name = "DownloadInfo";
  static constexpr auto fields = std::tuple{
      json::field("id", &D::id),
      json::field("file", &D::file),
      json::field("url", &D::url),
      json::field("path", &D::path),
      json::field("status", &D::status),
      json::field("size", &D::size),
      json::field("downloaded", &D::downloaded),
      json::field("speed", &D::speed),
      json::field("added", &D::added),
      json::field("category", &D::category),
      json::field("error", &D::error).write_if_present(),
  };
};

template <> struct tov::json::Describe<tov::answers::QueueInfo> {
  using Q = answers::QueueInfo;
  static constexpr std::string_view name = "QueueInfo";
  static constexpr auto fields = std::tuple{
      json::field("name", &Q::name),
      json::field("running", &Q::running),
      json::field("ids", &Q::ids),
  };
};

template <> struct tov::json::Describe<tov::answers::CategoryInfo> {
  using C = answers::CategoryInfo;
  static constexpr std::string_view name = "CategoryInfo";
  static constexpr auto fields = std::tuple{
      json::field("key", &C::key),
      json::field("name", &C::name),
  };
};

template <> struct tov::json::Describe<tov::answers::ListAnswer> {
  using L = answers::ListAnswer;
  static constexpr std::string_view name = "ListAnswer";
  static constexpr auto fields = std::tuple{
      json::field("downloads", &L::downloads), json::field("speed", &L::speed),
      json::field("queues", &L::queues),       json::field("categories", &L::categories),
      json::field("free", &L::free),
  };
};
