// Costs of the kernel services' hot paths, against POSIX where there is a counterpart.
//
//   SemaphoreAcquireRelease   uncontended acquire_sem + release_sem pair
//   PingPong/Kernel           one round trip between two threads through two semaphores
//   PingPong/Posix            the same through two sem_t, measured in the same run
//   PortRoundTrip             one message there and one back through two ports
//   LockerLockUnlock          uncontended BLocker Lock + Unlock

#include <Locker.h>
#include <OS.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <semaphore.h>
#include <thread>

namespace {

// The count starts at 1 and each pass takes and returns that one unit, so the acquire never blocks
// and the loop times only the two calls.
void SemaphoreAcquireRelease(benchmark::State& state) {
  sem_id sem = create_sem(1, "bench");
  for (auto _ : state) {
    acquire_sem(sem);
    release_sem(sem);
  }
  delete_sem(sem);
}
BENCHMARK(SemaphoreAcquireRelease);

// Same pair through the _etc calls, with the release told not to reschedule. With flags of 0 the
// timeout argument is ignored, so the acquire would wait like acquire_sem.
void SemaphoreAcquireReleaseNoReschedule(benchmark::State& state) {
  sem_id sem = create_sem(1, "bench");
  for (auto _ : state) {
    acquire_sem_etc(sem, 1, 0, 0);
    release_sem_etc(sem, 1, B_DO_NOT_RESCHEDULE);
  }
  delete_sem(sem);
}
BENCHMARK(SemaphoreAcquireReleaseNoReschedule);

// Both counts start at 0, so each side blocks until the other releases.
struct KernelPair {
  sem_id ping = create_sem(0, "ping");
  sem_id pong = create_sem(0, "pong");
  ~KernelPair() {
    delete_sem(ping);
    delete_sem(pong);
  }
};

// Answers each ping with one pong until acquire_sem fails, which happens when the ping semaphore
// is deleted.
int32 kernel_ponger(void* data) {
  auto* pair = static_cast<KernelPair*>(data);
  while (acquire_sem(pair->ping) == B_OK) release_sem(pair->pong);
  return 0;
}

void PingPongKernel(benchmark::State& state) {
  auto* pair = new KernelPair;
  thread_id partner = spawn_thread(kernel_ponger, "ponger", B_NORMAL_PRIORITY, pair);
  resume_thread(partner);
  for (auto _ : state) {
    release_sem(pair->ping);
    acquire_sem(pair->pong);
  }
  sem_id ping = pair->ping;
  delete_sem(ping);  // ends the partner
  // Keeps the destructor from deleting the same id a second time.
  pair->ping = -1;
  // The partner still uses pair, so it must have exited before the delete.
  wait_for_thread(partner, NULL);
  delete pair;
  state.SetItemsProcessed(state.iterations());
}
// Wall time is needed because this thread spends part of each round trip blocked, which its CPU
// time would leave out.
BENCHMARK(PingPongKernel)->Name("PingPong/Kernel")->UseRealTime();

void PingPongPosix(benchmark::State& state) {
  sem_t ping, pong;
  sem_init(&ping, 0, 0);
  sem_init(&pong, 0, 0);
  std::atomic<bool> stop{false};
  std::thread partner([&] {
    for (;;) {
      sem_wait(&ping);
      if (stop.load(std::memory_order_relaxed)) return;
      sem_post(&pong);
    }
  });
  for (auto _ : state) {
    sem_post(&ping);
    sem_wait(&pong);
  }
  // Set before the last post, so the partner finds it true when it wakes and returns without a
  // pong. The semaphore orders the memory, hence the relaxed load.
  stop = true;
  sem_post(&ping);
  partner.join();
  sem_destroy(&ping);
  sem_destroy(&pong);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PingPongPosix)->Name("PingPong/Posix")->UseRealTime();

// One slot per port is enough, as a single message is in flight at a time. There is no destructor,
// so the user deletes both ports.
struct PortPair {
  port_id there = create_port(1, "there");
  port_id back = create_port(1, "back");
};

int32 port_echo(void* data) {
  auto* pair = static_cast<PortPair*>(data);
  int32 code;
  while (read_port(pair->there, &code, NULL, 0) >= 0) write_port(pair->back, code, NULL, 0);
  return 0;
}

void PortRoundTrip(benchmark::State& state) {
  PortPair pair;
  thread_id partner = spawn_thread(port_echo, "echo", B_NORMAL_PRIORITY, &pair);
  resume_thread(partner);
  int32 code;
  for (auto _ : state) {
    write_port(pair.there, 1, NULL, 0);
    read_port(pair.back, &code, NULL, 0);
  }
  // Makes the partner's read_port fail and ends its loop. The back port goes only after the wait,
  // so the partner never replies to a deleted port.
  delete_port(pair.there);
  wait_for_thread(partner, NULL);
  delete_port(pair.back);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PortRoundTrip)->UseRealTime();

// Writes and reads back 64 bytes on one thread, so the cost includes the payload but no thread
// switch. The queue never holds more than one of its four messages.
void PortWriteReadOneThread(benchmark::State& state) {
  port_id port = create_port(4, "local");
  char payload[64] = {};
  int32 code;
  for (auto _ : state) {
    write_port(port, 1, payload, sizeof payload);
    read_port(port, &code, payload, sizeof payload);
  }
  delete_port(port);
}
BENCHMARK(PortWriteReadOneThread);

// BLocker nests for its owner, so each Lock needs its Unlock or later passes would time nested
// locking.
void LockerLockUnlock(benchmark::State& state) {
  BLocker locker("bench");
  for (auto _ : state) {
    locker.Lock();
    locker.Unlock();
  }
}
BENCHMARK(LockerLockUnlock);

}  // namespace

BENCHMARK_MAIN();
