// Component decomposition at the root: labelling, grouping, redundant
// rows, dual fixing and the sub-MIPs of the small blocks.
#include "mip/mip_components.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lazy.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_pool.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"
#include "mip/mip_submip.h"
#include "mip/mip_usercb.h"
#include "presolve/pre_values.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

constexpr double kCompFixedWidth = 1e-10;
constexpr double kCompInf = 1e20;
// Work between two limit checks of the labelling.
constexpr uint64_t kCompCheckWork = uint64_t(1) << 20;

// Row-wise copy of the structural columns (row i holds rbeg[i]..rbeg[i+1]-1).
struct comprows {
  std::vector<int64_t> rbeg;
  std::vector<int32_t> rind;
  std::vector<double> rval;
};

comprows make_rows(const lpdata *d) {
  comprows r;
  const int32_t n = d->ncols, m = d->nrows;
  r.rbeg.assign(size_t(m) + 1, 0);
  for (int32_t j = 0; j < n; ++j)
    for (int64_t k = d->matbeg[j]; k < d->matbeg[j] + d->matcnt[j]; ++k) r.rbeg[size_t(d->matind[k]) + 1]++;
  for (int32_t i = 0; i < m; ++i) r.rbeg[size_t(i) + 1] += r.rbeg[size_t(i)];
  r.rind.resize(size_t(r.rbeg[size_t(m)]));
  r.rval.resize(size_t(r.rbeg[size_t(m)]));
  std::vector<int64_t> pos(r.rbeg.begin(), r.rbeg.end() - 1);
  for (int32_t j = 0; j < n; ++j)
    for (int64_t k = d->matbeg[j]; k < d->matbeg[j] + d->matcnt[j]; ++k) {
      const int64_t p = pos[size_t(d->matind[k])]++;
      r.rind[size_t(p)] = j;
      r.rval[size_t(p)] = d->matval[k];
    }
  return r;
}

// The SOS sets holding each column (start per column, then set numbers).
void sos_of_columns(const sosdata *sos, int32_t n, std::vector<int64_t> *beg, std::vector<int32_t> *sets) {
  beg->assign(size_t(n) + 1, 0);
  sets->clear();
  if (!sos || sos->count <= 0) return;
  for (int64_t p = 0; p < sos->beg[sos->count]; ++p)
    if (sos->ind[p] >= 0 && sos->ind[p] < n) (*beg)[size_t(sos->ind[p]) + 1]++;
  for (int32_t j = 0; j < n; ++j) (*beg)[size_t(j) + 1] += (*beg)[size_t(j)];
  sets->resize(size_t((*beg)[size_t(n)]));
  std::vector<int64_t> pos(beg->begin(), beg->end() - 1);
  for (int32_t s = 0; s < sos->count; ++s)
    for (int64_t p = sos->beg[s]; p < sos->beg[s + 1]; ++p)
      if (sos->ind[p] >= 0 && sos->ind[p] < n) (*sets)[size_t(pos[size_t(sos->ind[p])]++)] = s;
}

// Frees the child environment of the sub-MIPs on every way out.
struct childenv {
  vntenv *parent = nullptr;
  vntenv *env = nullptr;
  ~childenv() {
    if (env) VNTfreeparenv(parent, &env);
  }
};

