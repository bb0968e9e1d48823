/*
 * Turns each URL or path into a request at once and completes it later on the main thread. Start
 * classifies the target on the calling thread and hands a Job to the single Worker, whose thread
 * reads local files itself and drives http transfers through a curl multi handle. Every outcome,
 * including a URL refused at the start, goes through Deliver, which posts it to the main-thread
 * queue. Other threads share only the job list, the stop flag and two atomics with the worker.
 * Stopping the worker cancels whatever it still holds, so those requests complete too.
 */
#include "platform/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/core/MainThreadQueue.h"

namespace platform {
namespace {

constexpr long kConnectTimeoutMs = 10'000;
constexpr long kMaxRedirects = 5;
// Copied into each Job when its request starts, so a later SetTimeout leaves queued and running
// transfers alone.
std::atomic<long long> g_timeoutMs{60'000};
// Local file reads submitted and not yet handed to the main thread.
std::atomic<int> g_localReadsPending{0};

enum class TargetKind { Http, File, Invalid };

// Where a request goes: an http(s) URL, an absolute file path, or (Invalid) why it can't go anywhere.
struct Target {
  TargetKind kind;
  std::string location;
};

std::string Lower(std::string_view text) {
  // The cast to uint8_t matters here and below: the cctype functions are undefined for negative
  // values, which a signed char gives for non-ASCII bytes.
  std::string out(text);
  for (char& c : out) c = char(std::tolower(uint8_t(c)));
  return out;
}

bool IsScheme(std::string_view text) {
  if (text.empty() || !std::isalpha(uint8_t(text[0]))) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isalnum(uint8_t(c)) || c == '+' || c == '-' || c == '.'; });
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(std::tolower(uint8_t(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it is kept as it stands, so "100%" and "%zz" come out
    // unchanged while "a%20b" becomes "a b".
    const bool escaped = text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                         HexValue(text[i + 2]) >= 0;
    if (!escaped) {
      out += text[i];
      continue;
    }
    out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
    i += 2;
  }
  return out;
}

// "file:///abs/path" and "file://localhost/abs/path" name local files; a query or fragment (a
// cache buster carried over from an http URL) is not part of the file's name.
Target FileUrlTarget(std::string_view url, const std::string& loggable) {
  std::string_view rest = url.substr(std::string_view("file://").size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  const std::string_view host = rest.substr(0, rest.find('/'));
  if (!host.empty() && Lower(host) != "localhost")
    return {TargetKind::Invalid, "Can't read " + loggable + ": it names host '" + std::string(host) +
                                     "', but only local files (file:///path) can be read"};
  const std::string path = PercentDecode(rest.substr(host.size()));
  if (path.empty()) return {TargetKind::Invalid, "Can't read " + loggable + ": the URL has no file path"};
  return {TargetKind::File, path};
}

// Resolved on the calling thread, so a later change of the current directory doesn't redirect a
// queued read. Normalising works on the text alone; a missing file shows up only when the worker
// opens it.
Target PathTarget(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return {TargetKind::Invalid, "Couldn't resolve file path " + path + ": " + error.message()};
  return {TargetKind::File, absolute.lexically_normal().string()};
}

Target Classify(const std::string& url, const std::string& loggable) {
  if (url.empty()) return {TargetKind::Invalid, "Empty URL; expected an http(s) URL, a file:// URL or a file path"};
  const size_t schemeEnd = url.find("://");
  // Text without a valid scheme before "://" is a path, not an error; only a well-formed but
  // unknown scheme, such as "ftp", is refused below.
  if (schemeEnd == std::string::npos || !IsScheme(std::string_view(url).substr(0, schemeEnd))) return PathTarget(url);
  const std::string scheme = Lower(std::string_view(url).substr(0, schemeEnd));
  if (scheme == "http" || scheme == "https") return {TargetKind::Http, url};
  if (scheme == "file") return FileUrlTarget(url, loggable);
  return {TargetKind::Invalid,
          "Unsupported URL scheme '" + scheme + "' in " + loggable + "; expected http, https or file"};
}

std::string ErrnoText(int error) { return std::generic_category().message(error); }

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads the file at `path` into `out`; returns why it couldn't, or empty.
std::string ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return "Couldn't open file " + path + ": " + ErrnoText(errno);
  std::array<uint8_t, 64 * 1024> chunk;
  // fread returns 0 both at the end of the file and on an error, so ferror has to tell them apart
  // afterwards. After an error `out` still holds what was read before it; ReadLocalFile clears
  // that.
  while (const size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get()))
    out.insert(out.end(), chunk.data(), chunk.data() + n);
  if (std::ferror(file.get())) return "Couldn't read file " + path + ": " + ErrnoText(errno);
  return {};
}

// "HTTP/1.1 404 Not Found\r\n" gives "Not Found"; HTTP/2 status lines carry no phrase.
std::string ReasonPhrase(std::string_view statusLine) {
  const size_t code = statusLine.find(' ');
  // The phrase starts after the second space, the one behind the status code. A line "HTTP/2 200
  // \r\n" leaves only its line ending, which is trimmed to nothing.
  const size_t phrase = code == std::string_view::npos ? code : statusLine.find(' ', code + 1);
  if (phrase == std::string_view::npos) return {};
  const std::string_view text = statusLine.substr(phrase + 1);
  const size_t end = text.find_last_not_of(" \r\n");
  return end == std::string_view::npos ? "" : std::string(text.substr(0, end + 1));
}

// Gives "HTTP 404 Not Found from ..." or, without a phrase, "HTTP 404 from ...".
std::string StatusError(long status, const std::string& reason, const std::string& loggable) {
  const std::string phrase = reason.empty() ? "" : " " + reason;
  return "HTTP " + std::to_string(status) + phrase + " from " + loggable;
}

}  // namespace

// Owns the thread and the curl handles. Submit and Stop reach the current instance through
// TheSlot; the slot's mutex guards which worker is current, while mutex_ guards that worker's
// jobs_ and stopping_. Where both are held, the slot's is taken first.
class HttpClient::Worker {
 public:
  // Everything a transfer needs, copied off the calling thread so the worker never reads the request.
  struct Job {
    // Shared ownership keeps the request alive until its outcome is delivered, even if the caller
    // drops its pointer.
    std::shared_ptr<HttpRequest> request;
    std::string loggable;
    Target target;
    bool post = false;
    std::string body;
    std::vector<std::string> headers;
    long long timeoutMs = 0;
  };

