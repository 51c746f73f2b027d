// The problem object: creation, construction, range columns and slacks,
// records, type, cleanup, cloning and freeing.
#include <cstring>
#include <vector>

#include "base/env_handles.h"
#include "base/err.h"
#include "base/mem.h"
#include "problem/prob_predicates.h"
#include "problem/prob.h"
#include "prob_test_env.h"
#include "problem/prob_copy.h"
#include "problem/prob_inval.h"
#include "problem/prob_records.h"

namespace {

// ProbEnv owns only the environment, so each test frees the problems it makes, except the one that
// leaves this to the closing of the environment.
class Prob : public ProbEnv {
 protected:
  // Columns x0, x1; rows 'L', 'E', 'G', 'R' (range 5), 'R' (range -3).
  VNTLPptr sample(const char *name = "sample") {
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, name);
    EXPECT_EQ(st, 0);
    const double obj[] = {1, 2}, rhs[] = {4, 1, 0, 2, 7}, lb[] = {-1e30, 0}, ub[] = {5, 1e30};
    // Each ranged row lies between rhs and rhs + range: row 3 is 2 <= 3 x0 <= 7, and row 4, with
    // its negative range, is 4 <= 6 x1 <= 7.
    const double rng[] = {0, 0, 0, 5, -3};
    const int beg[] = {0, 3}, cnt[] = {3, 3}, ind[] = {0, 1, 3, 1, 2, 4};
    const double val[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(VNTcopylp(env, lp, 2, 5, 1, obj, rhs, "LEGRR", beg, cnt, ind, val, lb, ub, rng), 0);
    return lp;
  }
};

TEST_F(Prob, CreateGivesAnEmptyProblem) {
  // A start value that is no success status shows that the call itself writes the 0.
  int st = -5;
  VNTLPptr lp = VNTcreateprob(env, &st, "empty");
  ASSERT_EQ(st, 0);
  ASSERT_TRUE(prob_is_valid(lp));
  const lpdata *d = lp->lpdata;
  EXPECT_STREQ(d->name, "empty");
  EXPECT_EQ(d->nrows, 0);
  EXPECT_EQ(d->ncols, 0);
  // The spaces count room, not use, and start at 1 while the matching counts are 0.
  EXPECT_EQ(d->rowspace, 1);
  EXPECT_EQ(d->colspace, 1);
  EXPECT_EQ(d->nzspace, 1);
  EXPECT_EQ(d->objsen, 1);
  EXPECT_EQ(lp->status, -1);
  EXPECT_EQ(VNTgetprobtype(env, lp), 0);
  // The counts nest: structural columns, then range columns up to ncolsext, then slacks up to
  // ncolsslack. With no rows and no columns they are all 0.
  EXPECT_EQ(d->ncolsext, 0);
  EXPECT_EQ(d->ncolsslack, 0);
  EXPECT_EQ(d->ncolsused, 0);
  // -1 is neither of the answers 0 and 1 that prob_test_unit_equalities gives in the caching test.
  EXPECT_EQ(d->uniteq, -1);
  EXPECT_EQ(d->scalemode, -1);
  EXPECT_EQ(lp->env, env);
  EXPECT_EQ(VNTfreeprob(env, &lp), 0);
  EXPECT_EQ(lp, nullptr);
}

TEST_F(Prob, CreateAndFreeRefuseBadArguments) {
  int st = 0;
  EXPECT_EQ(VNTcreateprob(env, &st, nullptr), nullptr);
  EXPECT_EQ(st, VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTcreateprob(nullptr, &st, "x"), nullptr);
  EXPECT_EQ(st, VNTERR_NO_ENVIRONMENT);
  VNTLPptr none = nullptr;
  EXPECT_EQ(VNTfreeprob(env, &none), 0);
  EXPECT_EQ(VNTfreeprob(env, nullptr), VNTERR_NULL_POINTER);
  VNTLPptr lp = VNTcreateprob(env, &st, "x");
  // Freeing clears the caller's pointer, so a copy taken beforehand is needed to present a freed
  // problem to the calls below.
  VNTLPptr stale = lp;
  EXPECT_EQ(VNTfreeprob(env, &lp), 0);
  EXPECT_FALSE(prob_is_valid(stale));
  EXPECT_EQ(VNTfreeprob(env, &stale), VNTERR_NO_PROBLEM);
  EXPECT_EQ(VNTgetprobtype(env, stale), -1);
  // Each failure printed once.
  EXPECT_EQ(errors.size(), 4u);
}

TEST_F(Prob, ProblemOfAChildEnvironmentBelongsToTheRoot) {
  int st = 0;
  vntenv *child = env_create(&st, 0, env);
  ASSERT_EQ(st, 0);
  // The parent link is set by hand here; through it the problem made on the child ends up with the
  // root as its environment.
  child->parent = env;
  vntlp *lp = prob_create_named(child, &st, "c");
  ASSERT_EQ(st, 0);
  EXPECT_EQ(lp->env, env);
  // The free goes through the child although the problem belongs to the root, and it comes before
  // the child is destroyed.
  prob_free(child, &lp);
  env_destroy(&child);
}

TEST_F(Prob, ClosingTheEnvironmentFreesItsProblems) {
  int st = 0;
  VNTLPptr a = sample("a");
  VNTLPptr b = VNTcloneprob(env, a, &st);
  ASSERT_EQ(st, 0);
  // An owned sub-problem registered as well.
  a->companion = prob_create_named(env, &st, "companion");
  // The companion can be reached both through its owner and through the environment, so closing
  // must release it exactly once.
  ASSERT_EQ(st, 0);
  EXPECT_EQ(VNTcloseVANTO(&env), 0);
  // Both pointers dangle by now. Only their values may be handed to handle_live; reading a field
  // through them would touch freed memory.
  EXPECT_FALSE(handle_live(a, HANDLE_PROB));
  EXPECT_FALSE(handle_live(b, HANDLE_PROB));
}

TEST_F(Prob, RangeColumnsSlacksAndClamps) {
  VNTLPptr lp = sample();
  const lpdata *d = lp->lpdata;
  ASSERT_EQ(d->ncols, 2);
  // Two structural columns and one for each of the two 'R' rows.
  ASSERT_EQ(d->ncolsext, 4);
  // Range columns follow the structural ones: one entry -1 in their row.
  for (int n : {2, 3}) {
    ASSERT_EQ(d->matcnt[n], 1);
    EXPECT_EQ(d->matval[d->matbeg[n]], -1.0);
    EXPECT_EQ(d->obj[n], 0.0);
    EXPECT_EQ(d->matend[n], d->matbeg[n] + 1);
  }
  // Range columns come in the order of their rows: column 2 serves row 3 and column 3 serves row
  // 4.
  EXPECT_EQ(d->matind[d->matbeg[2]], 3);
  EXPECT_EQ(d->matind[d->matbeg[3]], 4);
  // With the entry -1 the row reads activity - r = rhs, so r is the distance of the activity from
  // rhs. For row 3, r in 0..5 gives activities 2..7; for row 4, r in -3..0 gives 4..7.
  EXPECT_EQ(d->lb[2], 0.0);
  EXPECT_EQ(d->ub[2], 5.0);
  EXPECT_EQ(d->lb[3], -3.0);
  EXPECT_EQ(d->ub[3], 0.0);
  // Bounds beyond infinity are stored as infinity.
  EXPECT_EQ(d->lb[0], -1e20);
  EXPECT_EQ(d->ub[1], 1e20);
  // Slacks for 'L' (+1) and 'G' (-1) rows only.
  EXPECT_EQ(d->ncolsslack, d->ncolsext + 2);
  EXPECT_EQ(d->ncolsused, d->ncolsslack);
  // These two arrays are indexed by slack, not by column or row: entry 0 is the 'L' row 0, entry 1
  // the 'G' row 2.
  EXPECT_EQ(d->slackrow[0], 0);
  EXPECT_EQ(d->slackcoef[0], 1.0);
  EXPECT_EQ(d->slackrow[1], 2);
  EXPECT_EQ(d->slackcoef[1], -1.0);
  VNTfreeprob(env, &lp);
}

// Range entries go after the last occupied slot even when the last column
// is not stored last.
TEST_F(Prob, RangeColumnsNeverOverwriteEntries) {
  int st = 0;
  vntlp *lp = prob_create_named(env, &st, "r");
  ASSERT_EQ(st, 0);
  lpdata *d = lp->lpdata;
  // The arrays are filled by hand below, so the room must exist first, including column 2 and slot
  // 5 for the range column to come.
  ASSERT_EQ(prob_grow_capacity(env, lp, 2, 4, 8, 0, 0), 0);
  d->nrows = 1;
  d->ncols = 2;
  d->sense[0] = 'R';
  d->rhs[0] = 0;
  // The problem owns this array once it is assigned; prob_free at the end is its only release.
  d->rngval = static_cast<double *>(mem_calloc(2, sizeof(double)));
  d->rngval[0] = 2;
  // Column 0 sits in slot 4 and column 1 in slot 0, so the last column ends at slot 1 while the
  // highest occupied slot is 4.
  d->matbeg[0] = 4;
  d->matcnt[0] = 1;
  d->matind[4] = 0;
  d->matval[4] = 9;
  d->matbeg[1] = 0;
  d->matcnt[1] = 1;
  d->matind[0] = 0;
  d->matval[0] = 8;
  d->lb[0] = d->lb[1] = 0;
  d->ub[0] = d->ub[1] = 1;
  ASSERT_EQ(prob_build_range_columns(lp, nullptr), 0);
  // One past slot 4. Taking the end of the last column instead would give 1.
  EXPECT_EQ(d->matbeg[2], 5);
  EXPECT_EQ(d->matval[4], 9.0);
  EXPECT_EQ(d->matval[0], 8.0);
  prob_free(env, &lp);
}

TEST_F(Prob, ConstructRefusesWhatDoesNotFit) {
  // Eight bytes an element are enough for the doubles as well as for the 64-bit and 32-bit
  // integers below. The memory comes from mem_calloc because prob_construct takes it over and
  // frees it.
  auto arr = [](size_t n) { return mem_calloc(n, 8); };
  char *name = static_cast<char *>(mem_calloc(2, 1));
  name[0] = 'p';
  double *obj = static_cast<double *>(arr(1)), *rhs = static_cast<double *>(arr(1));
  double *lb = static_cast<double *>(arr(1)), *ub = static_cast<double *>(arr(1));
  double *val = static_cast<double *>(arr(1)), *rng = static_cast<double *>(arr(1));
  char *sense = static_cast<char *>(mem_calloc(1, 1));
  sense[0] = 'R';
  rng[0] = 1;
  // The zeroed counts leave the structural column without entries, so the one nonzero slot stays
  // free and column room is what runs out.
  int64_t *beg = static_cast<int64_t *>(arr(1));
  int32_t *cnt = static_cast<int32_t *>(arr(1)), *ind = static_cast<int32_t *>(arr(1));
  int st = 0;
  // One column of room, already used by the structural column: no room for
  // the range column.
  vntlp *lp = prob_construct(env, &st, &name, 1, 1, 1, &obj, &rhs, &sense, &beg, &cnt, &ind, &val, &lb, &ub, &rng,
                             nullptr, nullptr, nullptr, nullptr, 1, 1, 1, 0, 0, nullptr);
  EXPECT_EQ(lp, nullptr);
  EXPECT_EQ(st, ERR_NO_ROOM_FOR_RANGES);
  // Everything was taken over and freed with the partial problem.
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(rng, nullptr);
  EXPECT_EQ(name, nullptr);
  // A null name takes nothing over.
  double *keep = static_cast<double *>(arr(1));
  lp = prob_construct(env, &st, nullptr, 0, 0, 1, &keep, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 1, 1, 0, 0, nullptr);
  EXPECT_EQ(st, VNTERR_NULL_POINTER);
  // The name is checked before any array changes hands, so this one still belongs to the test and
  // is freed here.
  EXPECT_NE(keep, nullptr);
  mem_free(&keep);
}

TEST_F(Prob, OutOfMemoryInCreationLeavesNothing) {
  // Each round fails one allocation later than the last. The first k beyond what creation needs
  // lets it succeed and ends the loop.
  for (int k = 1; k < 40; ++k) {
    int st = 0;
    mem_test_fail_at(k);
    VNTLPptr lp = VNTcreateprob(env, &st, "m");
    // The failure is switched off before anything else runs, so the checks and the free below work
    // with normal memory.
    mem_test_fail_at(0);
    if (lp) {
      EXPECT_EQ(st, 0);
      VNTfreeprob(env, &lp);
      break;
    }
    EXPECT_EQ(st, VNTERR_NO_MEMORY) << k;
  }
}

TEST_F(Prob, RecordsAreMadeReusedAndFreed) {
  VNTLPptr lp = sample();
  const lpdata *d = lp->lpdata;
  // Barrier: x, rowval, pi, dj; no varstat.
  ASSERT_EQ(prob_soln_create(lp, 4, nullptr), 0);
  EXPECT_TRUE(lp->soln->x && lp->soln->rowval && lp->soln->pi && lp->soln->dj);
  EXPECT_EQ(lp->soln->varstat, nullptr);
  for (int j = 0; j < d->colspace; ++j) lp->soln->x[j] = j;  // every slice is writable
  for (int j = 0; j < d->colspace; ++j) lp->soln->dj[j] = j;
  // FeasOpt: x and rowval only.
  ASSERT_EQ(prob_soln_create(lp, 11, nullptr), 0);
  EXPECT_TRUE(lp->soln->x && lp->soln->rowval);
  // The record held pi for the barrier method just before, so a change of method must also drop
  // arrays the new one does not use.
  EXPECT_EQ(lp->soln->pi, nullptr);
  // Simplex twice: the second keeps the arrays and clears the counters.
  ASSERT_EQ(prob_soln_create(lp, 2, nullptr), 0);
  int32_t *vs = lp->soln->varstat;
  ASSERT_NE(vs, nullptr);
  // Writes varstat over its full length, three entries a row and one for each column of room, so
  // that a short array shows up under ASan.
  for (int j = 0; j < 3 * d->nrows + d->colspace; ++j) vs[j] = 1;
  // Leftovers of a solve, put there so that the second create has something to clear.
  lp->soln->itcnt = 17;
  lp->soln->available = 1;
  ASSERT_EQ(prob_soln_create(lp, 1, nullptr), 0);
  EXPECT_EQ(lp->soln->varstat, vs);
  EXPECT_EQ(lp->soln->itcnt, 0);
  EXPECT_EQ(lp->soln->method, 1);
  // The divvar field rests at -1, not at 0 like the iteration count.
  EXPECT_EQ(lp->soln->divvar, -1);
  // Work record: same dim keeps arrays and the active flag.
  ASSERT_EQ(prob_work_create(lp, 5, 1e-6), 0);
  lp->work->active = 1;
  int32_t *cc = lp->work->colclass;
  ASSERT_EQ(prob_work_create(lp, 5, 1e-7), 0);
  // Only the tolerance differs from the first call, so the record is kept and just tol is updated.
  EXPECT_EQ(lp->work->colclass, cc);
  EXPECT_EQ(lp->work->active, 1);
  EXPECT_EQ(lp->work->tol, 1e-7);
  ASSERT_EQ(prob_work_create(lp, 6, 1e-7), 0);
  // The changed dimension starts a fresh record, and cc must not be used from here on.
  EXPECT_EQ(lp->work->active, 0);
  // Basis: grow keeps the statuses.
  ASSERT_EQ(prob_basis_create(lp), 0);
  // The statuses come from mem_alloc because the basis owns them and growing may replace the
  // array.
  lp->basis->cstat = static_cast<int32_t *>(mem_alloc(2 * sizeof(int32_t)));
  lp->basis->cstat[0] = 1;
  lp->basis->cstat[1] = 2;
  EXPECT_EQ(prob_grow_basis_arrays(lp->basis, 2, 5, 10, 9), 0);
  EXPECT_EQ(lp->basis->cstat[1], 2);
  // A negative size gets the same status as a failed allocation.
  EXPECT_EQ(prob_grow_basis_arrays(lp->basis, 10, 9, -1, 9), VNTERR_NO_MEMORY);
  VNTfreeprob(env, &lp);  // frees every record (ASan checks)
}

TEST_F(Prob, RecordOutOfMemoryLeavesNoRecord) {
  VNTLPptr lp = sample();
  for (int k = 1; k < 6; ++k) {
    mem_test_fail_at(k);
    int st = prob_soln_create(lp, 2, nullptr);
    mem_test_fail_at(0);
    if (st == 0) break;
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
    // A failed create leaves no half-made record, so the next round starts from nothing and again
    // needs all the allocations.
    EXPECT_EQ(lp->soln, nullptr);
  }
  // Clears the record the successful last round left behind.
  prob_free_soln(lp);
  for (int k = 1; k < 14; ++k) {
    mem_test_fail_at(k);
    int st = prob_work_create(lp, 3, 0);
    mem_test_fail_at(0);
    if (st == 0) break;
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
    EXPECT_EQ(lp->work, nullptr);
  }
  VNTfreeprob(env, &lp);
}

TEST_F(Prob, TypeChangesOnLpData) {
  VNTLPptr lp = sample();
  EXPECT_EQ(VNTchgprobtype(env, lp, VNTPROB_MILP), 0);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_MILP);
  ASSERT_NE(lp->lpdata->ctype, nullptr);
  // The type array appears with the change to MILP, with the columns continuous, and goes away
  // again with the change back to LP.
  EXPECT_EQ(lp->lpdata->ctype[0], 'C');
  EXPECT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_LP);
  EXPECT_EQ(lp->lpdata->ctype, nullptr);
  EXPECT_EQ(VNTchgprobtype(env, lp, 2), VNTERR_BAD_PROB_TYPE);
  VNTfreeprob(env, &lp);
}

