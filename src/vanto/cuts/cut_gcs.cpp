// GCS cut separator and its certificate problem.
//
// The certificate problem's columns are the multipliers of the rows (u),
// of the bounds (A for x >= lb, B for ub >= x), of the fixings (C for
// x <= 0, D for x >= 1) and binary switches (E, F) that open C and D; its
// rows make the multipliers a Farkas certificate (zero coefficients, a
// constant normalised to -1) of the node LP with the switched fixings. Its
// optimal points are fixing sets of least distance from the LP point; for
// each such set an LP gives the certificate of least fixing weight, whose
// row multipliers aggregate the model rows into the base row of the kit.
//
// A ranged row never enters a certificate (its multiplier column is fixed
// at 0): a certificate without it is still a certificate, so this only
// loses sets, never validity. The cuts come from the kit, which derives them
// from the aggregated model rows alone.
#include "cuts/cut_gcs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "cuts/cut_dispatch.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_ws.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_submip.h"
#include "vanto/vanto.h"

namespace {

constexpr double k_inf = 1e20;
constexpr int k_max_sets = 20;

// Adds the wall-clock seconds of its scope to env->stats.gcsseconds.
struct gcstimer {
  vntenv *env;
  std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
  explicit gcstimer(vntenv *e) : env(e) {}
  ~gcstimer() { env->stats.gcsseconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); }
  gcstimer(const gcstimer &) = delete;
  gcstimer &operator=(const gcstimer &) = delete;
};

// Positive statuses of the calls on the certificate problem leave negated, 1001 as -1001; zero and
// negative ones pass unchanged.
int gcs_reported(int st) { return st > 0 ? -st : st; }

// A binary within 1e-5 of 0 or 1 is treated as a constant: it gets no certificate row and no
// switch. General integers are never decided, whatever their value.
bool decided(const gcsmodel &g, int32_t j) { return g.ctype[j] == 'B' && (g.x[j] < 1e-5 || g.x[j] > 0.99999); }

// Row activities at x and slacks (1e75 for a ranged row).
void row_slacks(const gcsmodel &g, std::vector<double> &slack) {
  std::vector<double> act(size_t(std::max(g.m, 1)), 0.0);
  for (int32_t j = 0; j < g.n; ++j)
    for (int64_t k = g.cbeg[j]; k < g.cend[j]; ++k) act[size_t(g.cind[k])] += g.cval[k] * g.x[j];
  slack.assign(size_t(std::max(g.m, 1)), 1e75);
  for (int32_t i = 0; i < g.m; ++i) {
    const double a = act[size_t(i)], r = g.rhs[i];
    switch (g.sense[i]) {
      case 'L': slack[size_t(i)] = r - a; break;
      case 'G': slack[size_t(i)] = a - r; break;
      case 'E': slack[size_t(i)] = std::fabs(a - r); break;
      default: break;
    }
  }
}

// Rows collected for one VNTaddrows call.
struct rowbuf {
  std::vector<int> beg, ind;
  std::vector<double> val, rhs;
  std::string sense;
  void start(char s, double r) {
    beg.push_back(int(ind.size()));
    sense.push_back(s);
    rhs.push_back(r);
  }
  void put(int j, double v) {
    ind.push_back(j);
    val.push_back(v);
  }
  int add(vntenv *env, vntlp *lp) {
    if (rhs.empty()) return 0;
    return VNTaddrows(env, lp, 0, int(rhs.size()), int(ind.size()), rhs.data(), sense.data(), beg.data(), ind.data(),
                      val.data(), nullptr, nullptr);
  }
};

}  // namespace

void cut_gcs_set_enabled(vntenv *env, bool on) { env->gcsoff = on ? 0 : 1; }

