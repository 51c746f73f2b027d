// Worker clones: the clone logs and their header, the MIP link of the copy,
// the worker's search context and packing layout, and the "solclone" LP
// copy. The clone logs are written into the current directory, so these
// tests run in a scratch directory of their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "mip/mip_clone.h"
#include "mip/mip_data.h"
#include "mip/mip_nodepack.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"
#include "scratch_dir.h"
#include "vanto/vanto.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path &p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t occurrences(const std::string &s, const std::string &w) {
  size_t n = 0;
  for (size_t p = s.find(w); p != std::string::npos; p = s.find(w, p + 1)) ++n;
  return n;
}

class MipClone : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
    old_ = fs::current_path();
    dir_ = test_scratch_dir("vanto_clone");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    // Three binaries and a knapsack row: a MIP with column types.
    make(3, {-1, -2, -3}, {0, 0, 0}, {1, 1, 1});
    ASSERT_EQ(VNTchgctype(env, lp, 3, idx3, "BBB"), 0);
  }
  void TearDown() override {
    mip_child_envs_free(env);
    if (parent_log) {
      VNTsetlogfile(env, nullptr);
      std::fclose(parent_log);
      parent_log = nullptr;
    }
    MipEnv::TearDown();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // Makes n worker environments and clones lp for each (log flag on).
  void clone_all(int n, vntlp *from) {
    ASSERT_EQ(mip_child_envs_create(env, n), 0);
    for (int i = 0; i < n; ++i) {
      vntlp *c = nullptr;
      mipdata *m = nullptr;
      ASSERT_EQ(mip_worker_clone_create(env, from, nullptr, env->workers[i], &c, &m, i, 1), 0);
      mip_worker_mipdata_free(&m, c->lpdata->ncolsext, env_clock(env->workers[i]));
      VNTfreeprob(env->workers[i], &c);
    }
  }
  void open_parent_log() {
    parent_log = std::fopen("parent.log", "w");
    ASSERT_NE(parent_log, nullptr);
    ASSERT_EQ(VNTsetlogfile(env, parent_log), 0);
  }

  const int idx3[3] = {0, 1, 2};
  FILE *parent_log = nullptr;
  fs::path old_, dir_;
};

// Which settings open clone logs: 1 always, 0 only beside a parent log,
// -1 never. Every worker of the phase gets its own file.
TEST_F(MipClone, CloneLogSettings) {
  struct row {
    int clonelog;
    bool parentlog;
    bool opened;
  };
  const row rows[] = {{-1, false, false}, {-1, true, false}, {0, false, false}, {0, true, true}, {1, false, true}};
  for (const row &r : rows) {
    SCOPED_TRACE(::testing::Message() << "CLONELOG " << r.clonelog << " parent log " << r.parentlog);
    fs::remove("clone0.log");
    fs::remove("clone1.log");
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CLONELOG, r.clonelog), 0);
    if (r.parentlog) open_parent_log();
    clone_all(2, lp);
    // The children's logs are closed when the children are freed.
    mip_child_envs_free(env);
    if (parent_log) {
      VNTsetlogfile(env, nullptr);
      std::fclose(parent_log);
      parent_log = nullptr;
    }
    EXPECT_EQ(fs::exists("clone0.log"), r.opened);
    EXPECT_EQ(fs::exists("clone1.log"), r.opened);
    if (r.opened) {
      const std::string text = slurp("clone1.log");
      const std::string head = std::string("\nLog for 'mip' Clone_1 (V") + VNTversion(env) + ") ";
      EXPECT_EQ(text.rfind(head, 0), 0u) << text;
      EXPECT_EQ(text.back(), '\n');
      EXPECT_EQ(occurrences(slurp("clone0.log"), "Clone_0"), 1u);
    }
  }
}

// The header is written while the search's run number is 0; the clones of
// a later run append to the same files without one.
TEST_F(MipClone, SecondRunAppendsWithoutHeader) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CLONELOG, 1), 0);
  int st = 0;
  ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
  ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
  ASSERT_NE(lp->mip->state, nullptr);
  clone_all(1, lp);
  msg_print(env->workers[0]->logch, "first run\n");
  mip_child_envs_free(env);
  lp->mip->state->runrec.run = 1;
  clone_all(1, lp);
  msg_print(env->workers[0]->logch, "second run\n");
  mip_child_envs_free(env);
  const std::string text = slurp("clone0.log");
  EXPECT_EQ(occurrences(text, "Log for 'mip' Clone_0"), 1u) << text;
  const size_t a = text.find("first run\n"), b = text.find("second run\n");
  ASSERT_NE(a, std::string::npos) << text;
  ASSERT_NE(b, std::string::npos) << text;
  EXPECT_EQ(b, a + std::string("first run\n").size()) << text;
}

