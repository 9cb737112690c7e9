// The interface's threaded plumbing, used from real threads: channels, the
// thread runner and repaint handles (src/ui/channel.h, job_runner.h,
// repaint.h). None of it needs the toolkit or knows a job, so this program
// links it alone; it also runs under ThreadSanitizer.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ui/jobs/channel.h"
#include "ui/jobs/job_runner.h"
#include "ui/shell/repaint.h"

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
  auto flag = new_cancel_flag();
  auto [sender, receiver] = make_channel<int>();
  std::optional<JobHandle<int>> handle;
  handle.emplace(JobHandle<int>{std::move(receiver), JobThread(flag, nullptr)});
  JobHandle<int> moved(std::move(*handle));
  handle.reset();
  EXPECT_FALSE(flag->load());
  { JobHandle<int> last(std::move(moved)); }
  EXPECT_TRUE(flag->load());
}

TEST(JobHandleTest, AJobOnItsThreadStopsWhenItsHandleIsDroppedOrReplaced) {
  // A job as the window starts one, delivering until asked to stop.
  std::atomic<int> finished{0};
  auto start = [&finished] {
    auto job = start_job<int>("contador", new_cancel_flag(), RepaintHandle{},
                              [&finished](const std::atomic<bool>& cancel, const Sender<int>& out) {
                                for (int i = 0; !cancel.load(); ++i) {
                                  out.send(i);
                                  std::this_thread::sleep_for(1ms);
                                }
                                ++finished;
                              });
    EXPECT_TRUE(job);
    return std::move(*job);
  };
  std::optional<JobHandle<int>> job;
  job.emplace(start());
  while (!job->receiver.try_receive()) std::this_thread::yield();
  *job = start();  // the replaced job is asked to stop
  while (!job->receiver.try_receive()) std::this_thread::yield();
  job.reset();  // and so is the last one
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (finished.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(finished.load(), 2);
}

TEST(JobRunnerTest, AJobsThreadBearsItsNameAndAFailureEndsItQuietly) {
  // Each case: what the body does after it sent its thread's name.
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a body that throws" : "a body that returns");
    std::atomic<int> wakes{0};
    auto job = start_job<std::string>("um-nome-longo-demais", new_cancel_flag(), RepaintHandle([&wakes] { ++wakes; }),
                                      [fails](const std::atomic<bool>&, const Sender<std::string>& out) {
                                        char name[32] = {};
                                        pthread_getname_np(pthread_self(), name, sizeof name);
                                        out.send(name);
                                        if (fails) throw std::runtime_error("falhou");
                                      });
    ASSERT_TRUE(job);
    // The end is marked once the body is over and its sender gone.
    ASSERT_TRUE(job->thread.wait_until(std::chrono::steady_clock::now() + 20s)) << "the job did not end in 20 s";
    EXPECT_EQ(job->receiver.try_receive(), "um-nome-longo-d");  // the 15 bytes the system keeps
    EXPECT_TRUE(job->receiver.disconnected());
    EXPECT_GE(wakes.load(), 1) << "the window is asked for a frame to see the end";
  }
}

TEST(JobRunnerTest, WhatTheJobHeldIsLetGoBeforeItsEndIsMarked) {
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  auto job =
      start_job<int>("segura", new_cancel_flag(), RepaintHandle{},
                     [held = std::move(held)](const std::atomic<bool>&, const Sender<int>& out) { out.send(*held); });
  ASSERT_TRUE(job);
  ASSERT_TRUE(job->thread.wait_until(std::chrono::steady_clock::now() + 20s));
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(job->receiver.try_receive(), 7);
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
