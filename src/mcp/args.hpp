#pragma once
// The tools' argument records, read from a call's arguments object: unknown
// members ignored, null standing for an absent optional text or number, a
// required member missing or a value of another type refused.
//
// Threads: plain data and pure functions; any thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/json_record.hpp"
#include "mcp/rpc.hpp"

namespace tov::mcp {

struct ListArgs {
  std::optional<std::string> status{};
  std::optional<std::string> search{};
  std::optional<std::uint64_t> limit{};
};

struct AddArgs {
  std::string url;
  std::optional<std::string> folder{};
  std::optional<std::string> file_name{};
  bool later = false;
};

struct IdsArgs {
  std::vector<std::uint64_t> ids;
};

struct RemoveArgs {
  std::vector<std::uint64_t> ids;
  bool delete_files = false;
};

// The record, or the invalid-parameters error "failed to deserialize
// parameters: …". `arguments` is an object, or null for a call without any.
template <class T> std::expected<T, RpcError> read_args(const Json& arguments);

} // namespace tov::mcp

template <> struct tov::json::Describe<tov::mcp::ListArgs> {
  using A = mcp::ListArgs;
  static constexpr std::string_view name = "ListArgs";
  static constexpr auto fields = std::tuple{
      json::field("status", &A::status),
      json::field("search", &A::search),
      json::field("limit", &A::limit),
  };
};

template <> struct tov::json::Describe<tov::mcp::AddArgs> {
  using A = mcp::AddArgs;
  static constexpr std::string_view name = "AddArgs";
  static constexpr auto fields = std::tuple{
      json::field("url", &A::url),
      json::field("folder", &A::folder),
      json::field("file_name", &A::file_name),
      json::field("later", &A::later).or_default(),
  };
};

template <> struct tov::json::Describe<tov::mcp::IdsArgs> {
  static constexpr std::string_view name = "IdsArgs";
  static constexpr auto fields = std::tuple{json::field("ids", &mcp::IdsArgs::ids)};
};

template <> struct tov::json::Describe<tov::mcp::RemoveArgs> {
  using A = mcp::RemoveArgs;
  static constexpr std::string_view name = "RemoveArgs";
  static constexpr auto fields = std::tuple{
      json::field("ids", &A::ids),
      json::field("delete_files", &A::delete_files).or_default(),
  };
};
