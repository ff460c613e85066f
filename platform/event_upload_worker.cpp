#include "platform/event_upload_worker.h"

#include <algorithm>
#include <functional>
#include <system_error>

#include "platform/file_store.h"
#include "platform/service_answer.h"

namespace fs = std::filesystem;

namespace {

// The longest single wait for the service, so a stop is seen soon even without a wake.
constexpr auto kLongestWait = std::chrono::milliseconds(100);

bool sameSettings(const bindings::HttpSettings& a, const bindings::HttpSettings& b) {
  return a.caFile == b.caFile && a.timeout == b.timeout && a.maxBodyBytes == b.maxBodyBytes;
}

// The batch is kept for a later pass unless the service stored it or refused it for good.
bool passGoesOn(ZarvexAPI::BatchOutcome outcome) {
  return outcome == ZarvexAPI::BatchOutcome::Delivered ||
         outcome == ZarvexAPI::BatchOutcome::Rejected;
}

EventUploadWorker::Report reportOf(EventUploadWorker::Report::Kind kind) {
  EventUploadWorker::Report report;
  report.kind = kind;
  return report;
}

// Moves a refused file into the rejected folder and keeps the newest `maxRejected` there.
void moveAside(const EventUploadWorker::Pass& pass, EventUploadWorker::Report& report) {
  const fs::path folder = pass.cachePath / pass.rejectedFolder;
  const fs::path target = folder / fs::path(report.file).filename();
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The records carry the device token.
  if (!ec) fs::permissions(folder, fs::perms::owner_all, ec);
  if (!ec) fs::rename(report.file, target, ec);
  if (ec) {
    // Left where it is, it would be refused on every pass; gone, it is at least not resent.
    std::error_code removed;
    fs::remove(report.file, removed);
    report.error = ec.message();
    return;
  }
  report.keptAt = target.string();
  std::string unlisted;
  const std::vector<std::string> kept = listCachedBatches(folder, &unlisted);
  for (std::size_t i = 0; i + pass.maxRejected < kept.size(); ++i) fs::remove(kept[i], ec);
}

}  // namespace

ZarvexAPI::BatchAnswer judgeBatchAnswer(
    const std::shared_ptr<const bindings::HttpTransfer>& transfer) {
  using Outcome = ZarvexAPI::BatchOutcome;
  std::string why;
  const ServiceReply reply = readReplyQuietly(transfer, &why);
  if (reply.kind == ServiceReply::Kind::TransportFailure) return {Outcome::Failed, {}};
  if (reply.kind != ServiceReply::Kind::Answer) return {Outcome::Unusable, {}};
  ServiceEnvelope envelope = readEnvelopeQuietly(*reply.response, &why);
  if (envelope.kind == ServiceEnvelope::Kind::Success) return {Outcome::Delivered, {}};
  if (envelope.kind != ServiceEnvelope::Kind::Failure) return {Outcome::Unusable, {}};
  const bool refused = ZarvexAPI::RefusesTheBatchForGood(envelope.message);
  return {refused ? Outcome::Rejected : Outcome::Failed, std::move(envelope.message)};
}

std::vector<std::string> listCachedBatches(const fs::path& cachePath, std::string* error) {
  struct Entry {
    fs::file_time_type written;
    std::string path;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(cachePath, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    if (!it->is_regular_file(entryError)) continue;
    entries.push_back({it->last_write_time(entryError), it->path().string()});
  }
  if (ec && ec != std::errc::no_such_file_or_directory) *error = ec.message();
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.written != b.written ? a.written < b.written : a.path < b.path;
  });
  std::vector<std::string> files;
  files.reserve(entries.size());
  for (Entry& entry : entries) files.push_back(std::move(entry.path));
  return files;
}

std::string writeBatchFile(const EventUploadWorker::Write& write) {
  std::error_code ec;
  fs::create_directories(write.temporaryFolder, ec);
  if (ec) return "cannot create \"" + write.temporaryFolder.string() + "\": " + ec.message();
  FileWriteOptions options;
  options.permissions = fs::perms::owner_read | fs::perms::owner_write;
  options.temporaryFolder = write.temporaryFolder;
  return writeFileAtomically(write.path, write.text, options);
}

EventUploadWorker::EventUploadWorker() : thread_([this] { run(); }) {}

EventUploadWorker::~EventUploadWorker() { stop(Clock::now()); }

void EventUploadWorker::write(Write write) {
  std::lock_guard lock(mutex_);
  writes_.push_back(std::move(write));
  work_.notify_one();
  // A pass waiting for the service does the write in between.
  if (client_) client_->wake();
}

void EventUploadWorker::startPass(Pass pass) {
  std::lock_guard lock(mutex_);
  pass_ = std::move(pass);
  work_.notify_one();
}

bool EventUploadWorker::takeReports(std::vector<Report>& out) {
  std::lock_guard lock(mutex_);
  if (reports_.empty()) return false;
  for (Report& report : reports_) out.push_back(std::move(report));
  reports_.clear();
  return true;
}

bool EventUploadWorker::busy() const {
  std::lock_guard lock(mutex_);
  return !writes_.empty() || pass_ || writing_ || passing_;
}

bool EventUploadWorker::waitUntilDone(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return done_.wait_until(lock, deadline,
                          [&] { return writes_.empty() && !pass_ && !writing_ && !passing_; });
}

void EventUploadWorker::stop(Clock::time_point cancelAt) {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    cancelAt_ = cancelAt;
    work_.notify_one();
    if (client_) client_->wake();
  }
  if (thread_.joinable()) thread_.join();
}

