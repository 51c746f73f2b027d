// The numeric reference code of the factorization and solve tests: the
// checks of the kernel's record and of laid-out factors against their
// bases, the hand-built factors of the solve tests with their dense long
// double operators, the comparison of updated factors with fresh ones, and
// the exact condition number of small bases. Declared in lu_testutil.h,
// solve_testutil.h and lu_update_testutil.h, instantiated here for the four
// variants. This file is compiled optimized (tests/CMakeLists.txt) while the
// test files stay at -O0: under the sanitizers these dense loops were most
// of the factorization tests' run time at -O0.
#include "lu_update_testutil.h"
#include "solve_testutil.h"

// Checks the kernel's state between or after pivots and returns the first mismatch. The pivot
// lists are tested against the done flags first, because the checks after them use those flags to
// tell finished U rows from active rows. The row file is then walked, and what it holds is
// compared with the position counts, the optional column file and the bucket lists.
template <class V, class P>
::testing::AssertionResult lu_check_kernel(const lu_kernel<V, P> &k, bool buckets, bool largest_first) {
  const lufactor<V, P> *f = k.f;
  const int m = f->m;
  auto fail = [](const std::string &s) { return ::testing::AssertionFailure() << s; };
  std::vector<int> rowpiv(size_t(m), 0), pospiv(size_t(k.count), 0);
  for (int s = 0; s < k.npiv; ++s) {
    // The post-increment yields the earlier count, so the first visit passes and the second fails.
    // The counts are later compared with rdone and pdone directly, so those flags must be exactly
    // 0 or 1.
    if (rowpiv[size_t(f->pivot_row[s])]++) return fail("row pivoted twice");
    if (pospiv[size_t(f->pivot_col[s])]++) return fail("position pivoted twice");
  }
  for (int r = 0; r < m; ++r)
    if (rowpiv[size_t(r)] != k.rdone[r]) return fail("row done flag disagrees, row " + std::to_string(r));
  for (int p = 0; p < k.count; ++p)
    if (pospiv[size_t(p)] != k.pdone[p]) return fail("position done flag disagrees");
  // Triangularity: a U row holds only positions pivoted after its step.
  std::vector<int> pos_step(size_t(k.count), k.npiv);
  for (int s = 0; s < k.npiv; ++s) pos_step[size_t(f->pivot_col[s])] = s;
  for (int s = 0; s < k.npiv; ++s) {
    const int r = f->pivot_row[s];
    for (P i = f->row_start[r]; i < f->row_start[r] + f->row_count[r]; ++i)
      if (pos_step[size_t(f->rowfile_index[i])] <= s) return fail("U row not triangular at step " + std::to_string(s));
  }
  // Row file: every slot before the end is a header, an entry of a row, or free.
  std::vector<char> owned(size_t(k.rowend), 0);
  int64_t active = 0;
  for (int r = 0; r < m; ++r) {
    // An empty row owns no slots, not even a header, so its row_start is not looked at.
    if (f->row_count[r] == 0) continue;
    P s = f->row_start[r];
    // The slot before a row's first entry is its header and holds the row number, hence s >= 1. A
    // row of 3 entries starting at 5 takes slots 4 to 7 and needs rowend to be at least 8.
    if (s < 1 || s + f->row_count[r] > k.rowend) return fail("row outside the file");
    if (f->rowfile_index[s - 1] != r) return fail("bad header of row " + std::to_string(r));
    owned[size_t(s - 1)] = 1;
    double first = lu_mag(f->rowfile_value[s]);
    for (P i = s; i < s + f->row_count[r]; ++i) {
      if (owned[size_t(i)]) return fail("slot owned twice");
      owned[size_t(i)] = 1;
      int q = f->rowfile_index[i];
      if (q < 0 || q >= k.count) return fail("bad entry");
      // Pivoting on a position has to remove it from every active row. An entry left behind would
      // be counted for a column that no longer takes part.
      if (!k.rdone[r] && k.pdone[q]) return fail("active row holds a pivoted position");
      if (k.rdone[r] && !k.pdone[q] && k.npiv == k.count) return fail("U row holds an active position");
      // Only magnitudes are compared and ties pass, so the first entry needs to be a largest one,
      // not the single largest one. Finished U rows are exempt.
      if (!k.rdone[r] && largest_first && lu_mag(f->rowfile_value[i]) > first)
        return fail("row does not start with its largest entry");
    }
    if (!k.rdone[r]) active += f->row_count[r];
  }
  // Any slot no row claimed must carry a negative index, which marks it free. A non-negative index
  // there would look like a live entry or header to code that scans the file.
  for (P i = 0; i < k.rowend; ++i)
    if (!owned[size_t(i)] && f->rowfile_index[i] >= 0) return fail("stray slot " + std::to_string(int64_t(i)));
  // Position counts equal the active entries of each active column.
  std::vector<int> pc(size_t(k.count), 0);
  for (int r = 0; r < m; ++r)
    if (!k.rdone[r])
      for (P i = f->row_start[r]; i < f->row_start[r] + f->row_count[r]; ++i) ++pc[size_t(f->rowfile_index[i])];
  for (int p = 0; p < k.count; ++p)
    if (!k.pdone[p] && pc[size_t(p)] != k.pcount[p]) return fail("position count " + std::to_string(p));
  if (k.colfile) {
    for (int p = 0; p < k.count; ++p) {
      if (k.pdone[p] || k.pcount[p] == 0) continue;
      // A column is laid out like a row: its header at s - 1 holds the position, and pcount[p] row
      // numbers follow. Each of these rows must be active and must contain p. The recount above
      // has already tied pcount[p] to the number of such entries.
      P s = k.colstart[p];
      if (k.colfile[s - 1] != p) return fail("bad column header " + std::to_string(p));
      for (P i = s; i < s + k.pcount[p]; ++i) {
        int r = k.colfile[i];
        bool found = false;
        for (P e = f->row_start[r]; e < f->row_start[r] + f->row_count[r]; ++e) found |= f->rowfile_index[e] == p;
        if (!found || k.rdone[r]) return fail("column file disagrees with the row file");
      }
    }
  }
  if (buckets) {
    // The same walk serves rows (kind 0) and positions (kind 1). Bucket b links the active lines
    // with exactly b active entries, so a line whose count changed has to have been moved to
    // another list.
    for (int kind = 0; kind < 2; ++kind) {
      const int *head = kind ? k.chead : k.rhead;
      const bucketnode *node = kind ? k.cnode : k.rnode;
      const int *cnt = kind ? k.pcount : f->row_count;
      const int *done = kind ? k.pdone : k.rdone;
      int lines = kind ? k.count : m;
      std::vector<int> seen(size_t(lines), 0);
      for (int b = 0; b <= k.n + 1; ++b)
        for (int x = head[b], prev = -1; x >= 0; prev = x, x = node[x].next) {
          // Besides testing the double links, this ends the walk on a damaged list: a list that
          // loops back reaches some node from a second predecessor, and that node's prev cannot
          // match both.
          if (node[x].prev != prev) return fail("bad prev link");
          if (cnt[x] != b) return fail("line in the wrong bucket");
          ++seen[size_t(x)];
        }
      // An active line must be in exactly one bucket and a pivoted line in none. Lines with no
      // entries left are still expected, in bucket 0.
      for (int x = 0; x < lines; ++x)
        if (seen[size_t(x)] != (done[x] ? 0 : 1)) return fail("bucket membership");
    }
  }
  return ::testing::AssertionSuccess();
}

