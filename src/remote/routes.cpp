/*
 * Finds the route for a request by path and method and produces its answer. Page files, texts and
 * pairing are answered without a device token; the other routes go through device_route, which has
 * the token checked before it reads a body. There each handler but `forget` fills an
 * ipc::Envelope, and ask_app sends it to the application and waits for the reply. Failures along
 * the way travel as ready-made Response values in std::expected, so a handler just returns the
 * error it gets.
 */
#include "remote/routes.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ipc/add_rules.hpp"
#include "remote/bodies.hpp"
#include "remote/page.hpp"
#include "remote/service.hpp"

namespace tov::remote {
namespace {

namespace asio = boost::asio;

constexpr std::size_t k_ids_limit = 10'000;
constexpr std::size_t k_lang_chars = 200;
constexpr std::array<std::string_view, 4> k_actions{"start", "pause", "remove", "delete"};

enum class Handler : std::uint8_t { page, texts, pair, list, add, torrent, act, queue, forget };

struct Route {
  std::string_view path;
  http::verb method;
  Handler handler;
};

// A path taken as a page must also stand in page_file's own table, or the request ends in 404.
constexpr std::array<Route, 13> k_routes{{
    {"/", http::verb::get, Handler::page},
    {"/app.js", http::verb::get, Handler::page},
    {"/app.css", http::verb::get, Handler::page},
    {"/icon.png", http::verb::get, Handler::page},
    {"/manifest.webmanifest", http::verb::get, Handler::page},
    {"/api/texts", http::verb::get, Handler::texts},
    {"/api/pair", http::verb::post, Handler::pair},
    {"/api/list", http::verb::get, Handler::list},
    {"/api/add", http::verb::post, Handler::add},
    {"/api/torrent", http::verb::post, Handler::torrent},
    {"/api/act", http::verb::post, Handler::act},
    {"/api/queue", http::verb::post, Handler::queue},
    {"/api/forget", http::verb::post, Handler::forget},
}};

// The view points into `head` and is empty when the field is missing.
std::string_view header(const http::request_header<>& head, http::field field) {
  auto it = head.find(field);
  return it == head.end() ? std::string_view() : std::string_view(it->value().data(), it->value().size());
}

// An empty text counts as not given, so the envelope's field stays unset.
std::optional<std::string> non_empty(std::optional<std::string> text) {
  return text && !text->empty() ? std::move(text) : std::nullopt;
}

// The first `count` characters of a UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count) {
  // Steps by whole decoded characters, so the cut does not fall inside a multi-byte one: three
  // characters of "aéb" are four bytes.
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n)
    pos += utf8::decode(text, pos).length;
  return std::string(text.substr(0, pos));
}

// The content type is checked before the body is read, so a request of another type is refused
// without taking its body in. Refusals from the body read and from parsing both come back as a
// Response.
template <class T>
asio::awaitable<std::expected<T, Response>> read_json(const http::request_header<>& head,
                                                      const ReadBody& read_body) {
  if (!is_json_type(header(head, http::field::content_type)))
    co_return std::unexpected(not_json_type());
  auto body = co_await read_body(k_body_limit);
  if (!body)
    co_return std::unexpected(std::move(body.error()));
  co_return read_json_body<T>(*body);
}