  /// Queues `job` on the running worker, starting one if there is none. Any thread.
  static void Submit(Job job);
  /// Stops and joins the running worker, if any. Any thread but the worker's.
  static void Stop();

  Worker();
  ~Worker();

 private:
  // One HTTP transfer in the multi handle, with what curl writes into.
  struct Transfer {
    Job job;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::vector<uint8_t> body;
    std::string reason;
    char errorText[CURL_ERROR_SIZE] = {};
    ~Transfer();
  };
  // The worker of the process. Built after the main-thread queue, so it is torn down (and joins
  // the thread, which may still post) before that queue is.
  struct Slot {
    Slot() { MainThread(); }
    std::mutex mutex;
    std::unique_ptr<Worker> worker;
  };

  static Slot& TheSlot();
  static size_t OnBody(char* data, size_t size, size_t count, void* transfer);
  static size_t OnHeader(char* data, size_t size, size_t count, void* transfer);
  static const char* Method(const Job& job) { return job.post ? "POST" : "GET"; }

  void Enqueue(Job job);
  void Run();
  bool TakeJobs(std::vector<Job>& out);
  void Begin(Job job);
  void ReadLocalFile(Job job);
  void StartTransfer(Job job);
  void Configure(Transfer& transfer);
  void CollectFinished();
  void Conclude(Transfer& transfer, CURLcode result);
  void CancelAll();

  std::mutex mutex_;
  std::vector<Job> jobs_;
  bool stopping_ = false;
  // While the thread runs, other threads may only call curl_multi_wakeup on this; libcurl allows
  // no other concurrent use of a multi handle.
  CURLM* multi_ = nullptr;
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers_;  // worker thread only
  std::thread thread_;
};

HttpClient::Worker::Transfer::~Transfer() {
  // The handle goes first because it refers to the header list. It must already be out of the
  // multi handle by now. Both curl calls ignore null, as when curl_easy_init failed or no headers
  // were set.
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
}

HttpClient::Worker::Slot& HttpClient::Worker::TheSlot() {
  static Slot slot;
  return slot;
}

void HttpClient::Worker::Submit(Job job) {
  Slot& slot = TheSlot();
  // Held through Enqueue, so Stop can't take the worker away between finding it and queuing the
  // job.
  std::lock_guard lock(slot.mutex);
  if (!slot.worker) slot.worker = std::make_unique<Worker>();
  slot.worker->Enqueue(std::move(job));
}

void HttpClient::Worker::Stop() {
  Slot& slot = TheSlot();
  // Takes the worker out of the slot; its destructor then runs when this function returns and
  // waits for the thread. Called on the worker's own thread, that would be a thread joining
  // itself.
  std::unique_ptr<Worker> worker;
  {
    std::lock_guard lock(slot.mutex);
    worker = std::move(slot.worker);
  }
  // Joined here, outside the lock, so a request made meanwhile can start the next worker.
}

HttpClient::Worker::Worker() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  multi_ = curl_multi_init();
  if (!multi_) throw std::runtime_error("libcurl could not create a multi handle for the HTTP client");
  // Started last, because Run uses the multi handle and the members declared before thread_ at
  // once.
  thread_ = std::thread(&Worker::Run, this);
}