// Replays the recorded pivots on a dense copy of the matrix (m rows by n positions, row-major) and
// compares each step's L column, U row and inverse pivot with what the dense elimination gives. A
// is taken by value because the replay overwrites it. At the end the rows still active must match
// the reduced matrix, so a kernel stopped midway can be checked as well.
template <class V, class P>
::testing::AssertionResult lu_check_steps(const lu_kernel<V, P> &k, std::vector<long double> A) {
  const lufactor<V, P> *f = k.f;
  const int m = f->m, n = k.count;
  auto fail = [](const std::string &s) { return ::testing::AssertionFailure() << s; };
  // The tolerance is absolute for small values and relative for large ones: against b = 0 it
  // allows 1e-9, against b = 1000 about 1e-6.
  auto close = [](long double a, long double b) {
    return std::fabs(double(a - b)) <= 1e-9 * (1.0 + std::fabs(double(b)));
  };
  std::vector<char> rd(size_t(m), 0), pd(size_t(n), 0);
  const P C = f->rowfile_capacity;
  for (int s = 0; s < k.npiv; ++s) {
    const int r = f->pivot_row[s], p = f->pivot_col[s];
    const long double piv = A[size_t(r) * n + p];
    if (!close((long double)f->inv_pivot[s] * piv, 1.0L)) return fail("1/pivot of step " + std::to_string(s));
    // L column: [lcol_start[s], lcol_start[s-1]) or up to C - 1 for step 0.
    std::vector<long double> lcol(size_t(m), 0.0L);
    // L columns are stacked downwards from the end of the shared file, so a column ends where that
    // of the step before begins. With C = 10, lcol_start[0] = 7 and lcol_start[1] = 5, step 0 owns
    // slots 7 to 9 and step 1 owns 5 and 6.
    P hi = s == 0 ? C : f->lcol_start[s - 1];
    // Entries are summed rather than assigned, so a row stored twice shows up as a wrong total
    // instead of being hidden by the last write.
    for (P i = f->lcol_start[s]; i < hi; ++i) lcol[size_t(f->l_index[i])] += (long double)f->l_value[i];
    for (int i = 0; i < m; ++i) {
      // L holds negated multipliers, and U rows are divided by the pivot. With pivot 2, a column
      // entry of 6 and a pivot row entry of 4, L stores -3 and U stores 2, and the update adds -3
      // * 4 to the target. Rows already pivoted and the pivot row itself must have no L entry.
      long double want = (rd[size_t(i)] || i == r) ? 0.0L : -A[size_t(i) * n + p] / piv;
      if (std::fabs(double(want)) < 1e-12) want = 0;
      if (!close(lcol[size_t(i)], want)) return fail("L entry row " + std::to_string(i) + " step " + std::to_string(s));
    }
    std::vector<long double> urow(size_t(n), 0.0L);
    for (P i = f->row_start[r]; i < f->row_start[r] + f->row_count[r]; ++i)
      urow[size_t(f->rowfile_index[i])] += (long double)f->rowfile_value[i];
    for (int q = 0; q < n; ++q) {
      long double want = (pd[size_t(q)] || q == p) ? 0.0L : A[size_t(r) * n + q] / piv;
      if (std::fabs(double(want)) < 1e-12) want = 0;
      if (!close(urow[size_t(q)], want)) return fail("U entry pos " + std::to_string(q) + " step " + std::to_string(s));
    }
    // The update uses the unscaled pivot row, so l * A[r][q] is the full change. Only active rows
    // and positions are touched; the pivot column is then set to exact zero rather than left to
    // rounding.
    for (int i = 0; i < m; ++i) {
      if (rd[size_t(i)] || i == r) continue;
      long double l = -A[size_t(i) * n + p] / piv;
      for (int q = 0; q < n; ++q)
        if (!pd[size_t(q)] && q != p) A[size_t(i) * n + q] += l * A[size_t(r) * n + q];
      A[size_t(i) * n + p] = 0;
    }
    // Marked only after the comparisons and the update, which treat r and p as this step's pivot
    // and the flagged lines as those of earlier steps.
    rd[size_t(r)] = 1;
    pd[size_t(p)] = 1;
  }
  // Rows that never became a pivot must hold what the replay left of them, with nothing in pivoted
  // positions.
  for (int i = 0; i < m; ++i) {
    if (rd[size_t(i)]) continue;
    std::vector<long double> row(size_t(n), 0.0L);
    for (P e = f->row_start[i]; e < f->row_start[i] + f->row_count[i]; ++e)
      row[size_t(f->rowfile_index[e])] += (long double)f->rowfile_value[e];
    for (int q = 0; q < n; ++q) {
      long double want = pd[size_t(q)] ? 0.0L : A[size_t(i) * n + q];
      if (std::fabs(double(want)) < 1e-12) want = 0;
      if (!close(row[size_t(q)], want)) return fail("active entry row " + std::to_string(i) + " pos " + std::to_string(q));
    }
  }
  return ::testing::AssertionSuccess();
}

