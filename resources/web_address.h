#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace resources {

// An http or https address taken apart: scheme and host lower-cased, the port made explicit
// and the path's dot segments resolved, so that two spellings of one place compare equal.
// Addresses with user information ("user@host") are refused: they make the host hard to read.
struct WebAddress {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case; brackets kept for IPv6
  int port = 0;        // explicit or the scheme's default
  std::string path;    // begins with "/"
  std::string rest;    // "?query#fragment", as given

  static std::optional<WebAddress> Parse(std::string_view text);
  // True when the text parses and starts with a scheme (http or https).
  static bool IsAbsolute(std::string_view text) { return Parse(text).has_value(); }

  bool IsLoopback() const;
  // https, or any scheme to this machine: where secrets may travel.
  bool IsSecureOrLoopback() const { return scheme == "https" || IsLoopback(); }
  // Same scheme, host and port, and a path that is the base's or lies below it at a "/" boundary.
  bool IsUnder(const WebAddress& base) const;
  std::string ToString() const;
};

// Resolves "." and ".." segments of an absolute path; ".." above the root stays at the root.
std::string RemoveDotSegments(std::string_view path);

}  // namespace resources
