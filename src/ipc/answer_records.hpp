#pragma once
// The records the running program answers channel requests with, as the
// program writes them and its clients (the console, the assistant server)
// read them: the download list of the query "list", and the outcome of an
// action on download ids.
//
// Their texts come from outside (file names and folders as the file system
// holds them, server messages), so they may hold bytes that are not UTF-8:
// an answer carries such a text with those bytes replaced, never not at all.
//
// Threads: plain data; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_record.hpp"

namespace tov::ipc {

struct DownloadInfo {
  std::uint64_t id = 0;
  std::string file;
  std::string url; // never with a password
  std::string path;
  std::string status;
  std::optional<std::uint64_t> size;
  std::uint64_t downloaded = 0;
  std::uint64_t speed = 0;
  std::optional<std::string> added; // local time, "Dec 29 11:40:56 2026"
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

// Readers take a list without queues or categories (an older program's).
struct ListAnswer {
  std::vector<DownloadInfo> downloads;
  std::uint64_t speed = 0;
  std::vector<QueueInfo> queues;
  std::vector<CategoryInfo> categories;
  std::optional<std::uint64_t> free; // null while unknown
  friend bool operator==(const ListAnswer&, const ListAnswer&) = default;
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

// Whether every text of the record is valid UTF-8.
bool texts_valid(const DownloadInfo& info);

// Each text of the record with its ill-formed sequences replaced by U+FFFD.
void make_texts_valid(std::string& text);
void make_texts_valid(DownloadInfo& info);
void make_texts_valid(ListAnswer& answer);
void make_texts_valid(IdActionAnswer& answer);

} // namespace tov::ipc

template <> struct tov::json::Describe<tov::ipc::DownloadInfo> {
  using D = ipc::DownloadInfo;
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
      json::field("category", &D::category).or_default(),
      json::field("error", &D::error).write_if_present(),
  };
};

template <> struct tov::json::Describe<tov::ipc::QueueInfo> {
  using Q = ipc::QueueInfo;
  static constexpr std::string_view name = "QueueInfo";
  static constexpr auto fields = std::tuple{
      json::field("name", &Q::name),
      json::field("running", &Q::running),
      json::field("ids", &Q::ids),
  };
};

template <> struct tov::json::Describe<tov::ipc::CategoryInfo> {
  using C = ipc::CategoryInfo;
  static constexpr std::string_view name = "CategoryInfo";
  static constexpr auto fields = std::tuple{
      json::field("key", &C::key),
      json::field("name", &C::name),
  };
};

template <> struct tov::json::Describe<tov::ipc::ListAnswer> {
  using L = ipc::ListAnswer;
  static constexpr std::string_view name = "ListAnswer";
  static constexpr auto fields = std::tuple{
      json::field("downloads", &L::downloads),
      json::field("speed", &L::speed),
      json::field("queues", &L::queues).or_default(),
      json::field("categories", &L::categories).or_default(),
      json::field("free", &L::free),
  };
};

template <> struct tov::json::Describe<tov::ipc::Skipped> {
  static constexpr std::string_view name = "Skipped";
  static constexpr auto fields = std::tuple{
      json::field("id", &ipc::Skipped::id),
      json::field("why", &ipc::Skipped::why),
  };
};

template <> struct tov::json::Describe<tov::ipc::IdActionAnswer> {
  static constexpr std::string_view name = "IdActionAnswer";
  static constexpr auto fields = std::tuple{
      json::field("done", &ipc::IdActionAnswer::done),
      json::field("skipped", &ipc::IdActionAnswer::skipped),
  };
};
