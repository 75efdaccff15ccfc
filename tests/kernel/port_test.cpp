// Ports: FIFO order, blocking while full or empty, deletion, invalid ids.

#include <OS.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

using test_support::ThreadJoiner;
using test_support::wait_until;

namespace {

// True once the thread is blocked in a kernel wait.
bool is_waiting(thread_id thread) {
  // An id that cannot be looked up gives false, so a polling caller just tries again. The state
  // does not tell what the thread waits for, so this suits threads whose only blocking call is the
  // one under test.
  thread_info info;
  return get_thread_info(thread, &info) == B_OK && info.state == B_THREAD_WAITING;
}

}  // namespace

TEST(Port, DeliversMessagesInOrderWithTheirData) {
  port_id port = create_port(4, "fifo");
  ASSERT_GT(port, 0);
  // The empty text in the middle checks that a message without data still takes its place in the
  // queue and is counted.
  const std::string texts[] = {"one", "", "three and more"};
  for (int i = 0; i < 3; i++)
    ASSERT_EQ(write_port(port, 100 + i, texts[i].data(), texts[i].size()), B_OK);
  EXPECT_EQ(port_count(port), 3);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    // Asks for the oldest message's size without taking it; the read below must still get that
    // message.
    EXPECT_EQ(port_buffer_size(port), ssize_t(texts[i].size()));
    int32 code = 0;
    char buffer[64] = {};
    ASSERT_EQ(read_port(port, &code, buffer, sizeof buffer), ssize_t(texts[i].size()));
    EXPECT_EQ(code, 100 + i);
    EXPECT_EQ(std::string(buffer, texts[i].size()), texts[i]);
  }
  EXPECT_EQ(port_count(port), 0);
  EXPECT_EQ(delete_port(port), B_OK);
}

TEST(Port, BareMessagesAndTruncatedReads) {
  port_id port = create_port(2, "bare");
  ASSERT_EQ(write_port(port, 7, NULL, 0), B_OK);
  int32 code = 0;
  EXPECT_EQ(read_port(port, &code, NULL, 0), 0);
  EXPECT_EQ(code, 7);
  ASSERT_EQ(write_port(port, 8, "abcdef", 6), B_OK);
  char small[3] = {};
  // The result is the number of bytes copied, 3, and not the 6 that were sent.
  EXPECT_EQ(read_port(port, &code, small, sizeof small), 3);
  EXPECT_EQ(std::string(small, 3), "abc");
  delete_port(port);
}

TEST(Port, RejectsBadArguments) {
  EXPECT_EQ(create_port(0, "empty"), B_BAD_VALUE);
  EXPECT_EQ(create_port(-3, "negative"), B_BAD_VALUE);
  EXPECT_EQ(create_port(B_MAX_PORT_COUNT + 1, "huge"), B_BAD_VALUE);
  port_id port = create_port(1, "args");
  // One byte over the limit. The same buffer serves for the oversized write, the largest allowed
  // write and the read.
  std::vector<char> big(B_MAX_PORT_MESSAGE_SIZE + 1);
  EXPECT_EQ(write_port(port, 1, big.data(), big.size()), B_BAD_VALUE);
  EXPECT_EQ(write_port(port, 1, NULL, 4), B_BAD_VALUE);
  // The port has a single slot, so this write would block if either refused write had left a
  // message behind.
  EXPECT_EQ(write_port(port, 1, big.data(), B_MAX_PORT_MESSAGE_SIZE), B_OK);
  int32 code;
  // The refused read must not take the message; the next read still gets it at full size.
  EXPECT_EQ(read_port(port, &code, NULL, 4), B_BAD_VALUE);
  EXPECT_EQ(read_port(port, &code, big.data(), big.size()), B_MAX_PORT_MESSAGE_SIZE);
  delete_port(port);
}

