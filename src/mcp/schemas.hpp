#pragma once
// The JSON Schemas (draft 2020-12) of the tools' argument records.
//
// Threads: pure functions; any thread.

#include <expected>
#include <string>
#include <string_view>

#include "mcp/rpc.hpp"

namespace tov::mcp {

Json list_args_schema();
Json add_args_schema();
Json ids_args_schema();
Json remove_args_schema();
// The schema of a tool without arguments.
Json no_args_schema();

// An argument record's schema must be an object of type "object", as the
// protocol's tool list requires; otherwise "Invalid input schema for
// `{record}`: {reason}".
std::expected<void, std::string> check_input_schema(std::string_view record, const Json& schema);

} // namespace tov::mcp
