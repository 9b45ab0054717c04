/*
 * Takes http and https addresses apart, compares them and puts them back together. Parse does all
 * the normalising and refuses what it cannot read; IsUnder and ToString use the fields as they
 * stand, so their answers are only as good as the form Parse and RemoveDotSegments left them in.
 */
#include "resources/web_address.h"

#include "platform/web_request.h"

#include <vector>

namespace resources {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
  }
  return out;
}

// 1 for ".", 2 for "..", 0 otherwise; a dot may be written "%2e" in either case, as servers
// decode it before they resolve the path.
int DotsOf(std::string_view segment) {
  int dots = 0;
  // The body moves i by one or three characters while the loop header counts the dot: ".%2E" takes
  // two passes and gives 2. A third pass means an ordinary name such as "...".
  for (size_t i = 0; i < segment.size(); ++dots) {
    if (dots == 2) return 0;
    if (segment[i] == '.') {
      ++i;
    } else if (segment.size() - i >= 3 && segment[i] == '%' && segment[i + 1] == '2' && (segment[i + 2] | 0x20) == 'e') {
      i += 3;
    } else {
      return 0;
    }
  }
  return dots;
}

}  // namespace

// The first character is taken to be "/" and skipped unread. "/a/./b/../c" gives "/a/c", and
// "/a/b/.." gives "/a/" because a final dot segment names a folder. Empty segments are kept, so
// "/a//b" is unchanged.
std::string RemoveDotSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t start = 1;
  bool trailingSlash = false;
  // "<=" lets a path ending in "/" yield one last empty segment, which puts that slash back in the
  // output.
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string_view segment =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    const bool last = slash == std::string_view::npos;
    const int dots = DotsOf(segment);
    if (dots == 1) {
      trailingSlash = last;
    } else if (dots == 2) {
      if (!segments.empty()) segments.pop_back();
      trailingSlash = last;
    } else {
      segments.push_back(segment);
      trailingSlash = false;
    }
    if (last) break;
    start = slash + 1;
  }
  std::string out;
  for (const std::string_view segment : segments) {
    out += '/';
    out += segment;
  }
  if (out.empty() || trailingSlash) out += '/';
  return out;
}

std::optional<WebAddress> WebAddress::Parse(std::string_view text) {
  const size_t colon = text.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  WebAddress address;
  address.scheme = Lower(text.substr(0, colon));
  if (address.scheme != "http" && address.scheme != "https") return std::nullopt;
  std::string_view rest = text.substr(colon + 3);
  const size_t end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and
  // count as below 0x20.
  for (char c : authority) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '\\') return std::nullopt;
  }
  std::string_view host = authority;
  std::string_view port;
  // An IPv6 host contains colons itself, so its port is looked for only after the closing bracket.
  if (authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const size_t portColon = authority.rfind(':'); portColon != std::string_view::npos) {
    host = authority.substr(0, portColon);
    port = authority.substr(portColon + 1);
  }
  if (host.empty() || host == "[]") return std::nullopt;
  address.host = Lower(host);
  address.port = address.scheme == "https" ? 443 : 80;
  if (!port.empty()) {
    // At most five digits, so stoi can neither throw nor overflow; 0 and 99999 get past this line
    // and fail the range check. An empty port, as in "host:", keeps the default.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const int number = std::stoi(std::string(port));
    if (number < 1 || number > 65535) return std::nullopt;
    address.port = number;
  }
  const size_t query = rest.find_first_of("?#");
  const std::string_view path = rest.substr(0, query);
  for (char c : path) {
    if (c == '\\' || static_cast<unsigned char>(c) <= 0x20) return std::nullopt;
  }
  address.path = path.empty() ? std::string("/") : RemoveDotSegments(path);
  if (query != std::string_view::npos) address.rest = std::string(rest.substr(query));
  return address;
}

bool WebAddress::IsLoopback() const {
  return platform::WebRequest::IsLoopbackHost(host);
}

// For the base path "/a/b", "/a/b" and "/a/b/c" are under it but "/a/bc" is not, thanks to the
// added slash. Query and fragment play no part.
bool WebAddress::IsUnder(const WebAddress& base) const {
  if (scheme != base.scheme || host != base.host || port != base.port) return false;
  if (base.path == "/" || path == base.path) return true;
  std::string prefix = base.path;
  if (prefix.back() != '/') prefix += '/';
  return path.starts_with(prefix);
}

// The scheme's default port is left out, even if the parsed text spelled it out.
std::string WebAddress::ToString() const {
  const bool defaultPort = (scheme == "https" && port == 443) || (scheme == "http" && port == 80);
  std::string out = scheme + "://" + host;
  if (!defaultPort) out += ":" + std::to_string(port);
  return out + path + rest;
}

}  // namespace resources
