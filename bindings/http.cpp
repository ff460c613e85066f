/*
 * Sends HTTPS requests through libcurl's multi interface without blocking, so the caller drives
 * them from its own loop. send checks and configures a request and returns a transfer object at
 * once; poll moves the bytes, while onHeader and onBody collect the answer in an Active record.
 * When libcurl reports the end, poll writes a response or a failure into the transfer and drops
 * the record. cancel and the destructor also finish a transfer before dropping its record. Nothing
 * advances unless poll is called: wait only sleeps until there is activity, a wake or a time
 * limit.
 */
#include "bindings/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>

#include "engine/log.h"

namespace bindings {

namespace {

// ASCII only, so the result does not depend on the process locale; other bytes pass through
// unchanged.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  // The sizes must be compared first: this form of std::equal reads as many characters from b as a
  // has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A name or value that could end the header line early would let a caller's text inject
// headers of its own, so such a request is refused rather than cleaned up.
bool isValidHeader(const HttpHeader& header) {
  // An empty name is tested separately because all_of is true for an empty range.
  if (header.name.empty() || !std::all_of(header.name.begin(), header.name.end(), isTokenChar)) {
    return false;
  }
  // The explicit length 3 keeps the zero byte in the search set; a plain literal would end before
  // it. A zero byte matters because the line later goes to libcurl through c_str(), which would
  // cut it there.
  return header.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

bool hasHeader(const std::vector<HttpHeader>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const HttpHeader& h) { return equalsIgnoreCase(h.name, name); });
}

// Strips line endings only at the back, where libcurl's header lines carry them. The result is a
// view into the caller's buffer, so it must be copied to be kept.
std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// Sorts libcurl's codes into the kinds callers see. A transfer stopped by onBody or onHeader
// arrives as a write error and would land in Other, so poll looks at the record's flags before it
// comes here.
HttpFailureKind failureKind(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpFailureKind::Connect;
    case CURLE_OPERATION_TIMEDOUT: return HttpFailureKind::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED: return HttpFailureKind::Tls;
    case CURLE_FILESIZE_EXCEEDED: return HttpFailureKind::BodyTooLarge;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return HttpFailureKind::InvalidRequest;
    default: return HttpFailureKind::Other;
  }
}

}  // namespace

// The views cover whole string literals, so data() is zero-terminated; send relies on that when it
// passes the name to libcurl.
std::string_view httpMethodName(HttpMethod method) {
  switch (method) {
    case HttpMethod::Get: return "GET";
    case HttpMethod::Post: return "POST";
    case HttpMethod::Put: return "PUT";
    case HttpMethod::Delete: return "DELETE";
  }
  return "GET";
}

// Gives the first match. Repeated headers are stored as separate entries, so later ones must be
// read from the list itself. A header present with an empty value gives "", not nullopt.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (equalsIgnoreCase(h.name, name)) return h.value;
  }
  return std::nullopt;
}

struct HttpClient::Impl {
  // State of one running transfer. libcurl holds raw pointers to this record, its error buffer and
  // its header list, so it lives on the heap behind a unique_ptr and cannot be copied; growing the
  // active vector does not move it.
  struct Active {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::shared_ptr<HttpTransfer> transfer;
    HttpResponse response;
    std::size_t maxBodyBytes = 0;
    bool bodyTooLarge = false;
    bool outOfMemory = false;
    char error[CURL_ERROR_SIZE] = {};

    Active() = default;
    Active(const Active&) = delete;
    Active& operator=(const Active&) = delete;
    ~Active() {
      // The handle goes before the list, because libcurl uses the list without copying it.
      if (easy) curl_easy_cleanup(easy);
      curl_slist_free_all(headers);
    }
  };

  CURLM* multi = nullptr;
  std::vector<std::unique_ptr<Active>> active;

