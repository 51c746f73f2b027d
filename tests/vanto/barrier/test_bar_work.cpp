// The barrier work record: the view's counts and flags, the row-wise copy,
// the thread count and its parallel-mode line, the point and iterate records,
// the link with the problem (freed on data changes) and allocation failures.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>
#include <set>

#include "bar_testutil.h"
#include "base/mem.h"
#include "problem/prob_lp.h"

namespace {

using BarWork = BarEnv;

// Follows each entry of the row-wise copy back through rowpos to the column storage, so the copy
// is judged against the matrix itself. It needs the copy created and filled beforehand. A failed
// ASSERT returns only from this helper; the calling test goes on.
void expect_rowcopy_invariants(const barview *v) {
  const barrowcopy *r = v->rowwise;
  ASSERT_NE(r, nullptr);
  const int m = v->nrows;
  EXPECT_EQ(r->rowbeg[0], 0);
  EXPECT_EQ(r->rowbeg[m], v->nnz);
  std::set<int64_t> positions;
  for (int i = 0; i < m; ++i) {
    ASSERT_LE(r->rowbeg[i], r->rowbeg[i + 1]);
    bool ones = true;
    for (int64_t p = r->rowbeg[i]; p < r->rowbeg[i + 1]; ++p) {
      // Strictly rising column indices keep a row sorted and rule out the same column twice.
      if (p > r->rowbeg[i]) {
        EXPECT_LT(r->rowcol[p - 1], r->rowcol[p]);
      }
      const int64_t q = r->rowpos[p];
      // The position must lie inside its own column before matind and matval are read at it, hence
      // ASSERT and not EXPECT.
      ASSERT_GE(q, v->matbeg[r->rowcol[p]]);
      ASSERT_LT(q, v->matend[r->rowcol[p]]);
      EXPECT_EQ(v->matind[q], i);
      // A NaN never equals itself, so a matrix holding one fails here;
      // CountsAndFlagsOfSmallProblems checks its row copy directly instead.
      EXPECT_EQ(r->rowval[p], v->matval[q]);
      positions.insert(q);
      ones = ones && v->matval[q] == 1.0;
    }
    // A row without entries keeps ones true, so its flag is expected to be 1.
    EXPECT_EQ(r->rowallones[i], ones ? 1 : 0) << i;
  }
  // The copy has nnz entries, and nnz distinct positions mean that no stored entry was copied
  // twice or left out.
  EXPECT_EQ(int64_t(positions.size()), v->nnz);
}

// Recounts everything from the problem data with plain loops and compares the view with that, so
// no expected number is tied to a particular model.
TEST_F(BarWork, ViewAndRowCopyOfNetlibModels) {
  int seen = 0;
  for (const char *name : {"afiro", "sc50a", "adlittle", "kb2", "boeing1", "bandm", "israel", "fit1p"}) {
    SCOPED_TRACE(name);
    vntlp *lp = netlib(name);
    if (!lp) continue;
    ++seen;
    barwork *w = work_of(lp);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(lp->bar, w);
    EXPECT_EQ(w->lp, lp);
    const barview *v = w->view;
    const lpdata *d = lp->lpdata;
    EXPECT_EQ(v->ncolsall, d->ncolsext);
    EXPECT_EQ(v->nrows, d->nrows);
    int nineq = 0, lbnz = 0, lbfin = 0, ubfin = 0, nfree = 0;
    int64_t nnz = 0;
    for (int i = 0; i < d->nrows; ++i) nineq += d->sense[i] != 'E';
    std::vector<int> freecols;
    for (int j = 0; j < d->ncolsext; ++j) {
      lbnz += d->lb[j] != 0.0;
      // A bound at exactly -1e20 or 1e20 counts as infinite: the finite tests are strict, the test
      // for a free column is inclusive. A lower bound of -1e20 still counts as nonzero.
      lbfin += d->lb[j] > -1e20;
      ubfin += d->ub[j] < 1e20;
      if (d->lb[j] <= -1e20 && d->ub[j] >= 1e20) freecols.push_back(j);
      nnz += d->matcnt[j];
      bool ones = true;
      for (int64_t p = d->matbeg[j]; p < d->matend[j]; ++p) ones = ones && d->matval[p] == 1.0;
      EXPECT_EQ(v->colallones[j], ones ? 1 : 0) << j;
    }
    nfree = int(freecols.size());
    EXPECT_EQ(v->nineq, nineq);
    EXPECT_EQ(v->nslack, nineq);
    EXPECT_EQ(v->nlbnonzero, lbnz);
    EXPECT_EQ(v->nlbfinite, lbfin);
    EXPECT_EQ(v->nubfinite, ubfin);
    EXPECT_EQ(v->nfree, nfree);
    EXPECT_EQ(v->nnz, nnz);
    // Bit 2 stands for some nonzero lower bound, bit 1 for some finite upper bound. Lower bounds
    // all 0 with one upper bound of 4 give 1; a single free column alone gives 2.
    EXPECT_EQ(v->boundflags, (lbnz > 0 ? 2 : 0) + (ubfin > 0 ? 1 : 0));
    if (nfree > 0)
      EXPECT_EQ(std::vector<int>(v->freecols, v->freecols + nfree), freecols);
    else
      EXPECT_EQ(v->freecols, nullptr);
    // The create call makes the arrays that the fill call writes, so the order matters.
    ASSERT_EQ(bar_rowcopy_create(w), 0);
    bar_rowcopy_fill(w->view, env_clock(env));
    expect_rowcopy_invariants(v);
    // Any change of the data frees the record through the problem's hook.
    double c = 1.0;
    int j = 0;
    // After this call w and v point to freed memory; only lp->bar may still be looked at.
    ASSERT_EQ(VNTchgobj(env, lp, 1, &j, &c), 0);
    EXPECT_EQ(lp->bar, nullptr);
  }
  if (!seen) GTEST_SKIP() << "netlib models not found (VANTO_DATA_DIR)";
}

TEST_F(BarWork, CountsAndFlagsOfSmallProblems) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Columns: all ones; one 1.0000001; one NaN; empty; free at exactly
  // +-1e20; boxed with a nonzero lower bound. Row 2 is empty.
  bar_lp p;
  p.obj = {1, 1, 1, 1, 1, 1};
  p.lb = {0, 0, 0, 0, -1e20, -2};
  p.ub = {1e20, 1e20, 1e20, 1e20, 1e20, 3};
  p.cols = {{{0, 1.0}, {1, 1.0}}, {{0, 1.0}, {1, 1.0000001}}, {{0, 1.0}}, {}, {{1, 2.0}}, {{3, 1.0}}};
  p.rhs = {1, 2, 0, 4};
  p.sense = "LGEE";
  vntlp *lp = build(p);
  // The API refuses NaN; the view must still not take a NaN in the stored
  // data for a one, so it is written into the stored column directly.
  lp->lpdata->matval[lp->lpdata->matbeg[2]] = nan;
  barwork *w = work_of(lp);
  ASSERT_NE(w, nullptr);
  const barview *v = w->view;
  // The comparison with 1 is exact, so 1.0000001 clears the flag, as does the NaN, while the empty
  // column 3 keeps it.
  EXPECT_EQ(std::vector<int>(v->colallones, v->colallones + 6), (std::vector<int>{1, 0, 0, 1, 0, 1}));
  EXPECT_EQ(v->nfree, 1);
  ASSERT_NE(v->freecols, nullptr);
  EXPECT_EQ(v->freecols[0], 4);
  EXPECT_EQ(v->nineq, 2);
  // Columns 4 (-1e20) and 5 (-2) have nonzero lower bounds. Only column 4 has an infinite one,
  // which leaves 5 finite, and only column 5 has a finite upper bound, so the flags are 2 + 1 = 3.
  EXPECT_EQ(v->nlbnonzero, 2);
  EXPECT_EQ(v->nlbfinite, 5);
  EXPECT_EQ(v->nubfinite, 1);
  EXPECT_EQ(v->boundflags, 3);
  ASSERT_EQ(bar_rowcopy_create(w), 0);
  bar_rowcopy_fill(w->view, env_clock(env));
  EXPECT_EQ(v->rowwise->rowbeg[2], v->rowwise->rowbeg[3]);  // the empty row
  EXPECT_EQ(v->rowwise->rowbeg[4], v->nnz);
  EXPECT_EQ(v->rowwise->rowallones[0], 0);  // holds the NaN
  EXPECT_EQ(v->rowwise->rowallones[3], 1);
  // A refresh recounts into the arrays it has and leaves the rest alone.
  ASSERT_EQ(bar_point_create(w, env_clock(env)), 0);
  const barpoint *pt = w->point;
  const int32_t *freecols = v->freecols;
  // Spoiled on purpose: the old values can only come back if the refresh really recounts.
  w->view->freecols[0] = -1;
  w->view->nineq = 0;
  ASSERT_EQ(bar_work_refresh(env, lp, w->view), 0);
  EXPECT_EQ(w->point, pt);
  EXPECT_EQ(v->freecols, freecols);
  EXPECT_EQ(v->freecols[0], 4);
  EXPECT_EQ(v->nineq, 2);
  EXPECT_EQ(lp->bar, w);

