// Looper message delivery: one-way latency from PostMessage() to MessageReceived() on the
// looper's thread, and throughput from one or several posting threads.
#include <Looper.h>
#include <OS.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr uint32 kStamp = 1;
constexpr uint32 kCount = 2;

int64 now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Records the delay of each stamped message and counts the others; releases `done`
// after each stamped message, and once `target` plain messages have arrived.
class BenchLooper : public BLooper {
public:
  BenchLooper() : BLooper("bench looper"), done(create_sem(0, "bench_done")) {}
  ~BenchLooper() override { delete_sem(done); }

  void MessageReceived(BMessage* message) override {
    if (message->what == kStamp) {
      int64 sent = 0;
      message->FindInt64("sent", &sent);
      delays.push_back(now_ns() - sent);
      release_sem(done);
    } else if (message->what == kCount) {
      if (++received == target)
        release_sem(done);
    }
  }

  std::vector<int64> delays;   // looper's thread only; read after a handshake
  int64 received = 0;
  int64 target = 0;
  sem_id done;
};

// Starts a looper for one benchmark run and quits it afterwards.
struct RunningLooper {
  RunningLooper() : looper(new BenchLooper) { looper->Run(); }
  ~RunningLooper() {
    looper->Lock();
    looper->Quit();
  }
  BenchLooper* looper;
};

int64 percentile(std::vector<int64> values, double p) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[size_t(p * double(values.size() - 1))];
}

// One message in flight at a time: the time from PostMessage() to the start of
// MessageReceived(), with the looper asleep in its queue wait when the message comes.
void BM_PostToReceiveLatency(benchmark::State& state) {
  RunningLooper running;
  BenchLooper* looper = running.looper;
  for (auto _ : state) {
    BMessage message(kStamp);
    message.AddInt64("sent", now_ns());
    looper->PostMessage(&message);
    acquire_sem(looper->done);
  }
  looper->Lock();   // the delays were written on the looper's thread
  std::vector<int64> delays = looper->delays;
  looper->Unlock();
  state.counters["p50_ns"] = double(percentile(delays, 0.50));
  state.counters["p99_ns"] = double(percentile(delays, 0.99));
}
BENCHMARK(BM_PostToReceiveLatency)->UseRealTime();

// Batches of messages from state.range(0) threads at once; items/s is the rate at
// which the looper's thread receives them.
void BM_Throughput(benchmark::State& state) {
  const int posters = int(state.range(0));
  constexpr int64 kBatch = 20000;
  RunningLooper running;
  BenchLooper* looper = running.looper;
  for (auto _ : state) {
    looper->Lock();
    looper->received = 0;
    looper->target = kBatch;
    looper->Unlock();
    std::vector<std::thread> threads;
    for (int p = 0; p < posters; p++) {
      threads.emplace_back([looper, posters] {
        for (int64 i = 0; i < kBatch / posters; i++)
          looper->PostMessage(kCount);
      });
    }
    for (std::thread& t : threads)
      t.join();
    acquire_sem(looper->done);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Throughput)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
