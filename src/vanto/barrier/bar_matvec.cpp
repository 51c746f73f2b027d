// Matrix-vector products of the barrier with [A S].
#include "barrier/bar_matvec.h"

#include <algorithm>

#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/util_detclock.h"

namespace {

// Senses other than 'L' and 'G' give 0, so those rows have no slack contribution. The slack entry
// of x is still read and multiplied, so an infinity or NaN there would still spoil the row.
inline double slack_sign(char s) { return s == 'L' ? 1.0 : (s == 'G' ? -1.0 : 0.0); }

// y_i = the slack part of x for rows [first, end).
void slack_part(const barview *v, double *y, const double *x, int32_t first, int32_t end) {
  // Vectors on the column side hold ncolsall + nrows entries: the columns of A first, then the
  // slack of row i at n + i.
  const int32_t n = v->ncolsall;
  // Assigns instead of adding, so this also initialises y. It has to run before scatter_cols or
  // add_buffers accumulate into the same rows.
  for (int32_t i = first; i < end; ++i) y[i] = slack_sign(v->sense[i]) * x[n + i];
}

// Scatters x_j times column j into y for columns [first, end) (skipping
// flagged ones); returns the entries touched.
uint64_t scatter_cols(const barview *v, double *y, const double *x, int32_t first, int32_t end, const int32_t *flags) {
  uint64_t work = 0;
  for (int32_t j = first; j < end; ++j) {
    // A null flags array keeps every column. A flagged column is left out whatever its x_j, and
    // adds nothing to the work count.
    if (flags && flags[j]) continue;
    const double xj = x[j];
    const int64_t b = v->matbeg[j], e = v->matend[j];
    // For an all-ones column the values are not read, which saves the multiplication.
    if (v->colallones[j])
      for (int64_t p = b; p < e; ++p) y[v->matind[p]] += xj;
    else
      for (int64_t p = b; p < e; ++p) y[v->matind[p]] += xj * v->matval[p];
    work += uint64_t(e - b) + 1;
  }
  return work;
}

// y_i = row i times x plus the slack part, rows [first, end).
uint64_t rows_ax(const barview *v, double *y, const double *x, int32_t first, int32_t end) {
  const barrowcopy *r = v->rowwise;
  const int32_t n = v->ncolsall;
  uint64_t work = 0;
  // Each y[i] is written only by its own row, so threads with disjoint row ranges can share one y
  // without private buffers.
  for (int32_t i = first; i < end; ++i) {
    double s = 0.0;
    const int64_t b = r->rowbeg[i], e = r->rowbeg[i + 1];
    if (r->rowallones[i])
      for (int64_t p = b; p < e; ++p) s += x[r->rowcol[p]];
    else
      for (int64_t p = b; p < e; ++p) s += r->rowval[p] * x[r->rowcol[p]];
    y[i] = s + slack_sign(v->sense[i]) * x[n + i];
    work += uint64_t(e - b) + 1;
  }
  return work;
}

// z_j = column j times y, columns [first, end).
uint64_t gather_cols(const barview *v, double *z, const double *y, int32_t first, int32_t end) {
  uint64_t work = 0;
  for (int32_t j = first; j < end; ++j) {
    double s = 0.0;
    const int64_t b = v->matbeg[j], e = v->matend[j];
    if (v->colallones[j])
      for (int64_t p = b; p < e; ++p) s += y[v->matind[p]];
    else
      for (int64_t p = b; p < e; ++p) s += v->matval[p] * y[v->matind[p]];
    z[j] = s;
    work += uint64_t(e - b) + 1;
  }
  return work;
}

// Row block of thread t for the slack entries: floor(m / T) + 1 rows each.
void row_block(int32_t m, int32_t T, int32_t t, int32_t *first, int32_t *end) {
  // The size times T always exceeds m, so the blocks cover every row, and trailing ones may be
  // short or empty. With m = 10 and T = 4 the size is 3: [0,3), [3,6), [6,9), [9,10). With m = 3
  // the size is 1 and the last block is [3,3).
  const int64_t size = int64_t(m) / T + 1;
  *first = int32_t(std::min<int64_t>(m, size * t));
  *end = int32_t(std::min<int64_t>(m, size * (t + 1)));
}

// Reduction step of the column-wise products: y must already hold the slack part, and the buffers
// are added in thread order.
void add_buffers(const barwork *work, double *y) {
  const barteam *t = work->team;
  const int32_t m = work->view->nrows;
  for (int32_t k = 0; k < t->nthreads; ++k) {
    const double *b = t->blocks[k].dwork;
    for (int32_t i = 0; i < m; ++i) y[i] += b[i];
  }
}

void ax_cols_job(mtmember *, void *data) {
  auto *b = static_cast<barblock *>(data);
  const barview *v = b->work->view;
  // Columns of one thread can hit any row, so each thread scatters into its own full-length
  // buffer. It is cleared each time because add_buffers sums all of it, leftovers included.
  std::fill(b->dwork, b->dwork + v->nrows, 0.0);
  b->ticks += uint64_t(v->nrows) + scatter_cols(v, b->dwork, b->in, b->acolfirst, b->acolend, b->flags);
}

void ax_rows_job(mtmember *, void *data) {
  auto *b = static_cast<barblock *>(data);
  b->ticks += rows_ax(b->work->view, b->out, b->in, b->arowfirst, b->arowend);
}

void aty_job(mtmember *, void *data) {
  auto *b = static_cast<barblock *>(data);
  const barview *v = b->work->view;
  int32_t rf, re;
  row_block(v->nrows, b->nthreads, b->tid, &rf, &re);
  const uint64_t work = gather_cols(v, b->out, b->in, b->acolfirst, b->acolend);
  // Slack entries are split by rows, independently of the column split. Both splits write disjoint
  // parts of out, so no reduction follows.
  for (int32_t i = rf; i < re; ++i) b->out[v->ncolsall + i] = slack_sign(v->sense[i]) * b->in[i];
  b->ticks += work + uint64_t(re - rf);
}

// Computes two products in one team run: in goes to the private buffer, in2 straight to out2. The
// slot out is not written here; the caller completes y with add_buffers.
void both_job(mtmember *, void *data) {
  auto *b = static_cast<barblock *>(data);
  const barview *v = b->work->view;
  std::fill(b->dwork, b->dwork + v->nrows, 0.0);
  uint64_t work = uint64_t(v->nrows);
  work += scatter_cols(v, b->dwork, b->in, b->acolfirst, b->acolend, nullptr);
  work += gather_cols(v, b->out2, b->in2, b->acolfirst, b->acolend);
  int32_t rf, re;
  row_block(v->nrows, b->nthreads, b->tid, &rf, &re);
  for (int32_t i = rf; i < re; ++i) b->out2[v->ncolsall + i] = slack_sign(v->sense[i]) * b->in2[i];
  b->ticks += work + uint64_t(re - rf);
}

// Must precede each team run. All five slots are overwritten, nulls included, so flags from a
// sparse product cannot carry over into the next plain one.
void set_slots(barwork *work, const double *in, double *out, const double *in2, double *out2, const int32_t *flags) {
  barteam *t = work->team;
  for (int32_t k = 0; k < t->nthreads; ++k) {
    barblock &b = t->blocks[k];
    b.in = in;
    b.out = out;
    b.in2 = in2;
    b.out2 = out2;
    b.flags = flags;
  }
}

}  // namespace