Response texts_answer(Remote& remote, std::string_view target) {
  auto lang = read_lang_query(query_of(target));
  if (!lang)
    return std::move(lang.error());
  auto texts = remote.page_texts(first_chars(*lang, k_lang_chars));
  nlohmann::ordered_json body{
      {"lang", texts.language}, {"rtl", texts.rtl}, {"texts", nlohmann::ordered_json::object()}};
  for (const auto& [key, value] : texts.texts) // a std::map: keys in byte order
    body["texts"][key] = value;
  // With the `replace` handler invalid UTF-8 becomes U+FFFD; the default handler would throw.
  return json_answer(http::status::ok, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

asio::awaitable<Response> device_route(Remote& remote, Handler handler, const http::request_header<>& head,
                                       const ReadBody& read_body, const asio::ip::address& peer) {
  // Taken first because forget_device checks the token itself and needs the id it yields.
  if (handler == Handler::forget)
    co_return remote.forget_device(head);
  // Comes before any body is read, so a client without a valid token cannot make the server take
  // in a torrent.
  auto device = remote.require_device(head);
  if (!device)
    co_return std::move(device.error());
  ipc::Envelope envelope;
  switch (handler) {
  case Handler::list:
    envelope.query = "list";
    break;
  case Handler::add: {
    auto body = co_await read_json<AddBody>(head, read_body);
    if (!body)
      co_return std::move(body.error());
    auto url = text::trim(body->url);
    if (url.empty() || !ipc::check_address_text(url))
      co_return json_error(http::status::bad_request, "bad-address");
    envelope.url = std::string(url);
    envelope.category = non_empty(std::move(body->category));
    envelope.queue = non_empty(std::move(body->queue));
    envelope.later = !body->start;
    envelope.silent = true;
    break;
  }
  case Handler::torrent: {
    // The body is the raw .torrent, so the options come in the query; they are read first, and a
    // bad query is refused before the upload is read.
    std::string_view target(head.target().data(), head.target().size());
    auto query = read_torrent_query(query_of(target));
    if (!query)
      co_return std::move(query.error());
    auto body = co_await read_body(k_torrent_limit);
    if (!body)
      co_return std::move(body.error());
    // Judged here, while the phone waits: the application opens a torrent
    // later and could only answer "pending".
    auto bytes = std::make_shared<const std::string>(std::move(*body));
    // The shared pointer keeps the bytes alive for the pool thread that parses them; they are
    // copied into the envelope only after they pass.
    auto fault = co_await remote.torrent_fault(bytes, peer);
    // A torrent refused for one of its names is a torrent: the phone is
    // told which name, as the window tells it.
    if (fault && fault->kind() == torrent::TorrentErrorKind::unsafe_name)
      co_return json_error(http::status::bad_request, "unsafe-name", fault->message());
    if (fault)
      co_return json_error(http::status::bad_request, "not-a-torrent");
    envelope.torrent_data = std::vector<std::uint8_t>(bytes->begin(), bytes->end());
    envelope.category = non_empty(std::move(query->category));
    envelope.queue = non_empty(std::move(query->queue));
    envelope.later = !query->start;
    envelope.silent = true;
    break;
  }
  case Handler::act: {
    auto body = co_await read_json<ActBody>(head, read_body);
    if (!body)
      co_return std::move(body.error());
    // Only the four listed actions pass, so `start_queue` and `stop_queue`, which the queue route
    // sets itself, cannot be asked for here. 10,000 ids are accepted, 10,001 refused.
    bool known = std::find(k_actions.begin(), k_actions.end(), body->action) != k_actions.end();
    if (!known || body->ids.size() > k_ids_limit)
      co_return json_error(http::status::bad_request, "bad-action");
    envelope.action = std::move(body->action);
    envelope.ids = std::move(body->ids);
    break;
  }
  case Handler::queue: {
    auto body = co_await read_json<QueueBody>(head, read_body);
    if (!body)
      co_return std::move(body.error());
    envelope.action = body->start ? "start_queue" : "stop_queue";
    envelope.queue = std::move(body->name);
    break;
  }
  default:
    break;
  }
  auto asked = remote.ask_app(std::move(envelope));
  co_return co_await std::move(asked);
}

} // namespace

asio::awaitable<Response> answer_route(Remote& remote, const http::request_header<>& head,
                                       const ReadBody& read_body, const asio::ip::address& peer) {
  std::string_view target(head.target().data(), head.target().size());
  // Without a '?' find gives npos and substr keeps the whole target; "/api/texts?x=1" gives
  // "/api/texts".
  auto path = target.substr(0, target.find('?'));
  const Route* route = nullptr;
  bool path_known = false;
  for (const auto& candidate : k_routes) {
    if (candidate.path != path)
      continue;
    path_known = true;
    bool takes = candidate.method == head.method() ||
                 (candidate.method == http::verb::get && head.method() == http::verb::head);
    if (takes)
      route = &candidate;
  }
  if (!route) {
    if (!path_known)
      co_return empty_answer(http::status::not_found);
    // The path exists but not for this method, so the 405 names what it takes: a POST to
    // "/api/list" gets "GET,HEAD", a GET to "/api/add" gets "POST". This relies on the table
    // holding just GET and POST routes, one per path.
    auto refused = empty_answer(http::status::method_not_allowed);
    bool get = false;
    for (const auto& candidate : k_routes)
      get = get || (candidate.path == path && candidate.method == http::verb::get);
    refused.set(http::field::allow, get ? "GET,HEAD" : "POST");
    co_return refused;
  }
  switch (route->handler) {
  case Handler::page: {
    auto file = page_file(path);
    if (!file)
      co_return empty_answer(http::status::not_found);
    auto response = empty_answer(http::status::ok);
    response.set(http::field::content_type,
                 boost::beast::string_view(file->content_type.data(), file->content_type.size()));
    response.body() = std::string(file->bytes);
    // Sets the length from the body, so it has to follow the assignment.
    response.prepare_payload();
    co_return response;
  }
  case Handler::texts:
    co_return texts_answer(remote, target);
  // Open to a device without a token, since this is where it gets one.
  case Handler::pair: {
    auto body = co_await read_json<PairBody>(head, read_body);
    if (!body)
      co_return std::move(body.error());
    co_return remote.pair(peer, *body);
  }
  default:
    co_return co_await device_route(remote, route->handler, head, read_body, peer);
  }
}

} // namespace tov::remote
