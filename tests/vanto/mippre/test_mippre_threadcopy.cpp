// Thread copies of a solver state with its root structure: the row-wise
// copy is copied, the dominance lists and the implication table are shared
// through counted references, and a light copy has no dominance lists.
#include <gtest/gtest.h>

#include "mip/mip_threadcopy.h"
#include "mippre/mippre_struct.h"
#include "struct_testutil.h"

namespace {

class MippreThreadCopy : public structtest::StructEnv {};

TEST_F(MippreThreadCopy, RootRecordsSharedByCopies) {
  // x0 (cost 1) dominates x1 (cost 2): both rows see them alike.
  build(structtest::Model{"II", {1, 2}, {}, {}, {{{{0, 1}, {1, 1}}, 'G', 3}, {{{0, 2}, {1, 2}}, 'L', 20}}}, true);
  const mipstructure *ms = mippre_structure(s);
  ASSERT_NE(ms, nullptr);
  ASSERT_NE(ms->dominance, nullptr);
  const int32_t implholders = mip_shared_holders(s, MIP_SLOT_IMPLTABLE);
  int st = 0;
  mipstate *full = mip_state_clone(env, env, lp, s, MIP_COPY_SHAREIMPL, &st);
  ASSERT_EQ(st, 0);
  mipstate *light = mip_state_clone(env, env, lp, s, MIP_COPY_LIGHT | MIP_COPY_NOCUTS, &st);
  ASSERT_EQ(st, 0);
  for (mipstate *c : {full, light}) {
    ASSERT_EQ(c->rwnrows, s->rwnrows);
    ASSERT_EQ(c->rwnnz, s->rwnnz);
    EXPECT_NE(c->rwind, s->rwind);
    for (int64_t p = 0; p < s->rwnnz; ++p) EXPECT_EQ(c->rwind[p], s->rwind[p]);
    EXPECT_EQ(mip_shared_object(c, MIP_SLOT_IMPLTABLE), mip_shared_object(s, MIP_SLOT_IMPLTABLE));
  }
  EXPECT_EQ(mippre_structure(full)->dominance, ms->dominance);
  EXPECT_EQ(mip_shared_object(full, MIP_SLOT_DOMINANCE), ms->dominance);
  EXPECT_EQ(mippre_structure(light)->dominance, nullptr);
  EXPECT_EQ(mip_shared_object(light, MIP_SLOT_DOMINANCE), nullptr);
  EXPECT_EQ(mip_shared_holders(s, MIP_SLOT_DOMINANCE), 2);
  if (implholders > 0) {
    EXPECT_EQ(mip_shared_holders(s, MIP_SLOT_IMPLTABLE), implholders + 2);
  }
  mip_state_destroy(env, &light);
  mip_state_destroy(env, &full);
  EXPECT_EQ(mip_shared_holders(s, MIP_SLOT_DOMINANCE), 1);
  EXPECT_EQ(mip_shared_holders(s, MIP_SLOT_IMPLTABLE), implholders);
  EXPECT_EQ(mippre_structure(s)->dominance, ms->dominance);
}

}  // namespace
