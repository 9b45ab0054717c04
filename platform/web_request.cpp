/*
 * Runs HTTP requests on libcurl's multi interface without blocking the frame. Send configures an
 * easy handle and adds it to one multi handle shared by the process; a component in the current
 * world calls Poll each frame, which lets libcurl move data and call OnHeader and OnBody. Those
 * callbacks fill the request's Transfer, and Poll turns each completion message into a result
 * through Finish. Settings, headers, body and sink have to be set before Send, which works once
 * per request. A request's Transfer is registered in the running set exactly while its handle is
 * in the multi, and destroying the request cancels it.
 */
#include "platform/web_request.h"

#include <curl/curl.h>

#include <cmath>
#include <string>
#include <unordered_set>
#include <utility>

#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/handle.h"
#include "platform/log.h"
#include "platform/world.h"

namespace platform {

// Holds all the state of one request. libcurl and the running set keep its address, so it lives on
// the heap behind WebRequest's unique_ptr and stays put when the WebRequest is moved.
struct WebRequest::Transfer {
  std::string method;
  std::string url;
  std::shared_ptr<const std::vector<std::byte>> body;
  HttpHeaders requestHeaders;
  // Copied when the request is constructed, so a later SetDefaultSettings does not reach it.
  WebRequestSettings settings = WebRequest::DefaultSettings();

  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  bool started = false;
  bool inMulti = false;
  WebRequestResult result = WebRequestResult::InProgress;
  std::string error;
  int32_t responseCode = 0;
  std::string statusLine;
  std::vector<std::byte> downloaded;
  HttpHeaders responseHeaders;
  WebRequest::BodySink sink;
  // Negative means that no Range header is sent.
  int64_t rangeStart = -1;
  std::string ifRange;
  int32_t currentStatus = 0;  // of the response whose headers are being read
  // Counts the body bytes of the current response, including those of an error page that the sink
  // does not get.
  int64_t received = 0;
  bool tooLarge = false;
  bool sinkRefused = false;

  ~Transfer();
  void Finish(WebRequestResult outcome, std::string text);
};

namespace {

constexpr const char* Tag = "platform";

// Polls the transfers once per frame of the world it lives in.
class WebRequestHost final : public Component {
 public:
  void Update() override { WebRequest::Poll(); }
};

// The process's multi handle and the transfers in it. Main thread only.
struct CurlState {
  CURLM* multi = nullptr;
  // Non-owning: Finish and the destructor take a transfer out before its memory goes.
  std::unordered_set<WebRequest::Transfer*> running;
  Handle<WebRequestHost> host;
  WebRequestSettings defaults;