int find_labels(vntenv *env, const vntlp *lp, const mipstate *state, const comprows &rows, int32_t *k, int32_t *largest,
                int32_t *labels, int64_t *colcounts, int64_t *rowcounts) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  const double *lb = state && state->globallb ? state->globallb : d->lb;
  const double *ub = state && state->globalub ? state->globalub : d->ub;
  std::vector<int64_t> sbeg;
  std::vector<int32_t> sets;
  sos_of_columns(d->sos, n, &sbeg, &sets);
  uint64_t work = 2 * uint64_t(n) + 2 * uint64_t(m) + 10;
  // Each SOS set is walked once, from the first of its columns that the
  // walk reaches: the others find its columns labelled already.
  std::vector<char> setdone(size_t(d->sos && d->sos->count > 0 ? d->sos->count : 0), 0);
  colcounts[0] = 0;
  for (int32_t j = 0; j < n; ++j) {
    labels[j] = ub[j] - lb[j] <= kCompFixedWidth ? 0 : -1;
    if (labels[j] == 0) ++colcounts[0];
  }
  for (int32_t i = 0; i < m; ++i) labels[n + i] = -1;
  rowcounts[0] = 0;
  std::vector<int32_t> queue;
  queue.reserve(size_t(n));
  int32_t l = 0;
  for (int32_t start = 0; start < n; ++start) {
    if (labels[start] != -1) continue;
    ++l;
    colcounts[l] = 1;
    rowcounts[l] = 0;
    labels[start] = l;
    queue.assign(1, start);
    for (size_t q = 0; q < queue.size(); ++q) {
      const int32_t j = queue[q];
      work += 4;
      // The work goes to the clock as it is done, so that the limits can
      // stop a walk over a large model.
      if (work >= kCompCheckWork) {
        env_charge(env, work);
        work = 0;
        if (int ab = env_check_abort(env)) return env_abort_to_mip_status(ab);
      }
      for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
        const int32_t i = d->matind[p];
        work += 3;
        if (labels[n + i] != -1) continue;
        labels[n + i] = l;
        ++rowcounts[l];
        for (int64_t r = rows.rbeg[size_t(i)]; r < rows.rbeg[size_t(i) + 1]; ++r) {
          const int32_t c = rows.rind[size_t(r)];
          work += 3;
          if (labels[c] != -1) continue;
          labels[c] = l;
          ++colcounts[l];
          queue.push_back(c);
        }
      }
      for (int64_t p = sbeg[size_t(j)]; p < sbeg[size_t(j) + 1]; ++p) {
        const int32_t s = sets[size_t(p)];
        if (setdone[size_t(s)]) continue;
        setdone[size_t(s)] = 1;
        for (int64_t r = d->sos->beg[s]; r < d->sos->beg[s + 1]; ++r) {
          const int32_t c = d->sos->ind[r];
          work += 3;
          if (c < 0 || c >= n || labels[c] != -1) continue;
          labels[c] = l;
          ++colcounts[l];
          queue.push_back(c);
        }
      }
    }
  }
  *k = l;
  *largest = -1;
  if (l >= 2) {
    *largest = 1;
    for (int32_t c = 2; c <= l; ++c)
      if (colcounts[c] > colcounts[*largest]) *largest = c;
  }
  env_charge(env, work + 5 * uint64_t(l));
  return 0;
}

struct decomposer {
  vntenv *env;
  vntlp *lp;
  mipstate *state;
  const lpdata *d;
  int32_t n, m;
  comprows rows;
  std::vector<int32_t> labels;
  std::vector<int64_t> colcount, rowcount, colstart, rowstart;
  std::vector<int32_t> colmembers, rowmembers;
  std::vector<char> rowactive, sosmember;
  bool anyfixed = false;
  // The incumbent's point with the blocks settled so far at their values
  // (empty without an incumbent with a point): improved blocks are offered
  // in it.
  std::vector<double> point;

  double objcoef(int32_t j) const { return d->obj[j] * double(d->objsen); }

  // Rows of component l whose activity over the current bounds can never
  // violate them are set aside.
  void redundant_rows(int32_t l) {
    const double *lb = state->globallb, *ub = state->globalub;
    uint64_t work = 0;
    for (int64_t p = rowstart[size_t(l)]; p < rowstart[size_t(l) + 1]; ++p) {
      const int32_t i = rowmembers[size_t(p)];
      const char s = d->sense[i];
      if (s != 'L' && s != 'G') continue;
      double act = 0;
      bool unbounded = false;
      for (int64_t r = rows.rbeg[size_t(i)]; r < rows.rbeg[size_t(i) + 1] && !unbounded; ++r) {
        const int32_t j = rows.rind[size_t(r)];
        const double a = rows.rval[size_t(r)];
        work += 3;
        // The bound that makes the row hardest to satisfy.
        const bool upper = (s == 'L') == (a > 0);
        const double v = upper ? ub[j] : lb[j];
        if (std::fabs(v) >= kCompInf) {
          unbounded = true;
        } else {
          act += a * v;
        }
      }
      if (unbounded) continue;
      if (s == 'L' && act <= d->rhs[i] + 1e-13) rowactive[size_t(i)] = 0;
      if (s == 'G' && act >= d->rhs[i] - 1e-13) rowactive[size_t(i)] = 0;
    }
    env_charge(env, work + 1);
  }

