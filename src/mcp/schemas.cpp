/*
 * Builds the JSON Schemas that describe the tools' arguments to the client. Small helpers make the
 * property types that recur, and record wraps a set of properties into a full object schema.
 * check_input_schema tests a finished schema for the one trait it insists on, an object type at
 * the top.
 */
#include "mcp/schemas.hpp"

#include <fmt/format.h>

namespace tov::mcp {
namespace {

constexpr std::string_view k_dialect = "https://json-schema.org/draft/2020-12/schema";

// Takes at most one required property, which is all the schemas here need; without one the
// "required" member is left out.
Json record(Json properties, std::optional<std::string_view> required = std::nullopt) {
  Json out = {{"$schema", k_dialect}, {"type", "object"}, {"properties", std::move(properties)}};
  if (required)
    out["required"] = Json::array({*required});
  return out;
}

Json text(std::string_view description) {
  return {{"type", "string"}, {"description", description}};
}

// Optional texts accept an explicit null as well as being left out.
Json text_or_null(std::string_view description) {
  return {{"type", Json::array({"string", "null"})}, {"description", description}};
}

// The default of false is stated in the schema, so wording and behaviour of a flag must fit
// leaving it out.
Json flag(std::string_view description) {
  return {{"type", "boolean"}, {"description", description}, {"default", false}};
}

Json ids(std::string_view description) {
  return {{"type", "array"},
          {"items", {{"type", "integer"}, {"format", "uint64"}, {"minimum", 0}}},
          {"description", description}};
}

} // namespace

// Nothing is required, so an empty object is valid. The status names and the default of 100 are
// repeated as text from k_statuses and k_default_limit in list_tool.cpp; change them together.
Json list_args_schema() {
  return record({
      {"status",
       text_or_null("Only downloads with this status: Queued, Downloading, Stopped, Complete or Error.")},
      {"search", text_or_null("Only downloads whose file name or address contains this text (any case).")},
      {"limit",
       {{"type", Json::array({"integer", "null"})},
        {"format", "uint"},
        {"minimum", 0},
        {"description", "At most this many, newest first (default 100)."}}},
  });
}

// Only the url is required. The flag is worded so that its default, false, means starting at once.
Json add_args_schema() {
  return record(
      {
          {"url", text("The address: http, https, ftp or ftps, or a magnet link (the app then asks the user\n"
                       "which of the torrent's files to take).")},
          {"folder",
           text_or_null("The folder to save it in (default: the app's folder for that kind of file).")},
          {"file_name",
           text_or_null("The file name to save it as (default: from the address or the server).")},
          {"later", flag("true: only add it to the main queue, without starting it now.")},
      },
      "url");
}

Json ids_args_schema() {
  return record({{"ids", ids("Download ids, from list_downloads.")}}, "ids");
}

// Deleting files has to be asked for: with delete_files left out, the stated default keeps them.
Json remove_args_schema() {
  return record(
      {
          {"ids", ids("Download ids, from list_downloads. A running download must be paused first.")},
          {"delete_files",
           flag("true: delete the downloaded files from the disk too; false (the default): keep them.")},
      },
      "ids");
}

// Built without record, so it carries no "$schema" member; the empty properties object is still
// written out.
Json no_args_schema() {
  return {{"type", "object"}, {"properties", Json::object()}};
}

// The type must be the plain string "object": a list such as ["object", "null"] is refused, as is
// a schema without a type. The record name only serves the error text.
std::expected<void, std::string> check_input_schema(std::string_view record, const Json& schema) {
  std::string_view reason;
  if (!schema.is_object())
    reason = "the schema is not a JSON object";
  else if (auto type = schema.find("type"); type == schema.end() || *type != "object")
    reason = "its \"type\" is not \"object\"";
  else
    return {};
  return std::unexpected(fmt::format("Invalid input schema for `{}`: {}", record, reason));
}

} // namespace tov::mcp