// Verifies a finished factor against the basis whose position p holds column list[p]. It applies
// the stored L operations to the sparse rows of the basis and expects the U rows, scaled back by
// their pivots, to come out. After that it checks the column copy of U and the row copy of L
// against the primary storage. If the factorization repaired the basis, list must be the head
// after the repair.
template <class V, class P>
::testing::AssertionResult lu_check_factor(const lu_sparselp &lp, const std::vector<int> &list,
                                           const lufactor<V, P> *f) {
  const int m = lp.m;
  auto fail = [](const std::string &s) { return ::testing::AssertionFailure() << s; };
  if (!f->factored) return fail("not factored");
  std::vector<int> stepof(size_t(m), -1), rowstep(size_t(m), -1);
  for (int k = 0; k < m; ++k) {
    const int r = f->pivot_row[k], p = f->pivot_col[k];
    // The range tests come first so that the lookups behind them stay in bounds. A value of -1
    // means not used yet, so a repeated row or position is caught, and m distinct values in range
    // make a permutation.
    if (r < 0 || r >= m || p < 0 || p >= m || stepof[size_t(p)] >= 0 || rowstep[size_t(r)] >= 0)
      return fail("pivot arrays are not permutations");
    stepof[size_t(p)] = k;
    rowstep[size_t(r)] = k;
    // step_row and row_step must be the identity here, so this check fits a factor straight from
    // the factorization. One with a shuffled U order, such as build() makes, would not pass.
    if (f->col_step[p] != k || f->row_pivot_step[r] != k || f->step_row[k] != k || f->row_step[k] != k)
      return fail("permutation arrays disagree at step " + std::to_string(k));
  }
  // Rows of B, sparse, with long double values.
  std::vector<std::vector<std::pair<int, long double>>> rows(static_cast<size_t>(m));
  std::vector<long double> rowmax(size_t(m), 0.0L);
  for (int p = 0; p < m; ++p)
    for (auto [r, v] : lp.column(list[size_t(p)])) {
      rows[size_t(r)].push_back({p, (long double)v});
      rowmax[size_t(r)] = std::max(rowmax[size_t(r)], (long double)std::fabs(v));
    }
  // w and in form a scatter workspace indexed by basis position. Each use has to return both to
  // zero, since the next row relies on finding them clean.
  std::vector<long double> w(size_t(m), 0.0L);
  std::vector<char> in(size_t(m), 0);
  for (int k = 0; k < m; ++k) {
    // By step k all operations of earlier steps have been applied, so the pivot row has its final
    // values. The test on rowstep below also ensures that dst is a different row: appending to dst
    // while looping over src would otherwise invalidate the loop.
    const auto &src = rows[size_t(f->pivot_row[k])];
    for (P e = f->lcol_start[k]; e < f->lcol_end[k]; ++e) {
      const int i = f->l_index[e];
      if (rowstep[size_t(i)] <= k) return fail("L entry in an earlier pivot row, step " + std::to_string(k));
      const long double l = (long double)f->l_value[e];
      auto &dst = rows[size_t(i)];
      for (auto &[q, v] : dst) {
        w[size_t(q)] = v;
        in[size_t(q)] = 1;
      }
      for (auto [q, v] : src) {
        if (!in[size_t(q)]) {
          in[size_t(q)] = 1;
          w[size_t(q)] = 0;
          // Fill-in: the position is new to this row, so it is appended and gets its value when w
          // is gathered back. Entries that cancel stay in the list as zeros or rounding residue
          // and are judged by the tolerance later.
          dst.push_back({q, 0});
        }
        w[size_t(q)] += l * v;
      }
      for (auto &[q, v] : dst) {
        v = w[size_t(q)];
        w[size_t(q)] = 0;
        in[size_t(q)] = 0;
      }
    }
  }
  // U rows from the U row copy (per step: entries (position, value)).
  int64_t ucount = 0;
  for (int k = 0; k < m; ++k) {
    const int r = f->pivot_row[k], p = f->pivot_col[k];
    // The stored U row is divided by its pivot and leaves the pivot out. Multiplying by piv brings
    // it back to the scale of the eliminated row, and the pivot itself is added separately below.
    const long double piv = 1.0L / (long double)f->inv_pivot[k];
    // Relative to the largest term of the row (element growth included).
    long double big = std::max<long double>({1.0L, rowmax[size_t(r)], std::fabs(piv)});
    for (auto [q, v] : rows[size_t(r)]) big = std::max(big, std::fabs(v));
    for (P e = f->row_start[k]; e < f->row_end[k]; ++e) {
      const int q = f->rowfile_index[e];
      if (stepof[size_t(q)] <= k) return fail("U not triangular at step " + std::to_string(k));
      big = std::max(big, std::fabs(piv * (long double)f->rowfile_value[e]));
      w[size_t(q)] += piv * (long double)f->rowfile_value[e];
      in[size_t(q)] = 1;
      ++ucount;
    }
    const long double tol = 1e-9L * big;
    w[size_t(p)] += piv;
    in[size_t(p)] = 1;
    for (auto [q, v] : rows[size_t(r)]) {
      w[size_t(q)] -= v;
      in[size_t(q)] = 1;
    }
    // Reading a position also clears it, so one found in both the stored and the computed row is
    // judged on the first visit and reads as zero on the second. The calls below use |=, which
    // does not short-circuit, so the workspace is cleaned even after a mismatch.
    auto check = [&](int q) -> bool {
      const bool bad = std::fabs(w[size_t(q)]) > tol;
      w[size_t(q)] = 0;
      in[size_t(q)] = 0;
      return bad;
    };
    bool bad = check(p);
    for (P e = f->row_start[k]; e < f->row_end[k]; ++e) bad |= check(f->rowfile_index[e]);
    for (auto [q, v] : rows[size_t(r)]) bad |= check(q);
    if (bad) return fail("P B Q differs from L U in the row of step " + std::to_string(k));
  }
  // U column copy holds the same entries.
  if (int64_t(f->ucol_len) != ucount) return fail("U column copy length");
  for (int p = 0; p < m; ++p) {
    if (f->ucol_end[p] - f->ucol_start[p] != f->ucol_count[p]) return fail("U column count");
    for (P e = f->ucol_start[p]; e < f->ucol_end[p]; ++e) {
      const int k = f->ucol_index[e];
      bool found = false;
      for (P g = f->row_start[k]; g < f->row_end[k]; ++g)
        found |= f->rowfile_index[g] == p && f->rowfile_value[g] == f->ucol_value[e];
      if (!found) return fail("U column copy entry not in the U row copy");
      if (e > f->ucol_start[p] && f->ucol_index[e - 1] >= k) return fail("U column copy not in step order");
    }
  }
  if (f->rowfile_last > f->rowfile_limit) return fail("U row copy beyond its limit");
  for (int k = 0; k < m; ++k)
    if (f->row_end[k] > f->rowfile_last || f->row_start[k] > f->row_end[k]) return fail("U row copy ranges");
  // L row copy.
  if (!f->high_fill) {
    int64_t lc = 0;
    for (int k = 0; k < m; ++k) {
      const int r = f->pivot_row[k];
      for (P e = f->lrow_start[k]; e < f->lrow_end[k]; ++e) {
        const int s = f->lrow_index[e];
        if (e > f->lrow_start[k] && f->lrow_index[e - 1] <= s) return fail("L row copy order");
        bool found = false;
        for (P g = f->lcol_start[s]; g < f->lcol_end[s]; ++g)
          found |= f->l_index[g] == r && f->l_value[g] == f->lrow_value[e];
        if (!found) return fail("L row copy entry not in L");
        ++lc;
      }
    }
    if (lc != int64_t(f->l_nnz)) return fail("L row copy count");
  }
  return ::testing::AssertionSuccess();
}