  // Dual fixing of the columns of component l; the number fixed.
  int64_t fix_columns(int32_t l) {
    double *lb = state->globallb, *ub = state->globalub;
    int64_t fixed = 0;
    uint64_t work = 0;
    for (int64_t p = colstart[size_t(l)]; p < colstart[size_t(l) + 1]; ++p) {
      const int32_t j = colmembers[size_t(p)];
      const double lo = lb[j], hi = ub[j];
      if (hi - lo <= kCompFixedWidth) continue;
      const double c = objcoef(j);
      double W = lo, X = hi;
      if (c > 1e-13) {
        X = lo;
      } else if (c < -1e-13) {
        W = hi;
      }
      bool giveup = false;
      for (int64_t q = d->matbeg[j]; q < d->matbeg[j] + d->matcnt[j] && !giveup; ++q) {
        const int32_t i = d->matind[q];
        work += 4;
        if (!rowactive[size_t(i)]) continue;
        const double a = d->matval[q];
        const char s = d->sense[i];
        if (s == 'L') {
          if (a > 0) {
            X = lo;
          } else {
            W = hi;
          }
        } else if (s == 'G') {
          if (a < 0) {
            X = lo;
          } else {
            W = hi;
          }
        } else {
          // Both rules: X = l and W = u, so the column is never fixed by an
          // equality or ranged row.
          X = lo;
          W = hi;
        }
        giveup = X < W - 1e-10;
      }
      if (giveup) continue;
      if (!sosmember.empty() && sosmember[size_t(j)]) {
        if (W > 1e-10 || X < -1e-10) continue;
        W = X = 0.0;
      }
      double v;
      if (W - 1e-10 <= 0.0 && 0.0 <= X + 1e-10) {
        v = 0.0;
      } else if (std::fabs(X) + 1e-10 < std::fabs(W)) {
        v = X;
      } else {
        v = W;
      }
      if (!(std::fabs(v) < 2.1e9)) continue;
      lb[j] = ub[j] = v;
      ++fixed;
    }
    env_charge(env, work + 1);
    return fixed;
  }
};

}  // namespace