TEST_F(Prob, UnitEqualityTestIsCached) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "u");
  const double obj[] = {0, 0}, lb[] = {0, 0}, ub[] = {1, 1};
  // Row 0 is x0 and row 1 is -x0 + x1. Both copies below use this matrix and differ only in the
  // right-hand sides.
  const int beg[] = {0, 2}, cnt[] = {2, 1}, ind[] = {0, 1, 1};
  const double val[] = {1, -1, 1};
  const double rhs01[] = {0, 1}, rhs00[] = {0, 0};
  ASSERT_EQ(VNTcopylp(env, lp, 2, 2, 1, obj, rhs00, "EE", beg, cnt, ind, val, lb, ub, nullptr), 0);
  EXPECT_EQ(prob_test_unit_equalities(lp), 0);
  // Copying new data in must also discard the cached answer 0, or the next test would repeat it.
  ASSERT_EQ(VNTcopylp(env, lp, 2, 2, 1, obj, rhs01, "EE", beg, cnt, ind, val, lb, ub, nullptr), 0);
  EXPECT_EQ(prob_test_unit_equalities(lp), 1);
  lp->lpdata->matval[0] = 2;  // not seen until the cache is reset
  EXPECT_EQ(prob_test_unit_equalities(lp), 1);
  // A direct write to the matrix does not reset the cache, so code that makes one must do it
  // itself.
  prob_reset_uniteq(lp);
  EXPECT_EQ(prob_test_unit_equalities(lp), 0);
  VNTfreeprob(env, &lp);
}

