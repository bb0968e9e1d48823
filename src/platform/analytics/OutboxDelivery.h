#pragma once
// The delivery thread of the analytics outbox: posts the waiting events in batches to the GA4
// Measurement Protocol and removes them only once a 2xx answer says they were taken. A failure
// leaves them in the outbox and is tried again after an exponential backoff with jitter; what a
// run could not deliver, the next run does.
//
// Delivery is at least once. Events are noted as delivered (in OutboxAcks, at once; the outbox
// removes them later, many at a time) only after the answer, so a process killed between a post
// and its answer sends that batch again on its next run: at most one batch (25 events) per kill,
// as only one batch is ever in flight. Every event carries its id, so the
// receiver can count and drop such repeats. Only one process delivers from an outbox at a time
// (a lock file beside it), so two runs never send the same events side by side.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/analytics/DeliveryConfig.h"
#include "platform/analytics/Outbox.h"
#include "platform/analytics/OutboxAcks.h"

namespace platform::analytics {

class OutboxDelivery {
 public:
  /// Starts delivering from `outbox`, whose changes it shares with the thread that adds events,
  /// to `config`'s endpoint; it reads through a connection of its own. With `config`
  /// incomplete nothing is sent; the events wait.
  OutboxDelivery(std::shared_ptr<Outbox> outbox, DeliveryConfig config, DeliveryTiming timing = {});
  /// Stops at once (see Finish).
  ~OutboxDelivery();
  OutboxDelivery(const OutboxDelivery&) = delete;
  OutboxDelivery& operator=(const OutboxDelivery&) = delete;

  /// Tells the thread that an event was added. Any thread; never waits and never calls into
  /// the kernel: the thread looks for the news every DeliveryTiming::gather.
  void Wake();
  /// Waits until no event waits, `grace` has passed or the next try after a failure would come
  /// later, then stops the thread; a request still in flight is cancelled and its events stay
  /// in the outbox for the next run.
  void Finish(std::chrono::milliseconds grace);

  /// The wait before the next try after `failures` failures in a row, for a `jitter` in [0, 1].
  static std::chrono::milliseconds Backoff(int failures, const DeliveryTiming& timing, double jitter);

 private:
  void Run();
  /// Once this process holds the outbox's delivery lock: opens the record of delivered events
  /// and removes what an earlier run delivered.
  void StartDelivering();
  void DeliverWaiting();
  /// Waits for a Wake later than `seen` (looking every `gather`) or a quiet spell of `poll`,
  /// which is the time to remove delivered events and to checkpoint.
  void AwaitEvents(std::uint64_t seen);
  /// Removes from the outbox the events the record names as delivered, and forgets them there.
  void RemoveTaken();
  /// Posts the first events that fit in one request; true once they are delivered and removed,
  /// else problem_ says why not.
  bool SendBatch(const std::vector<OutboxEvent>& events);
  /// Notes and logs problem_, with the wait before the next try.
  void Fail(std::chrono::milliseconds wait);
  void DropExpired();
  /// Copies the log into the database when it holds new frames, and starts it again from its
  /// beginning on this thread.
  void Checkpoint();
  /// Marks the events the protocol would refuse; true when there were any.
  bool RefuseBreaking(const std::vector<OutboxEvent>& events);
  /// Sleeps up to `wait` or until stopping; true when stopping.
  bool Pause(std::chrono::milliseconds wait);
  /// Says that nothing this process could deliver waited after the `seen`th Wake, for Finish.
  void SetIdle(std::uint64_t seen);
  /// Says whether this process delivers (false: not configured, or another process holds the
  /// outbox), for Finish, which need not wait then.
  void SetDelivers(bool delivers);
  /// Says when the next try after a failure is due (none: not waiting for one), for Finish.
  void SetRetryAt(std::chrono::steady_clock::time_point when);

  std::shared_ptr<Outbox> outbox_;
  std::unique_ptr<Outbox> reader_;
  // Null before StartDelivering, or when the record cannot be kept (delivered events are then
  // removed at once).
  std::unique_ptr<OutboxAcks> acks_;
  bool started_ = false;
  // Events noted as delivered since the last removal.
  size_t taken_ = 0;
  DeliveryConfig config_;
  DeliveryTiming timing_;
  std::mt19937_64 random_;
  std::string instanceId_;
  int failures_ = 0;
  // Frames in the log right after this thread's last checkpoint, and whether the log started
  // again from its beginning then.
  int checkpointedAt_ = 0;
  bool restarted_ = false;
  std::chrono::steady_clock::time_point nextSweep_;
  std::string problem_;

  std::atomic<std::uint64_t> wakes_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t idleAt_ = ~std::uint64_t(0);  // the Wake count when nothing waited; none yet
  bool delivers_ = true;  // until Run finds otherwise
  std::chrono::steady_clock::time_point retryAt_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace platform::analytics