  CurlState() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlState() {
    // The multi handle has to go before libcurl's global state does.
    if (multi) curl_multi_cleanup(multi);
    curl_global_cleanup();
  }
  // Created on demand, also after CloseIdleConnections has dropped the previous one.
  CURLM* Multi() {
    if (!multi) multi = curl_multi_init();
    return multi;
  }
  void EnsureHost() {
    // The host dies with its world, so a request sent in a later world makes a new one.
    if (WebRequestHost* existing = host.Get(); existing && !existing->IsDestroyPending()) return;
    World* world = World::Current();
    if (!world) {
      // Send still goes on after this message, but the request then advances only if something
      // else calls Poll.
      Log::ErrorOnce(Tag, "WebRequest: there is no world whose frames would poll the request");
      return;
    }
    host = world->CreateObject("")->AddComponent<WebRequestHost>();
  }
};

CurlState& Curl() {
  static CurlState state;
  return state;
}

bool IsTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 maps 'A'..'Z' onto 'a'..'z'; neighbours such as '@' (to 0x60) and '[' (to
  // 0x7B) still fall outside the range.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// Receives body data from libcurl. Returning anything but the byte count makes libcurl end the
// transfer with a write error, so tooLarge or sinkRefused is set first to let Poll give the real
// reason.
size_t OnBody(char* data, size_t size, size_t count, void* user) noexcept {
  auto* transfer = static_cast<WebRequest::Transfer*>(user);
  const size_t bytes = size * count;
  const int64_t cap = transfer->settings.maxBodyBytes;
  // Tested before anything is stored, so the accepted bytes never pass the cap. With a cap of 100
  // and 90 received, a block of 20 is refused whole. A cap of 0 or less means no limit.
  if (cap > 0 && transfer->received + static_cast<int64_t>(bytes) > cap) {
    transfer->tooLarge = true;
    return 0;
  }
  transfer->received += static_cast<int64_t>(bytes);
  const auto* begin = reinterpret_cast<const std::byte*>(data);
  if (transfer->sink) {
    // Error pages never reach the sink: it stores resources, not a server's excuses.
    const int32_t status = transfer->currentStatus;
    // Reports the bytes as consumed, so the transfer runs to its end and Poll can report the HTTP
    // status instead of a write error.
    if (status < 200 || status > 299) return bytes;
    bool accepted = false;
    // An exception must not unwind through libcurl's C code, and leaving this noexcept function
    // would terminate the program; a throwing sink therefore counts as a refusal.
    try {
      accepted = transfer->sink(status, transfer->responseHeaders, std::span<const std::byte>(begin, bytes));
    } catch (...) {
      accepted = false;
    }
    if (!accepted) {
      transfer->sinkRefused = true;
      return 0;
    }
    return bytes;
  }
  try {
    transfer->downloaded.insert(transfer->downloaded.end(), begin, begin + bytes);
  } catch (...) {
    return 0;  // out of memory: libcurl ends the transfer with a write error
  }
  return bytes;
}

int32_t StatusOf(std::string_view statusLine) {
  // "HTTP/1.1 206 Partial Content"
  const size_t space = statusLine.find(' ');
  if (space == std::string_view::npos) return 0;
  int32_t status = 0;
  // Reads at most three digits after the first space, so "HTTP/1.1 206 Partial Content" builds 2,
  // 20, 206. A non-digit among them gives 0.
  for (size_t i = space + 1; i < statusLine.size() && i < space + 4; ++i) {
    const char c = statusLine[i];
    if (c < '0' || c > '9') return 0;
    status = status * 10 + (c - '0');
  }
  return status;
}

// A decimal of at most 18 digits, or -1.
int64_t ParseCount(std::string_view text) {
  // Eighteen digits always fit in int64_t, so the multiplication below cannot overflow.
  if (text.empty() || text.size() > 18) return -1;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// libcurl calls this once per header line, line ending included. The blank line that closes the
// headers matches neither branch and is just accepted.
size_t OnHeader(char* data, size_t size, size_t count, void* user) noexcept {
  auto* transfer = static_cast<WebRequest::Transfer*>(user);
  const size_t bytes = size * count;
  try {
    const std::string_view line = Trim(std::string_view(data, bytes));
    if (line.starts_with("HTTP/")) {
      // A new response (after an interim 1xx) starts its own header set.
      transfer->statusLine.assign(line);
      transfer->currentStatus = StatusOf(line);
      transfer->responseHeaders.Clear();
      // Body bytes are counted per response, so both BytesReceived and the cap in OnBody start
      // afresh here.
      transfer->received = 0;
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
      // Split at the first colon only, so a value with colons of its own, such as a time of day,
      // stays whole.
      transfer->responseHeaders.Add(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
  } catch (...) {
    return 0;
  }
  return bytes;
}

long Milliseconds(double seconds) {
  // Zero, negative and NaN all give 0, which libcurl takes as no limit for the whole transfer and
  // as its built-in default for connecting.
  if (!(seconds > 0.0)) return 0;
  // Rounding up keeps a tiny timeout such as 0.0004 s at 1 ms instead of 0, which would lift the
  // limit; the ceiling of 2.0e9 fits a 32-bit long.
  return static_cast<long>(std::min(std::ceil(seconds * 1000.0), 2.0e9));
}

}  // namespace

WebRequest::Transfer::~Transfer() {
  // A request dropped in mid-transfer is cancelled here. The handle must leave the multi before it
  // is cleaned up, and the header list is freed last because libcurl uses it without copying it.
  if (inMulti) {
    curl_multi_remove_handle(Curl().multi, easy);
    Curl().running.erase(this);
  }
  if (easy) curl_easy_cleanup(easy);
  if (headerList) curl_slist_free_all(headerList);
}

// Ends the request with its outcome. The easy handle leaves the multi at once but is kept until
// the destructor; clearing inMulti keeps the destructor from removing it a second time.
void WebRequest::Transfer::Finish(WebRequestResult outcome, std::string text) {
  if (inMulti) {
    curl_multi_remove_handle(Curl().multi, easy);
    Curl().running.erase(this);
    inMulti = false;
  }
  result = outcome;
  error = std::move(text);
}

WebRequest::WebRequest(std::string method, std::string url) : _transfer(std::make_unique<Transfer>()) {
  _transfer->method = std::move(method);
  _transfer->url = std::move(url);
}

// These are defaulted here, where Transfer is a complete type, because unique_ptr needs that to
// delete it.
WebRequest::~WebRequest() = default;
// A moved-from request has no Transfer, so it may only be destroyed or assigned to.
WebRequest::WebRequest(WebRequest&&) noexcept = default;
WebRequest& WebRequest::operator=(WebRequest&&) noexcept = default;

void WebRequest::SetUploadData(std::shared_ptr<const std::vector<std::byte>> body) { _transfer->body = std::move(body); }

bool WebRequest::IsValidHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!IsTokenChar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Accepts printable ASCII only, and an empty value. CR and LF are excluded, so a value cannot
// begin another header line.
bool WebRequest::IsValidHeaderValue(std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return false;
  }
  return true;
}

bool WebRequest::IsLoopbackHost(std::string_view host) {
  if (host.size() == 9 && platform::HttpHeaders::NamesEqual(host, "localhost")) return true;
  if (host == "[::1]") return true;
  // 127.0.0.0/8 in dotted decimal, four parts.
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  size_t start = 0;
  // The <= lets a trailing dot produce one more, empty part, which is refused: "127.0.0.1." fails,
  // as does "127.1" with its two parts.
  while (start <= host.size()) {
    const size_t dot = host.find('.', start);
    const std::string_view part = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos) return false;
    // At most three digits get this far, so stoi can neither throw nor overflow.
    if (std::stoi(std::string(part)) > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

// Escapes byte by byte, so a two-byte character C3 A9 becomes %C3%A9. '/', ':' and '?' are escaped
// too, which makes this fit for one path segment or query value, not for a whole URL.
std::string WebRequest::EscapeUrl(std::string_view text) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(Digits[byte >> 4]);
      out.push_back(Digits[byte & 0x0F]);
    }
  }
  return out;
}

// On false the headers are left as they were. Send copies them into libcurl's list, so a header
// set afterwards is not sent.
bool WebRequest::SetRequestHeader(std::string_view name, std::string_view value) {
  if (!IsValidHeaderName(name) || !IsValidHeaderValue(value)) return false;
  _transfer->requestHeaders.Set(name, value);
  return true;
}

void WebRequest::SetSettings(const WebRequestSettings& settings) { _transfer->settings = settings; }

void WebRequest::SetBodySink(BodySink sink) { _transfer->sink = std::move(sink); }

void WebRequest::SetRangeStart(int64_t offset, std::string_view ifRange) {
  _transfer->rangeStart = offset;
  // A validator that cannot go into a header is dropped, and the range is then requested without a
  // condition.
  _transfer->ifRange = IsValidHeaderValue(ifRange) ? std::string(ifRange) : std::string();
}

void WebRequest::SetDefaultSettings(const WebRequestSettings& settings) { Curl().defaults = settings; }
const WebRequestSettings& WebRequest::DefaultSettings() { return Curl().defaults; }

void WebRequest::Send() {
  Transfer& t = *_transfer;
  // A second Send does nothing, nor does one after Abort, which sets the same flag.
  if (t.started) return;
  t.started = true;
  CurlState& curl = Curl();
  curl.EnsureHost();
  t.easy = curl_easy_init();
  if (!t.easy) {
    t.Finish(WebRequestResult::ConnectionError, "Cannot create a web request");
    return;
  }
  CURL* e = t.easy;
  curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its timeouts.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 requires the certificate to match the host name as well as being signed by a known
  // authority.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!t.settings.caPath.empty()) {
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be examined counts as a file and
    // goes to CURLOPT_CAINFO.
    const bool folder = std::filesystem::is_directory(t.settings.caPath, error);
    curl_easy_setopt(e, folder ? CURLOPT_CAPATH : CURLOPT_CAINFO, t.settings.caPath.c_str());
  }
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(t.settings.connectTimeoutSeconds));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, Milliseconds(t.settings.transferTimeoutSeconds));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  // Lets Poll get from a finished easy handle back to its Transfer.
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  if (t.settings.maxBodyBytes > 0) {
    // A declared length above the cap fails before any body arrives; OnBody holds the rest.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.settings.maxBodyBytes));
  }
  if (t.rangeStart >= 0) {
    // An open-ended range: a start of 1000 sends "bytes=1000-", everything from that offset on.
    t.requestHeaders.Set("Range", "bytes=" + std::to_string(t.rangeStart) + "-");
    if (!t.ifRange.empty()) t.requestHeaders.Set("If-Range", t.ifRange);
  }