// Makes a factor with no basis behind it: the model has m rows and no columns and serves only to
// prepare the factor object. reference() must run last because it reads the finished L, U and
// etas.
template <class V, class P>
solve_factor<V, P>::solve_factor(const solve_shape &s)
    : m(s.m), lp(std::make_unique<lu_sparselp>(s.m, std::vector<lu_column>{})), rng(s.seed) {
  F = lu_test_prepare<V, P>(*lp);
  build(s);
  add_etas(s.etas);
  reference();
}

// Factorizes a real basis, checks the result and then appends the etas. The check has to come
// before add_etas, which changes the operator away from the basis. The head list is read after the
// factorization, so a repair that exchanged columns is taken into account.
template <class V, class P>
solve_factor<V, P>::solve_factor(const lu_basis_data &d, int etas, unsigned seed)
    : m(d.m), lp(std::make_unique<lu_sparselp>(d)), rng(seed) {
  F = lu_test_prepare<V, P>(*lp);
  CapturedEnv ce;
  double u = 0.01;
  const int st = lu_factor_basis(ce.env, &lp->view, &lp->basis, &u, 0, nullptr, 1e-13);
  EXPECT_TRUE(st == 0 || st == LU_STATUS_REPAIRED) << d.name << ": status " << st;
  EXPECT_TRUE(lu_check_factor(*lp, lp->head_list(), F)) << d.name;
  add_etas(etas);
  reference();
}