  // Only equality rows: no inequality slack; no free column: no array.
  bar_lp e;
  e.obj = {1, 1};
  e.lb = {0, 0};
  e.ub = {1e20, 1e20};
  e.cols = {{{0, 1.0}}, {{1, 1.0}}};
  e.rhs = {1, 1};
  e.sense = "EE";
  barwork *we = work_of(build(e));
  ASSERT_NE(we, nullptr);
  EXPECT_EQ(we->view->nineq, 0);
  EXPECT_EQ(we->view->nslack, 0);
  EXPECT_EQ(we->view->nfree, 0);
  EXPECT_EQ(we->view->freecols, nullptr);
  EXPECT_EQ(we->view->boundflags, 0);
}

// A refresh takes the smaller of the record's count and the parameter: 4, then 2, then still 2
// when 8 is asked for, then 1. Going up again would need a new record.
TEST_F(BarWork, ThreadCountIsOnlyLoweredAndAnnounced) {
  bar_lp p;
  p.obj = {1};
  p.lb = {0};
  p.ub = {1e20};
  p.cols = {{{0, 1.0}}};
  p.rhs = {1};
  p.sense = "G";
  vntlp *lp = build(p);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 4), 0);
  barwork *w = work_of(lp);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(w->view->threads, 4);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 1), 0);
  const int two = 2;
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, two), 0);
  ASSERT_EQ(bar_work_refresh(env, lp, w->view), 0);
  EXPECT_EQ(w->view->threads, two);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 8), 0);
  ASSERT_EQ(bar_work_refresh(env, lp, w->view), 0);
  EXPECT_EQ(w->view->threads, two);
  const std::string line = "Parallel mode: using up to 2 threads for barrier.\n";
  // Both refreshes announce 2 threads, also the one that asked for 8 and changed nothing.
  EXPECT_EQ(count_results(line), 2);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_EQ(bar_work_refresh(env, lp, w->view), 0);
  EXPECT_EQ(count_results("Parallel mode: none, using 1 thread for barrier\n"), two == 1 ? 3 : 1);
}

