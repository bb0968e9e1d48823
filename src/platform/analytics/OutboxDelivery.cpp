#include "platform/analytics/OutboxDelivery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/analytics/MeasurementProtocol.h"
#include "platform/analytics/OutboxAcks.h"
#include "platform/log/Log.h"
#include "platform/net/HttpCall.h"

namespace platform::analytics {
namespace {

namespace mp = MeasurementProtocol;

// Events expire after days; looking for them once a minute is plenty.
constexpr auto kSweepEvery = std::chrono::minutes(1);
// A checkpoint waits for the disk twice; after deliveries it runs once the log holds about
// 1 MB, and otherwise in a quiet spell.
constexpr int kCheckpointFrames = Outbox::kCheckpointFrames;
// Delivered events are removed from the outbox in one transaction once this many were taken,
// in a quiet spell and at the start and the end of delivery: an Add that meets a removal waits
// for it (about a millisecond for 500 here), so it meets one at most once in that many events.
constexpr size_t kRemoveAfter = 500;

std::int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string Seconds(std::chrono::milliseconds wait) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", double(wait.count()) / 1000.0);
  return text;
}

// Held by the one process that delivers from an outbox; others only add to it.
class DeliveryLock {
 public:
  explicit DeliveryLock(std::string path) : path_(std::move(path)) {}
  ~DeliveryLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  DeliveryLock(const DeliveryLock&) = delete;
  DeliveryLock& operator=(const DeliveryLock&) = delete;