// The order matters: set the flag, wake the thread so it doesn't sleep out its poll, join it, and
// only then free the multi handle, which the thread uses until its end.
HttpClient::Worker::~Worker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  thread_.join();
  curl_multi_cleanup(multi_);
  curl_global_cleanup();
}

void HttpClient::Worker::Enqueue(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  // A wakeup sent while no poll is waiting makes the next one return at once, so a job queued just
  // after TakeJobs isn't held up for the poll's full second.
  curl_multi_wakeup(multi_);
}

// Each round takes new jobs, moves the transfers on, delivers those that finished and sleeps until
// something happens. Local files are read inside Begin, so a long read holds up the http transfers
// for that time.
void HttpClient::Worker::Run() {
  std::vector<Job> jobs;
  while (TakeJobs(jobs)) {
    for (Job& job : jobs) Begin(std::move(job));
    jobs.clear();
    int running = 0;
    curl_multi_perform(multi_, &running);
    CollectFinished();
    // Returns early on socket activity, curl's own timers, or a wakeup from Enqueue or Stop.
    curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }
  CancelAll();
}

// `out` must come in empty, since the swap would put its contents back into the queue. When
// stopping, the queued jobs stay where they are for CancelAll.
bool HttpClient::Worker::TakeJobs(std::vector<Job>& out) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  out.swap(jobs_);
  return true;
}

// Sees only File and Http targets; Start answers Invalid ones without queuing them.
void HttpClient::Worker::Begin(Job job) {
  if (job.target.kind == TargetKind::File) {
    ReadLocalFile(std::move(job));
    return;
  }
  StartTransfer(std::move(job));
}

void HttpClient::Worker::ReadLocalFile(Job job) {
  std::vector<uint8_t> bytes;
  std::string error = ReadFile(job.target.location, bytes);
  if (!error.empty()) bytes.clear();
  Deliver(std::move(job.request), 0, std::move(bytes), std::move(error));
  // Lowered only after Deliver has posted the result. The other way round, a reader could see zero
  // while the file was not yet in the main-thread queue.
  --g_localReadsPending;
}

void HttpClient::Worker::StartTransfer(Job job) {
  auto transfer = std::make_unique<Transfer>();
  transfer->job = std::move(job);
  transfer->easy = curl_easy_init();
  if (!transfer->easy) {
    Deliver(std::move(transfer->job.request), 0, {},
            std::string(Method(transfer->job)) + " " + transfer->job.loggable + " failed: libcurl could not start it");
    return;
  }
  Configure(*transfer);
  curl_multi_add_handle(multi_, transfer->easy);
  // Copied out first, because the map's key is needed in the same call that moves the Transfer
  // away.
  CURL* easy = transfer->easy;
  transfers_.emplace(easy, std::move(transfer));
}

// The Transfer must already be at its final address, as several options below store pointers into
// it.
void HttpClient::Worker::Configure(Transfer& transfer) {
  CURL* easy = transfer.easy;
  const Job& job = transfer.job;
  curl_easy_setopt(easy, CURLOPT_URL, job.target.location.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(job.timeoutMs));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // the worker is not the main thread
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Worker::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Worker::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  // GET is curl's default; setting the post fields below is what turns the transfer into a POST.
  if (!job.post) return;
  // The size first, so a body with NUL bytes is copied whole; without a Content-Type header curl
  // sends application/x-www-form-urlencoded.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(job.body.size()));
  curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, job.body.c_str());
  for (const std::string& header : job.headers) transfer.headers = curl_slist_append(transfer.headers, header.c_str());
  // curl doesn't copy the list, so the Transfer keeps it until the handle is gone.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
}

size_t HttpClient::Worker::OnBody(char* data, size_t size, size_t count, void* transfer) {
  auto& body = static_cast<Transfer*>(transfer)->body;
  body.insert(body.end(), data, data + size * count);
  // Returning anything other than the number of bytes given would make curl fail the transfer.
  return size * count;
}

// Keeps the reason phrase of the latest status line: after a redirect, the final response's.
size_t HttpClient::Worker::OnHeader(char* data, size_t size, size_t count, void* transfer) {
  const std::string_view line(data, size * count);
  // curl calls this once per header line, for each response in a redirect chain.
  if (line.starts_with("HTTP/")) static_cast<Transfer*>(transfer)->reason = ReasonPhrase(line);
  return size * count;
}