bool EventUploadWorker::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void EventUploadWorker::push(Report report) {
  std::lock_guard lock(mutex_);
  reports_.push_back(std::move(report));
}

void EventUploadWorker::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return !writes_.empty() || pass_ || stopping_; });
    if (!writes_.empty()) {
      lock.unlock();
      doWrites();
      lock.lock();
      continue;
    }
    if (pass_) {
      Pass pass = std::move(*pass_);
      pass_.reset();
      if (stopping_) {
        reports_.push_back(reportOf(Report::Kind::PassEnded));
        done_.notify_all();
        continue;
      }
      passing_ = true;
      lock.unlock();
      runPass(pass);
      lock.lock();
      passing_ = false;
      done_.notify_all();
      continue;
    }
    break;
  }
  // The client goes on this thread, cancelling whatever it still had in flight.
  std::unique_ptr<bindings::HttpClient> client = std::move(client_);
  lock.unlock();
  client.reset();
}

void EventUploadWorker::doWrites() {
  std::unique_lock lock(mutex_);
  while (!writes_.empty()) {
    Write write = std::move(writes_.front());
    writes_.pop_front();
    writing_ = true;
    lock.unlock();
    Report report = reportOf(Report::Kind::Written);
    report.id = write.id;
    report.error = writeBatchFile(write);
    if (!report.error.empty()) report.text = std::move(write.text);
    lock.lock();
    writing_ = false;
    reports_.push_back(std::move(report));
    done_.notify_all();
  }
}

void EventUploadWorker::ensureClient(const bindings::HttpSettings& settings) {
  if (client_ && sameSettings(client_->settings(), settings)) return;
  auto fresh = std::make_unique<bindings::HttpClient>(settings);
  std::unique_ptr<bindings::HttpClient> old;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(client_, std::move(fresh));
  }
}

bindings::HttpRequest signedBatchRequest(ZarvexAPI& signer, const std::string& baseUrl,
                                        const std::string& text) {
  std::string url = baseUrl;
  url.append(ZarvexAPI::kEventBatchPath);
  return signer.SignedRequest(bindings::HttpMethod::Post, std::move(url),
                              ZarvexAPI::kEventBatchPath, "", text);
}

void EventUploadWorker::upload(Pass& pass, const std::string& text, Report& report,
                               const std::function<void()>& whileSent) {
  const auto sent = Clock::now();
  // Without a service connection nothing is sent: a transport failure, as on the main thread.
  const auto transfer = pass.baseUrl.empty()
                            ? nullptr
                            : client_->send(signedBatchRequest(*pass.signer, pass.baseUrl, text));
  // The request leaves at the first poll; the work in between waits until it is out.
  if (transfer) client_->poll();
  whileSent();
  while (transfer && !transfer->isDone()) {
    client_->poll();
    if (transfer->isDone()) break;
    std::optional<Clock::time_point> cancelAt;
    {
      std::lock_guard lock(mutex_);
      cancelAt = cancelAt_;
    }
    const auto now = Clock::now();
    if (cancelAt && now >= *cancelAt) {
      client_->cancel(transfer);
      break;
    }
    doWrites();
    auto wait = kLongestWait;
    if (cancelAt)
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*cancelAt - now));
    client_->wait(wait);
  }
  report.waited = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent);
  report.answer = judgeBatchAnswer(transfer);
  report.transfer = transfer;
}

void EventUploadWorker::runPass(Pass& pass) {
  ensureClient(pass.http);
  Report listed = reportOf(Report::Kind::Listed);
  const std::vector<std::string> files = listCachedBatches(pass.cachePath, &listed.error);
  listed.files = files.size();
  push(std::move(listed));
  // A delivered or refused file is deleted or moved aside, and reported, while the next batch
  // waits for its answer: the next one goes out as soon as the last one is judged.
  std::optional<Report> finishing;
  const std::function<void()> finish = [&] {
    if (!finishing) return;
    if (finishing->answer.outcome == ZarvexAPI::BatchOutcome::Delivered) {
      std::error_code ec;
      if (!fs::remove(finishing->file, ec) && ec) finishing->error = ec.message();
    } else if (finishing->answer.outcome == ZarvexAPI::BatchOutcome::Rejected) {
      moveAside(pass, *finishing);
    }
    push(std::move(*finishing));
    finishing.reset();
  };
  bool goesOn = true;
  for (const std::string& file : files) {
    doWrites();
    if (stopping()) {
      goesOn = false;
      break;
    }
    std::string error;
    auto text = readWholeFile(file, &error);
    if (!text) {
      finish();
      Report unreadable = reportOf(Report::Kind::Unreadable);
      unreadable.file = file;
      unreadable.error = std::move(error);
      push(std::move(unreadable));
      continue;
    }
    Report report = reportOf(Report::Kind::FileUploaded);
    report.file = file;
    upload(pass, *text, report, finish);
    goesOn = passGoesOn(report.answer.outcome);
    finishing = std::move(report);
    if (!goesOn) break;
  }
  finish();
  for (std::size_t i = 0; goesOn && i < pass.held.size(); ++i) {
    doWrites();
    if (stopping()) break;
    Report report = reportOf(Report::Kind::HeldUploaded);
    report.id = pass.held[i].id;
    upload(pass, pass.held[i].text, report, [] {});
    goesOn = passGoesOn(report.answer.outcome);
    push(std::move(report));
  }
  push(reportOf(Report::Kind::PassEnded));
}