  // Takes the transfer out of the multi handle and frees it; `a` is gone afterwards.
  void remove(Active* a) {
    // The handle must leave the multi before erase_if destroys the record, whose destructor frees
    // the handle.
    curl_multi_remove_handle(multi, a->easy);
    std::erase_if(active, [a](const std::unique_ptr<Active>& p) { return p.get() == a; });
  }

  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* a = static_cast<Active*>(user);
    std::size_t n = size * count;
    // A body of exactly maxBodyBytes passes. With a limit of 1000 and 900 bytes held, a chunk of
    // 100 is kept and one of 101 ends the transfer.
    if (a->response.body.size() + n > a->maxBodyBytes) {
      a->bodyTooLarge = true;
      // Swapping with an empty string releases the memory at once, which clear() need not do.
      std::string().swap(a->response.body);
      return 0;  // any count other than n ends the transfer
    }
    // An exception must not travel through libcurl's C code, so it becomes a flag and a short
    // count.
    try {
      a->response.body.append(data, n);
    } catch (...) {
      a->outOfMemory = true;
      return 0;
    }
    return n;
  }

  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* a = static_cast<Active*>(user);
    std::size_t n = size * count;
    std::string_view line = trimSpace(std::string_view(data, n));
    // Looks at the raw data because trimming has already removed the leading blank that marks a
    // continuation line.
    bool folded = n > 0 && (data[0] == ' ' || data[0] == '\t');
    try {
      if (line.starts_with("HTTP/")) {
        // A new status line (after a 100 Continue, say): the headers so far were not the answer's.
        a->response.headers.clear();
        a->response.statusText.clear();
        // For "HTTP/1.1 404 Not Found" the first space is at 8, rest is "404 Not Found", its space
        // is at 3, and the text becomes "Not Found". Without a reason phrase the text stays empty.
        auto afterVersion = line.find(' ');
        if (afterVersion != std::string_view::npos) {
          auto rest = line.substr(afterVersion + 1);
          auto afterCode = rest.find(' ');
          if (afterCode != std::string_view::npos) {
            a->response.statusText = std::string(trimSpace(rest.substr(afterCode + 1)));
          }
        }
      } else if (line.empty()) {
        // The blank line that ends the header block.
      } else if (folded && !a->response.headers.empty()) {
        a->response.headers.back().value += ' ';
        a->response.headers.back().value += line;
      } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        // Splits at the first colon, so colons inside the value survive. A line with no colon is
        // ignored.
        a->response.headers.push_back(
            {std::string(line.substr(0, colon)), std::string(trimSpace(line.substr(colon + 1)))});
      }
    } catch (...) {
      a->outOfMemory = true;
      return 0;
    }
    return n;
  }
};

HttpClient::HttpClient(HttpSettings settings)
    : settings_(std::move(settings)), impl_(std::make_unique<Impl>()) {
  // Reference-counted by libcurl, so each client may init and clean up on its own.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  impl_->multi = curl_multi_init();
  // The client stays usable without a multiplexer: send refuses each request, and poll, wait and
  // wake do nothing.
  if (!impl_->multi) engine::log::error("http: cannot create the transfer multiplexer");
  if (!settings_.caFile.empty()) {
    if (std::FILE* f = std::fopen(settings_.caFile.c_str(), "rb")) {
      std::fclose(f);
    } else {
      engine::log::error("http: CA file cannot be read: " + settings_.caFile);
    }
  }
}

HttpClient::~HttpClient() {
  for (auto& a : impl_->active) {
    // Order matters: handles leave the multi, clear() frees them, then the multi goes, and the
    // global cleanup comes last. Each open transfer is completed first, so whoever still holds it
    // sees it end as cancelled.
    curl_multi_remove_handle(impl_->multi, a->easy);
    complete(*a->transfer, std::nullopt,
             HttpFailure{HttpFailureKind::Cancelled, "the HTTP client was shut down"});
  }
  impl_->active.clear();
  if (impl_->multi) curl_multi_cleanup(impl_->multi);
  curl_global_cleanup();
}

// Callers pass either a response or a failure, never both, so a finished transfer holds exactly
// one of them.
void HttpClient::complete(HttpTransfer& transfer, std::optional<HttpResponse> response,
                          std::optional<HttpFailure> failure) {
  transfer.response_ = std::move(response);
  transfer.failure_ = std::move(failure);
  transfer.done_ = true;
}