int bar_matvec_parallel(const barwork *work) {
  const int T = bar_team_threads(work);
  // At least 100 nonzeros per thread are required: with 4 threads, 400 entries run in parallel and
  // 399 run serially.
  return T > 1 && work->view->nnz >= 100 * int64_t(T);
}

int bar_matvec_ax_rowwise(const barwork *work) {
  const barview *v = work->view;
  // The row copy may exist without values, hence the second test. With 1000 rows, up to 10000
  // columns go row-wise and 10001 go column-wise.
  return v->rowwise && v->rowwise->rowval && !(int64_t(v->ncolsall) > 10 * int64_t(v->nrows));
}

int bar_matvec_ax(vntenv *env, barwork *work, double *y, const double *x) {
  const barview *v = work->view;
  const int32_t m = v->nrows;
  if (bar_matvec_ax_rowwise(work)) {
    if (!bar_matvec_parallel(work)) {
      env_charge(env, rows_ax(v, y, x, 0, m));
      return 0;
    }
    set_slots(work, x, y, nullptr, nullptr, nullptr);
    return bar_team_run(env, work, ax_rows_job);
  }
  // From here on y is built by accumulation over columns, so x and y must not overlap.
  slack_part(v, y, x, 0, m);
  if (!bar_matvec_parallel(work)) {
    env_charge(env, uint64_t(m) + scatter_cols(v, y, x, 0, v->ncolsall, nullptr));
    return 0;
  }
  set_slots(work, x, y, nullptr, nullptr, nullptr);
  const int st = bar_team_run(env, work, ax_cols_job);
  if (st == 0) add_buffers(work, y);
  // Covers the slack part plus one buffer addition per thread. It is charged even when the run
  // failed and the buffers were not added.
  env_charge(env, uint64_t(m) * uint64_t(work->team->nthreads + 1));
  return st;
}

