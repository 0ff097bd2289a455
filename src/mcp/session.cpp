/*
 * Decides what happens to each message of one connection. Until an initialize request has been
 * answered, requests go through `before_initialize`, where a failed write ends the connection;
 * afterwards they go through `serve`, which ignores failed writes. Both check the request's
 * metadata, then either post a tool call to the pool or write what `answer` returns.
 * `initialized_` is touched only by the reading thread, so it needs no lock; reader and workers
 * share the OutWriter.
 */
#include "mcp/session.hpp"

#include <boost/asio/post.hpp>
#include <fmt/format.h>

#include "mcp/identity.hpp"
#include "mcp/request_meta.hpp"

namespace tov::mcp {
namespace {

constexpr std::string_view k_tool_call = "tools/call";
constexpr std::string_view k_discover = "server/discover";

// `what` becomes the error's detail and names the answer that could not be written.
std::unexpected<ServeError> transport(std::string_view what) {
  return std::unexpected(ServeError(ServeErrorKind::transport, std::string(what)));
}

RpcError no_method(const std::string& method) {
  return RpcError{rpc_code::method_not_found, method, std::nullopt};
}

} // namespace

std::string_view sentence(ServeErrorKind kind) {
  switch (kind) {
  case ServeErrorKind::connection_closed:
    return "connection closed";
  case ServeErrorKind::transport:
    return "transport error";
  }
  // Reached only by a value outside the enumerators; it keeps the function from ending without a
  // result.
  return "transport error";
}

// False means the line was not written. The caller decides whether that ends the connection.
bool Session::send(const Json& id, const std::expected<Json, RpcError>& answer) {
  return out_.write_line(answer ? result_line(id, *answer) : error_line(id, answer.error()));
}

std::expected<void, ServeError> Session::handle(Message message) {
  if (auto* bad = std::get_if<BadMessage>(&message)) {
    // A message that could not be read is still answered. Once the handshake is done, a failed
    // write here is ignored.
    if (!out_.write_line(error_line(bad->id, bad->error)) && !initialized_)
      return transport("sending error response");
    return {};
  }
  if (auto* request = std::get_if<Request>(&message)) {
    if (!initialized_)
      return before_initialize(std::move(*request));
    serve(std::move(*request));
    return {};
  }
  // Notifications (cancellations among them) and the client's responses
  // change nothing here, before the handshake as after it: a notification
  // has no answer, and a tool call under way still reaches the program.
  return {};
}

std::expected<void, ServeError> Session::finish() const {
  // Early requests such as ping leave `initialized_` false, so input that ends after only those is
  // still reported as closed.
  if (!initialized_)
    return std::unexpected(ServeError(ServeErrorKind::connection_closed, "initialize request"));
  return {};
}

std::expected<void, ServeError> Session::before_initialize(Request request) {
  if (request.method == "initialize") {
    std::string_view revision = negotiate_revision(asked_revision(request.params));
    if (!out_.write_line(result_line(request.id, describe(revision))))
      return transport("sending initialize response");
    // Set only once the answer is written, so a failed write leaves the session uninitialized.
    initialized_ = true;
    return {};
  }
  if (request.method == "ping") {
    if (!out_.write_line(result_line(request.id, Json::object())))
      return transport("sending pre-init ping response");
    return {};
  }
  // Any other early request speaks the newest revision, which names itself
  // and the client's capabilities in every request.
  if (auto missing = missing_meta(request.params); !missing.empty()) {
    if (!out_.write_line(error_line(request.id, meta_error(missing))))
      return transport("sending pre-init metadata error response");
    return {};
  }
  // The dereference and the string conversion rely on the `missing_meta` check above having
  // passed.
  std::string revision = meta_revision(request.params)->get<std::string>();
  // server/discover goes through with a revision the server doesn't know; every other method is
  // refused here.
  if (request.method != k_discover && !known_revision(revision)) {
    if (!out_.write_line(error_line(request.id, unsupported_revision(revision))))
      return transport("sending unsupported inline version response");
    return {};
  }
  // The call is only posted, so a failure to write its answer later cannot end the connection,
  // even before the handshake.
  if (request.method == k_tool_call) {
    call_tool(std::move(request));
    return {};
  }
  if (!send(request.id, answer(request, revision)))
    return transport("sending bootstrap request response");
  return {};
}

void Session::serve(Request request) {
  const Json* named = meta_revision(request.params);
  // A revision that is absent or not a string counts as empty, and an empty one skips the check
  // below.
  std::string revision = named && named->is_string() ? named->get<std::string>() : std::string();
  if (!revision.empty() && !known_revision(revision)) {
    (void)out_.write_line(error_line(request.id, unsupported_revision(revision)));
    return;
  }
  // Metadata is demanded for server/discover and for requests naming the newest revision; the
  // others are served without it.
  if (request.method == k_discover || revision == k_newest_revision) {
    if (auto missing = missing_meta(request.params); !missing.empty()) {
      (void)out_.write_line(error_line(request.id, meta_error(missing)));
      return;
    }
  }
  if (request.method == k_tool_call) {
    call_tool(std::move(request));
    return;
  }
  (void)send(request.id, answer(request, revision));
}

// Gives the result or the error without writing anything. `revision` matters only to ping.
std::expected<Json, RpcError> Session::answer(const Request& request, std::string_view revision) {
  const std::string& method = request.method;
  if (method == "initialize")
    return describe(negotiate_revision(asked_revision(request.params)));
  if (method == k_discover)
    return discover();
  if (method == "tools/list")
    return server_.tools_list();
  if (method == "ping") {
    // The newest revision has no ping here and gets method_not_found; any other, an empty one
    // included, gets an empty object.
    if (revision == k_newest_revision)
      return std::unexpected(no_method(method));
    return Json::object();
  }
  if (method == "completion/complete")
    return Json{{"completion", {{"values", Json::array()}}}};
  if (method == "prompts/list")
    return Json{{"prompts", Json::array()}};
  if (method == "resources/list")
    return Json{{"resources", Json::array()}};
  if (method == "resources/templates/list")
    return Json{{"resourceTemplates", Json::array()}};
  return std::unexpected(no_method(method));
}

void Session::call_tool(Request request) {
  // The job owns the request but only points to the session, so the pool must be joined before the
  // session is destroyed.
  auto job = [this, request = std::move(request)] {
    (void)send(request.id, server_.tools_call(request.params));
  };
  boost::asio::post(workers_, std::move(job));
}

} // namespace tov::mcp