std::shared_ptr<const HttpTransfer> HttpClient::send(const HttpRequest& request) {
  auto transfer = std::make_shared<HttpTransfer>();
  // A refusal is reported through the transfer, already done on return, so callers handle it like
  // a failed request. Returning early also destroys any record built so far, with its handle and
  // list.
  auto refuse = [&](HttpFailureKind kind, const std::string& message) {
    engine::log::error("http: " + message);
    complete(*transfer, std::nullopt, HttpFailure{kind, message});
    return transfer;
  };

  // The address is not logged: its query may carry the device token.
  if (!startsWithIgnoreCase(request.url, "https://")) {
    return refuse(HttpFailureKind::InvalidRequest,
                  "request refused: only https addresses are sent");
  }
  if (!std::all_of(request.headers.begin(), request.headers.end(), isValidHeader)) {
    return refuse(HttpFailureKind::InvalidRequest,
                  "request refused: a header name or value would break the header block");
  }
  if (!impl_->multi) return refuse(HttpFailureKind::Other, "request refused: no multiplexer");

  auto a = std::make_unique<Impl::Active>();
  a->easy = curl_easy_init();
  if (!a->easy) return refuse(HttpFailureKind::Other, "request refused: cannot create a transfer");
  a->transfer = transfer;
  a->maxBodyBytes = settings_.maxBodyBytes;
  CURL* easy = a->easy;

  // Lets poll find the record again from the bare handle in a completion message.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, a.get());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, a->error);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  // Only HTTP/1.x status lines carry the reason phrase that callers show.
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // A redirect is returned to the caller as an ordinary response with its 3xx status.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!settings_.caFile.empty()) {
    // One CA file and no CA directory: scanning Debian's directory costs ~50 ms per handshake.
    curl_easy_setopt(easy, CURLOPT_CAINFO, settings_.caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }
  // Proxies from the environment are not used: the service is reached directly.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout.count()));
  // Stops early when the server announces too large a length; onBody covers bodies sent without
  // one.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(settings_.maxBodyBytes));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, a.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, a.get());

  // POST and PUT count as sending a body even when it is empty, so they go out with a length of
  // zero.
  bool sendsBody = request.method == HttpMethod::Post || request.method == HttpMethod::Put ||
                   !request.body.empty();
  if (request.method == HttpMethod::Get && !sendsBody) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, httpMethodName(request.method).data());
  }
  if (sendsBody) {
    // The size goes first so that bodies with zero bytes in them are copied whole.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    // libcurl copies the bytes here, so the request may be gone once send returns.
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.data());
  }

  auto append = [&](const std::string& line) {
    // On failure libcurl returns null and leaves the old list intact, so a->headers is replaced
    // only on success and is still freed with the record.
    if (curl_slist* grown = curl_slist_append(a->headers, line.c_str())) {
      a->headers = grown;
      return true;
    }
    return false;
  };
  bool headersOk = true;
  for (const auto& h : request.headers) {
    // "Name;" is libcurl's way to send a header with an empty value.
    headersOk &= append(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
  }
  // libcurl would otherwise add a form content type to bodies and, for large ones, wait for a
  // "100 Continue" that many servers never send.
  if (sendsBody && !hasHeader(request.headers, "Content-Type"))
    headersOk &= append("Content-Type:");
  // A name with nothing after the colon tells libcurl to leave out its own header; one set by the
  // caller is kept.
  if (!hasHeader(request.headers, "Expect")) headersOk &= append("Expect:");
  if (!headersOk) return refuse(HttpFailureKind::Other, "request refused: out of memory");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, a->headers);

  // Only registers the transfer; the next poll starts it.
  if (curl_multi_add_handle(impl_->multi, easy) != CURLM_OK) {
    return refuse(HttpFailureKind::Other, "request refused: cannot start the transfer");
  }
  impl_->active.push_back(std::move(a));
  return transfer;
}

void HttpClient::poll() {
  if (!impl_->multi || impl_->active.empty()) return;
  int running = 0;
  curl_multi_perform(impl_->multi, &running);

  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    // The message does not survive removing its handle, so read it first.
    CURL* easy = msg->easy_handle;
    CURLcode code = msg->data.result;
    Impl::Active* a = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&a));
    if (!a) continue;

    // CURLE_OK means an answer arrived, whatever its status: a 404 or 500 is a response, not a
    // failure.
    if (code == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      a->response.statusCode = status;
      curl_off_t connect = 0, tlsDone = 0, total = 0;
      curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connect);
      curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &tlsDone);
      curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &total);
      a->response.connectMicroseconds = connect;
      a->response.tlsDoneMicroseconds = tlsDone;
      a->response.totalMicroseconds = total;
      complete(*a->transfer, std::move(a->response), std::nullopt);
    } else if (a->bodyTooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      complete(
          *a->transfer, std::nullopt,
          HttpFailure{HttpFailureKind::BodyTooLarge,
                      "response body larger than " + std::to_string(a->maxBodyBytes) + " bytes"});
    } else if (a->outOfMemory) {
      complete(*a->transfer, std::nullopt,
               HttpFailure{HttpFailureKind::Other, "out of memory while reading the response"});
    } else {
      // libcurl may leave the error buffer empty; the general text for the code then stands in.
      std::string message = a->error[0] ? a->error : curl_easy_strerror(code);
      complete(*a->transfer, std::nullopt, HttpFailure{failureKind(code), std::move(message)});
    }
    impl_->remove(a);
  }
}

void HttpClient::cancel(const std::shared_ptr<const HttpTransfer>& transfer) {
  if (!transfer) return;
  for (auto& a : impl_->active) {
    if (a->transfer.get() != transfer.get()) continue;
    complete(*a->transfer, std::nullopt, HttpFailure{HttpFailureKind::Cancelled, "cancelled"});
    // This invalidates both the loop's iterator and `a`, so the function must return right after
    // it.
    impl_->remove(a.get());
    return;
  }
}

std::size_t HttpClient::inFlight() const {
  return impl_->active.size();
}

void HttpClient::wait(std::chrono::milliseconds limit) {
  if (!impl_->multi) return;
  // libcurl shortens the wait to its own next time-out, so time limits still end on time.
  const auto ms = std::clamp<long long>(limit.count(), 0, 3'600'000);
  curl_multi_poll(impl_->multi, nullptr, 0, static_cast<int>(ms), nullptr);
}

void HttpClient::wake() {
  // May be called from another thread while wait sleeps. A wake that comes before the wait makes
  // that wait return at once.
  if (impl_->multi) curl_multi_wakeup(impl_->multi);
}

}  // namespace bindings
