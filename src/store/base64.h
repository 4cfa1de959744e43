// Standard Base64 (RFC 4648 alphabet with "=" padding). No windows.h here.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace store {

std::string base64Encode(std::string_view bytes);
// Strict: length a multiple of 4, padding where due, nothing outside the alphabet
// (no white space or line breaks).
std::optional<std::string> base64Decode(std::string_view text);

} // namespace store
