#pragma once
// Random bytes, hexadecimal text and token hashes for pairing and sign-in.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tov::remote {

// n bytes from the system's random generator. Ends the program when the
// generator fails: no token or code is ever made from another source.
std::vector<unsigned char> random_bytes(std::size_t n);

// SHA-256 of the text's bytes as 64 lower-case hexadecimal digits: the only
// form in which a device's token is kept.
std::string token_hash(std::string_view token);

// Equal length and equal bytes, every byte looked at, so the time taken does
// not tell how much of a guess was right.
bool same_bytes(std::string_view a, std::string_view b);

} // namespace tov::remote
