#pragma once
// Percent-encoding and -decoding of address parts, with the encode sets of the
// URL Standard. From query on, each set extends the one above it, except that
// path and the later sets leave out special_query's "'".

#include <string>
#include <string_view>

namespace tov::url {

enum class EncodeSet {
  c0_control,     // C0 controls and every byte above 0x7E
  fragment,       // + space " < > `
  query,          // c0_control + space " # < >
  special_query,  // query + '
  path,           // query + ? ` { }
  userinfo,       // path + / : ; = @ [ \ ] ^ |
  component,      // userinfo + $ % & + ,
  form_urlencoded // component + ! ' ( ) ~
};

enum class SpaceAsPlus { no, yes };

// True when `byte` is percent-encoded in `set`; bytes above 0x7F always are.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Encodes every byte of `bytes` that is in `set` as %XX (upper-case hex). Text
// is taken as its UTF-8 bytes, so non-ASCII characters come out as UTF-8
// escapes. With SpaceAsPlus::yes a space becomes "+".
std::string percent_encode(std::string_view bytes, EncodeSet set, SpaceAsPlus space = SpaceAsPlus::no);
void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set,
                            SpaceAsPlus space = SpaceAsPlus::no);

// Replaces each %XX (either case) by its byte; a "%" not followed by two hex
// digits stays as it is. The result is bytes, not necessarily UTF-8.
std::string percent_decode(std::string_view text);

} // namespace tov::url