TEST_F(Prob, CleanupZeroesSmallValuesOnly) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "c");
  const double obj[] = {1e-10, 1}, lb[] = {1e-10, 0}, ub[] = {1, 1}, rhs[] = {1, 2, 3}, rng[] = {0, 5e-10, 0};
  const int beg[] = {0, 3}, cnt[] = {3, 1}, ind[] = {0, 1, 2, 1};
  // With eps 1e-9, column 0 loses its first entry and keeps the other two; column 1 loses its only
  // one, since the size of -2e-10 counts and not its sign.
  const double val[] = {5e-10, 1e-9, 3, -2e-10};
  ASSERT_EQ(VNTcopylp(env, lp, 2, 3, 1, obj, rhs, "LRL", beg, cnt, ind, val, lb, ub, rng), 0);
  lp->status = VNT_STAT_OPTIMAL;
  EXPECT_EQ(VNTcleanup(env, lp, 0.0), 0);
  EXPECT_EQ(lp->status, VNT_STAT_OPTIMAL);  // nothing done
  EXPECT_EQ(VNTcleanup(env, lp, 1e-9), 0);
  const lpdata *d = lp->lpdata;
  // The data changed, so the old solution status no longer stands.
  EXPECT_EQ(lp->status, 0);
  ASSERT_EQ(d->matcnt[0], 2);
  EXPECT_EQ(d->matval[0], 1e-9);  // equal to eps: kept
  // The kept entries move up to close the gap: rows 1 and 2 now fill the first two slots of column
  // 0.
  EXPECT_EQ(d->matind[0], 1);
  EXPECT_EQ(d->matval[1], 3.0);
  EXPECT_EQ(d->matind[1], 2);
  EXPECT_EQ(d->matcnt[1], 0);
  EXPECT_EQ(d->matend[0], d->matbeg[0] + 2);
  EXPECT_EQ(d->obj[0], 0.0);
  EXPECT_EQ(d->lb[0], 0.0);
  EXPECT_EQ(d->rngval[1], 0.0);
  // The range column follows its range value.
  EXPECT_EQ(d->ub[2], 0.0);
  EXPECT_EQ(d->lb[2], 0.0);
  VNTfreeprob(env, &lp);
}