TEST_F(BarWork, PointAndIterateRecords) {
  struct variant {
    int baralg, bar_resid_scale;
    bool qp;
    int hsdmode, residscale;
  };
  // The last two columns are expected results. BARALG 0 gives mode 1 for an LP and 0 for a QP; 1,
  // 2 and 3 give modes 1, 2 and 0. With BAR_RESID_SCALE 0 the LP rows with BARALG 0 and 2 scale
  // and the QP rows do not; -1 switches scaling off, and 1 switches it on for the QP but not under
  // BARALG 3.
  const variant table[] = {
      {0, 0, false, 1, 1}, {0, 0, true, 0, 0},  {1, 0, true, 1, 0},  {2, 0, false, 2, 1},
      {3, 0, false, 0, 0}, {3, 1, false, 0, 0}, {0, -1, false, 1, 0}, {0, 1, true, 0, 1},
  };
  const double qd[2] = {1.0, 2.0};
  for (bool upper : {false, true}) {
    bar_lp p;
    p.obj = {1, 1};
    p.lb = {0, 0};
    p.ub = {upper ? 5.0 : 1e20, 1e20};
    p.cols = {{{0, 1.0}}, {{0, 2.0}, {1, 1.0}}};
    p.rhs = {1, 1};
    p.sense = "LE";
    vntlp *lp = build(p);
    for (const variant &c : table) {
      SCOPED_TRACE(::testing::Message() << "upper " << upper << " BARALG " << c.baralg << " BAR_RESID_SCALE " << c.bar_resid_scale
                                        << (c.qp ? " QP" : " LP"));
      barwork *w = work_of(lp);
      ASSERT_NE(w, nullptr);
      // The view only borrows this local array, so freeing the record must leave it alone.
      w->view->qdiag = c.qp ? qd : nullptr;
      env->bar->BARALG = c.baralg;
      env->bar->BAR_RESID_SCALE = c.bar_resid_scale;
      ASSERT_EQ(bar_point_create(w, env_clock(env)), 0);
      ASSERT_EQ(bar_iterate_create(env, w, 0), 0);
      const barpoint *pt = w->point;
      EXPECT_EQ(pt->pinf, 1e75);
      EXPECT_EQ(pt->reldinf, 1e75);
      // Two columns and two rows make four entries in x; this is the last one.
      EXPECT_EQ(pt->x[3], 0.0);
      // The arrays for upper bounds exist only when some column has a finite one.
      EXPECT_EQ(pt->s != nullptr, upper);
      EXPECT_EQ(pt->w != nullptr, upper);
      const bariterate *it = w->iterate;
      EXPECT_EQ(it->hsdmode, c.hsdmode);
      EXPECT_EQ(it->residscale, c.residscale);
      EXPECT_EQ(it->uresid != nullptr, upper);
      for (const barslot *s : {&it->saveslot, &it->bestslot}) {
        // Each slot owns a point from the start; iteration -1 and merit 1e75 mark it as not yet
        // filled.
        ASSERT_NE(s->point, nullptr);
        EXPECT_EQ(s->point->itn, -1);
        EXPECT_EQ(s->merit, 1e75);
      }
      EXPECT_EQ(it->minpinf, 1e75);
      // Clears both the caller's pointer and the problem's link, so the next variant starts with a
      // new record.
      bar_work_free(&w, env_clock(env));
      EXPECT_EQ(w, nullptr);
      EXPECT_EQ(lp->bar, nullptr);
    }
  }
  barwork *none = nullptr;
  bar_work_free(&none, env_clock(env));  // harmless
  bar_free_problem_record(nullptr, env_clock(env));
}