  /// True once this process holds the lock. Without a lock file to hold, delivery goes on alone.
  bool TryTake() {
    if (held_) return true;
    if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    held_ = fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    return held_;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace

OutboxDelivery::OutboxDelivery(std::shared_ptr<Outbox> outbox, DeliveryConfig config, DeliveryTiming timing)
    : outbox_(std::move(outbox)),
      reader_(Outbox::Open(outbox_->Path())),
      config_(std::move(config)),
      timing_(timing),
      random_(std::random_device{}()) {
  if (!reader_) return;  // the error is logged; the events wait in the outbox
  instanceId_ = reader_->InstanceId();
  thread_ = std::thread(&OutboxDelivery::Run, this);
}

OutboxDelivery::~OutboxDelivery() { Finish(std::chrono::milliseconds(0)); }

void OutboxDelivery::Wake() { wakes_.fetch_add(1, std::memory_order_release); }

void OutboxDelivery::Finish(std::chrono::milliseconds grace) {
  if (!thread_.joinable()) return;
  {
    // A delivery that waits out a backoff past the deadline would only be cancelled then.
    const auto deadline = std::chrono::steady_clock::now() + grace;
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [&] { return !delivers_ || idleAt_ == wakes_.load() || retryAt_ > deadline; });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::chrono::milliseconds OutboxDelivery::Backoff(int failures, const DeliveryTiming& timing, double jitter) {
  const double doubled = double(timing.firstRetry.count()) * std::pow(2.0, std::clamp(failures - 1, 0, 40));
  const double full = std::min(doubled, double(timing.longestRetry.count()));
  return std::chrono::milliseconds(std::llround(full * (0.5 + 0.5 * std::clamp(jitter, 0.0, 1.0))));
}

void OutboxDelivery::Run() {
  DeliveryLock lock(outbox_->Path() + ".lock");
  bool toldLocked = false;
  const bool configured = config_.Missing().empty();
  while (!stopping_) {
    if (configured && lock.TryTake()) {
      StartDelivering();
      DeliverWaiting();
      continue;
    }
    if (configured && !toldLocked)
      Log::Info("Another process delivers the analytics outbox " + outbox_->Path() + "; this one only adds to it");
    toldLocked = true;
    Checkpoint();
    SetDelivers(false);
    Pause(timing_.poll);
  }
  RemoveTaken();
}

void OutboxDelivery::StartDelivering() {
  if (started_) return;
  started_ = true;
  SetDelivers(true);
  const std::string path = Outbox::AcksPath(outbox_->Path());
  acks_ = OutboxAcks::Open(path);
  if (!acks_) return;  // logged; delivered events are then removed at once
  // What an earlier run delivered and did not remove is never sent again.
  RemoveTaken();
  if (!reader_->SeeAcknowledged(path)) acks_.reset();
}

void OutboxDelivery::DeliverWaiting() {
  // An event added from here on is either read below or announced by a later Wake.
  const std::uint64_t seen = wakes_.load(std::memory_order_acquire);
  if (const auto now = std::chrono::steady_clock::now(); now >= nextSweep_) {
    DropExpired();
    nextSweep_ = now + kSweepEvery;
  }
  std::vector<OutboxEvent> events = reader_->Waiting(mp::kMaxEventsPerRequest);
  if (RefuseBreaking(events)) return;  // look again, for a full batch
  if (events.empty()) {
    SetIdle(seen);
    AwaitEvents(seen);
    return;
  }
  if (SendBatch(events)) {
    // After kCheckpointFrames more frames, not after every batch: while events keep coming, the
    // log may not start again, and each checkpoint waits for the disk twice.
    if (outbox_->LogFrames() >= checkpointedAt_ + kCheckpointFrames) Checkpoint();
    return;
  }
  if (stopping_) return;
  const auto wait = Backoff(++failures_, timing_, std::uniform_real_distribution<double>(0.0, 1.0)(random_));
  Fail(wait);
  SetRetryAt(std::chrono::steady_clock::now() + wait);
  Pause(wait);
  SetRetryAt({});
}

void OutboxDelivery::AwaitEvents(std::uint64_t seen) {
  const auto quiet = std::chrono::steady_clock::now() + timing_.poll;
  while (!Pause(timing_.gather)) {
    if (wakes_.load(std::memory_order_acquire) != seen) return;
    if (std::chrono::steady_clock::now() < quiet) continue;
    // A quiet spell, the time for the writes a main-thread Add could otherwise meet; then a
    // look for events another process added.
    if (taken_ > 0) RemoveTaken();
    Checkpoint();
    return;
  }
}

void OutboxDelivery::RemoveTaken() {
  if (!acks_) return;
  const OutboxAcks::Taken taken = acks_->All();
  taken_ = 0;
  if (taken.events.empty()) return;
  // A kill between the two commits leaves the record naming events the outbox no longer holds;
  // the next removal forgets them, and no later event has their ids.
  if (outbox_->Remove(taken.events, taken.lastMicros)) acks_->Forget(taken.events);
}

void OutboxDelivery::Checkpoint() {
  const int frames = outbox_->LogFrames();
  // The log holds nothing new since this thread started it again: a checkpoint would leave it
  // for the next main-thread Add to start again, with its wait for the disk.
  if (restarted_ && frames <= checkpointedAt_) return;
  if (reader_->Checkpoint() > 0) outbox_->RestartLog(NowMicros());
  checkpointedAt_ = outbox_->LogFrames();
  // An Add during the checkpoint keeps the log from starting again (its frames are not copied
  // yet); the log then grows on, and the next quiet spell tries again.
  restarted_ = frames == 0 || checkpointedAt_ < frames;
}

bool OutboxDelivery::SendBatch(const std::vector<OutboxEvent>& events) {
  const mp::Batch batch = mp::BuildBatch({instanceId_, config_.FirebaseApp()}, events);
  HttpCall::Post post{config_.CollectUrl(), batch.body, {"Content-Type: application/json"}, timing_.requestTimeout};
  const HttpCall::Answer answer = HttpCall::Send(post, stopping_);
  if (stopping_ && !answer.error.empty()) return false;  // cancelled at exit: the events wait for the next run
  const mp::Verdict verdict = mp::Judge(answer, config_.LoggableEndpoint());
  if (!verdict.delivered) {
    problem_ = verdict.problem;
    return false;
  }
  if (!verdict.messages.empty())
    Log::Warning("The analytics endpoint " + config_.LoggableEndpoint() + " found problems in delivered events: " +
                 verdict.messages);
  std::vector<OutboxKey> taken;
  for (size_t i = 0; i < batch.events; ++i) taken.push_back({events[i].row, events[i].id});
  // Noted in the record at once, so that a kill from here on never sends them again; the
  // outbox removes them later, many at a time.
  const bool noted = acks_ ? acks_->Add(taken, NowMicros()) : outbox_->Remove(taken, NowMicros());
  if (!noted) {
    problem_ = "the delivered events could not be noted as delivered, and will be sent again";
    return false;
  }
  failures_ = 0;
  taken_ += taken.size();
  if (taken_ >= kRemoveAfter) RemoveTaken();
  return true;
}

void OutboxDelivery::Fail(std::chrono::milliseconds wait) {
  outbox_->NoteError(problem_, NowMicros());
  const std::int64_t waiting = reader_->Status().waiting;
  Log::Warning("Analytics events were not delivered: " + problem_ + ". The outbox holds " + std::to_string(waiting) +
               (waiting == 1 ? " event" : " events") + "; next try in " + Seconds(wait));
}

void OutboxDelivery::DropExpired() {
  const auto oldest = NowMicros() - std::chrono::duration_cast<std::chrono::microseconds>(mp::kMaxAge).count();
  if (const int dropped = outbox_->DropOlderThan(oldest); dropped > 0)
    Log::Warning("Dropped " + std::to_string(dropped) +
                 " analytics events older than 72 hours from the outbox: the collection service does not take them");
}

bool OutboxDelivery::RefuseBreaking(const std::vector<OutboxEvent>& events) {
  bool refused = false;
  for (const OutboxEvent& event : events) {
    const std::string problem = mp::CheckEvent(event);
    if (problem.empty()) continue;
    outbox_->Refuse(event.row, problem);
    Log::Error("Analytics event '" + event.name + "' (id " + event.id + ") is kept out of delivery: " + problem +
               ". It stays in the outbox, marked as refused");
    refused = true;
  }
  return refused;
}

bool OutboxDelivery::Pause(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, wait, [&] { return stopping_.load(); });
}

void OutboxDelivery::SetRetryAt(std::chrono::steady_clock::time_point when) {
  {
    std::lock_guard lock(mutex_);
    retryAt_ = when;
  }
  changed_.notify_all();
}

void OutboxDelivery::SetDelivers(bool delivers) {
  {
    std::lock_guard lock(mutex_);
    delivers_ = delivers;
  }
  changed_.notify_all();
}

void OutboxDelivery::SetIdle(std::uint64_t seen) {
  {
    std::lock_guard lock(mutex_);
    idleAt_ = seen;
  }
  changed_.notify_all();
}

}  // namespace platform::analytics
