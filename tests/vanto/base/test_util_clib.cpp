// C-library wrappers: files, memory and texts through the library.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "base/mem.h"
#include "vanto/vanto.h"

namespace {

TEST(CLib, MallocOfZeroBytesIsAUsableBlockAndFreeOfNullDoesNothing) {
  // Plain malloc may return null for size 0; the wrapper must give a block with room for at least
  // the byte written below.
  char *p = static_cast<char *>(VNTmalloc(0));
  ASSERT_NE(p, nullptr);
  p[0] = 'a';
  VNTfree(p);
  VNTfree(nullptr);
  void *q = VNTrealloc(nullptr, 0);
  ASSERT_NE(q, nullptr);
  VNTfree(q);
}

TEST(CLib, ReallocKeepsContentAndMemcpyCopies) {
  char *p = static_cast<char *>(VNTSmalloc(4));
  ASSERT_NE(p, nullptr);
  // Four bytes include the terminator, which the string comparisons after the realloc rely on.
  EXPECT_EQ(VNTmemcpy(p, "abc", 4), p);
  // The block may move, so the old pointer is replaced by the result.
  p = static_cast<char *>(VNTLrealloc(p, 1 << 16));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abc");
  EXPECT_EQ(VNTstrlen(p), 3u);
  char buf[8];
  EXPECT_EQ(VNTstrcpy(buf, p), buf);
  EXPECT_STREQ(buf, "abc");
  VNTfree(p);
}

// An allocation failure gives a null block and no message.
TEST(CLib, AllocatorFailureGivesNull) {
  mem_test_fail_at(1);
  void *p = VNTmalloc(16);
  mem_test_fail_at(0);
  EXPECT_EQ(p, nullptr);
  void *q = VNTmalloc(16);
  ASSERT_NE(q, nullptr);
  mem_test_fail_at(1);
  // The result is not stored in q: that would lose the only pointer to the old block, which still
  // has to be freed.
  EXPECT_EQ(VNTrealloc(q, 1 << 20), nullptr);
  mem_test_fail_at(0);
  VNTfree(q);  // the block survives a failed realloc
}

TEST(CLib, NullArgumentsAreRefusedNotDereferenced) {
  EXPECT_EQ(VNTfopen(nullptr, "r"), nullptr);
  EXPECT_EQ(VNTfopen("x", nullptr), nullptr);
  EXPECT_EQ(VNTfclose(nullptr), EOF);
  EXPECT_EQ(VNTfputs(nullptr, stdout), EOF);
  EXPECT_EQ(VNTfputs("x", nullptr), EOF);
  EXPECT_EQ(VNTstrlen(nullptr), 0u);
  char buf[4] = "ab";
  // A null source copies nothing and still returns the destination, with its content unchanged.
  EXPECT_EQ(VNTstrcpy(buf, nullptr), buf);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(VNTmemcpy(nullptr, "a", 1), nullptr);
}

TEST(CLib, FileWrappersWriteAndClose) {
  char path[] = "/tmp/vanto_clib_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the unique name is needed; the file is opened again by name through the wrapper.
  close(fd);
  FILE *f = VNTfopen(path, "w");
  ASSERT_NE(f, nullptr);
  EXPECT_GE(VNTfputs("one line\n", f), 0);
  EXPECT_EQ(VNTfclose(f), 0);
  // Reading back with the standard library keeps this check independent of the wrappers. It must
  // follow the close, which flushes the buffered line to the file.
  f = std::fopen(path, "r");
  ASSERT_NE(f, nullptr);
  char line[32] = {};
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  std::fclose(f);
  EXPECT_STREQ(line, "one line\n");
  std::remove(path);
}

// The process environment keeps its own copy: the caller's text may change
// or go away after the call.
TEST(CLib, PutenvCopiesTheSetting) {
  char text[] = "VANTO_CLIB_TEST=first";
  ASSERT_EQ(VNTputenv(text), 0);
  // The new text has the same length as the old, so it fits the array. Had the environment kept
  // the caller's pointer, getenv would now give "other".
  std::strcpy(text, "VANTO_CLIB_TEST=other");
  ASSERT_NE(std::getenv("VANTO_CLIB_TEST"), nullptr);
  EXPECT_STREQ(std::getenv("VANTO_CLIB_TEST"), "first");
  // An empty value sets the variable to an empty string; it does not remove it.
  EXPECT_EQ(VNTSputenv("VANTO_CLIB_TEST="), 0);
  EXPECT_STREQ(std::getenv("VANTO_CLIB_TEST"), "");
  for (const char *bad : {"NOEQUALSIGN", "=value", static_cast<const char *>(nullptr)}) {
    // Cleared so that an error number left by an earlier call cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(VNTputenv(bad), -1) << (bad ? bad : "(null)");
    EXPECT_EQ(errno, EINVAL);
  }
  // The setting is process-wide and would otherwise remain visible to later tests.
  unsetenv("VANTO_CLIB_TEST");
}

}  // namespace

namespace {

TEST(CLib, IndexSortOrdersIndicesByKey) {
  // The keys stay in place and only the indices are permuted: key[1] = 1, key[2] = 3 and key[0] =
  // 5 give the order 1, 2, 0.
  const int key[] = {5, 1, 3};
  int idx[] = {0, 1, 2};
  VNTEisort(3, key, idx);
  EXPECT_EQ(idx[0], 1);
  EXPECT_EQ(idx[1], 2);
  EXPECT_EQ(idx[2], 0);
  // n of 0 or 1 leaves the index array as it is; so does a negative index.
  int one[] = {2, 0};
  VNTEisort(1, key, one);
  VNTEisort(0, key, one);
  EXPECT_EQ(one[0], 2);
  EXPECT_EQ(one[1], 0);
  int neg[] = {2, -1, 0};
  VNTEisort(3, key, neg);
  EXPECT_EQ(neg[1], -1);
  VNTEisort(3, nullptr, idx);
}

TEST(CLib, InsortSortsInPlace) {
  // The repeated -2 must survive, as sorting does not drop duplicates.
  int a[] = {4, -2, 9, 0, -2};
  VNTEinsort(5, a);
  const int want[] = {-2, -2, 0, 4, 9};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], want[i]);
  // A negative count and a null array are both accepted without touching memory.
  VNTEinsort(-3, a);
  VNTEinsort(3, nullptr);
}

}  // namespace
