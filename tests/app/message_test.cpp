// BMessage: inline scalar, point and string fields, their lookup errors, and copying.
#include <Message.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Message, EachTypeRoundTripsAndIsFoundOnlyAsItsOwnType) {
  BMessage message(1000);
  // Only the address of marker matters: FindPointer() must hand back the same pointer, and nothing
  // reads through it.
  int marker = 0;
  ASSERT_EQ(message.AddInt32("i32", -7), B_OK);
  // Needs all 64 bits: cut to its low 32 bits, this value would come back as 3.
  ASSERT_EQ(message.AddInt64("i64", INT64_MIN + 3), B_OK);
  ASSERT_EQ(message.AddBool("flag", true), B_OK);
  // 0.25 is a power of two and exact in a float, so the lookup below can be compared with plain
  // equality.
  ASSERT_EQ(message.AddFloat("f", 0.25f), B_OK);
  ASSERT_EQ(message.AddPointer("p", &marker), B_OK);
  EXPECT_EQ(message.CountFields(), 5);

  int32 i32 = 0;
  int64 i64 = 0;
  bool flag = false;
  float f = 0;
  void* p = nullptr;
  EXPECT_EQ(message.FindInt32("i32", &i32), B_OK);
  EXPECT_EQ(i32, -7);
  EXPECT_EQ(message.FindInt64("i64", &i64), B_OK);
  EXPECT_EQ(i64, INT64_MIN + 3);
  EXPECT_EQ(message.FindBool("flag", &flag), B_OK);
  EXPECT_TRUE(flag);
  EXPECT_EQ(message.FindFloat("f", &f), B_OK);
  EXPECT_EQ(f, 0.25f);
  EXPECT_EQ(message.FindPointer("p", &p), B_OK);
  EXPECT_EQ(p, &marker);

  // A field of that name but of another type is not silently reinterpreted.
  EXPECT_EQ(message.FindInt64("i32", &i64), B_BAD_TYPE);
  EXPECT_EQ(message.FindInt32("i64", &i32), B_BAD_TYPE);
  EXPECT_EQ(message.FindPointer("f", &p), B_BAD_TYPE);
  EXPECT_EQ(message.FindInt32("missing", &i32), B_NAME_NOT_FOUND);
  EXPECT_EQ(message.FindInt32(nullptr, &i32), B_BAD_VALUE);
  EXPECT_EQ(message.FindInt32("i32", nullptr), B_BAD_VALUE);
  // Three of the failed lookups were given &i32, so -7 from the first successful one shows that an
  // error leaves the output alone.
  EXPECT_EQ(i32, -7);   // untouched by the failed lookups
}

TEST(Message, RejectsBadNamesAndOverflowWithoutCorruptingFields) {
  // The limit counts characters without the terminating null: a name of exactly kMaxNameLength is
  // accepted, one character more is refused.
  const std::string longest(BMessage::kMaxNameLength, 'n');
  const std::string tooLong(BMessage::kMaxNameLength + 1, 'n');
  struct Case {
    const char* name;
    status_t expected;
  } cases[] = {
      {nullptr, B_BAD_VALUE},
      {"", B_BAD_VALUE},
      {tooLong.c_str(), B_BAD_VALUE},
      {longest.c_str(), B_OK},
  };
  for (const Case& c : cases) {
    // A fresh message for each case, so the count is 1 or 0 from this one add alone.
    BMessage message;
    EXPECT_EQ(message.AddInt32(c.name, 1), c.expected) << (c.name ? c.name : "(null)");
    EXPECT_EQ(message.CountFields(), c.expected == B_OK ? 1 : 0);
  }

  BMessage full;
  // Each name is a temporary string that dies with its statement, so the lookups further down work
  // only if the message keeps its own copy of the name.
  for (int i = 0; i < BMessage::kMaxFields; i++)
    ASSERT_EQ(full.AddInt32(("f" + std::to_string(i)).c_str(), i), B_OK);
  EXPECT_EQ(full.AddInt32("one_more", 99), B_NO_MEMORY);
  EXPECT_EQ(full.CountFields(), BMessage::kMaxFields);
  for (int i = 0; i < BMessage::kMaxFields; i++) {
    // The stored values run from 0 to kMaxFields - 1, so -1 can't pass for one that was found.
    int32 value = -1;
    EXPECT_EQ(full.FindInt32(("f" + std::to_string(i)).c_str(), &value), B_OK);
    EXPECT_EQ(value, i);
  }
  EXPECT_FALSE(full.HasField("one_more"));
}