  if (t.method == "POST") {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    static const std::vector<std::byte> Empty;
    const std::vector<std::byte>& body = t.body ? *t.body : Empty;
    // The size is given explicitly because the body is binary and may contain zero bytes, at which
    // libcurl would otherwise stop.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // libcurl does not copy this buffer; the Transfer's shared_ptr, or the static Empty, keeps it
    // valid until the transfer ends.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.empty() ? "" : reinterpret_cast<const char*>(body.data()));
  } else if (t.method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.method.c_str());
  }

  // "Name;" is libcurl's way to send a header with an empty value. An empty Expect keeps it
  // from holding a large body back for a 100-continue that some servers never send.
  bool hasExpect = false;
  for (const auto& [name, value] : t.requestHeaders) {
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    // The list takes its own copy of the string, so the temporary line may go.
    t.headerList = curl_slist_append(t.headerList, line.c_str());
    hasExpect = hasExpect || HttpHeaders::NamesEqual(name, "Expect");
  }
  if (!hasExpect) t.headerList = curl_slist_append(t.headerList, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);

  // On failure inMulti is still false, so Finish only records the error and does not touch the
  // multi.
  if (curl_multi_add_handle(curl.Multi(), e) != CURLM_OK) {
    t.Finish(WebRequestResult::ConnectionError, "Cannot start the web request");
    return;
  }
  t.inMulti = true;
  curl.running.insert(&t);
}