void HttpClient::Worker::CollectFinished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    // The handle and the result are copied before curl_multi_remove_handle, which invalidates the
    // message.
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    // The extracted node owns the Transfer until the end of this iteration, so the handle is freed
    // only after it has left the multi handle and Conclude has read its status.
    auto node = transfers_.extract(easy);
    curl_multi_remove_handle(multi_, easy);
    Conclude(*node.mapped(), result);
  }
}

// A transport failure delivers status 0 and no bytes, even if part of the body had arrived. An
// HTTP status of 400 or more delivers an error together with the status and the body, so a 404
// page can still be read.
void HttpClient::Worker::Conclude(Transfer& transfer, CURLcode result) {
  Job& job = transfer.job;
  if (result != CURLE_OK) {
    // The error buffer usually says more than the general text for the code, but curl may leave it
    // empty.
    const std::string detail = transfer.errorText[0] ? transfer.errorText : curl_easy_strerror(result);
    Deliver(std::move(job.request), 0, {}, std::string(Method(job)) + " " + job.loggable + " failed: " + detail);
    return;
  }
  long status = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  std::string error = status >= 400 ? StatusError(status, transfer.reason, job.loggable) : "";
  Deliver(std::move(job.request), int(status), std::move(transfer.body), std::move(error));
}

// Runs on the worker thread after its loop has ended, so no job begins any more. Queued jobs and
// running transfers go into one list and each gets the same kind of error.
void HttpClient::Worker::CancelAll() {
  std::vector<Job> queued;
  {
    std::lock_guard lock(mutex_);
    queued.swap(jobs_);
  }
  for (auto& [easy, transfer] : transfers_) {
    // Each handle must leave the multi handle before transfers_.clear() destroys it; the job is
    // moved out first, so its request survives.
    curl_multi_remove_handle(multi_, easy);
    queued.push_back(std::move(transfer->job));
  }
  transfers_.clear();
  for (Job& job : queued) {
    const bool local = job.target.kind == TargetKind::File;
    Deliver(std::move(job.request), 0, {},
            std::string(Method(job)) + " " + job.loggable + " cancelled: the HTTP client shut down");
    // Makes up for the increment in Start, as these files were never read; again only after the
    // delivery.
    if (local) --g_localReadsPending;
  }
}

std::shared_ptr<HttpRequest> HttpClient::Get(std::string url) { return Start(std::move(url), false, {}, {}); }

std::shared_ptr<HttpRequest> HttpClient::PostForm(std::string url, std::string body,
                                                  std::vector<std::string> headers) {
  return Start(std::move(url), true, std::move(body), std::move(headers));
}

void HttpClient::SetTimeout(std::chrono::milliseconds timeout) {
  // Negative durations become 0, which curl takes as no limit.
  g_timeoutMs = std::max<long long>(0, timeout.count());
}

std::chrono::milliseconds HttpClient::Timeout() { return std::chrono::milliseconds(g_timeoutMs.load()); }

void HttpClient::Shutdown() { Worker::Stop(); }

int HttpClient::LocalReadsPending() { return g_localReadsPending.load(); }

void HttpClient::Deliver(std::shared_ptr<HttpRequest> request, int responseCode, std::vector<uint8_t> bytes,
                         std::string error) {
  // The task holds the request alive until it runs. The lambda is mutable so that the bytes and
  // the error can be moved on into Complete instead of copied.
  MainThread().Post([request = std::move(request), responseCode, bytes = std::move(bytes),
                     error = std::move(error)]() mutable {
    request->Complete(responseCode, std::move(bytes), std::move(error));
  });
}

std::shared_ptr<HttpRequest> HttpClient::Start(std::string url, bool post, std::string body,
                                               std::vector<std::string> headers) {
  std::shared_ptr<HttpRequest> request(new HttpRequest(std::move(url)));
  std::string loggable = request->LoggableUrl();
  Target target = Classify(request->Url(), loggable);
  if (target.kind == TargetKind::Http || (!post && target.kind == TargetKind::File)) {
    // Raised before Submit, because the worker may finish the read and lower the count before
    // Submit even returns.
    if (target.kind == TargetKind::File) ++g_localReadsPending;
    Worker::Submit({request, std::move(loggable), std::move(target), post, std::move(body),
                    std::move(headers), g_timeoutMs.load()});
    return request;
  }
  // For an Invalid target the location holds the explanation; what else gets here is a POST to a
  // file. Both go through Deliver, so the caller gets its request back and learns of the failure
  // in the same way as for any other.
  std::string error = target.kind == TargetKind::Invalid
                          ? std::move(target.location)
                          : "Can't POST to " + loggable + ": only http and https URLs take a POST";
  Deliver(request, 0, {}, std::move(error));
  return request;
}

}  // namespace platform