int mip_components_find(vntenv *env, const vntlp *lp, const mipstate *state, int32_t *k, int32_t *largest,
                        int32_t *labels, int64_t *colcounts, int64_t *rowcounts) {
  try {
    const comprows rows = make_rows(lp->lpdata);
    return find_labels(env, lp, state, rows, k, largest, labels, colcounts, rowcounts);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
}

void mip_components_group(int32_t n, int32_t k, const int32_t *labels, const int64_t *counts, int64_t *start,
                          int32_t *members, detclock *clock) {
  start[0] = 0;
  for (int32_t l = 0; l <= k; ++l) start[l + 1] = start[l] + counts[l];
  std::vector<int64_t> pos(start, start + k + 1);
  for (int32_t i = 0; i < n; ++i)
    if (labels[i] >= 0 && labels[i] <= k) members[pos[size_t(labels[i])]++] = i;
  detclock_charge(clock, 3 * uint64_t(k + 1) + 3 * uint64_t(n > 0 ? n : 0) + 2);
}

namespace {

// Settings of the child environment of the sub-MIPs.
void set_child(vntenv *child, const vntenv *env) {
  child->gen->SCRIND = 0;
  VNTsetlogfile(child, nullptr);
  child->gen->PREIND = 0;
  child->gen->THREADS = 1;
  child->gen->EPRHS = env->gen->EPRHS;
  child->mip->CUTPASS = -1;
  child->mip->EPGAP = 0.0;
  // A zero absolute gap as well: an optimum within the default absolute
  // gap (status 102) would not be fixed.
  child->mip->EPAGAP = 0.0;
  child->mip->EPINT = env->mip->EPINT;
  child->mip->MIPDISPLAY = 0;
  child->mip->MIPKAPPASTATS = -1;
  heur_set_submip_params(child);
  child->no_pool = 1;
  child->submipdepth = env->submipdepth + 1;
}

// Whether x (a point of the search problem) holds its bounds, rows and
// integrality (EPRHS, EPINT). SOS sets need no test: the point changes
// only blocks without SOS members, and SOS members only to 0.
bool point_feasible(const decomposer &c, const double *x) {
  const lpdata *d = c.d;
  const double feas = c.env->gen->EPRHS, epint = c.env->mip->EPINT;
  env_charge(c.env, 2 * uint64_t(c.n) + 3 * uint64_t(c.rows.rind.size()) + 1);
  for (int32_t j = 0; j < c.n; ++j) {
    if (!(x[j] >= d->lb[j] - feas && x[j] <= d->ub[j] + feas)) return false;
    if (d->ctype && d->ctype[j] != 'C' && std::fabs(x[j] - std::floor(x[j] + 0.5)) > epint) return false;
  }
  for (int32_t i = 0; i < c.m; ++i) {
    double a = 0;
    for (int64_t r = c.rows.rbeg[size_t(i)]; r < c.rows.rbeg[size_t(i) + 1]; ++r)
      a += c.rows.rval[size_t(r)] * x[c.rows.rind[size_t(r)]];
    const double b = d->rhs[i];
    bool ok = true;
    switch (d->sense[i]) {
      case 'L': ok = a <= b + feas; break;
      case 'G': ok = a >= b - feas; break;
      case 'E': ok = std::fabs(a - b) <= feas; break;
      default: {
        const double rg = d->rngval ? d->rngval[i] : 0.0;
        ok = a >= std::min(b, b + rg) - feas && a <= std::max(b, b + rg) + feas;
      }
    }
    if (!ok) return false;
  }
  return true;
}

// Offers cand, the settled point with one more block at its sub-MIP
// solution, to the incumbent store as a heuristic solution when it is
// feasible and better than the incumbent. *accepted: the store took it
// (cand is then the settled point). Returns 0, a stop status of the
// search (after a new solution, or of the incumbent callback) or an error.
int offer_point(decomposer &c, std::vector<double> &cand, bool *accepted) {
  *accepted = false;
  incumbentstore *inc = c.state->incumbent;
  if (!point_feasible(c, cand.data())) return 0;
  // The objective of the point in minimisation form.
  const double z = pre_objective_from_x(c.lp, cand.data(), nullptr) * double(c.d->objsen);
  if (!(z < mip_incumbent_objective(inc) - 1e-10)) return 0;
  mipsearchctx *ctx = c.lp->mip ? c.lp->mip->searchctx : nullptr;
  // The user's incumbent callback sees the point first and may refuse it.
  if (const mipusercbhooks *h = mip_usercb_hooks(); h && h->incumbent && c.lp->companion) {
    int feasible = 1;
    if (int st = h->incumbent(c.env, c.lp, c.lp->companion, VNT_CALLBACK_MIP_INCUMBENT_HEURSOLN, cand.data(), z,
                              &feasible))
      return st;
    if (!feasible) return c.env->mip->POOL_GAP_CUTOFF ? mip_solution_stop_status(c.env, c.state, ctx) : 0;
  }
  mipoffer o{};
  o.lp = c.lp;
  o.pool = mip_pool_sink(c.state);
  o.slot = c.state->incslot;
  o.obj = z;
  o.x = cand.data();
  o.source = VNT_CALLBACK_MIP_INCUMBENT_HEURSOLN;
  o.nodecount = ctx ? ctx->node_count : 0;
  int took = 0;
  if (int st = mip_incumbent_offer(inc, c.env, o, &took)) return st;
  if (!took) return c.env->mip->POOL_GAP_CUTOFF ? mip_solution_stop_status(c.env, c.state, ctx) : 0;
  *accepted = true;
  if (c.state->stats) mip_stats_incumbent(c.state->stats, c.state->itcnt, o.nodecount, z);
  c.point.swap(cand);
  return mip_solution_stop_status(c.env, c.state, ctx);
}

// Solves component l as a MIP of its own on the child environment. *fixed:
// its columns were fixed at the optimum; *infeasible: it has no solution;
// *limit: the sub-MIP stopped at a limit; *stop: the stop status of the
// search after its solution was offered (0 to go on). 0 or an error.
int solve_component(decomposer &c, vntenv *child, int32_t l, double remaining, bool *fixed, bool *infeasible,
                    bool *limit, int *stop) {
  *fixed = *infeasible = *limit = false;
  *stop = 0;
  vntenv *env = c.env;
  const lpdata *d = c.d;
  double *glb = c.state->globallb, *gub = c.state->globalub;
  const int64_t c0 = c.colstart[size_t(l)], c1 = c.colstart[size_t(l) + 1];
  const int32_t nc = int32_t(c1 - c0);
  std::vector<int32_t> local(static_cast<size_t>(c.n), -1);
  std::vector<double> obj(static_cast<size_t>(nc)), lo(static_cast<size_t>(nc)), hi(static_cast<size_t>(nc));
  std::string types(static_cast<size_t>(nc), 'C');
  for (int64_t p = c0; p < c1; ++p) {
    const int32_t j = c.colmembers[size_t(p)];
    const size_t q = size_t(p - c0);
    local[size_t(j)] = int32_t(q);
    obj[q] = d->obj[j];
    lo[q] = glb[j];
    hi[q] = gub[j];
    if (d->ctype) types[q] = d->ctype[j];
  }
  env_charge(env, 6 * uint64_t(nc) + 1);
  // Rows of the component over its columns; fixed columns move to the
  // right-hand side.
  const int64_t r0 = c.rowstart[size_t(l)], r1 = c.rowstart[size_t(l) + 1];
  std::vector<double> rhs, rng;
  std::string sense;
  std::vector<int> rbeg, rind;
  std::vector<double> rval;
  bool ranged = false;
  for (int64_t p = r0; p < r1; ++p) {
    const int32_t i = c.rowmembers[size_t(p)];
    double b = d->rhs[i];
    rbeg.push_back(int(rind.size()));
    for (int64_t r = c.rows.rbeg[size_t(i)]; r < c.rows.rbeg[size_t(i) + 1]; ++r) {
      const int32_t j = c.rows.rind[size_t(r)];
      if (local[size_t(j)] >= 0) {
        rind.push_back(local[size_t(j)]);
        rval.push_back(c.rows.rval[size_t(r)]);
      } else {
        b -= c.rows.rval[size_t(r)] * glb[j];
      }
    }
    rhs.push_back(b);
    sense.push_back(d->sense[i]);
    rng.push_back(d->sense[i] == 'R' && d->rngval ? d->rngval[i] : 0.0);
    ranged = ranged || d->sense[i] == 'R';
  }
  env_charge(env, 3 * uint64_t(c.rows.rind.size() > 0 ? r1 - r0 : 0) + 1);
  int st = 0;
  VNTLPptr sub = VNTcreateprob(child, &st, "component");
  if (!sub) return st ? st : VNTERR_NO_MEMORY;
  struct subguard {
    vntenv *e;
    VNTLPptr *p;
    ~subguard() {
      if (*p) VNTfreeprob(e, p);
    }
  } guard{child, &sub};
  if ((st = VNTchgobjsen(child, sub, d->objsen))) return st;
  if ((st = VNTnewcols(child, sub, nc, obj.data(), lo.data(), hi.data(), types.c_str(), nullptr))) return st;
  const int nr = int(rhs.size());
  if (nr > 0 && (st = VNTaddrows(child, sub, 0, nr, int(rind.size()), rhs.data(), sense.c_str(), rbeg.data(),
                                 rind.data(), rval.data(), nullptr, nullptr)))
    return st;
  if (ranged) {
    std::vector<int> idx(static_cast<size_t>(nr));
    for (int i = 0; i < nr; ++i) idx[size_t(i)] = i;
    if ((st = VNTchgrngval(child, sub, nr, idx.data(), rng.data()))) return st;
  }
  child->gen->DETTILIM = std::max(remaining, 0.0);
  detclock_charge(env_clock(env), 1000001);
  // The child reports to channels without destinations: its failures go on
  // positive, so that the caller's entry reports them once.
  if ((st = VNTmipopt(child, sub))) return st;
  const int stat = VNTgetstat(child, sub);
  if (stat == VNTMIP_INFEASIBLE) {
    *infeasible = true;
    return 0;
  }
  if (stat != VNTMIP_OPTIMAL) *limit = true;
  // A block without a solution (a limit before the first one) settles
  // nothing.
  std::vector<double> x(static_cast<size_t>(nc));
  if (VNTgetx(child, sub, x.data(), 0, nc - 1) != 0) return 0;
  // Integer columns rounded, continuous ones clipped into their bounds; the
  // rows must still hold within EPRHS.
  for (int32_t q = 0; q < nc; ++q) {
    const char t = types[size_t(q)];
    if (t == 'B' || t == 'I') x[size_t(q)] = std::floor(x[size_t(q)] + 0.5);
    x[size_t(q)] = std::min(std::max(x[size_t(q)], lo[size_t(q)]), hi[size_t(q)]);
  }
  const double e = env->gen->EPRHS;
  for (int i = 0; i < nr; ++i) {
    double act = 0;
    for (int p = rbeg[size_t(i)]; p < (i + 1 < nr ? rbeg[size_t(i) + 1] : int(rind.size())); ++p)
      act += rval[size_t(p)] * x[size_t(rind[size_t(p)])];
    const double b = rhs[size_t(i)];
    double low = b, up = b;
    switch (sense[size_t(i)]) {
      case 'L': low = -1e75; break;
      case 'G': up = 1e75; break;
      case 'R':
        low = std::min(b, b + rng[size_t(i)]);
        up = std::max(b, b + rng[size_t(i)]);
        break;
      default: break;
    }
    if (act < low - e || act > up + e) return 0;
  }
  // With an incumbent: the settled point with this block at its solution
  // is offered when it improves on the incumbent.
  if (!c.point.empty() && c.lp->companion) {
    std::vector<double> cand(c.point);
    for (int64_t p = c0; p < c1; ++p) cand[size_t(c.colmembers[size_t(p)])] = x[size_t(p - c0)];
    bool accepted = false;
    if ((st = offer_point(c, cand, &accepted))) {
      *stop = st;
      return 0;
    }
  }
  if (stat != VNTMIP_OPTIMAL) return 0;
  for (int64_t p = c0; p < c1; ++p) {
    const int32_t j = c.colmembers[size_t(p)];
    glb[j] = gub[j] = x[size_t(p - c0)];
  }
  *fixed = true;
  return 0;
}

int solve_body(vntenv *env, vntlp *lp, mipstate *state, int mode, uint64_t work_so_far, int *limit_hit) {
  decomposer c{env, lp, state, lp->lpdata, lp->lpdata->ncols, lp->lpdata->nrows, {}, {}, {}, {}, {}, {}, {}, {},
               {},  {}, false, {}};
  const int32_t n = c.n, m = c.m;
  c.rows = make_rows(c.d);
  c.labels.assign(size_t(n) + size_t(m), -1);
  c.colcount.assign(size_t(n) + 1, 0);
  c.rowcount.assign(size_t(n) + 1, 0);
  int32_t k = 0, largest = -1;
  if (int st = find_labels(env, lp, state, c.rows, &k, &largest, c.labels.data(), c.colcount.data(), c.rowcount.data()))
    return st;
  if (k < 2) return 0;
  detclock *clock = env_clock(env);
  c.colstart.assign(size_t(k) + 2, 0);
  c.rowstart.assign(size_t(k) + 2, 0);
  c.colmembers.assign(size_t(n), 0);
  c.rowmembers.assign(size_t(m) > 0 ? size_t(m) : 1, 0);
  mip_components_group(n, k, c.labels.data(), c.colcount.data(), c.colstart.data(), c.colmembers.data(), clock);
  std::vector<int64_t> rc(c.rowcount.begin(), c.rowcount.begin() + k + 1);
  rc[0] = 0;
  mip_components_group(m, k, c.labels.data() + n, rc.data(), c.rowstart.data(), c.rowmembers.data(), clock);
  c.rowactive.assign(size_t(m), 1);
  if (c.d->sos && c.d->sos->count > 0) {
    c.sosmember.assign(size_t(n), 0);
    for (int64_t p = 0; p < c.d->sos->beg[c.d->sos->count]; ++p) {
      const int32_t j = c.d->sos->ind[p];
      if (j >= 0 && j < n) c.sosmember[size_t(j)] = 1;
    }
  }
  // Components with fewer rows first (label order among equal counts).
  std::vector<int32_t> order;
  for (int32_t l = 1; l <= k; ++l) order.push_back(l);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return c.rowcount[size_t(a)] < c.rowcount[size_t(b)] || (c.rowcount[size_t(a)] == c.rowcount[size_t(b)] && a < b);
  });
  childenv child;
  child.parent = env;
  int st = 0;
  child.env = env_create_child(env, &st);
  if (!child.env) return st ? -st : VNTERR_NO_MEMORY;
  set_child(child.env, env);
  const uint64_t budget = work_so_far / 10 + (mode == 3 ? 5000000000ULL : mode == 2 ? 1000000000ULL : 100000000ULL);
  const uint64_t mark = clock->count;
  const bool incumbent_x = state->incumbent && mip_incumbent_exists(state->incumbent) &&
                           mip_incumbent_has_x(state->incumbent);
  // The incumbent's point, which improved blocks are offered in.
  if (incumbent_x && !mip_incumbent_x_stale(state->incumbent) && state->incumbent->ncols == n && n > 0) {
    c.point.assign(size_t(n), 0.0);
    if (mip_incumbent_copy_x(state->incumbent, c.point.data(), clock)) c.point.clear();
  }
  vntlp *nodelp = lp->companion;
  bool infeasible = false, limit = false;
  int result = 0;
  for (const int32_t l : order) {
    if (l == largest) continue;
    const uint64_t used = clock->count - mark;
    if (used > budget) break;
    if ((result = env_abort_to_mip_status(env_check_abort(env)))) break;
    c.redundant_rows(l);
    const int64_t fixed = c.fix_columns(l);
    if (fixed > 0) {
      c.anyfixed = true;
      if (nodelp) mip_lp_set_bounds(env, nodelp, m, state->globallb, state->globalub);
      // A dual fixing moves a column only in a direction that no active
      // row and not the objective resent: the settled point takes it.
      if (!c.point.empty())
        for (int64_t p = c.colstart[size_t(l)]; p < c.colstart[size_t(l) + 1]; ++p) {
          const int32_t j = c.colmembers[size_t(p)];
          if (state->globallb[j] == state->globalub[j]) c.point[size_t(j)] = state->globallb[j];
        }
    }
    if (fixed == c.colcount[size_t(l)]) continue;
    bool sos = false;
    if (!c.sosmember.empty())
      for (int64_t p = c.colstart[size_t(l)]; p < c.colstart[size_t(l) + 1] && !sos; ++p)
        sos = c.sosmember[size_t(c.colmembers[size_t(p)])] != 0;
    const int64_t size = c.colcount[size_t(l)];
    const bool wanted = mode == 3 || (mode == 2 && incumbent_x && nodelp && size < 5000) || size < 500;
    if (!wanted || sos) continue;
    bool done = false, none = false, stopped = false;
    int stop = 0;
    const double remaining = util_ticks_to_units(budget > used ? budget - used : 0);
    if ((result = solve_component(c, child.env, l, remaining, &done, &none, &stopped, &stop))) break;
    limit = limit || stopped;
    if (done) c.anyfixed = true;
    if (stop) {
      result = stop;
      break;
    }
    if (none) {
      infeasible = true;
      break;
    }
  }
  if (limit_hit) *limit_hit = limit ? 1 : 0;
  if (infeasible) return mip_problem_has_incumbent(lp) ? VNTMIP_OPTIMAL : VNTMIP_INFEASIBLE;
  // The fixings made so far hold in the node LP on every way out.
  if (c.anyfixed && nodelp) mip_lp_set_bounds(env, nodelp, m, state->globallb, state->globalub);
  return result;
}

}  // namespace

int mip_components_solve(vntenv *env, vntlp *lp, mipstate *state, int mode, uint64_t work_so_far, int *limit_hit) {
  if (limit_hit) *limit_hit = 0;
  if (mode < 0 || !lp || !lp->lpdata || !state || !state->globallb || !state->globalub) return 0;
  const lpdata *d = lp->lpdata;
  if (d->nrows <= 0 || d->ncols <= 0) return 0;
  if (prob_is_qcp(lp) || prob_is_qp(lp) || (lp->companion && lp->companion->nodeqcp) || mip_search_has_lazy(env, lp) ||
      VNTgetnumindconstrs(env, lp) > 0)
    return 0;
  try {
    return solve_body(env, lp, state, mode, work_so_far, limit_hit);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
}