// Always works by columns, since the flags select columns. Slack contributions are not subject to
// the flags.
int bar_matvec_ax_sparse(vntenv *env, barwork *work, double *y, const double *x, const int32_t *flags) {
  const barview *v = work->view;
  const int32_t m = v->nrows;
  slack_part(v, y, x, 0, m);
  if (!bar_matvec_parallel(work)) {
    env_charge(env, uint64_t(m) + scatter_cols(v, y, x, 0, v->ncolsall, flags));
    return 0;
  }
  set_slots(work, x, y, nullptr, nullptr, flags);
  const int st = bar_team_run(env, work, ax_cols_job);
  if (st == 0) add_buffers(work, y);
  env_charge(env, uint64_t(m) * uint64_t(work->team->nthreads + 1));
  return st;
}

void bar_matvec_aty_range(const barview *v, int32_t cfirst, int32_t cend, int32_t rfirst, int32_t rend, double *z,
                          const double *y, detclock *clock) {
  uint64_t work = gather_cols(v, z, y, cfirst, cend);
  const int32_t n = v->ncolsall;
  for (int32_t i = rfirst; i < rend; ++i) z[n + i] = slack_sign(v->sense[i]) * y[i];
  // The clamp keeps a reversed row range from turning into a huge unsigned charge.
  detclock_charge(clock, work + uint64_t(std::max(rend - rfirst, 0)));
}

int bar_matvec_aty(vntenv *env, barwork *work, double *z, const double *y) {
  const barview *v = work->view;
  if (!bar_matvec_parallel(work)) {
    bar_matvec_aty_range(v, 0, v->ncolsall, 0, v->nrows, z, y, env_clock(env));
    return 0;
  }
  set_slots(work, y, z, nullptr, nullptr, nullptr);
  return bar_team_run(env, work, aty_job);
}

int bar_matvec_both(vntenv *env, barwork *work, double *y, double *z, const double *x, const double *w) {
  const barview *v = work->view;
  const int32_t m = v->nrows, n = v->ncolsall;
  const barrowcopy *r = v->rowwise;
  // One pass over the row copy yields both products, reading each entry once. A team of two or
  // more skips this path even when the matrix is too small for a parallel run, and then uses the
  // serial column code below.
  if (r && r->rowval && bar_team_threads(work) < 2) {
    // Only the first n entries accumulate over rows; the slack tail of z is assigned directly in
    // the loop. Since z changes while later rows still read x, the two must not overlap.
    std::fill(z, z + n, 0.0);
    uint64_t work_count = uint64_t(n);
    for (int32_t i = 0; i < m; ++i) {
      const double c = slack_sign(v->sense[i]), wi = w[i];
      double s = 0.0;
      const int64_t b = r->rowbeg[i], e = r->rowbeg[i + 1];
      for (int64_t p = b; p < e; ++p) {
        const int32_t j = r->rowcol[p];
        s += r->rowval[p] * x[j];
        z[j] += r->rowval[p] * wi;
      }
      y[i] = s + c * x[n + i];
      z[n + i] = c * wi;
      work_count += 2 * uint64_t(e - b) + 1;
    }
    env_charge(env, work_count);
    return 0;
  }
  slack_part(v, y, x, 0, m);
  if (!bar_matvec_parallel(work)) {
    uint64_t work_count = uint64_t(m) + scatter_cols(v, y, x, 0, n, nullptr);
    // Charges its own work to the clock, so work_count holds only the slack part and the scatter.
    bar_matvec_aty_range(v, 0, n, 0, m, z, w, env_clock(env));
    env_charge(env, work_count);
    return 0;
  }
  set_slots(work, x, y, w, z, nullptr);
  const int st = bar_team_run(env, work, both_job);
  // Only y needs the reduction; z is already complete, because the threads wrote disjoint entries
  // of it.
  if (st == 0) add_buffers(work, y);
  env_charge(env, uint64_t(m) * uint64_t(work->team->nthreads + 1));
  return st;
}
