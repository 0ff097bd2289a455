/*
 * Reads a call's JSON arguments into a tool's record, or gives an invalid-parameters error that
 * carries the reader's message.
 */
#include "mcp/args.hpp"

#include "base/json_value.hpp"

namespace tov::mcp {

inline constexpr std::string_view k_failed_to_read = "failed to deserialize parameters: ";

template <class T> std::expected<T, RpcError> read_args(const Json& arguments) {
  // Null is read as an empty object, so a record of optional fields succeeds while one with a
  // required field is still refused.
  static const Json k_empty = Json::object();
  // Both sides are lvalues, so the arguments are not copied.
  const Json& given = arguments.is_null() ? k_empty : arguments;
  auto read = json::read_value<T>(given);
  if (!read)
    return std::unexpected(RpcError{rpc_code::invalid_params,
                                    std::string(k_failed_to_read) + read.error().message(), std::nullopt});
  return std::move(*read);
}

// The template's body is visible only here: a new record type needs its own line or its callers
// won't link.
template std::expected<ListArgs, RpcError> read_args<ListArgs>(const Json&);
template std::expected<AddArgs, RpcError> read_args<AddArgs>(const Json&);
template std::expected<IdsArgs, RpcError> read_args<IdsArgs>(const Json&);
template std::expected<RemoveArgs, RpcError> read_args<RemoveArgs>(const Json&);

} // namespace tov::mcp