TEST(Port, WriteBlocksWhileFull) {
  port_id port = create_port(2, "full");
  ASSERT_EQ(write_port(port, 1, NULL, 0), B_OK);
  ASSERT_EQ(write_port(port, 2, NULL, 0), B_OK);
  // A zero timeout reports a full port as B_WOULD_BLOCK, while a wait of 10000 microseconds that
  // runs out gives B_TIMED_OUT.
  EXPECT_EQ(write_port_etc(port, 3, NULL, 0, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
  EXPECT_EQ(write_port_etc(port, 3, NULL, 0, B_RELATIVE_TIMEOUT, 10000), B_TIMED_OUT);
  // The 1 means "not returned yet": it is neither B_OK nor an error code.
  std::atomic<status_t> result{1};
  ThreadJoiner threads;
  thread_id writer = threads.spawn("writer", [&] {
    result = write_port(port, 3, NULL, 0);
    return 0;
  });
  // Without this wait the read below could free a slot before the writer gets there, and the write
  // would never block.
  ASSERT_TRUE(wait_until([&] { return is_waiting(writer); }));
  EXPECT_EQ(result, 1);
  int32 code;
  // Takes message 1 and so lets the writer in. Its message 3 must queue behind 2, which the reads
  // after the join confirm.
  EXPECT_EQ(read_port(port, &code, NULL, 0), 0);
  EXPECT_EQ(code, 1);
  threads.join_all();
  EXPECT_EQ(result, B_OK);
  EXPECT_EQ(read_port(port, &code, NULL, 0), 0);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(read_port(port, &code, NULL, 0), 0);
  EXPECT_EQ(code, 3);
  delete_port(port);
}

TEST(Port, ReadBlocksWhileEmpty) {
  port_id port = create_port(1, "empty");
  int32 code;
  EXPECT_EQ(read_port_etc(port, &code, NULL, 0, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
  EXPECT_EQ(read_port_etc(port, &code, NULL, 0, B_RELATIVE_TIMEOUT, 10000), B_TIMED_OUT);
  // Reads with a zero-size buffer return 0 or an error, so 1 can only mean that the reader is
  // still blocked.
  std::atomic<ssize_t> result{1};
  std::atomic<int32> got{0};
  ThreadJoiner threads;
  thread_id reader = threads.spawn("reader", [&] {
    int32 c = 0;
    result = read_port(port, &c, NULL, 0);
    got = c;
    return 0;
  });
  ASSERT_TRUE(wait_until([&] { return is_waiting(reader); }));
  ASSERT_EQ(write_port(port, 42, NULL, 0), B_OK);
  threads.join_all();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(got, 42);
  delete_port(port);
}

// Deleting a port wakes a blocked reader and a blocked writer; both see B_BAD_PORT_ID.
TEST(Port, DeletionWakesBlockedReaderAndWriter) {
  port_id empty = create_port(1, "empty");
  port_id full = create_port(1, "full");
  // Fills the only slot, so that the writer below has to block.
  ASSERT_EQ(write_port(full, 1, NULL, 0), B_OK);
  std::atomic<ssize_t> read_result{1};
  std::atomic<status_t> write_result{1};
  ThreadJoiner threads;
  thread_id reader = threads.spawn("reader", [&] {
    int32 code;
    read_result = read_port(empty, &code, NULL, 0);
    return 0;
  });
  thread_id writer = threads.spawn("writer", [&] {
    write_result = write_port(full, 2, "x", 1);
    return 0;
  });
  // Both threads must be asleep before the deletions. A call that came later would get the same
  // error from the dead id, and no wakeup would have been tested.
  ASSERT_TRUE(wait_until([&] { return is_waiting(reader) && is_waiting(writer); }));
  EXPECT_EQ(delete_port(empty), B_OK);
  EXPECT_EQ(delete_port(full), B_OK);
  threads.join_all();
  EXPECT_EQ(read_result, B_BAD_PORT_ID);
  EXPECT_EQ(write_result, B_BAD_PORT_ID);
  // Pins the numeric value; as an int32 it is negative, so it cannot be mistaken for a port id or
  // a message size.
  EXPECT_EQ(B_BAD_PORT_ID, int32(0x80001200));
}

TEST(Port, InvalidIdsFailEveryCall) {
  port_id deleted = create_port(1, "deleted");
  ASSERT_EQ(delete_port(deleted), B_OK);
  // Created after the deletion and given one message, so that a stale id which reached it would
  // change its count or delete it.
  port_id live = create_port(1, "bystander");
  ASSERT_EQ(write_port(live, 5, NULL, 0), B_OK);
  // Mixes values that were never ids, an error code passed on as an id, the deleted port's id and
  // a made-up one, 197607.
  const port_id ids[] = {-1, 0, B_BAD_PORT_ID, deleted, (3 << 16) | 999, INT32_MAX};
  for (port_id id : ids) {
    SCOPED_TRACE(id);
    int32 code;
    EXPECT_EQ(write_port(id, 1, NULL, 0), B_BAD_PORT_ID);
    EXPECT_EQ(write_port_etc(id, 1, NULL, 0, B_RELATIVE_TIMEOUT, 0), B_BAD_PORT_ID);
    EXPECT_EQ(read_port(id, &code, NULL, 0), B_BAD_PORT_ID);
    EXPECT_EQ(read_port_etc(id, &code, NULL, 0, B_RELATIVE_TIMEOUT, 0), B_BAD_PORT_ID);
    EXPECT_EQ(port_count(id), B_BAD_PORT_ID);
    EXPECT_EQ(port_buffer_size(id), B_BAD_PORT_ID);
    EXPECT_EQ(delete_port(id), B_BAD_PORT_ID);
  }
  EXPECT_EQ(port_count(live), 1);
  delete_port(live);
}

TEST(Port, FindPortByName) {
  port_id port = create_port(1, "flip_port");
  EXPECT_EQ(find_port("flip_port"), port);
  EXPECT_EQ(find_port("no such port"), B_NAME_NOT_FOUND);
  delete_port(port);
  // The name goes with the port, so a lookup must not return the dead id.
  EXPECT_EQ(find_port("flip_port"), B_NAME_NOT_FOUND);
}

// Two writers and two readers: every message arrives once, and each writer's messages
// arrive in the order written.
TEST(Port, ConcurrentWritersAndReadersKeepEachWritersOrder) {
  port_id port = create_port(8, "busy");
  constexpr int kWriters = 2, kReaders = 2, kPerWriter = 5000;
  // Indexed by reader, then writer. Each reader fills only its own entry, so no lock is needed,
  // and the main thread looks at them only after joining the readers.
  std::vector<std::vector<int32>> seen[kReaders];
  for (auto& per_writer : seen) per_writer.resize(kWriters);
  std::atomic<int> received{0};
  ThreadJoiner readers;
  for (int r = 0; r < kReaders; r++) {
    // The loop variable is captured by value because it changes while the thread runs; what is
    // captured by reference outlives the join.
    readers.spawn("reader", [&, r] {
      for (;;) {
        int32 code, payload[2];
        ssize_t size = read_port(port, &code, payload, sizeof payload);
        // Deleting the port is the readers' normal way out, so it counts as success.
        if (size == B_BAD_PORT_ID) return 0;
        // The writer's number travels both as the code and in the payload, so a mix-up of two
        // messages shows here, before the number is used as an index. The 1 surfaces in
        // join_all().
        if (size != ssize_t(sizeof payload) || code != payload[0]) return 1;
        seen[r][payload[0]].push_back(payload[1]);
        received++;
      }
    });
  }
  {
    ThreadJoiner writers;
    for (int w = 0; w < kWriters; w++) {
      writers.spawn("writer", [port, w] {
        for (int32 i = 0; i < kPerWriter; i++) {
          int32 payload[2] = {w, i};
          if (write_port(port, w, payload, sizeof payload) != B_OK) return 1;
        }
        return 0;
      });
    }
    EXPECT_EQ(writers.join_all(), (std::vector<status_t>{0, 0}));
  }
  // Waits for all 2 * 5000 = 10000 messages, because the writers can finish while messages are
  // still queued, and deleting the port then could lose them.
  EXPECT_TRUE(wait_until([&] { return received == kWriters * kPerWriter; }));
  delete_port(port);
  EXPECT_EQ(readers.join_all(), (std::vector<status_t>{0, 0}));
  for (int w = 0; w < kWriters; w++) {
    std::set<int32> all;
    for (int r = 0; r < kReaders; r++) {
      const std::vector<int32>& order = seen[r][w];
      all.insert(order.begin(), order.end());
      // Looks for a neighbouring pair where the first is not smaller than the second, so finding
      // none means strictly rising numbers. Gaps are fine, as the other reader took those
      // messages: 3, 5, 9 passes and 3, 5, 5 does not.
      EXPECT_EQ(std::adjacent_find(order.begin(), order.end(), std::greater_equal<>()), order.end())
          << "reader " << r << " saw writer " << w << " out of order";
    }
    // The writer sent the numbers 0 to 4999, so 5000 distinct values across both readers mean that
    // none is missing.
    EXPECT_EQ(all.size(), size_t(kPerWriter));
  }
}