// Fills the factor arrays directly with random triangular factors. Pivot rows, U row slots and
// basis positions get three independent shuffles, so a solve that confuses two of these numberings
// gives a wrong answer instead of passing by luck.
template <class V, class P>
void solve_factor<V, P>::build(const solve_shape &s) {
  std::vector<int> pr(m), sp(m), cp(m);
  std::iota(pr.begin(), pr.end(), 0);
  sp = cp = pr;
  std::shuffle(pr.begin(), pr.end(), rng);
  std::shuffle(sp.begin(), sp.end(), rng);
  std::shuffle(cp.begin(), cp.end(), rng);
  // The first lt steps get no L entries and the first ut steps no U column entries, matching the
  // two counters stored below. Each covers at most a third of the steps.
  const int lt = m ? pick(0, m / 3) : 0, ut = m ? pick(0, m / 3) : 0;
  F->col_singleton_steps = lt;
  F->u_free_steps = ut;
  F->high_fill = s.high_fill;
  for (int k = 0; k < m; ++k) {
    F->pivot_row[k] = pr[k];
    F->row_pivot_step[pr[k]] = k;
    F->step_row[k] = sp[k];
    F->row_step[sp[k]] = k;
    F->pivot_col[k] = cp[k];
    F->col_step[cp[k]] = k;
    // Pivot inverses lie between 0.5 and 2 in magnitude with random sign, so the scaling by itself
    // loses little accuracy.
    F->inv_pivot[k] = V((pick(0, 1) ? 1 : -1) * unif(0.5, 2.0));
  }
  // L columns by step (rows of later steps), U columns by basis position.
  std::vector<std::vector<std::pair<int, double>>> L(m), Uc(m), Ur(m), Lr(m);
  // Draws an entry count by repeated trials, capped at room. Each further entry has probability
  // per / (1 + per), and the first is 1.5 times as likely: per = 1.5 gives 0.9 for the first and
  // 0.6 for each one after it.
  auto count = [&](double per, int room) {
    int c = 0;
    while (c < room && unif(0, 1) < per / (1.0 + per) * (c < 1 ? 1.5 : 1.0)) ++c;
    return c;
  };
  for (int k = lt; k < m; ++k) {
    int c = count(s.l_per_col, m - 1 - k);
    std::vector<int> seen;
    for (int e = 0; e < c; ++e) {
      // Entries go to later steps only, which keeps L triangular. The last step has room 0, so
      // pick is never asked for an empty range. Repeated draws are dropped, so a column may end up
      // with fewer than c entries.
      int q = pick(k + 1, m - 1);
      if (std::find(seen.begin(), seen.end(), q) != seen.end()) continue;
      seen.push_back(q);
      L[k].push_back({pr[q], unif(-1, 1)});
      Lr[q].push_back({k, L[k].back().second});
    }
  }
  for (int p = ut; p < m; ++p) {
    int c = count(s.u_per_col, p);
    std::vector<int> seen;
    for (int e = 0; e < c; ++e) {
      // U works in its own order: the column of step p takes entries from earlier steps q, stored
      // under row slot sp[q]. The diagonal is not stored and counts as one.
      int q = pick(0, p - 1);
      if (std::find(seen.begin(), seen.end(), q) != seen.end()) continue;
      seen.push_back(q);
      Uc[cp[p]].push_back({sp[q], unif(-0.5, 0.5)});
      Ur[sp[q]].push_back({cp[p], Uc[cp[p]].back().second});
    }
  }
  int64_t nL = 0, nU = 0;
  for (int k = 0; k < m; ++k) nL += int64_t(L[k].size()), nU += int64_t(Uc[k].size());
  // Shared file: U rows by step at the front, L columns behind them.
  F->rowfile_capacity = P(nU + nL);
  F->rowfile_index = lu_alloc<int>(nU + nL + 1);
  F->rowfile_value = lu_alloc<V>(nU + nL + 1);
  F->l_index = F->rowfile_index;
  F->l_value = F->rowfile_value;
  F->ucol_capacity = P(std::max<int64_t>(nU, 1));
  F->ucol_index = lu_alloc<int>(nU + 1);
  F->ucol_value = lu_alloc<V>(nU + 1);
  int64_t at = 0;
  for (int k = 0; k < m; ++k) {
    // k is a row slot here, the value step_row gives for a step, because Ur was filled under
    // sp[q].
    F->row_start[k] = P(at);
    for (auto &e : Ur[k]) F->rowfile_index[at] = e.first, F->rowfile_value[at++] = V(e.second);
    F->row_end[k] = P(at);
    F->row_count[k] = int(F->row_end[k] - F->row_start[k]);
  }
  for (int k = 0; k < m; ++k) {
    F->lcol_start[k] = P(at);
    for (auto &e : L[k]) F->rowfile_index[at] = e.first, F->rowfile_value[at++] = V(e.second);
    F->lcol_end[k] = P(at);
  }
  at = 0;
  for (int j = 0; j < m; ++j) {
    F->ucol_start[j] = P(at);
    for (auto &e : Uc[j]) F->ucol_index[at] = e.first, F->ucol_value[at++] = V(e.second);
    F->ucol_end[j] = P(at);
    F->ucol_count[j] = int(Uc[j].size());
  }
  F->ucol_len = P(at);
  if (!s.high_fill) {
    F->lrow_capacity = P(std::max<int64_t>(nL, 1));
    F->lrow_start = lu_alloc<P>(m);
    F->lrow_end = lu_alloc<P>(m);
    F->lrow_index = lu_alloc<int>(nL + 1);
    F->lrow_value = lu_alloc<V>(nL + 1);
    at = 0;
    for (int k = 0; k < m; ++k) {
      // Steps were pushed in increasing order, but the L row copy is kept from later to earlier
      // steps, the order lu_check_factor demands.
      std::sort(Lr[k].begin(), Lr[k].end(), [](auto &a, auto &b) { return a.first > b.first; });
      F->lrow_start[k] = P(at);
      for (auto &e : Lr[k]) F->lrow_index[at] = e.first, F->lrow_value[at++] = V(e.second);
      F->lrow_end[k] = P(at);
    }
  }
  F->l_nnz = P(nL);
  F->basis_nnz = P(nL + nU + m);
  F->lu_nnz = P(nL + nU + m);
  F->net_fill = double(nL + nU);
  F->factored = 1;
}

// Appends random row etas. Each has its pivot position first, with a value between 1 and 2, and up
// to three other entries of at most 0.5 in magnitude. The nonzero pivot value keeps the operator
// invertible. Factors with fewer than two rows get none.
template <class V, class P>
void solve_factor<V, P>::add_etas(int etas) {
  int64_t ne = 0;
  for (int e = 0; e < etas && m > 1; ++e) {
    const int p = pick(0, m - 1);
    std::vector<int> idx{p};
    const double alpha = unif(1.0, 2.0);
    std::vector<V> val{V(alpha)};
    int c = pick(1, 3);
    for (int i = 0; i < c; ++i) {
      int q = pick(0, m - 1);
      if (std::find(idx.begin(), idx.end(), q) != idx.end()) continue;
      idx.push_back(q);
      val.push_back(V(unif(-0.5, 0.5)));
    }
    lu_packed<V> spk{int(idx.size()), idx.data(), val.data()};
    EXPECT_EQ(lu_eta_reserve(&F->etas, spk.count), 0);
    lu_eta_append(&F->etas, p, &spk, nullptr, V(alpha));
    ne += spk.count;
  }
  F->net_fill += double(ne);
}