void WebRequest::Abort() {
  Transfer& t = *_transfer;
  t.started = true;
  // A request that is already done keeps its result; one never sent becomes Aborted.
  if (t.result == WebRequestResult::InProgress) t.Finish(WebRequestResult::Aborted, "Request aborted");
}

bool WebRequest::IsDone() const { return _transfer->result != WebRequestResult::InProgress; }
WebRequestResult WebRequest::Result() const { return _transfer->result; }
const std::string& WebRequest::Error() const { return _transfer->error; }
int32_t WebRequest::ResponseCode() const { return _transfer->responseCode; }
const std::vector<std::byte>& WebRequest::DownloadedBytes() const { return _transfer->downloaded; }
std::vector<std::byte> WebRequest::TakeDownloadedBytes() { return std::move(_transfer->downloaded); }
const HttpHeaders& WebRequest::ResponseHeaders() const { return _transfer->responseHeaders; }
HttpHeaders WebRequest::TakeResponseHeaders() { return std::move(_transfer->responseHeaders); }
int64_t WebRequest::BytesReceived() const { return _transfer->received; }

// For a 206 this is the size of the whole resource, not of the part: "bytes 1000-4999/5000" gives
// 5000. An unknown total, written "*", gives -1, as does a missing header.
int64_t WebRequest::BytesExpected() const {
  const HttpHeaders& headers = _transfer->responseHeaders;
  if (_transfer->currentStatus == 206) {
    // "bytes first-last/total"
    if (const std::string* range = headers.Find("Content-Range")) {
      const size_t slash = range->find('/');
      if (slash != std::string::npos) return ParseCount(Trim(std::string_view(*range).substr(slash + 1)));
    }
    return -1;
  }
  const std::string* length = headers.Find("Content-Length");
  return length ? ParseCount(Trim(*length)) : -1;
}

