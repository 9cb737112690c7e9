// The interface's threaded plumbing, used from real threads: channels, job
// handles and repaint handles (src/ui/jobs.h, src/ui/repaint.h). None of it
// needs the toolkit, so this program also runs under ThreadSanitizer, whose
// build leaves the interface out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "jobs.h"
#include "repaint.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

TEST(ChannelTest, DeliversInOrderAndReportsTheEndOnlyWhenDrained) {
  auto [sender, receiver] = make_channel<int>();
  {
    Sender<int> second = sender;
    EXPECT_TRUE(second.send(1));
  }
  EXPECT_TRUE(sender.send(2));
  EXPECT_FALSE(receiver.disconnected());
  { auto gone = std::move(sender); }
  EXPECT_FALSE(receiver.disconnected());  // two messages still waiting
  EXPECT_EQ(receiver.try_receive(), 1);
  EXPECT_EQ(receiver.try_receive(), 2);
  EXPECT_EQ(receiver.try_receive(), std::nullopt);
  EXPECT_TRUE(receiver.disconnected());

  auto [orphan, dropped] = make_channel<int>();
  { auto gone = std::move(dropped); }
  EXPECT_FALSE(orphan.send(3));
}

TEST(ChannelTest, ManySendersOnTheirOwnThreadsOneReceiverPolling) {
  constexpr int kSenders = 8, kEach = 2000;
  auto [sender, receiver] = make_channel<std::pair<int, int>>();
  std::vector<std::thread> threads;
  for (int s = 0; s < kSenders; ++s)
    threads.emplace_back([copy = sender, s] {
      for (int i = 0; i < kEach; ++i) copy.send({s, i});
    });
  { auto gone = std::move(sender); }
  std::vector<int> next(kSenders, 0);
  int received = 0;
  // The GUI thread's way: poll without blocking until every sender is gone
  // and every message taken.
  while (!receiver.disconnected()) {
    while (auto m = receiver.try_receive()) {
      EXPECT_EQ(m->second, next[m->first]) << "sender " << m->first;  // each sender's order is kept
      next[m->first] = m->second + 1;
      ++received;
    }
    std::this_thread::yield();
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(received, kSenders * kEach);
}

TEST(ChannelTest, AReceiverDroppedWhileSendersRunDropsTheirMessages) {
  auto [sender, receiver] = make_channel<std::vector<int>>();
  std::atomic<bool> refused{false};
  std::thread worker([&refused, copy = std::move(sender)] {
    while (copy.send(std::vector<int>(64, 1))) std::this_thread::yield();
    refused = true;
  });
  std::this_thread::sleep_for(5ms);
  { auto gone = std::move(receiver); }
  worker.join();
  EXPECT_TRUE(refused.load());
}

TEST(JobHandleTest, DroppingRaisesCancelButAMovedFromHandleDoesNot) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  auto [sender, receiver] = make_channel<int>();
  std::optional<JobHandle<int>> handle;
  handle.emplace(std::move(receiver), flag);
  JobHandle<int> moved(std::move(*handle));
  handle.reset();
  EXPECT_FALSE(flag->load());
  { JobHandle<int> last(std::move(moved)); }
  EXPECT_TRUE(flag->load());
}

TEST(JobHandleTest, AJobOnItsThreadStopsWhenItsHandleIsDroppedOrReplaced) {
  // A job as the window starts one: a detached worker with a copy of the
  // cancel flag and the sending end, delivering until asked to stop.
  auto start = [](std::atomic<int>& finished) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto [sender, receiver] = make_channel<int>();
    std::thread([cancel, &finished, out = std::move(sender)] {
      for (int i = 0; !cancel->load(); ++i) {
        out.send(i);
        std::this_thread::sleep_for(1ms);
      }
      ++finished;
    }).detach();
    return JobHandle<int>(std::move(receiver), cancel);
  };
  std::atomic<int> finished{0};
  std::optional<JobHandle<int>> job;
  job.emplace(start(finished));
  while (!job->receiver.try_receive()) std::this_thread::yield();
  *job = start(finished);  // the replaced job is asked to stop
  while (!job->receiver.try_receive()) std::this_thread::yield();
  job.reset();  // and so is the last one
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (finished.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(finished.load(), 2);
}

TEST(JobHandleTest, ARefreshRunsOnItsThreadAndDroppingTheJobCancelsIt) {
  testing::TempTree d;
  for (int i = 0; i < 40; ++i) d.file_of_size("pasta" + std::to_string(i % 8) + "/f" + std::to_string(i), 100);
  const std::string folder = d.root();
  auto run = [&folder](bool drop_early) {
    auto control = std::make_shared<ScanControl>();
    auto [sender, receiver] = make_channel<RefreshResult>();
    std::atomic<bool> sent{false};
    std::thread worker([&, control, out = std::move(sender)] {
      out.send(RefreshResult{{}, {}, run_folder_rescan(folder, std::nullopt, {}, *control, {2})});
      sent = true;
    });
    std::optional<RefreshJob> job;
    job.emplace(std::move(receiver), RefreshRequest{0, true, false}, control);
    std::optional<RefreshResult> got;
    if (drop_early) {
      job.reset();  // raises the control's cancel flag
      EXPECT_TRUE(control->cancel.load());
    } else {
      const auto until = std::chrono::steady_clock::now() + 20s;
      while (!(got = job->receiver.try_receive()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
      EXPECT_TRUE(got) << "no result within 20 s";
    }
    worker.join();
    EXPECT_TRUE(sent.load());
    return got;
  };
  const auto finished = run(false);
  ASSERT_TRUE(finished);
  const auto* rescanned = std::get_if<RefreshRescanned>(&finished->outcome);
  ASSERT_NE(rescanned, nullptr);
  EXPECT_EQ(rescanned->tree.size(0), 4000u);
  EXPECT_FALSE(run(true));  // nobody was left to receive
}

TEST(RepaintHandleTest, RequestsFromManyThreadsAndNoneAfterDisconnect) {
  std::atomic<int> wakes{0};
  const RepaintHandle handle([&wakes] { ++wakes; });
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([copy = handle, &stop] {
      while (!stop.load()) copy.request();
    });
  while (wakes.load() < 1000) std::this_thread::yield();
  handle.disconnect();  // as the shell does when the window goes away
  const int at_disconnect = wakes.load();
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(wakes.load(), at_disconnect);  // no wake function ran after it
  stop = true;
  for (auto& t : threads) t.join();
  RepaintHandle{}.request();  // a handle without a target wakes nothing
}

}  // namespace
}  // namespace tarnwick