// Applies everything that comes before the U solve: L in step order, the pivot scaling, then the
// etas from oldest to newest. The input is indexed by row and the result by U row slot, which is
// the L step number; the order U is solved in comes from step_row instead.
template <class V, class P>
std::vector<ld> solve_factor<V, P>::lower_ref(const std::vector<ld> &b) const {
  std::vector<ld> r(b), w(size_t(m), 0.0L);
  for (int k = 0; k < m; ++k) {
    // t is final when it is read, since only earlier steps add to this row and the column of step
    // k reaches later pivot rows only.
    ld t = r[size_t(F->pivot_row[k])];
    for (P e = F->lcol_start[k]; e < F->lcol_end[k]; ++e) r[size_t(F->l_index[e])] += ld(F->l_value[e]) * t;
    w[size_t(k)] = ld(F->inv_pivot[k]) * t;
  }
  const auto &E = F->etas;
  for (int e = 0; e < E.etacount; ++e) {
    // An eta replaces one component by a dot product that includes its old value. With pivot 2,
    // entries 1.5 at 2 and 0.5 at 0, and w[2] = 4, w[0] = 2, the new w[2] is 7. Hence s is summed
    // completely before it is stored.
    ld s = 0;
    for (P i = E.etastart[e]; i < E.etastart[e + 1]; ++i) s += ld(E.etaval[i]) * w[size_t(E.etaind[i])];
    w[size_t(E.etapivot[e])] = s;
  }
  return w;
}

// Builds the dense inverse operator Op that the reference solves multiply with. U is expanded and
// inverted by Gauss-Jordan with partial pivoting, then each unit vector is sent through lower_ref
// and the inverse of U. None of the solve kernels under test are used.
template <class V, class P>
void solve_factor<V, P>::reference() {
  const size_t M = size_t(m);
  std::vector<ld> A(M * M, 0.0L), I(M * M, 0.0L);
  // The diagonal is one because lower_ref has already applied inv_pivot. Rows of A are U row slots
  // and columns are basis positions, so the ones lie on a permutation rather than on the main
  // diagonal.
  for (int p = 0; p < m; ++p) A[size_t(F->step_row[p]) * M + size_t(F->pivot_col[p])] = 1.0L;
  for (int j = 0; j < m; ++j)
    for (P e = F->ucol_start[j]; e < F->ucol_end[j]; ++e)
      A[size_t(F->ucol_index[e]) * M + size_t(j)] = ld(F->ucol_value[e]);
  for (size_t i = 0; i < M; ++i) I[i * M + i] = 1.0L;
  for (size_t c = 0; c < M; ++c) {
    size_t piv = c;
    for (size_t r = c; r < M; ++r)
      if (std::fabs(A[r * M + c]) > std::fabs(A[piv * M + c])) piv = r;
    for (size_t k = 0; k < M; ++k) std::swap(A[c * M + k], A[piv * M + k]), std::swap(I[c * M + k], I[piv * M + k]);
    ld d = A[c * M + c];
    for (size_t k = 0; k < M; ++k) A[c * M + k] /= d, I[c * M + k] /= d;
    for (size_t r = 0; r < M; ++r)
      if (r != c && A[r * M + c] != 0.0L) {
        // The factor is copied first, because the loop overwrites A[r][c] itself when k reaches c.
        // The same holds for d above.
        ld f = A[r * M + c];
        for (size_t k = 0; k < M; ++k) A[r * M + k] -= f * A[c * M + k], I[r * M + k] -= f * I[c * M + k];
      }
  }
  Uinv = I;  // A x = w  =>  x = I w, I is basis position x step
  Op.assign(M * M, 0.0L);
  for (int i = 0; i < m; ++i) {
    // Column i of Op is the solution for the unit vector of row i, so Op is indexed by basis
    // position first and matrix row second.
    std::vector<ld> b(M, 0.0L);
    b[size_t(i)] = 1.0L;
    auto w = lower_ref(b);
    for (size_t j = 0; j < M; ++j) {
      ld s = 0;
      for (size_t k = 0; k < M; ++k) s += Uinv[j * M + k] * w[k];
      Op[j * M + size_t(i)] = s;
    }
  }
}

// Multiplies Op by b, given by row, and returns the solution by basis position.
template <class V, class P>
std::vector<ld> solve_factor<V, P>::ftran_ref(const std::vector<double> &b) const {
  std::vector<ld> x(size_t(m), 0.0L);
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i) x[size_t(j)] += Op[size_t(j) * size_t(m) + size_t(i)] * ld(b[size_t(i)]);
  return x;
}

// Uses the same Op transposed: c is given by basis position and y comes back by row. Both
// directions are thus measured against one operator.
template <class V, class P>
std::vector<ld> solve_factor<V, P>::btran_ref(const std::vector<double> &c) const {
  std::vector<ld> y(size_t(m), 0.0L);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) y[size_t(i)] += Op[size_t(j) * size_t(m) + size_t(i)] * ld(c[size_t(j)]);
  return y;
}

// The work arrays and marks must be all zero between solves. A leftover value may do no harm to
// the solve that left it but would corrupt a later one, so this is checked apart from the results.
template <class V, class P>
::testing::AssertionResult solve_factor<V, P>::scratch_clean() const {
  for (int i = 0; i < m; ++i)
    if (F->work_b[i] != V(0) || F->work_c[i] != V(0) || F->work_d[i] != V(0) || F->work_e[i] != V(0) ||
        F->mark_a[i] || F->mark_b[i])
      return ::testing::AssertionFailure() << "scratch not clean at " << i;
  return ::testing::AssertionSuccess();
}

