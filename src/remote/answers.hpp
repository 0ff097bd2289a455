#pragma once
// The HTTP messages of the server and the answers every part of it shares.

#include <string>
#include <string_view>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace tov::remote {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// The server's own refusal: {"error":"<code with spaces>","code":"<code>"}.
Response json_error(http::status status, std::string_view code);
// A refusal whose sentence says more than its code: {"error":text,"code":code}.
Response json_error(http::status status, std::string_view code, std::string text);
// A JSON body the application or a route made.
Response json_answer(http::status status, std::string body);
// The body readers' refusals.
Response text_answer(http::status status, std::string body);
Response empty_answer(http::status status);

// The seven headers every answer of a route carries, each replacing what the
// route set.
void add_security_headers(Response& response);

} // namespace tov::remote
