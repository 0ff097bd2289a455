#pragma once
// How the download list writes file-system names and display texts, so that no
// single download can stop the whole list from being saved.
//
// A Linux file name is bytes and need not be UTF-8, while a JSON string holds
// Unicode. A path (or a file name kept as text) that is valid UTF-8 is written
// as the plain string, exactly as it always was. A byte that is not part of a
// valid UTF-8 sequence is written as U+0000 followed by the byte's two
// lower-case hex digits: U+0000 can never be part of a real path (the system
// call would stop there), so a string holding it is unmistakably an escaped
// path, and every path reads back byte for byte. Only the escapes the writer
// itself makes are accepted. A NUL byte inside a path is refused both ways: it
// would cut the path short where it is used.
//
// Display texts (an address, a description, an error, a log line) are texts a
// person reads; a text that is not UTF-8 (an odd server message, say) is
// written with its ill-formed bytes replaced by U+FFFD.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_record.hpp"

namespace tov::model {

// The string form of path bytes (without NUL): valid UTF-8 unchanged, every
// byte outside a valid sequence as U+0000 and two lower-case hex digits.
std::string escape_path_bytes(std::string_view bytes);
// The bytes of a string form; none when it holds U+0000 in any other way than
// escape_path_bytes would have written it.
std::optional<std::string> unescape_path_text(std::string_view text);

// A file-system path in the string form above.
struct PathCodec {
  static json::Result<std::filesystem::path> read(json::Reader& reader);
  static void write(json::Writer& writer, const std::filesystem::path& path);
};

// A file name held as text (bytes), in the same string form as a path.
struct NameCodec {
  static json::Result<std::string> read(json::Reader& reader);
  static void write(json::Writer& writer, const std::string& name);
};

// A text for people to read: ill-formed UTF-8 is written as U+FFFD.
struct DisplayTextCodec {
  static json::Result<std::string> read(json::Reader& reader);
  static void write(json::Writer& writer, const std::string& text);
};

// null or the value that codec C reads and writes.
template <class C> struct OptionalOf {
  using Value = typename decltype(C::read(std::declval<json::Reader&>()))::value_type;

  static json::Result<std::optional<Value>> read(json::Reader& reader) {
    if (reader.peek() == json::Next::null) {
      TRY(reader.read_null());
      return std::optional<Value>{};
    }
    Value value = TRY(C::read(reader));
    return std::optional<Value>(std::move(value));
  }
  static void write(json::Writer& writer, const std::optional<Value>& value) {
    if (value)
      C::write(writer, *value);
    else
      writer.null();
  }
};

} // namespace tov::model