TEST_F(Prob, CloneCopiesTheModelButNoSolverState) {
  VNTLPptr lp = sample();
  lpdata *s = lp->lpdata;
  s->objoffset = 2.5;
  s->objname = static_cast<char *>(mem_calloc(4, 1));
  std::memcpy(s->objname, "obj", 4);
  lp->status = VNT_STAT_OPTIMAL;
  ASSERT_EQ(prob_basis_create(lp), 0);
  ASSERT_EQ(prob_soln_create(lp, 2, nullptr), 0);
  // Unlike the status, the basis and the solution, these flags go along with the clone.
  lp->gcflags = 4;
  int st = 0;
  VNTLPptr c = VNTcloneprob(env, lp, &st);
  ASSERT_EQ(st, 0);
  ASSERT_TRUE(prob_is_valid(c));
  const lpdata *d = c->lpdata;
  EXPECT_STREQ(d->name, "sample");
  EXPECT_STREQ(d->objname, "obj");
  EXPECT_EQ(d->objoffset, 2.5);
  EXPECT_EQ(d->ncolsext, s->ncolsext);
  EXPECT_EQ(d->ncolsslack, s->ncolsslack);
  // Runs to ncolsext, so the range columns are compared as well.
  for (int j = 0; j < s->ncolsext; ++j) {
    EXPECT_EQ(d->obj[j], s->obj[j]);
    EXPECT_EQ(d->lb[j], s->lb[j]);
    EXPECT_EQ(d->ub[j], s->ub[j]);
    ASSERT_EQ(d->matcnt[j], s->matcnt[j]);
    for (int k = 0; k < s->matcnt[j]; ++k) {
      // Each side is read through its own matbeg, since the clone need not place its columns in
      // the same slots.
      EXPECT_EQ(d->matind[d->matbeg[j] + k], s->matind[s->matbeg[j] + k]);
      EXPECT_EQ(d->matval[d->matbeg[j] + k], s->matval[s->matbeg[j] + k]);
    }
  }
  EXPECT_EQ(c->basis, nullptr);
  EXPECT_EQ(c->soln, nullptr);
  EXPECT_EQ(c->status, 0);
  EXPECT_EQ(c->gcflags, 4);
  // Independent of the source.
  VNTfreeprob(env, &lp);
  // Read after the source is gone: an array shared between the two would already be freed here.
  EXPECT_EQ(d->ub[2], 5.0);
  VNTfreeprob(env, &c);
}