// max |got - want| against the largest reference magnitude.
::testing::AssertionResult near_ref(const std::vector<double> &got, const std::vector<ld> &want,
                                           double rel) {
  // The scale starts at 1, so rel acts as an absolute bound for small solutions: rel = 1e-9 allows
  // 1e-9 when all references are below 1, and 1e-6 when the largest is 1000.
  ld scale = 1.0L, err = 0.0L;
  for (size_t i = 0; i < want.size(); ++i) scale = std::max(scale, std::fabs(want[i]));
  size_t worst = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    ld d = std::fabs(ld(got[i]) - want[i]);
    if (!(d <= err)) err = d, worst = i;
  }
  if (err <= ld(rel) * scale) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "error " << double(err) << " at " << worst << " (scale " << double(scale)
                                       << ")";
}

// Hand-built factors of these shapes.
const std::vector<solve_shape> &solve_shapes() {
  static const std::vector<solve_shape> shapes = {
      {1, 0, 0, 1.0, 1.0, 1},    {12, 3, 0, 1.5, 1.5, 2},   {12, 3, 1, 1.5, 1.5, 3},
      {60, 0, 0, 2.0, 2.0, 4},   {60, 8, 1, 2.0, 2.0, 5},   {300, 0, 0, 0.4, 0.4, 6},
      {300, 10, 0, 0.4, 0.6, 7}, {300, 10, 1, 0.4, 0.6, 8}, {300, 5, 0, 1.2, 1.5, 9},
      // U with several entries per row: the two-vector FTRAN's paired U stage.
      {40, 4, 0, 1.5, 6.0, 10},  {40, 0, 1, 1.5, 6.0, 11},
  };
  return shapes;
}

// Models whose crash bases the solves also run on, when the data sets are
// present.
std::vector<const lu_basis_data *> solve_model_bases() {
  std::vector<const lu_basis_data *> v;
  // A model that is not available is skipped, so the list may be empty and the callers then run on
  // the other bases alone.
  for (const char *name : {"sc205", "israel"})
    if (const lu_basis_data *d = lu_model_basis(name)) v.push_back(d);
  return v;
}

// Calls fn on every factor the solve tests cover: the hand-built shapes;
// factorizations of random bases (one of them singular and repaired) and
// of the models' crash bases, each without and with update etas.
template <class V, class P> void solve_for_each_factor(const std::function<void(solve_factor<V, P> &)> &fn) {
  for (const solve_shape &s : solve_shapes()) {
    SCOPED_TRACE("hand-built, seed " + std::to_string(s.seed));
    solve_factor<V, P> f(s);
    fn(f);
  }
  std::vector<lu_basis_data> bases{lu_make_random_basis(150, 0.3, 15, 4, 71), lu_make_random_basis(40, 0.0, 40, 8, 72)};
  // Two equal columns: the repair puts a slack in.
  lu_basis_data &dup = bases.back();
  // This must stay ahead of the push_back calls below, which can reallocate the vector and leave
  // dup dangling.
  dup.cols[1] = dup.cols[0];
  for (const lu_basis_data *d : solve_model_bases()) bases.push_back(*d);
  for (const lu_basis_data &d : bases)
    for (int etas : {0, 9}) {
      SCOPED_TRACE(d.name + ", etas " + std::to_string(etas));
      // A new factor is built for each eta count and destroyed after the call, so fn may modify it
      // freely but must not keep a reference to it.
      solve_factor<V, P> f(d, etas, unsigned(etas + d.m));
      fn(f);
    }
}

// Checks the U storage of an updated factor without knowing its basis. The step order may be any
// permutation here, unlike in lu_check_factor. The column file is taken as the reference: its
// entries are regrouped by row slot and compared with the row copy.
template <class V, class P> ::testing::AssertionResult upd_check_structure(const lufactor<V, P> *f) {
  auto fail = [](const std::string &s) { return ::testing::AssertionFailure() << s; };
  const int m = f->m;
  for (int p = 0; p < m; ++p)
    if (f->col_step[f->pivot_col[p]] != p || f->row_step[f->step_row[p]] != p) return fail("maps not inverse");
  std::vector<std::vector<std::pair<int, long double>>> byrow(static_cast<size_t>(m));
  int64_t total = 0;
  for (int b = 0; b < m; ++b) {
    // The first u_free_steps steps are declared to have empty U columns, so an update that puts
    // entries into one of them must also lower the counter.
    if (f->col_step[b] < f->u_free_steps && f->ucol_end[b] != f->ucol_start[b]) return fail("leading column not empty");
    for (P e = f->ucol_start[b]; e < f->ucol_end[b]; ++e) {
      const int r = f->ucol_index[e];
      // The order is judged through the current step maps, not by comparing raw indices. Equality
      // fails as well, since the diagonal is not stored.
      if (f->row_step[r] >= f->col_step[b]) return fail("U not triangular at position " + std::to_string(b));
      byrow[size_t(r)].push_back({b, (long double)f->ucol_value[e]});
      ++total;
    }
  }
  int64_t seen = 0;
  for (int r = 0; r < m; ++r) {
    if (f->row_end[r] - f->row_start[r] != f->row_count[r]) return fail("row count");
    if (f->row_end[r] > f->rowfile_limit + 1) return fail("row beyond the limit");
    std::vector<std::pair<int, long double>> got;
    for (P i = f->row_start[r]; i < f->row_end[r]; ++i)
      got.push_back({f->rowfile_index[i], (long double)f->rowfile_value[i]});
    auto want = byrow[size_t(r)];
    // The order of entries within a row carries no meaning here, so both sides are sorted before
    // the exact comparison of positions and values.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    if (got != want) return fail("row copy differs from the U file in row slot " + std::to_string(r));
    seen += int64_t(got.size());
  }
  if (seen != total) return fail("row copy count");
  return ::testing::AssertionSuccess();
}

