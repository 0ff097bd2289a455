#pragma once
// The JSON Schemas (draft 2020-12) of the tools' argument records.
//
// Threads: pure functions; any thread.

#include "mcp/rpc.hpp"

namespace tov::mcp {

Json list_args_schema();
Json add_args_schema();
Json ids_args_schema();
Json remove_args_schema();
// The schema of a tool without arguments.
Json no_args_schema();

} // namespace tov::mcp