// A scaled source with ranged rows: the clone's range columns carry the same
// scaled bounds as the source's.
TEST_F(Prob, CloneOfAScaledProblemKeepsScaledRangeBounds) {
  VNTLPptr lp = sample();
  lpdata *s = lp->lpdata;
  s->rowscalestore = static_cast<double *>(mem_alloc(size_t(s->rowspace) * sizeof(double)));
  s->colscalestore = static_cast<double *>(mem_alloc(size_t(s->colspace) * sizeof(double)));
  // Powers of two keep the scaled bounds exact, so they can be compared with ==.
  for (int i = 0; i < s->rowspace; ++i) s->rowscalestore[i] = i == 3 ? 0.25 : i == 4 ? 4.0 : 1.0;
  for (int j = 0; j < s->colspace; ++j) s->colscalestore[j] = 1.0;
  // The stores only hold the memory; the scales take effect through these two pointers.
  s->rowscale = s->rowscalestore;
  s->colscale = s->colscalestore;
  s->scalemode = 0;
  // The range columns from sample() carry unscaled bounds, so they are built again once the scales
  // are in place.
  ASSERT_EQ(prob_build_range_columns(lp, nullptr), 0);
  // The bounds are divided by the scale of the row: 5 / 0.25 = 20 for row 3 and -3 / 4 = -0.75 for
  // row 4.
  EXPECT_EQ(s->ub[2], 5.0 * 4.0);
  EXPECT_EQ(s->lb[3], -3.0 * 0.25);
  int st = 0;
  VNTLPptr c = VNTcloneprob(env, lp, &st);
  ASSERT_EQ(st, 0);
  const lpdata *d = c->lpdata;
  ASSERT_NE(d->colscale, nullptr);
  EXPECT_EQ(d->scalemode, 0);
  for (int j = 0; j < s->ncolsext; ++j) {
    EXPECT_EQ(d->colscale[j], s->colscale[j]) << j;
    EXPECT_EQ(d->lb[j], s->lb[j]) << j;
    EXPECT_EQ(d->ub[j], s->ub[j]) << j;
  }
  for (int i = 0; i < s->nrows; ++i) EXPECT_EQ(d->rowscale[i], s->rowscale[i]);
  VNTfreeprob(env, &c);
  VNTfreeprob(env, &lp);
}