// Returns 0 with *out null when no binary can be switched, so a caller must test the pointer as
// well as the status. On success the caller owns the problem; on an error it has been freed and
// *out stays null. Only rows with slack at most theta may carry a multiplier.
int cut_gcs_build_mip(vntenv *env, const gcsmodel &g, double theta, vntlp **out) {
  *out = nullptr;
  const int32_t m = g.m, N = g.n;
  // One multiplier per row, six blocks of N, and one further column that is fixed at 0 below: m =
  // 3 and N = 4 give 28 columns.
  const int32_t total = m + 6 * N + 1;
  std::vector<char> dec;
  std::vector<int32_t> P;
  std::vector<double> b, slack, sigma;
  std::vector<char> kept;
  try {
    dec.resize(size_t(std::max(N, 1)));
    P.assign(size_t(std::max(m, 1)), 0);
    b.assign(g.rhs, g.rhs + m);
    sigma.resize(size_t(std::max(m, 1)));
    kept.resize(size_t(std::max(m, 1)));
    row_slacks(g, slack);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  // Decided columns are moved out of the rows: those at 1 are subtracted from b, those at 0
  // vanish. P counts the entries of undecided columns left in each row.
  for (int32_t j = 0; j < N; ++j) {
    dec[size_t(j)] = decided(g, j);
    for (int64_t k = g.cbeg[j]; k < g.cend[j]; ++k) {
      const int32_t r = g.cind[k];
      if (!dec[size_t(j)])
        ++P[size_t(r)];
      else if (g.x[j] > 0.5)
        b[size_t(r)] -= g.cval[k];
    }
  }
  for (int32_t i = 0; i < m; ++i) {
    const char s = g.sense[i];
    // The sign turns an 'L' row into >= form, so that all inequality multipliers can be
    // non-negative; equalities get a free multiplier below.
    sigma[size_t(i)] = s == 'L' ? -1.0 : 1.0;
    // The sense test is what keeps ranged rows out: their slack is 1e75, which would pass when
    // theta is 1e75 too. A row without undecided columns is also left out.
    kept[size_t(i)] = (s == 'L' || s == 'G' || s == 'E') && P[size_t(i)] > 0 && slack[size_t(i)] <= theta;
  }
  // Bound and objective changes, applied once the columns exist.
  std::vector<int> bidx, oidx, tidx;
  std::string blu, types;
  std::vector<double> bval, oval;
  // Entries are applied in the order they are pushed, and a column may occur more than once. The
  // code relies on the last one winning: C to F are first closed as a whole, then opened for
  // single binaries, and some are closed again further down.
  auto bound = [&](int32_t j, char lu, double v) {
    bidx.push_back(j);
    blu.push_back(lu);
    bval.push_back(v);
  };
  rowbuf rows;
  for (int32_t i = 0; i < m; ++i) {
    if (!kept[size_t(i)])
      bound(gcs_col_u(g, i), 'U', 0.0);
    else if (g.sense[i] == 'E')
      bound(gcs_col_u(g, i), 'L', -k_inf);
  }
  bound(m, 'U', 0.0);
  for (int blk = GCS_C; blk <= GCS_F; ++blk)
    for (int32_t j = 0; j < N; ++j) bound(gcs_col(g, blk, j), 'U', 0.0);
  for (int blk = GCS_E; blk <= GCS_F; ++blk)
    for (int32_t j = 0; j < N; ++j) {
      tidx.push_back(gcs_col(g, blk, j));
      types.push_back('B');
    }
  int switchrows = 0;
  auto freebin = [&](int32_t j) { return g.ctype[j] == 'B' && !dec[size_t(j)]; };
  for (int32_t j = 0; j < N; ++j) {
    if (!freebin(j)) continue;
    const double xj = g.x[j];
    // A binary may only be fixed to the value nearer to its LP value, at the cost of the distance:
    // 0.2 opens E at cost 0.2, 0.8 opens F at cost 0.2. At 0.5 both are open, and the extra row
    // below lets at most one be chosen.
    const bool c = xj <= 0.5000000001, d = xj >= 0.4999999999;
    if (c) {
      bound(gcs_col(g, GCS_C, j), 'U', k_inf);
      bound(gcs_col(g, GCS_E, j), 'U', 1.0);
      if (xj > 1e-5) {
        oidx.push_back(gcs_col(g, GCS_E, j));
        oval.push_back(xj);
      }
      // C <= 1000 E: the fixing multiplier can be positive only when its switch is 1, and
      // certificates that need a multiplier above 1000 are not found.
      rows.start('L', 0.0);
      rows.put(gcs_col(g, GCS_C, j), 1.0);
      rows.put(gcs_col(g, GCS_E, j), -1000.0);
      ++switchrows;
    }
    if (d) {
      bound(gcs_col(g, GCS_D, j), 'U', k_inf);
      bound(gcs_col(g, GCS_F, j), 'U', 1.0);
      if (1.0 - xj > 1e-5) {
        oidx.push_back(gcs_col(g, GCS_F, j));
        oval.push_back(1.0 - xj);
      }
      rows.start('L', 0.0);
      rows.put(gcs_col(g, GCS_D, j), 1.0);
      rows.put(gcs_col(g, GCS_F, j), -1000.0);
      ++switchrows;
    }
    if (c && d) {
      rows.start('L', 1.0);
      rows.put(gcs_col(g, GCS_E, j), 1.0);
      rows.put(gcs_col(g, GCS_F, j), 1.0);
    }
  }
  env_charge(env, 3 * uint64_t(N) + uint64_t(m) + 1);
  // Without a switch there is no fixing set to look for. The exit comes before the problem is
  // created, so there is nothing to free.
  if (switchrows == 0) return 0;
  // Zero-coefficient rows of the free columns.
  for (int32_t j = 0; j < N; ++j) {
    if (dec[size_t(j)]) continue;
    bool meets = false;
    // A column that meets no kept row needs no balance row; its multipliers are closed instead,
    // since they would otherwise be unconstrained in the normalisation.
    for (int64_t k = g.cbeg[j]; k < g.cend[j] && !meets; ++k) meets = kept[size_t(g.cind[k])] != 0;
    const bool bin = g.ctype[j] == 'B';
    if (!meets) {
      bound(gcs_col(g, GCS_A, j), 'U', 0.0);
      bound(gcs_col(g, GCS_B, j), 'U', 0.0);
      if (bin)
        for (int blk = GCS_C; blk <= GCS_F; ++blk) bound(gcs_col(g, blk, j), 'U', 0.0);
      continue;
    }
    rows.start('E', 0.0);
    for (int64_t k = g.cbeg[j]; k < g.cend[j]; ++k) {
      const int32_t r = g.cind[k];
      if (kept[size_t(r)]) rows.put(gcs_col_u(g, r), sigma[size_t(r)] * g.cval[k]);
    }
    // The signs follow from writing each bound in >= form: x >= lb and x >= 1 count +1, -x >= -ub
    // and -x >= 0 count -1. Infinite bounds have no multiplier entry.
    if (g.lb[j] > -k_inf) rows.put(gcs_col(g, GCS_A, j), 1.0);
    if (g.ub[j] < k_inf) rows.put(gcs_col(g, GCS_B, j), -1.0);
    if (bin) {
      rows.put(gcs_col(g, GCS_C, j), -1.0);
      rows.put(gcs_col(g, GCS_D, j), 1.0);
    }
  }
  // Multipliers that a bound or another row makes unnecessary (rows with a
  // single free column).
  for (int32_t o = 0; o < N; ++o) {
    if (dec[size_t(o)]) continue;
    double implb = -1e75, impub = 1e75;
    for (int64_t k = g.cbeg[o]; k < g.cend[o]; ++k) {
      const int32_t i = g.cind[k];
      // A kept row with one undecided column is just a bound on it. 2x >= 6 gives alpha = -2, beta
      // = -6 and t = 3, a lower bound of 3.
      if (!kept[size_t(i)] || P[size_t(i)] != 1 || std::fabs(g.cval[k]) <= 1e-10) continue;
      const bool ge = g.sense[i] == 'G';
      const double alpha = ge ? -g.cval[k] : g.cval[k], beta = ge ? -b[size_t(i)] : b[size_t(i)];
      const double t = beta / alpha;
      if (g.sense[i] == 'E') {
        implb = std::max(implb, t);
        impub = std::min(impub, t);
        continue;
      }
      // The row's multiplier is closed when the column's own bound is at least as tight, and then
      // the row does not count towards implb or impub. Below, a bound is closed only if a counted
      // row is tighter by more than 1e-9, so a tie closes the row and keeps the bound.
      if (alpha > 0) {
        if (t > g.ub[o] - 1e-9)
          bound(gcs_col_u(g, i), 'U', 0.0);
        else
          impub = std::min(impub, t);
      } else {
        if (t < g.lb[o] + 1e-9)
          bound(gcs_col_u(g, i), 'U', 0.0);
        else
          implb = std::max(implb, t);
      }
    }
    if (implb > g.lb[o] + 1e-9) bound(gcs_col(g, GCS_A, o), 'U', 0.0);
    if (impub < g.ub[o] - 1e-9) bound(gcs_col(g, GCS_B, o), 'U', 0.0);
  }
  // Normalisation.
  rows.start('E', 1.0);
  // Together with the balance rows this makes the combined inequality read 0 >= 1, a
  // contradiction. It also fixes the scale, without which all multipliers at 0 would be a
  // solution.
  for (int32_t i = 0; i < m; ++i)
    if (kept[size_t(i)] && std::fabs(b[size_t(i)]) > 1e-10) rows.put(gcs_col_u(g, i), sigma[size_t(i)] * b[size_t(i)]);
  for (int32_t h = 0; h < N; ++h) {
    if (dec[size_t(h)]) continue;
    if (std::fabs(g.lb[h]) > 1e-10 && g.lb[h] > -k_inf) rows.put(gcs_col(g, GCS_A, h), g.lb[h]);
    if (std::fabs(g.ub[h]) > 1e-10 && g.ub[h] < k_inf) rows.put(gcs_col(g, GCS_B, h), -g.ub[h]);
    // x >= 1 adds 1 to the constant; x <= 0 adds 0, so C has no entry here.
    if (g.ctype[h] == 'B') rows.put(gcs_col(g, GCS_D, h), 1.0);
  }
  env_charge(env, 4 * uint64_t(rows.ind.size()) + 1);
  int st = 0;
  vntlp *p = VNTcreateprob(env, &st, "");
  if (!p) return st ? gcs_reported(st) : VNTERR_NO_MEMORY;
  auto failed = [&](int s) {
    VNTfreeprob(env, &p);
    return gcs_reported(s);
  };
  // Columns must exist before their bounds, types and costs are set and before the rows refer to
  // them.
  if ((st = VNTnewcols(env, p, total, nullptr, nullptr, nullptr, nullptr, nullptr))) return failed(st);
  if ((st = VNTchgbds(env, p, int(bidx.size()), bidx.data(), blu.data(), bval.data()))) return failed(st);
  if ((st = VNTchgctype(env, p, int(tidx.size()), tidx.data(), types.data()))) return failed(st);
  if (!oidx.empty() && (st = VNTchgobj(env, p, int(oidx.size()), oidx.data(), oval.data()))) return failed(st);
  if ((st = rows.add(env, p))) return failed(st);
  *out = p;
  return 0;
}

// Estimates the size of the certificate problem without building it. In mark, 0 is a column not
// met yet, 1 one that is fixed and -1 one that occurs in a counted row; the last kind is what
// *cols counts.
int cut_gcs_size_estimate(const gcsmodel &g, double theta, int32_t *rows, int32_t *cols) {
  *rows = 0;
  *cols = 0;
  const int32_t m = g.m, N = g.n;
  std::vector<double> lb, ub, slack, mn, mx;
  std::vector<int32_t> ninfmn, ninfmx, mark, rcount;
  std::vector<int64_t> rbeg;
  std::vector<int32_t> rind;
  try {
    lb.assign(g.lb, g.lb + N);
    ub.assign(g.ub, g.ub + N);
    mark.assign(size_t(std::max(N, 1)), 0);
    mn.assign(size_t(std::max(m, 1)), 0.0);
    mx.assign(size_t(std::max(m, 1)), 0.0);
    ninfmn.assign(size_t(std::max(m, 1)), 0);
    ninfmx.assign(size_t(std::max(m, 1)), 0);
    rbeg.assign(size_t(m) + 1, 0);
    row_slacks(g, slack);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  for (int32_t j = 0; j < N; ++j) {
    if (g.ctype[j] == 'B' && g.x[j] < 1e-5) {
      lb[size_t(j)] = ub[size_t(j)] = 0.0;
      mark[size_t(j)] = 1;
    } else if (g.ctype[j] == 'B' && g.x[j] > 0.99999) {
      lb[size_t(j)] = ub[size_t(j)] = 1.0;
      mark[size_t(j)] = 1;
    }
  }
  int64_t nnz = 0;
  for (int32_t j = 0; j < N; ++j)
    for (int64_t k = g.cbeg[j]; k < g.cend[j]; ++k) {
      const int32_t r = g.cind[k];
      const double a = g.cval[k], l = lb[size_t(j)], u = ub[size_t(j)];
      const double lo = a > 0 ? l : u, hi = a > 0 ? u : l;
      // Infinite contributions are counted apart from the finite sum, so an activity bound is used
      // only when its counter is 0.
      if (std::fabs(lo) >= k_inf)
        ++ninfmn[size_t(r)];
      else
        mn[size_t(r)] += a * lo;
      if (std::fabs(hi) >= k_inf)
        ++ninfmx[size_t(r)];
      else
        mx[size_t(r)] += a * hi;
      ++rbeg[size_t(r) + 1];
      ++nnz;
    }
  try {
    rind.resize(size_t(std::max<int64_t>(nnz, 1)));
    rcount.assign(size_t(std::max(m, 1)), 0);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  for (int32_t i = 0; i < m; ++i) rbeg[size_t(i) + 1] += rbeg[size_t(i)];
  for (int32_t j = 0; j < N; ++j)
    for (int64_t k = g.cbeg[j]; k < g.cend[j]; ++k) {
      const int32_t r = g.cind[k];
      rind[size_t(rbeg[size_t(r)] + rcount[size_t(r)]++)] = j;
    }
  int32_t nr = 0;
  for (int32_t i = 0; i < m; ++i) {
    const char s = g.sense[i];
    if (s != 'L' && s != 'G' && s != 'E') continue;
    const int64_t b0 = rbeg[size_t(i)], b1 = rbeg[size_t(i) + 1];
    bool forced = false;
    // The least activity already reaches the right-hand side, so the row can hold only with all
    // its columns at the bounds that attain it. They are marked as fixed, even if an earlier row
    // had counted them.
    if ((s == 'L' || s == 'E') && ninfmn[size_t(i)] == 0 && mn[size_t(i)] > g.rhs[i] - 1e-10)
      forced = true;
    else if ((s == 'G' || s == 'E') && ninfmx[size_t(i)] == 0 && mx[size_t(i)] < g.rhs[i] + 1e-10)
      forced = true;
    if (forced) {
      for (int64_t p = b0; p < b1; ++p) mark[size_t(rind[size_t(p)])] = 1;
      continue;
    }
    if (slack[size_t(i)] <= theta) {
      ++nr;
      for (int64_t p = b0; p < b1; ++p)
        if (mark[size_t(rind[size_t(p)])] == 0) mark[size_t(rind[size_t(p)])] = -1;
    }
  }
  int32_t nc = 0;
  for (int32_t j = 0; j < N; ++j) nc += mark[size_t(j)] == -1;
  *rows = nr;
  *cols = nc;
  return 0;
}

// Finds fixing sets with a series of MIP solves in a child environment, then solves one LP per set
// and passes the aggregated row to the kit. A return of 0 with nothing added is the normal result
// when the separator is off, the model is too large or no set is close enough.
int cut_gcs_separate(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  if (cap < 1 || nzcap < 1 || !c.ws || !c.state || !c.pool || c.env->gcsoff) return 0;
  vntenv *env = c.env;
  mipstate *s = c.state;
  // Covers off (-1) is off here too.
  const int32_t level = s->cutsw[CUTSW_COVERS];
  if (level < 0) return 0;
  sepworkspace *ws = c.ws;
  cutpoolpart *part = cut_pool_part_of_thread(c.pool, c.thread);
  if (!part || !ws->x || !ws->lb || !ws->ub || !ws->ctype) return 0;
  const int32_t N = ws->n, m = std::min(ws->nmodel, ws->m);
  detclock *clock = env_clock(env);
  // The model rows column-wise (structural entries of the workspace rows).
  std::vector<int64_t> cbeg, cend;
  std::vector<int32_t> cind, fill;
  std::vector<double> cval;
  try {
    cbeg.assign(size_t(N) + 1, 0);
    int64_t nnz = 0;
    for (int32_t i = 0; i < m; ++i)
      for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p)
        if (ws->rind[p] < N) {
          ++cbeg[size_t(ws->rind[p]) + 1];
          ++nnz;
        }
    for (int32_t j = 0; j < N; ++j) cbeg[size_t(j) + 1] += cbeg[size_t(j)];
    // cend starts as a copy of cbeg and moves up as entries are filled in, so it ends one past
    // each column's last entry. Counts of 2, 0 and 3 give starts 0, 2, 2 and ends 2, 2, 5.
    cend.assign(cbeg.begin(), cbeg.begin() + N);
    cind.resize(size_t(std::max<int64_t>(nnz, 1)));
    cval.resize(size_t(std::max<int64_t>(nnz, 1)));
    for (int32_t i = 0; i < m; ++i)
      for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p) {
        const int32_t j = ws->rind[p];
        if (j >= N) continue;
        const int64_t q = cend[size_t(j)]++;
        cind[size_t(q)] = i;
        cval[size_t(q)] = ws->rval[p];
      }
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  gcsmodel g;
  g.m = m;
  g.n = N;
  g.sense = ws->sense;
  g.rhs = ws->rhs;
  // g only borrows these arrays, so the vectors must stay alive and unresized while it is in use.
  g.cbeg = cbeg.data();
  g.cend = cend.data();
  g.cind = cind.data();
  g.cval = cval.data();
  g.ctype = ws->ctype;
  g.lb = ws->lb;
  g.ub = ws->ub;
  g.x = ws->x;
  const int64_t big = env->mip->CUT_GENERATORS >= 2 ? 1 : 0;
  const int32_t Rlim = std::min(m / 2, big ? 800 : 200), Clim = std::min(N / 2, big ? 400 : 200);
  double theta = 1e75;
  // The limits on fractional columns and on size apply only at level 0. Any higher level goes
  // straight to the build with all rows that are not ranged.
  if (level == 0) {
    int32_t ninf = 0;
    if (c.ctx) {
      ninf = c.ctx->ninfeas;
    } else {
      for (int32_t j = 0; j < N; ++j)
        if (ws->ctype[j] != 'C' && std::fabs(ws->x[j] - std::round(ws->x[j])) > 1e-6) ++ninf;
    }
    if (ninf > 100) return 0;
    int32_t r = 0, k = 0;
    if (int st = cut_gcs_size_estimate(g, 1e75, &r, &k)) return st;
    if (r > Rlim || k > Clim) {
      if (!big) return 0;
      // A second try with the tight rows alone; if that fits, the same theta is passed to the
      // build so that it keeps just these rows.
      if (int st = cut_gcs_size_estimate(g, 1e-6, &r, &k)) return st;
      if (r > Rlim || k > Clim) return 0;
      theta = 1e-6;
    }
  }
  const int64_t snl = env->mip->SUBMIPNODELIM;
  const int64_t half_m = std::min<int64_t>(m / 2, 200), half_n = std::min<int64_t>(N / 2, 200);
  // Levels other than 0 get exactly twice the iterations. With m = N = 100 and a node limit of 500
  // the results are 10 * 550 + 100 = 5600 and 11200.
  const int64_t itlim = level == 0 ? 10 * (half_m + snl) + 2 * half_n : 20 * (half_m + snl) + 4 * half_n;
  const gcstimer timer(env);
  submipchild ge(env);
  if (int st = ge.open()) return st;
  vntenv *child = ge.child();
  child->mip->CUTPASS = -1;
  child->mip->PROBE = -1;
  child->mip->REPEATPRESOLVE = 0;
  child->mip->ROOT_LP_REWORK = -1;
  child->mip->MIP_THREADS = 1;
  if (env->gen->DATACHECK) child->gen->DATACHECK = 1;
  // The switch rows have a coefficient of 1000, so a switch left at 1e-5 would let C reach 0.01,
  // well over the 1e-5 at which a fixing is read off below. Hence the tight tolerances.
  child->gen->EPRHS = 1e-9;
  child->mip->EPINT = 0.0;
  if (int st = cut_gcs_build_mip(child, g, theta, &ge.prob)) return st;
  if (!ge.prob) return 0;
  // Each solve stops at its first new solution, and the loop below resumes it to collect a series
  // of ever closer sets.
  child->mip->INTSOLLIM = 1;
  child->mip->NODELIM = snl;
  child->gen->ITLIM = itlim;
  // With the decided binaries held, the fixings make the rows infeasible, so a feasible point must
  // differ from them by at least 1 in total. A set at distance below 0.9 is therefore one the LP
  // point breaks by more than 0.1.
  child->mip->CUTUP = 0.9;
  heur_set_submip_params(child);
  child->no_pool = 1;
  // Fixing sets: entries k (x_k set to 0) and N + k (x_k set to 1).
  std::vector<std::vector<int32_t>> sets;
  std::vector<double> blocks;
  try {
    blocks.resize(4 * size_t(std::max(N, 1)));
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  double best = 0.9;
  for (int call = 0; call < k_max_sets; ++call) {
    if (call > 0) {
      // The calls share the node budget snl: what the problem reports as used is taken off before
      // the next one.
      const int64_t left = snl - int64_t(VNTgetnodecnt(child, ge.prob));
      if (left <= 0) break;
      child->mip->NODELIM = left;
    }
    if (int st = env_abort_to_mip_status(env_check_abort(env))) return st;
    ++env->stats.gcssubmips;
    if (int st = VNTmipopt(child, ge.prob)) return gcs_reported(st);
    const int stat = VNTgetstat(child, ge.prob);
    // Any other status, such as a spent limit without a solution, ends the search; the sets
    // gathered so far are still used.
    if (stat != VNTMIP_OPTIMAL && stat != VNTMIP_OPTIMAL_TOL && stat != VNTMIP_SOL_LIM) break;
    double z = 1e75;
    if (int st = VNTgetobjval(child, ge.prob, &z)) return gcs_reported(st);
    if (!(z < best)) break;  // nothing new: the next call would repeat it
    best = z;
    if (N > 0)
      if (int st = VNTgetx(child, ge.prob, blocks.data(), gcs_col(g, GCS_A, 0), gcs_col(g, GCS_D, N - 1)))
        return gcs_reported(st);
    std::vector<int32_t> set;
    try {
      for (int32_t k = 0; k < N; ++k) {
        if (ws->ctype[k] != 'B') continue;
        const double A = blocks[size_t(k)], B = blocks[size_t(N + k)], C = blocks[size_t(2 * N + k)],
                     D = blocks[size_t(3 * N + k)];
        // A fixing counts only if its multiplier exceeds that of the column's own opposite bound.
        // With lb = 0 and A = C = 0.4 the terms 0.4x and -0.4x cancel, so the certificate does not
        // need x fixed at 0.
        if (C > 1e-5 && !(ws->lb[k] == 0.0 && C - A < 1e-5))
          set.push_back(k);
        else if (D > 1e-5 && !(ws->ub[k] == 1.0 && D - B < 1e-5))
          set.push_back(N + k);
      }
      sets.push_back(std::move(set));
    } catch (...) {
      return VNTERR_NO_MEMORY;
    }
    // Only a stop at the solution limit leaves something to resume; an optimal status means no
    // closer set exists.
    if (stat != VNTMIP_SOL_LIM) break;
  }
  env_charge(env, uint64_t(N) * uint64_t(sets.size() + 1) + 1);
  if (sets.empty()) return 0;
  // Certificates of least fixing weight, one LP per set.
  if (int st = VNTchgprobtype(child, ge.prob, 0)) return gcs_reported(st);
  {
    std::vector<int> oi;
    std::vector<double> ov;
    for (int32_t j = 0; j < N; ++j) {
      if (ws->ctype[j] != 'B') continue;
      // The distance costs on E and F are cleared and C and D cost 1, so the LPs minimise the
      // total weight put on the fixings.
      for (int blk = GCS_C; blk <= GCS_F; ++blk) {
        oi.push_back(gcs_col(g, blk, j));
        ov.push_back(blk <= GCS_D ? 1.0 : 0.0);
      }
    }
    if (!oi.empty())
      if (int st = VNTchgobj(child, ge.prob, int(oi.size()), oi.data(), ov.data())) return gcs_reported(st);
  }
  cutrow *row = nullptr;
  if (int st = cut_row_create(&row, ws->n, ws->m, clock)) return st;
  struct rowguard {
    cutrow **r;
    ~rowguard() { cut_row_free(r); }
  } rg{&row};
  const uint32_t bits = (big || level != 0) ? 0x6bu : 0x2u;
  std::vector<int> bi;
  std::vector<char> blu;
  std::vector<double> bv, u(size_t(m) + 1);
  for (const std::vector<int32_t> &set : sets) {
    if (*added >= cap || *addednz >= nzcap) break;
    bi.clear();
    blu.clear();
    bv.clear();
    // All switches are first fixed at 0 and those of the set then at 1, which also undoes the
    // previous set. This again relies on the later entry for a column winning.
    for (int32_t k = 0; k < N; ++k)
      for (int blk = GCS_E; blk <= GCS_F; ++blk) {
        bi.push_back(gcs_col(g, blk, k));
        blu.push_back('B');
        bv.push_back(0.0);
      }
    for (int32_t e : set) {
      // With N = 50, entry 7 is column 7 fixed at 0 and entry 57 the same column fixed at 1.
      bi.push_back(e < N ? gcs_col(g, GCS_E, e) : gcs_col(g, GCS_F, e - N));
      blu.push_back('B');
      bv.push_back(1.0);
    }
    if (int st = VNTchgbds(child, ge.prob, int(bi.size()), bi.data(), blu.data(), bv.data())) return gcs_reported(st);
    if (int st = VNTlpopt(child, ge.prob)) return gcs_reported(st);
    if (VNTgetstat(child, ge.prob) != VNT_STAT_OPTIMAL) continue;
    // The range includes index m, so u needs m + 1 places; the last value is not used.
    if (int st = VNTgetx(child, ge.prob, u.data(), 0, m)) return gcs_reported(st);
    double X = 0.0;
    int32_t nu = 0;
    for (int32_t i = 0; i < m; ++i) {
      if (std::fabs(u[size_t(i)]) <= 1e-10) u[size_t(i)] = 0.0;
      if (u[size_t(i)] != 0.0) {
        ++nu;
        X = std::max(X, std::fabs(u[size_t(i)]));
      }
    }
    // This also covers the case of no multiplier at all, where X would be 0 in the division below.
    if (nu <= 1) continue;  // one row alone gives nothing new
    cut_row_clear(row, clock);
    for (int32_t i = 0; i < m; ++i) {
      const double ui = u[size_t(i)] / X;
      if (std::fabs(ui) <= 1e-10) continue;
      // The certificate adds rows in >= form while the base row is a <= row, so the signs turn
      // round. An 'L' row with u = 0.5 and a 'G' row with u = 2 get X = 2 and weights 0.25 and -1.
      cut_row_add_ws_row(row, ws, i, clock, ws->sense[i] == 'L' ? ui : -ui);
    }
    cut_row_strengthen(env, row, ws, 3);
    int gen = -1;
    double aux = 0.0, viol = 0.0;
    if (int st = cut_kit_best_cut_to_part(env, s, ws, part, row, 0, 0.5, CUT_KIT_TOL_DEFAULT, ws->x, ws->lb, ws->ub,
                                          ws->dj, ws->cstat, bits, 0, &gen, &aux, &viol, added, addednz))
      return st;
  }
  return 0;
}