TEST_F(BarWork, AllocationFailuresLeaveNoRecord) {
  bar_lp p;
  p.obj = {1, 1};
  // A free column and a finite upper bound, so that the arrays allocated only for those are among
  // the failures tried.
  p.lb = {-1e20, 0};
  p.ub = {1e20, 4};
  p.cols = {{{0, 1.0}}, {{0, 2.0}, {1, 1.0}}};
  p.rhs = {1, 1};
  p.sense = "LG";
  vntlp *lp = build(p);
  int failures = 0;
  // Fails the k-th allocation for k = 1, 2, ... until a create gets through untouched, which
  // visits each allocation once.
  for (int k = 1; k < 20; ++k) {
    int st = 0;
    mem_test_fail_at(k);
    barwork *w = bar_work_create(env, lp, &st);
    // Disarmed at once, before the checks below can allocate anything themselves.
    mem_test_fail_at(0);
    if (st == 0) {
      ASSERT_NE(w, nullptr);
      bar_work_free(&w, env_clock(env));
      break;
    }
    ++failures;
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(lp->bar, nullptr);
  }
  EXPECT_GE(failures, 3);
  // A failed iterate record stays in the work record, which frees it whole.
  for (int k = 1; k < 40; ++k) {
    barwork *w = work_of(lp);
    ASSERT_NE(w, nullptr);
    mem_test_fail_at(k);
    const int st = bar_iterate_create(env, w, 0);
    mem_test_fail_at(0);
    // Freed before the status is looked at, so a half-built iterate record goes through the same
    // release as a complete one.
    bar_work_free(&w, env_clock(env));
    if (st == 0) break;
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
  }
  // Freeing the problem frees a record still attached.
  barwork *w = work_of(lp);
  ASSERT_NE(w, nullptr);
  // The record is left attached on purpose; w dangles after this call.
  VNTfreeprob(env, &problems.back());
}

}  // namespace
