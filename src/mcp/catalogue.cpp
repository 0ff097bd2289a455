/*
 * Builds the table that maps each tool name to its description and the function that runs it.
 * Tools with an argument record go through one template, which checks the schema, assembles the
 * description and wraps the operation so that JSON is read into the record before it runs. The
 * tool without arguments is put together by hand. The schema shown to the assistant and the record
 * read from its call are separate definitions, so a changed field has to be changed in both.
 */
#include "mcp/catalogue.hpp"

#include <cstdio>
#include <cstdlib>

#include "mcp/add_tool.hpp"
#include "mcp/args.hpp"
#include "mcp/id_tools.hpp"
#include "mcp/list_tool.hpp"
#include "mcp/schemas.hpp"

namespace tov::mcp {
namespace {

constexpr std::string_view k_id_answer = "Answers {\"done\": [ids], \"skipped\": [{\"id\", \"why\"}]}.";

// Three states, because a hint left out differs from one set to false: `open` writes no key at
// all.
enum class Hint : std::uint8_t { no, yes, open };

struct Hints {
  Hint read_only = Hint::open;
  Hint destructive = Hint::open;
  Hint idempotent = Hint::open;
  Hint open_world = Hint::open;
};

// With read_only yes and open_world no, the result is {"readOnlyHint": true, "openWorldHint":
// false}, and the other two keys are absent.
Json annotations(Hints hints) {
  Json out = Json::object();
  auto put = [&](const char* key, Hint hint) {
    if (hint != Hint::open)
      out[key] = hint == Hint::yes;
  };
  put("readOnlyHint", hints.read_only);
  put("destructiveHint", hints.destructive);
  put("idempotentHint", hints.idempotent);
  put("openWorldHint", hints.open_world);
  return out;
}

// The schemas are ours and always pass; a change that broke one would
// otherwise reach every assistant as a tool list it refuses.
void require_object_schema(std::string_view record, const Json& schema) {
  // Runs while the catalogue is being built, so a bad schema ends the process before any tool can
  // be called.
  if (auto checked = check_input_schema(record, schema); !checked) {
    std::fputs((checked.error() + "\n").c_str(), stderr);
    std::abort();
  }
}

// A tool whose operation takes the record `Args`.
template <class Args>
ToolEntry entry(std::string_view name, std::string_view text, const Json& schema, Hints hints,
                RunOutcome (*operation)(const SharedChannelCall&, const Args&)) {
  require_object_schema(json::Describe<Args>::name, schema);
  Json description = {
      {"name", name}, {"description", text}, {"inputSchema", schema}, {"annotations", annotations(hints)}};
  // Captures the function pointer by value, so the callable stays valid after entry() returns.
  auto call = [operation](const SharedChannelCall& channel_call,
                          const Json& arguments) -> std::expected<RunOutcome, RpcError> {
    // Arguments that don't fit the record end here as the outer error, and the operation isn't
    // run.
    auto args = read_args<Args>(arguments);
    if (!args)
      return std::unexpected(std::move(args).error());
    // The outcome is wrapped whole: a tool that fails still gives an outer value, with the failure
    // text inside it.
    return operation(channel_call, *args);
  };
  return ToolEntry{std::move(description), std::move(call)};
}

} // namespace

ToolCatalogue tool_catalogue() {
  // Shared by the pause and resume tools, which take the same record.
  const Json ids_schema = ids_args_schema();
  ToolCatalogue tools;
  auto add = [&](ToolEntry tool) {
    // Copied out before `tool` is moved into the map. emplace keeps the existing entry on an equal
    // name, so each tool needs a name of its own.
    std::string name = tool.description["name"].get<std::string>();
    tools.emplace(std::move(name), std::move(tool));
  };
  add(entry<ListArgs>(
      "list_downloads",
      "Lists Tolvane's downloads, newest first: id, file, url, path, status (Queued, Downloading, Stopped, "
      "Complete or Error), size and downloaded (bytes; size null while unknown), speed (bytes per second), "
      "when "
      "it was added and, for a failed one, why (error); with the total speed and how many match.",
      list_args_schema(), {.read_only = Hint::yes, .open_world = Hint::no}, &list_downloads));
  add(entry<AddArgs>("add_download",
                     "Adds a download to Tolvane and starts it (or only queues it, with later). If the list "
                     "already has the address, the app asks the user what to do.",
                     add_args_schema(),
                     {.read_only = Hint::no, .destructive = Hint::no, .open_world = Hint::yes},
                     &add_download));
  // open_world stays open here, so these tools' annotations carry no "openWorldHint".
  Hints id_hints{.read_only = Hint::no, .destructive = Hint::no, .idempotent = Hint::yes};
  add(entry<IdsArgs>("pause_downloads", "Pauses running downloads by id. " + std::string(k_id_answer),
                     ids_schema, id_hints, &pause_downloads));
  add(entry<IdsArgs>("resume_downloads",
                     "Starts or resumes stopped, queued or failed downloads by id. " +
                         std::string(k_id_answer),
                     ids_schema, id_hints, &resume_downloads));
  add(entry<RemoveArgs>(
      "remove_downloads",
      "Removes downloads from Tolvane's list by id, keeping their files, or deleting them from "
      "the disk too with delete_files. A running download must be paused first. " +
          std::string(k_id_answer),
      remove_args_schema(), {.read_only = Hint::no, .destructive = Hint::yes, .idempotent = Hint::yes},
      &remove_downloads));
  // start_queue reads no arguments: whatever is given is ignored.
  Json queue = {{"name", "start_queue"},
                {"description", "Starts Tolvane's main download queue."},
                {"inputSchema", no_args_schema()},
                {"annotations",
                 annotations({.read_only = Hint::no, .destructive = Hint::no, .idempotent = Hint::yes})}};
  // entry() needs a record type, which this tool lacks. The lambda reads no JSON, so it never
  // gives the outer error.
  add(ToolEntry{std::move(queue),
                [](const SharedChannelCall& channel_call, const Json&)
                    -> std::expected<RunOutcome, RpcError> { return start_queue(channel_call); }});
  return tools;
}

} // namespace tov::mcp