TEST(Message, CopiesAreIndependentAndMakeEmptyClears) {
  BMessage original(1001);
  original.AddInt32("a", 1);
  original.AddBool("b", false);

  BMessage copy(original);
  BMessage assigned;
  // Assignment must replace the old fields, not add to them: a merge would leave three fields here
  // instead of two.
  assigned.AddInt64("stale", 5);
  assigned = original;
  for (BMessage* m : {&copy, &assigned}) {
    EXPECT_EQ(m->what, original.what);
    EXPECT_EQ(m->CountFields(), 2);
    EXPECT_FALSE(m->HasField("stale"));
    int32 a = 0;
    EXPECT_EQ(m->FindInt32("a", &a), B_OK);
    EXPECT_EQ(a, 1);
  }

  // Changes the copy only; if the two shared storage, "c" would turn up in original as well.
  copy.AddInt32("c", 3);
  copy.what = 1002;
  EXPECT_FALSE(original.HasField("c"));
  EXPECT_EQ(original.what, uint32(1001));

  // An assignment that emptied its target before reading the source would leave no fields here.
  assigned = assigned;   // self-assignment keeps the fields
  EXPECT_EQ(assigned.CountFields(), 2);

  original.MakeEmpty();
  EXPECT_EQ(original.CountFields(), 0);
  EXPECT_FALSE(original.HasField("a"));
  // An emptied message can be filled again, even with a name it held before.
  EXPECT_EQ(original.AddInt32("a", 2), B_OK);
}

TEST(Message, PointsAndShortStringsRoundTripAndCopy) {
  const std::string longest(BMessage::kMaxStringLength, 's');
  const std::string tooLong(BMessage::kMaxStringLength + 1, 's');
  BMessage message(1003);
  ASSERT_EQ(message.AddPoint("where", BPoint(-3.5f, 1e6f)), B_OK);
  // Two bytes above 0x7f, one character in UTF-8, must come back unchanged.
  ASSERT_EQ(message.AddString("bytes", "\xc3\xa9"), B_OK);
  ASSERT_EQ(message.AddString("empty", ""), B_OK);
  ASSERT_EQ(message.AddString("longest", longest.c_str()), B_OK);
  EXPECT_EQ(message.AddString("too_long", tooLong.c_str()), B_BAD_VALUE);
  EXPECT_EQ(message.AddString("null", nullptr), B_BAD_VALUE);
  // Six adds, of which the two refused ones leave no field behind.
  EXPECT_EQ(message.CountFields(), 4);

  BMessage copy(message);
  message.MakeEmpty();   // the copy holds its own characters
  BPoint where;
  // FindString() sets a pointer instead of filling a buffer. The test never frees it and reads it
  // only while copy is alive.
  const char* text = nullptr;
  EXPECT_EQ(copy.FindPoint("where", &where), B_OK);
  EXPECT_EQ(where, BPoint(-3.5f, 1e6f));
  EXPECT_EQ(copy.FindString("bytes", &text), B_OK);
  EXPECT_STREQ(text, "\xc3\xa9");
  EXPECT_EQ(copy.FindString("empty", &text), B_OK);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(copy.FindString("longest", &text), B_OK);
  // With a std::string on one side this compares characters, not addresses.
  EXPECT_EQ(text, longest);
  EXPECT_EQ(copy.FindString("where", &text), B_BAD_TYPE);
  EXPECT_EQ(copy.FindPoint("bytes", &where), B_BAD_TYPE);
  EXPECT_EQ(copy.FindString("too_long", &text), B_NAME_NOT_FOUND);
}

TEST(Message, FirstOfRepeatedNamesIsFound) {
  BMessage message;
  message.AddInt32("v", 1);
  // A second add under the same name doesn't overwrite the first: both count as fields, but the
  // lookup without an index reaches only the value 1.
  message.AddInt32("v", 2);
  int32 value = 0;
  EXPECT_EQ(message.FindInt32("v", &value), B_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(message.CountFields(), 2);
}

}  // namespace
