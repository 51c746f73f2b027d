// The temporary-array cache of a search context.
#include <gtest/gtest.h>

#include "mip/mip_tmpcache.h"

namespace {

TEST(MipTmpCache, BlocksReturnToTheirList) {
  tmparraycache *c = nullptr;
  ASSERT_EQ(mip_tmp_cache_create(&c, 4, 10, 3), 0);
  double *d = mip_tmp_get_coldbl(c, 10);
  ASSERT_NE(d, nullptr);
  for (int j = 0; j < 10; ++j) d[j] = j;  // the whole block is usable
  double *keep = d;
  mip_tmp_put_coldbl(c, &d, 10);
  EXPECT_EQ(d, nullptr);
  // Take, give back, take: the same block.
  EXPECT_EQ(mip_tmp_get_coldbl(c, 10), keep);
  // Another size: null, lists untouched; a give-back with a wrong count
  // leaves the block with the caller.
  EXPECT_EQ(mip_tmp_get_coldbl(c, 11), nullptr);
  EXPECT_EQ(mip_tmp_get_sosint(c, 10), nullptr);
  mip_tmp_put_coldbl(c, &keep, 9);
  EXPECT_NE(keep, nullptr);
  mip_tmp_put_coldbl(c, &keep, 10);
  // The int lists are separate.
  int32_t *a = mip_tmp_get_colint(c, 10), *b = mip_tmp_get_colint2(c, 10), *s = mip_tmp_get_sosint(c, 3);
  ASSERT_TRUE(a && b && s);
  EXPECT_NE(a, b);
  int32_t *olda = a;
  mip_tmp_put_colint(c, &a, 10);
  int32_t *b2 = mip_tmp_get_colint2(c, 10);  // not the block given to the other list
  EXPECT_NE(b2, olda);
  mip_tmp_put_colint2(c, &b, 10);
  mip_tmp_put_colint2(c, &b2, 10);
  mip_tmp_put_sosint(c, &s, 3);
  mip_tmp_cache_free(&c);
  EXPECT_EQ(c, nullptr);
}

TEST(MipTmpCache, SmallBlocksHoldTheLink) {
  tmparraycache *c = nullptr;
  ASSERT_EQ(mip_tmp_cache_create(&c, 0, 1, 0), 0);
  EXPECT_EQ(c->size[TMP_COLDBL], 8);
  EXPECT_EQ(c->size[TMP_COLINT], 8);
  EXPECT_EQ(c->size[TMP_SOSINT], 8);
  int32_t *s = mip_tmp_get_sosint(c, 0);
  ASSERT_NE(s, nullptr);
  mip_tmp_put_sosint(c, &s, 1);  // one entry also rounds to 8 bytes
  EXPECT_EQ(s, nullptr);
  mip_tmp_cache_free(&c);
}

}  // namespace