TEST_F(Prob, CloneFailuresLeaveNothingBehind) {
  VNTLPptr lp = sample();
  int st = 0;
  EXPECT_EQ(VNTcloneprob(env, nullptr, &st), nullptr);
  EXPECT_EQ(st, VNTERR_NO_PROBLEM);
  bool done = false;
  for (int k = 1; k < 80 && !done; ++k) {
    mem_test_fail_at(k);
    VNTLPptr c = VNTcloneprob(env, lp, &st);
    mem_test_fail_at(0);
    if (c) {
      done = true;
      VNTfreeprob(env, &c);
    } else {
      EXPECT_EQ(st, VNTERR_NO_MEMORY) << k;
    }
  }
  // Without this the loop could end at its limit with no clone ever made.
  EXPECT_TRUE(done);
  // Only the source is registered.
  int n = 0;
  // Walks the environment's registry. A failed clone that stayed registered would raise the count
  // above the one source problem.
  for (env_regentry *e = env->objects; e; e = e->next) n += e->kind == ENV_OBJ_PROBLEM;
  EXPECT_EQ(n, 1);
  VNTfreeprob(env, &lp);
}

TEST_F(Prob, FreeingHandsTheFixedBasisBack) {
  VNTLPptr lp = sample();
  int st = 0;
  vntlp *fx = prob_clone(env, lp, &st);
  ASSERT_EQ(st, 0);
  // A clone starts without a basis, so the sub-problem needs one of its own to hand back.
  ASSERT_EQ(prob_basis_create(fx), 0);
  lpbasis *b = fx->basis;
  lp->fixedlp = fx;
  prob_free_fixed_lp(env, lp);
  EXPECT_EQ(lp->fixedlp, nullptr);
  // The same pointer, not a copy: the basis moves to lp, which frees it from now on.
  EXPECT_EQ(lp->basis, b);
  EXPECT_FALSE(handle_live(fx, HANDLE_PROB));
  VNTfreeprob(env, &lp);
}

}  // namespace