// Factorizes the current basis of the run from scratch and compares FTRAN and BTRAN of both
// factors on three random right-hand sides. The factors themselves may differ in pivot order, so
// only solutions are compared.
template <class V, class P> ::testing::AssertionResult upd_matches_fresh(upd_run<V, P> &run, const upd_colvec &cols,
                                                                       unsigned seed) {
  const int m = run.lp.m;
  lu_sparselp fresh(m, cols);
  // Takes the first m entries of the run's head in the same order, so position i means the same
  // column in both factors and the solutions can be compared index by index.
  fresh.set_basis(std::vector<int>(run.lp.head.begin(), run.lp.head.begin() + m));
  lu_test_prepare<V, P>(fresh);
  double u = 0.1;
  CapturedEnv ce;
  const int st = lu_factor_basis(ce.env, &fresh.view, &fresh.basis, &u, 0, nullptr, 1e-13);
  // Even a repaired basis counts as a failure here, because the fresh factor would then belong to
  // a different basis than the updated one.
  if (st != 0) return ::testing::AssertionFailure() << "fresh factorization gave " << st;
  auto *G = static_cast<lufactor<V, P> *>(fresh.view.factor);
  std::mt19937_64 rng(seed);
  for (int t = 0; t < 3; ++t) {
    std::vector<double> b(static_cast<size_t>(m), 0.0);
    for (auto &v : b) v = std::uniform_real_distribution<double>(-1, 1)(rng);
    std::vector<double> x1(b), x2(b), y1(b), y2(b);
    lu_ftran_dense(run.F(), x1.data(), x1.data(), nullptr);
    lu_ftran_dense(G, x2.data(), x2.data(), nullptr);
    lu_btran_dense(run.F(), y1.data(), y1.data(), nullptr);
    lu_btran_dense(G, y2.data(), y2.data(), nullptr);
    for (int pass = 0; pass < 2; ++pass) {
      const auto &a = pass ? y1 : x1;
      const auto &w = pass ? y2 : x2;
      double scale = 1.0;
      for (double v : w) scale = std::max(scale, std::fabs(v));
      // Written as a negated <= so that a NaN in the updated result fails; a plain > would let it
      // through.
      for (int i = 0; i < m; ++i)
        if (!(std::fabs(a[size_t(i)] - w[size_t(i)]) <= 1e-9 * scale))
          return ::testing::AssertionFailure() << (pass ? "BTRAN" : "FTRAN") << " differs at " << i << ": "
                                               << a[size_t(i)] << " vs " << w[size_t(i)];
    }
  }
  return ::testing::AssertionSuccess();
}

// ||A||_inf * ||A^-1||_inf of the dense m x m matrix A (row-major), by
// Gauss-Jordan inversion in long double.
long double lu_exact_kappa(size_t m, std::vector<long double> A) {
  std::vector<long double> I(m * m, 0.0L);
  // The infinity norm, the largest sum of absolute values over a row.
  auto norm = [m](const std::vector<long double> &M) {
    long double best = 0;
    for (size_t i = 0; i < m; ++i) {
      long double s = 0;
      for (size_t j = 0; j < m; ++j) s += std::fabs(M[i * m + j]);
      best = std::max(best, s);
    }
    return best;
  };
  // Taken before the elimination, which turns A into the identity. For the diagonal matrix (2,
  // 0.5) the norm is 2, the inverse also has norm 2, and the result is 4.
  const long double nb = norm(A);
  for (size_t i = 0; i < m; ++i) I[i * m + i] = 1.0L;
  for (size_t c = 0; c < m; ++c) {
    size_t piv = c;
    // Picks the largest remaining entry of the column as pivot to limit error growth. A must be
    // nonsingular, since that entry becomes a divisor.
    for (size_t r = c; r < m; ++r)
      if (std::fabs(A[r * m + c]) > std::fabs(A[piv * m + c])) piv = r;
    for (size_t k = 0; k < m; ++k) std::swap(A[c * m + k], A[piv * m + k]), std::swap(I[c * m + k], I[piv * m + k]);
    const long double d = A[c * m + c];
    for (size_t k = 0; k < m; ++k) A[c * m + k] /= d, I[c * m + k] /= d;
    for (size_t r = 0; r < m; ++r)
      if (r != c && A[r * m + c] != 0.0L) {
        const long double g = A[r * m + c];
        for (size_t k = 0; k < m; ++k) A[r * m + k] -= g * A[c * m + k], I[r * m + k] -= g * I[c * m + k];
      }
  }
  return nb * norm(I);
}

// The four variants of lu_variants.
#define LU_TEST_INSTANTIATE(V, P)                                                                           \
  template ::testing::AssertionResult lu_check_kernel(const lu_kernel<V, P> &, bool, bool);                 \
  template ::testing::AssertionResult lu_check_steps(const lu_kernel<V, P> &, std::vector<long double>);    \
  template ::testing::AssertionResult lu_check_factor(const lu_sparselp &, const std::vector<int> &,        \
                                                      const lufactor<V, P> *);                              \
  template struct solve_factor<V, P>;                                                                       \
  template void solve_for_each_factor(const std::function<void(solve_factor<V, P> &)> &);                   \
  template ::testing::AssertionResult upd_check_structure(const lufactor<V, P> *);                          \
  template ::testing::AssertionResult upd_matches_fresh(upd_run<V, P> &, const upd_colvec &, unsigned);
// The template bodies are in this file, so the test files can link only against the value and
// index type pairs listed here. A new template function needs a line in the macro, and a new
// variant needs a line below.
LU_TEST_INSTANTIATE(double, int64_t)
LU_TEST_INSTANTIATE(double, int32_t)
LU_TEST_INSTANTIATE(long double, int64_t)
LU_TEST_INSTANTIATE(long double, int32_t)
