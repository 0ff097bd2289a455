/*
 * Pairs plain structs with Describe specialisations that tie each JSON member name to a struct
 * member. ListedAnswer is the root and holds the other three records in vectors, so their
 * descriptions are needed to read it. The structs must come first, because the field tuples take
 * pointers to their members.
 */
#pragma once
// The running program's answer to the "list" query, as the assistant server
// reads it: the downloads and the total speed; the queues, categories and
// free space are read (a malformed one makes the answer unreadable) and not
// used.
//
// Threads: plain data; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_record.hpp"
#include "base/json_value.hpp"

namespace tov::mcp {

// Numbers without a value in the answer stay apart from zero only where the member is optional: an
// empty size is not a size of 0.
struct ListedDownload {
  std::uint64_t id = 0;
  std::string file;
  std::string url;
  std::string path;
  std::string status;
  std::optional<std::uint64_t> size;
  std::uint64_t downloaded = 0;
  std::uint64_t speed = 0;
  std::optional<std::string> added;
  std::string category;
  std::optional<std::string> error;
};

struct ListedQueue {
  std::string name;
  bool running = false;
  std::vector<std::uint64_t> ids;
};

struct ListedCategory {
  std::string key;
  std::string name;
};

struct ListedAnswer {
  std::vector<ListedDownload> downloads;
  std::uint64_t speed = 0;
  std::vector<ListedQueue> queues;
  std::vector<ListedCategory> categories;
  std::optional<std::uint64_t> free;
};

} // namespace tov::mcp

// The specialisations stand outside tov::mcp because a template may only be specialised in a
// namespace that encloses it. The quoted names are the wire format: renaming a struct member
// breaks the build here, while a changed string compiles and no longer matches the answer.
template <> struct tov::json::Describe<tov::mcp::ListedDownload> {
  using D = mcp::ListedDownload;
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
      json::field("error", &D::error),
  };
};

template <> struct tov::json::Describe<tov::mcp::ListedQueue> {
  using Q = mcp::ListedQueue;
  static constexpr std::string_view name = "QueueInfo";
  static constexpr auto fields = std::tuple{
      json::field("name", &Q::name),
      json::field("running", &Q::running),
      json::field("ids", &Q::ids),
  };
};

template <> struct tov::json::Describe<tov::mcp::ListedCategory> {
  using C = mcp::ListedCategory;
  static constexpr std::string_view name = "CategoryInfo";
  static constexpr auto fields = std::tuple{
      json::field("key", &C::key),
      json::field("name", &C::name),
  };
};

// A member added to the struct has no JSON counterpart until it is also listed in this tuple.
template <> struct tov::json::Describe<tov::mcp::ListedAnswer> {
  using L = mcp::ListedAnswer;
  static constexpr std::string_view name = "ListAnswer";
  static constexpr auto fields = std::tuple{
      json::field("downloads", &L::downloads),
      json::field("speed", &L::speed),
      json::field("queues", &L::queues).or_default(),
      json::field("categories", &L::categories).or_default(),
      json::field("free", &L::free),
  };
};