// A working problem without a MIP link clones without one; with a link the
// copy gets its own: its column count, marker -1, no solver state and the
// shared column types. Problem type and the problem it stands for follow.
TEST_F(MipClone, MipLinkOfTheCopy) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CLONELOG, -1), 0);
  ASSERT_EQ(mip_child_envs_create(env, 1), 0);
  vntenv *w = env->workers[0];
  vntlp *c = nullptr;
  mipdata *m = nullptr;
  ASSERT_EQ(mip_worker_clone_create(env, lp, nullptr, w, &c, &m, 0, 1), 0);
  EXPECT_EQ(c->nodelink, nullptr);
  EXPECT_EQ(c->probtype, lp->probtype);
  EXPECT_EQ(c->self2, lp->self2);
  EXPECT_EQ(m->searchctx, nullptr);
  mip_worker_mipdata_free(&m, c->lpdata->ncolsext, env_clock(w));
  EXPECT_EQ(m, nullptr);
  VNTfreeprob(w, &c);

  int dummy = 0;
  const char *types = lp->lpdata->ctype;
  auto *link = static_cast<nodelinkrec *>(mem_calloc(1, sizeof(nodelinkrec)));
  ASSERT_NE(link, nullptr);
  *link = nodelinkrec{3, 5, &dummy, types};
  lp->nodelink = link;
  ASSERT_EQ(mip_worker_clone_create(env, lp, nullptr, w, &c, &m, 0, 1), 0);
  ASSERT_NE(c->nodelink, nullptr);
  EXPECT_NE(c->nodelink, lp->nodelink);
  EXPECT_EQ(c->nodelink->ncols, 3);
  EXPECT_EQ(c->nodelink->marker, -1);
  EXPECT_EQ(c->nodelink->data, nullptr);
  EXPECT_EQ(c->nodelink->ctypecopy, types);
  mip_worker_mipdata_free(&m, c->lpdata->ncolsext, env_clock(w));
  VNTfreeprob(w, &c);
}

// The worker's search context keeps every setting of the source, starts
// its per-node part fresh and owns its buffers; the packing layout is an
// equal copy with its own arrays.
TEST_F(MipClone, WorkerSearchContextAndLayout) {
  int st = 0;
  ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
  ASSERT_EQ(mipdata_searchctx_create(env, lp), 0);
  ASSERT_EQ(mipdata_packlayout_create(lp), 0);
  ASSERT_EQ(mip_packlayout_build(env, lp, lp->mip->packlayout), 0);
  mipsearchctx *s = lp->mip->searchctx;
  s->node_count = 17;
  s->heur_ratio_1 = 0.5;
  s->frac_vals[0] = 0.25;
  ASSERT_EQ(mip_child_envs_create(env, 1), 0);
  vntenv *w = env->workers[0];
  vntlp *c = nullptr;
  mipdata *m = nullptr;
  ASSERT_EQ(mip_worker_clone_create(env, lp, nullptr, w, &c, &m, 0, 0), 0);
  const mipsearchctx *k = m->searchctx;
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->varsel, s->varsel);
  EXPECT_EQ(k->strongitlim, s->strongitlim);
  EXPECT_EQ(k->nthreads, s->nthreads);
  EXPECT_EQ(k->lp.method, s->lp.method);
  EXPECT_EQ(k->node_count, 0);
  EXPECT_EQ(k->heur_ratio_1, 0.8);
  EXPECT_EQ(k->heur_ratio_2, 0.15);
  EXPECT_EQ(k->heur_mark, -1e75);
  EXPECT_EQ(k->sb_lastmark, -1);
  EXPECT_EQ(k->frac_vals[0], 0.25);
  EXPECT_NE(k->frac_vals, s->frac_vals);
  EXPECT_NE(k->tmp_cache, s->tmp_cache);
  ASSERT_NE(k->col_mark, nullptr);
  EXPECT_EQ(k->col_mark[0], -1);
  const nodepacklayout *a = lp->mip->packlayout, *b = m->packlayout;
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a->order, b->order);
  EXPECT_EQ(std::vector<int32_t>(a->order, a->order + 3), std::vector<int32_t>(b->order, b->order + 3));
  EXPECT_EQ(std::vector<int32_t>(a->classend, a->classend + 14), std::vector<int32_t>(b->classend, b->classend + 14));
  EXPECT_EQ(a->indexwidth, b->indexwidth);
  ASSERT_NE(b->scratch, nullptr);
  EXPECT_NE(b->scratch, a->scratch);
  mip_worker_mipdata_free(&m, c->lpdata->ncolsext, env_clock(w));
  VNTfreeprob(w, &c);
}

// The solclone: named "solclone", made in the given environment, solved
// from the copied basis without iterations to the same objective.
TEST_F(MipClone, SolcloneSolvesFromTheCopiedBasis) {
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  ASSERT_EQ(mip_child_envs_create(env, 1), 0);
  vntenv *w = env->workers[0];
  vntlp *c = nullptr;
  ASSERT_EQ(mip_solclone_copy(w, lp, &c), 0);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(mip_solclone_solve(w, c), 0);
  EXPECT_STREQ(c->lpdata->name, "solclone");
  EXPECT_EQ(VNTgetstat(w, c), VNT_STAT_OPTIMAL);
  EXPECT_EQ(VNTgetitcnt(w, c), 0);
  double zc = 0;
  ASSERT_EQ(VNTgetobjval(w, c, &zc), 0);
  EXPECT_DOUBLE_EQ(zc, z);
  VNTfreeprob(w, &c);
  EXPECT_EQ(mip_solclone_copy(w, nullptr, &c), VNTERR_NO_PROBLEM);
  EXPECT_EQ(c, nullptr);
}

}  // namespace