int64_t WebRequest::ContentRangeStart(const HttpHeaders& headers) {
  const std::string* range = headers.Find("Content-Range");
  if (!range) return -1;
  std::string_view text = Trim(*range);
  if (!text.starts_with("bytes ")) return -1;
  text.remove_prefix(6);
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) return -1;
  return ParseCount(Trim(text.substr(0, dash)));
}

WaitUntil WebRequest::Completion() const {
  // The condition holds the Transfer's address, so it outlasts a move of the WebRequest but not
  // its destruction.
  const Transfer* t = _transfer.get();
  return WaitUntil([t] { return t->result != WebRequestResult::InProgress; });
}

void WebRequest::Poll() {
  CurlState& curl = Curl();
  if (!curl.multi || curl.running.empty()) return;
  int stillRunning = 0;
  // OnHeader and OnBody, and with them the body sink, run inside this call.
  curl_multi_perform(curl.multi, &stillRunning);
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(curl.multi, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer* t = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
    if (!t || !curl.running.contains(t)) continue;
    // Copied now because the message is no longer valid once Finish has removed the handle from
    // the multi.
    const CURLcode code = message->data.result;
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    t->responseCode = static_cast<int32_t>(status);
    // The flags come before the code: a callback that refused data shows up as a plain write
    // error, which would hide the cause.
    if (t->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      t->Finish(WebRequestResult::ConnectionError, "The response is larger than allowed");
    } else if (t->sinkRefused) {
      t->Finish(WebRequestResult::ConnectionError, "The response body could not be stored");
    } else if (code != CURLE_OK) {
      // curl_easy_strerror names the failure without the address.
      t->Finish(WebRequestResult::ConnectionError, curl_easy_strerror(code));
    } else if (status < 200 || status > 299) {
      // The exchange itself worked, so the body and headers stay readable. Any status outside
      // 200..299 lands here, a 304 included.
      std::string text = t->statusLine.empty() ? "HTTP error " + std::to_string(status) : t->statusLine;
      t->Finish(WebRequestResult::ProtocolError, std::move(text));
    } else {
      t->Finish(WebRequestResult::Success, {});
    }
  }
}

size_t WebRequest::RunningCount() { return Curl().running.size(); }

// Connections are pooled in the multi handle, so destroying it closes them. It refuses while a
// transfer still uses the handle.
bool WebRequest::CloseIdleConnections() {
  CurlState& curl = Curl();
  if (!curl.running.empty()) return false;
  if (curl.multi) {
    curl_multi_cleanup(curl.multi);
    curl.multi = nullptr;
  }
  return true;
}

// Blocks until a socket is ready or timeoutMs has passed. It moves no data itself, so a waiting
// loop has to call Poll after it.
void WebRequest::WaitForActivity(int timeoutMs) {
  CurlState& curl = Curl();
  if (!curl.multi || curl.running.empty()) return;
  int ready = 0;
  curl_multi_poll(curl.multi, nullptr, 0, timeoutMs, &ready);
}

}  // namespace platform
