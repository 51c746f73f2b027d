// Private temporary directories and time text.
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <fstream>

#include "io_test_env.h"
#include "base/util_tempdir.h"

namespace {

using TempDir = IoTestEnv;

TEST_F(TempDir, MakesPrivateUniqueDirectoriesAndRemovesThem) {
  char a[512], b[512];
  // Both calls get the same directory and prefix, so only the generated ending can keep the two
  // names apart.
  ASSERT_EQ(util_make_temp_dir(env, dir.c_str(), "vnt", a, sizeof a), 0);
  ASSERT_EQ(util_make_temp_dir(env, dir.c_str(), "vnt", b, sizeof b), 0);
  EXPECT_STRNE(a, b);
  std::string prefix = path("vnt");
  // The six extra characters take the place of the XXXXXX that ends the template.
  EXPECT_EQ(std::strlen(a), prefix.size() + 6);
  EXPECT_EQ(std::string(a).substr(0, prefix.size()), prefix);
  struct stat sb;
  ASSERT_EQ(stat(a, &sb), 0);
  EXPECT_TRUE(S_ISDIR(sb.st_mode));
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(sb.st_mode & 0777, 0700u);
  EXPECT_TRUE(errors.empty());

  // A file in it made private, then removal of file and directory.
  std::string f = std::string(a) + "/nodes";
  // The unnamed stream is destroyed at the end of this statement, so the file is written and
  // closed before its mode changes.
  std::ofstream(f) << "x";
  util_chmod_private(f.c_str());
  ASSERT_EQ(stat(f.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0600u);
  util_rmdir(a);  // not empty: stays
  EXPECT_EQ(stat(a, &sb), 0);
  util_unlink(f.c_str());
  util_rmdir(a);
  EXPECT_NE(stat(a, &sb), 0);
  util_rmdir(nullptr);
  util_unlink(nullptr);
  util_chmod_private(nullptr);
}

TEST_F(TempDir, UsesTheWorkDirectoryParameterOrTheCurrentDirectory) {
  // The parameter is empty until set: the current directory serves.
  char p[512];
  ASSERT_EQ(util_make_temp_dir(env, nullptr, "vnt", p, sizeof p), 0);
  EXPECT_EQ(std::strncmp(p, "./vnt", 5), 0);
  util_rmdir(p);
}

TEST_F(TempDir, FailuresAreReportedWithTheTemplate) {
  char p[512];
  std::string missing = path("no/such/dir");
  // On failure the buffer keeps the template with its X's unreplaced, and the message quotes the
  // same text.
  EXPECT_EQ(util_make_temp_dir(env, missing.c_str(), "vnt", p, sizeof p), -VNTERR_FAIL_OPEN_WRITE);
  std::string tmpl = missing + "/vntXXXXXX";
  EXPECT_STREQ(p, tmpl.c_str());
  EXPECT_EQ(errors, "VANTO Error  1422: Could not open file '" + tmpl + "' for writing.\n");

  // A buffer too small for the name: refused, never cut or overrun.
  errors.clear();
  char small[12];
  std::memset(small, 'z', sizeof small);
  // The call is told 8 of the 12 bytes: seven characters and the terminator fill them, and
  // small[8] is the first byte that must keep its 'z'.
  EXPECT_EQ(util_make_temp_dir(env, dir.c_str(), "vnt", small, 8), -VNTERR_FAIL_OPEN_WRITE);
  EXPECT_EQ(std::strlen(small), 7u);
  EXPECT_EQ(small[8], 'z');
  EXPECT_EQ(count_lines("1422"), 1);
}

TEST(TimeText, CtimeForm) {
  // 24 characters of date and time, the newline at index 24 and the terminator make 26.
  char buf[26];
  time_t t = 0;
  util_ctime(t, buf, sizeof buf);
  EXPECT_EQ(std::strlen(buf), 25u);
  EXPECT_EQ(buf[24], '\n');
  char ref[26];
  // ctime_r uses the local time zone too, so the comparison holds in any zone.
  EXPECT_STREQ(buf, ctime_r(&t, ref));
  char tiny[10] = "untouched";
  EXPECT_STREQ(util_ctime(t, tiny, sizeof tiny), "");
}

}  // namespace
