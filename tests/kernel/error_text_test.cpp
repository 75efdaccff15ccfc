// strerror(): the platform's texts for its codes, the C library's for everything else.

#include <OS.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

// Texts asked for one after the other, as in one line of output, all stay readable: a
// platform code's text is never a buffer that a later call overwrites, on any thread.
TEST(ErrorText, APlatformCodesTextStaysValidAfterLaterCalls) {
  const std::string bad_sem = strerror(B_BAD_SEM_ID);
  const std::string no_memory = strerror(B_NO_MEMORY);
  ASSERT_NE(bad_sem, no_memory);
  const char* first = strerror(B_BAD_SEM_ID);
  strerror(4000);   // the C library's text, made in this thread's buffer
  const char* second = strerror(B_NO_MEMORY);
  EXPECT_EQ(std::string(first), bad_sem);
  EXPECT_EQ(std::string(second), no_memory);

  const char* from_thread = nullptr;
  test_support::ThreadJoiner threads;
  threads.spawn("error_texts", [&] {
    from_thread = strerror(B_BAD_SEM_ID);
    strerror(B_NO_MEMORY);
    strerror(4000);
    return 0;
  });
  ASSERT_EQ(threads.join_all(), (std::vector<status_t>{0}));
  ASSERT_NE(from_thread, nullptr);
  EXPECT_EQ(std::string(from_thread), bad_sem) << "after its thread has ended";
}

// Every code the platform defines has a text of its own.
TEST(ErrorText, EveryPlatformCodeHasADistinctText) {
  const status_t codes[] = {
      B_ERROR, B_NO_MEMORY, B_IO_ERROR, B_PERMISSION_DENIED, B_BAD_INDEX, B_BAD_TYPE,
      B_BAD_VALUE, B_MISMATCHED_VALUES, B_NAME_NOT_FOUND, B_NAME_IN_USE, B_TIMED_OUT,
      B_INTERRUPTED, B_WOULD_BLOCK, B_CANCELED, B_NO_INIT, B_BUSY, B_NOT_ALLOWED,
      B_BAD_SEM_ID, B_NO_MORE_SEMS, B_BAD_THREAD_ID, B_NO_MORE_THREADS, B_BAD_THREAD_STATE,
      B_BAD_PORT_ID, B_NO_MORE_PORTS, B_BAD_AREA_ID, B_NO_MORE_AREAS, B_BAD_REPLY,
      B_DUPLICATE_REPLY, B_MESSAGE_TO_SELF, B_BAD_HANDLER, B_ALREADY_RUNNING, B_LAUNCH_FAILED,
      B_ENTRY_NOT_FOUND, B_IS_A_DIRECTORY, B_NOT_A_DIRECTORY, B_NAME_TOO_LONG, B_LINK_LIMIT,
      B_DEVICE_FULL, B_READ_ONLY_DEVICE, B_NOT_A_REGULAR_FILE, B_UNSUPPORTED,
  };
  std::set<std::string> texts;
  for (status_t code : codes) {
    std::string text = strerror(code);
    EXPECT_FALSE(text.empty()) << code;
    EXPECT_EQ(text.find("Unknown"), std::string::npos) << code << ": " << text;
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), std::size(codes));
}

TEST(ErrorText, OtherValuesGetTheCLibrarysText) {
  char expected[256];
  for (int code : {0, ENOENT, EINVAL, EAGAIN, 4000}) {
    SCOPED_TRACE(code);
    EXPECT_STREQ(strerror(code), strerror_r(code, expected, sizeof expected));
  }
  EXPECT_EQ(std::string(strerror(-5)), "Unknown error -5");
  EXPECT_NE(std::string(strerror(B_GENERAL_ERROR_BASE + 0x50)).find("Unknown error"),
            std::string::npos);
}
