// The restricted sub-problem builder.
//
// The source is read through the public getters (unscaled, with every
// pending change applied); the row pass touches only the columns that are
// free or fixed at a nonzero value and the rows they reach.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "genc/ind_set.h"
#include "heur/heur_submip.h"
#include "mip/mip_sos.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

// Shrinks a source problem to the part that two bound vectors leave open and builds it in another
// environment. The SOS sets and then the bounds sort the columns into free, fixed at a nonzero
// value, and fixed at zero; the last kind is left out of everything that follows. Activity ranges
// then decide which rows can still be violated, the fixed columns are folded into right-hand sides
// and objective constant, and indicator entries are reduced last, because they read and tighten
// the new column bounds. The column map ties these passes together and lets callers expand a
// solution again.
constexpr double kFixTol = 1e-10;

}  // namespace

// A null environment counts as depth 0, like a user's own solve.
int heur_submip_depth(const vntenv *env) { return env ? env->submipdepth : 0; }

// The matrix comes from the node LP, but types, SOS sets and indicators come from the problem
// searched. Everything is borrowed, so lb, ub, obj and the run's problem must stay alive and
// unchanged until the build is done. With buildalways set a purely continuous rest is built too;
// with no free column at all there is still no sub-problem.
heursubin heur_node_lp_input(const heurrun &r, vntenv *child, const double *lb, const double *ub, const double *obj,
                             double epint) {
  const lpdata *d = r.lp->lpdata;
  heursubin in;
  in.env = r.env;
  in.target = child;
  in.ref = r.lp;
  in.src = r.nodelp;
  in.sos = d->sos;
  in.sosthreshold = epint;
  in.ind = d->indicators;
  in.ctype = d->ctype;
  in.obj = obj;
  in.lb = lb;
  in.ub = ub;
  in.keepextra = 1;
  in.buildalways = 1;
  return in;
}

int heur_build_subproblem(const heursubin &in, heursubout &out) {
  out.sub = nullptr;
  out.ncols = 0;
  out.infeasible = 0;
  out.unsupported = 0;
  vntenv *env = in.env;
  vntlp *src = in.src;
  const int32_t n = VNTgetnumcols(env, src);
  const int32_t m = VNTgetnumrows(env, src);
  // The map is filled before the first return, so a caller may read it even when nothing was
  // built.
  for (int32_t j = 0; j < n; ++j) out.colmap[j] = -1;
  if (VNTgetnumquad(env, src) > 0 || VNTgetnumqconstrs(env, src) > 0) {
    out.unsupported = 1;
    return 0;
  }
  const double eprhs = env->gen->EPRHS;
  // Rows from nmodel on were added to the node LP after the model's rows; a null ref makes every
  // row a model row.
  const int32_t nmodel = in.ref ? std::min(m, VNTgetnumrows(env, in.ref)) : m;
  uint64_t work = 0;
  std::vector<int32_t> cand;
  std::vector<char> free(static_cast<size_t>(n), 0), listed(static_cast<size_t>(n), 0);
  cand.reserve(static_cast<size_t>(n));
  // The SOS pass and the bound pass can reach the same column; the flag keeps it from entering
  // cand twice, which would create two sub-problem columns for it.
  auto list = [&](int32_t j) {
    if (!listed[size_t(j)]) {
      listed[size_t(j)] = 1;
      cand.push_back(j);
    }
  };
  // SOS sets whose possibly nonzero members leave a choice are carried,
  // their members free.
  std::vector<char> carrysos;
  if (in.sos && in.sos->count > 0) {
    carrysos.assign(size_t(in.sos->count), 0);
    for (int32_t s = 0; s < in.sos->count; ++s) {
      const int64_t b = in.sos->beg[s], e = in.sos->beg[s + 1];
      work += uint64_t(e - b) + 1;
      // Type 1: members whose upper bound exceeds the threshold may be nonzero. Upper bounds 1, 0,
      // 1 give cnt 2, so the set still has a choice to make and is carried; with one such member
      // it restricts nothing.
      if (in.sos->types[s] == '1') {
        int32_t cnt = 0;
        for (int64_t p = b; p < e; ++p) {
          const int32_t j = in.sos->ind[p];
          if (in.ub[j] > in.sosthreshold) {
            free[size_t(j)] = 1;
            list(j);
            ++cnt;
          }
        }
        carrysos[size_t(s)] = cnt > 1;
      } else if (in.sos->types[s] == '2') {
        // Type 2: two neighbours may both be nonzero, so possible nonzeros at positions 3 and 4
        // alone need no set.
        int64_t first = -1, last = -1, cnt = 0;
        for (int64_t p = b; p < e; ++p)
          if (in.ub[in.sos->ind[p]] > in.sosthreshold) {
            if (first < 0) first = p;
            last = p;
            ++cnt;
          }
        if (cnt >= 2 && last > first + 1) {
          // With possible nonzeros at positions 0 and 2 the member at 1 is freed as well, although
          // its bounds may fix it. Left out, it would make 0 and 2 look adjacent and the set would
          // allow both.
          for (int64_t p = b; p < e; ++p) {
            free[size_t(in.sos->ind[p])] = 1;
            list(in.sos->ind[p]);
          }
          carrysos[size_t(s)] = 1;
        }
      }
    }
  }
  // Bounds: free columns and columns fixed away from zero take part.
  auto bound_pass = [&](int32_t j) {
    // Free means wider than 1e-10. A column fixed at zero is not listed, since it adds nothing to
    // any row or to the objective. Bounds crossed by more than 1e-6 flag infeasibility; a smaller
    // crossing counts as fixed at the lower bound. A free mark set by the SOS pass stays.
    const double l = in.lb[j], u = in.ub[j];
    if (l != 0.0 || std::isnan(l) || u - l > kFixTol) list(j);
    if (u - l > kFixTol) free[size_t(j)] = 1;
    if (u - l < -1e-6) out.infeasible = 1;
  };
  // Columns outside a given subset are not looked at here, so the subset has to name each column
  // that is free or fixed away from zero. Indices out of range are skipped.
  if (in.subset) {
    for (int32_t k = 0; k < in.nsubset; ++k)
      if (in.subset[k] >= 0 && in.subset[k] < n) bound_pass(in.subset[k]);
  } else {
    for (int32_t j = 0; j < n; ++j) bound_pass(j);
  }
  work += uint64_t(n) + 1;
  int32_t nfree = 0, nfreeint = 0;
  for (int32_t j : cand)
    if (free[size_t(j)]) {
      ++nfree;
      if (in.ctype && in.ctype[j] != 'C') ++nfreeint;
    }
  const bool anysos = std::any_of(carrysos.begin(), carrysos.end(), [](char c) { return c != 0; });
  const bool anyind = in.ind && in.ind->count > 0;
  // Nothing to search: sub stays null and ncols reports the free columns. No row has been examined
  // yet, so out.infeasible reflects the bounds alone.
  if (nfree == 0 || (!in.buildalways && nfreeint == 0 && !anysos && !anyind)) {
    out.ncols = nfree;
    env_charge(env, work);
    return 0;
  }
  // The SOS pass lists columns in set order; sorting gives the sub-problem's columns the order of
  // the source's.
  std::sort(cand.begin(), cand.end());

  // The source's columns (one copy of the matrix; the passes below read
  // only the candidates' columns).
  std::vector<int> allbeg(size_t(n) + 1, 0);
  const int totnz = VNTgetnumnz(env, src);
  std::vector<int> allind(size_t(std::max(totnz, 1)));
  std::vector<double> allval(size_t(std::max(totnz, 1)));
  if (n > 0) {
    int nz = 0, surplus = 0;
    if (int st = VNTgetcols(env, src, &nz, allbeg.data(), allind.data(), allval.data(), totnz, &surplus, 0, n - 1))
      return st;
    // Closes the last column, so that allbeg[j] to allbeg[j + 1] is valid for j = n - 1 too.
    allbeg[size_t(n)] = nz;
  }
  std::vector<int> cbeg(cand.size() + 1, 0);
  std::vector<int> cind;
  std::vector<double> cval;
  for (size_t k = 0; k < cand.size(); ++k) {
    const int32_t j = cand[k];
    cbeg[k] = int(cind.size());
    cind.insert(cind.end(), allind.begin() + allbeg[size_t(j)], allind.begin() + allbeg[size_t(j) + 1]);
    cval.insert(cval.end(), allval.begin() + allbeg[size_t(j)], allval.begin() + allbeg[size_t(j) + 1]);
    cbeg[k + 1] = int(cind.size());
  }
  std::vector<double> rhs(static_cast<size_t>(m)), rng;
  std::vector<char> sense(static_cast<size_t>(m));
  if (m > 0) {
    if (int st = VNTgetrhs(env, src, rhs.data(), 0, m - 1)) return st;
    if (in.sense)
      std::copy(in.sense, in.sense + m, sense.begin());
    else if (int st = VNTgetsense(env, src, sense.data(), 0, m - 1))
      return st;
    // Ranges are fetched just when a sense in use is 'R'; an empty rng means no ranged rows from
    // here on.
    if (std::find(sense.begin(), sense.end(), 'R') != sense.end()) {
      rng.assign(static_cast<size_t>(m), 0.0);
      if (int st = VNTgetrngval(env, src, rng.data(), 0, m - 1)) return st;
    }
  }
  std::vector<double> minact(static_cast<size_t>(m), 0.0), maxact(static_cast<size_t>(m), 0.0);
  std::vector<int32_t> freecnt(static_cast<size_t>(m), 0), rowmap(static_cast<size_t>(m), -1);
  std::vector<char> rowlisted(static_cast<size_t>(m), 0);
  std::vector<int32_t> rows;
  for (size_t k = 0; k < cand.size(); ++k) {
    const int32_t j = cand[k];
    for (int p = cbeg[k]; p < cbeg[k + 1]; ++p) {
      const int32_t i = cind[size_t(p)];
      const double a = cval[size_t(p)];
      // The least activity takes the lower bound for a positive coefficient and the upper bound
      // for a negative one: -2 on a column in [0, 3] adds -6 to minact and 0 to maxact. Columns
      // missing from cand are zero and add nothing.
      minact[size_t(i)] += a * (a > 0 ? in.lb[j] : in.ub[j]);
      maxact[size_t(i)] += a * (a > 0 ? in.ub[j] : in.lb[j]);
      if (free[size_t(j)]) ++freecnt[size_t(i)];
      if (!rowlisted[size_t(i)]) {
        rowlisted[size_t(i)] = 1;
        rows.push_back(i);
      }
    }
    work += uint64_t(cbeg[k + 1] - cbeg[k]) * 2 + 1;
  }
  // Ascending order keeps the kept model rows ahead of the kept extra rows.
  std::sort(rows.begin(), rows.end());
  // Rows: determined rows are dropped (violated ones flag infeasibility),
  // rows the free columns cannot violate are dropped.
  const double t = eprhs;
  int32_t nrows = 0;
  int64_t nnz = 0;
  std::vector<int32_t> keptrows;
  for (int32_t i : rows) {
    const double lo = minact[size_t(i)], hi = maxact[size_t(i)], b = rhs[size_t(i)];
    const char s = sense[size_t(i)];
    // A right-hand side of 5 with range -2 gives the interval [3, 5].
    double blo = b, bhi = b;  // a ranged row: [b, b + r] (r may be negative)
    if (s == 'R' && !rng.empty()) {
      blo = std::min(b, b + rng[size_t(i)]);
      bhi = std::max(b, b + rng[size_t(i)]);
    }
    // No free column, or one that cannot move the activity: the row is decided now, within EPRHS.
    // This comes before the keepextra test, so a violated extra row flags infeasibility even when
    // extra rows are not kept.
    if (freecnt[size_t(i)] == 0 || std::fabs(hi - lo) < kFixTol) {
      bool viol = false;
      if (s == 'G')
        viol = hi < b - t;
      else if (s == 'L')
        viol = lo > b + t;
      else
        viol = lo > bhi + t || hi < blo - t;
      if (viol) out.infeasible = 1;
      continue;
    }
    if (!(in.keepextra || i < nmodel)) continue;
    bool keep = false;
    // A row stays when some choice within the bounds can break it. For x + y <= 5 with both in [0,
    // 2] the greatest activity is 4, so the row goes.
    if (s == 'G')
      keep = lo < b - t;
    else if (s == 'L')
      keep = hi > b + t;
    else if (s == 'E' || s == 'R')
      keep = lo < blo - t || hi > bhi + t;
    if (!keep) continue;
    rowmap[size_t(i)] = nrows++;
    keptrows.push_back(i);
    nnz += freecnt[size_t(i)];
  }
  work += uint64_t(rows.size()) * 3 + 1;

  // The sub-problem's arrays.
  std::vector<double> nrhs(static_cast<size_t>(nrows)), nrng;
  std::vector<char> nsense(static_cast<size_t>(nrows));
  for (int32_t k = 0; k < nrows; ++k) {
    nrhs[size_t(k)] = rhs[size_t(keptrows[size_t(k)])];
    nsense[size_t(k)] = sense[size_t(keptrows[size_t(k)])];
  }
  if (!rng.empty()) {
    nrng.resize(static_cast<size_t>(nrows));
    // Folding in fixed columns shifts a row's right-hand side but not the width of its range, so
    // ranges are copied as they are.
    for (int32_t k = 0; k < nrows; ++k) nrng[size_t(k)] = rng[size_t(keptrows[size_t(k)])];
  }
  double constant = 0;
  // Starts from the source's offset; the fixed columns' costs are added below, so the
  // sub-problem's objective values compare directly with the source's.
  if (in.obj) VNTgetobjoffset(env, src, &constant);
  std::vector<double> nobj(static_cast<size_t>(nfree)), nlb(static_cast<size_t>(nfree)),
      nub(static_cast<size_t>(nfree));
  std::vector<char> ntype(static_cast<size_t>(nfree));
  std::vector<int> nbeg(static_cast<size_t>(nfree)), ncnt(static_cast<size_t>(nfree)), nind;
  std::vector<double> nval;
  nind.reserve(static_cast<size_t>(nnz));
  nval.reserve(static_cast<size_t>(nnz));
  int32_t nc = 0;
  for (size_t k = 0; k < cand.size(); ++k) {
    const int32_t j = cand[k];
    if (free[size_t(j)]) {
      out.colmap[j] = nc;
      if (out.invmap) out.invmap[nc] = j;
      nobj[size_t(nc)] = in.obj ? in.obj[j] : 0.0;
      ntype[size_t(nc)] = in.ctype ? in.ctype[j] : 'C';
      // A column freed for its SOS set may have equal bounds here; they still hold it at its
      // value.
      nlb[size_t(nc)] = in.lb[j];
      nub[size_t(nc)] = in.ub[j];
      nbeg[size_t(nc)] = int(nind.size());
      for (int p = cbeg[k]; p < cbeg[k + 1]; ++p) {
        const int32_t r = rowmap[size_t(cind[size_t(p)])];
        if (r < 0) continue;
        nind.push_back(r);
        nval.push_back(cval[size_t(p)]);
      }
      ncnt[size_t(nc)] = int(nind.size()) - nbeg[size_t(nc)];
      ++nc;
    } else {
      // A fixed column moves to the right: 3x + 2y <= 10 with x fixed at 2 becomes 2y <= 4.
      const double v = in.lb[j];
      for (int p = cbeg[k]; p < cbeg[k + 1]; ++p) {
        const int32_t r = rowmap[size_t(cind[size_t(p)])];
        if (r >= 0) nrhs[size_t(r)] -= cval[size_t(p)] * v;
      }
      if (in.obj) constant += in.obj[j] * v;
    }
  }
  work += uint64_t(cand.size()) * 2 + uint64_t(cind.size()) + 1;

  // Indicator entries: dropped, turned into bounds, or kept.
  struct indrow {
    // z and x are sub-problem columns, and rhs already has a fixed part taken off.
    int32_t z, x;
    int comp;
    char s;
    double rhs;
  };
  std::vector<indrow> keptind;
  if (anyind) {
    const indicatorset *I = in.ind;
    for (int32_t e = 0; e < I->count; ++e) {
      const int32_t z = I->indcol[e], x = I->lincol[e];
      if (z < 0 || x < 0 || z >= n || x >= n) continue;
      const int sign = I->state && I->state[e] < 0 ? -1 : 1;
      double b = I->rhs[e];
      const char s = I->sense[e];
      const int32_t xc = out.colmap[x], zc = out.colmap[z];
      double lo = 0, hi = 0;
      // A column x still present is tested by its current bounds, which earlier entries may have
      // tightened. A fixed x goes into b and leaves 0 to compare: x = 3 in x <= 5 becomes 0 <= 2.
      if (xc >= 0) {
        lo = nlb[size_t(xc)];
        hi = nub[size_t(xc)];
      } else {
        b -= in.lb[x];
      }
      const double inactive = sign < 0 ? 1.0 : 0.0;
      // An indicator fixed at the value that switches the entry off makes it void.
      if (zc < 0 && std::fabs(in.lb[z] - inactive) < 0.5) continue;
      const bool always = (s == 'L' && hi < b + 1e-6) || (s == 'G' && lo > b - 1e-6);
      if (always) continue;
      const bool never = ((s == 'L' || s == 'E') && lo > b + 1e-6) || ((s == 'G' || s == 'E') && hi < b - 1e-6);
      if (never) {
        // The condition cannot hold, so a free z is forced to the value that switches it off: 1
        // for a negative state, otherwise 0.
        if (zc >= 0) {
          if (sign < 0)
            nlb[size_t(zc)] = std::max(nlb[size_t(zc)], 1.0);
          else
            nub[size_t(zc)] = std::min(nub[size_t(zc)], 0.0);
        } else if ((sign < 0 && in.ub[z] < 0.5) || (sign > 0 && in.lb[z] > 0.5)) {
          // z is fixed at the value that demands a condition no x can meet.
          out.infeasible = 1;
        }
        continue;
      }
      // With x fixed, what gets this far is met within the tolerance, such as an equality with b
      // at 0.
      if (xc < 0) continue;
      if (zc >= 0) {
        keptind.push_back({zc, xc, sign < 0 ? 1 : 0, s, b});
      } else {
        // z is fixed at the active value, so the condition holds for good and becomes a plain
        // bound on x.
        if (s == 'L' || s == 'E') nub[size_t(xc)] = std::min(nub[size_t(xc)], b);
        if (s == 'G' || s == 'E') nlb[size_t(xc)] = std::max(nlb[size_t(xc)], b);
      }
    }
  }

  int st = 0;
  vntlp *sub = VNTcreateprob(in.target, &st, "");
  if (!sub) return st ? st : VNTERR_NO_MEMORY;
  // Frees the half-built problem in the environment that owns it, so that out.sub stays null on
  // errors.
  auto fail = [&](int s) {
    VNTfreeprob(in.target, &sub);
    out.ncols = nc;
    if (out.invmap == nullptr)
      for (int32_t j = 0; j < n; ++j) out.colmap[j] = -1;
    return s;
  };
  const int objsen = VNTgetobjsen(env, src);
  // The copy wants arrays even where they are empty (no rows, no entries).
  double dzero = 0;
  int izero = 0;
  char czero = 'L';
  auto dp = [&](std::vector<double> &v) { return v.empty() ? &dzero : v.data(); };
  auto ip = [&](std::vector<int> &v) { return v.empty() ? &izero : v.data(); };
  st = VNTcopylp(in.target, sub, nc, nrows, objsen, dp(nobj), dp(nrhs), nsense.empty() ? &czero : nsense.data(),
                 ip(nbeg), ip(ncnt), ip(nind), dp(nval), dp(nlb), dp(nub), nrng.empty() ? nullptr : nrng.data());
  if (!st) st = VNTcopyctype(in.target, sub, ntype.data());
  if (st) return fail(st);
  if (anysos) {
    std::vector<char> types;
    std::vector<int> beg, ind;
    std::vector<double> wt;
    for (int32_t s = 0; s < in.sos->count; ++s) {
      if (!carrysos[size_t(s)]) continue;
      const size_t at = ind.size();
      for (int64_t p = in.sos->beg[s]; p < in.sos->beg[s + 1]; ++p) {
        const int32_t c = out.colmap[in.sos->ind[p]];
        if (c < 0) continue;
        // Members without a sub-problem column drop out; the others keep their weights and with
        // them their order.
        ind.push_back(c);
        wt.push_back(in.sos->wt[p]);
      }
      if (ind.size() - at > 1) {
        types.push_back(in.sos->types[s]);
        beg.push_back(int(at));
      } else {
        ind.resize(at);
        wt.resize(at);
      }
    }
    if (!types.empty())
      if ((st = VNTaddsos(in.target, sub, int(types.size()), int(ind.size()), types.data(), beg.data(), ind.data(),
                          wt.data(), nullptr)))
        return fail(st);
  }
  for (const indrow &e : keptind) {
    const int one = e.x;
    const double coef = 1.0;
    if ((st = VNTaddindconstr(in.target, sub, e.z, e.comp, 1, e.rhs, e.s, &one, &coef, nullptr))) return fail(st);
  }
  if (in.obj) sub->lpdata->objoffset = constant;
  // Ownership passes to the caller, who frees it in in.target. out.infeasible may be set even
  // though a problem was built, so both have to be checked.
  out.sub = sub;
  out.ncols = nc;
  env_charge(env, work);
  return 0;
}
