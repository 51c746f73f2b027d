// The MIP side of the presolve record: loading the column types, the
// integrality tolerance and the SOS sets into it, the MIP data of the
// reduced problem (types, renumbered SOS sets and priority order), and the
// consistency check of the record.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mip/mip_ctype.h"
#include "mip/mip_data.h"
#include "mip/mip_order.h"
#include "mip/mip_sos.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "problem/prob_lp.h"

namespace {

// The SOS record as one allocation: header, then the arrays.
mippresos *sos_alloc(int32_t count, int64_t members) {
  const size_t head = sizeof(mippresos);
  const size_t b = (size_t(count) + 1) * sizeof(int64_t);
  const size_t w = size_t(members) * sizeof(double);
  const size_t i = size_t(members) * sizeof(int32_t);
  const size_t o = size_t(count) * sizeof(int32_t);
  const size_t t = size_t(count);
  auto align8 = [](size_t v) { return (v + 7) & ~size_t(7); };
  char *mem = static_cast<char *>(mem_calloc(1, align8(head) + align8(b) + align8(w) + align8(i) + align8(o) + t + 8));
  if (!mem) return nullptr;
  mippresos *s = reinterpret_cast<mippresos *>(mem);
  char *p = mem + align8(head);
  s->beg = reinterpret_cast<int64_t *>(p);
  p += align8(b);
  s->wt = reinterpret_cast<double *>(p);
  p += align8(w);
  s->ind = reinterpret_cast<int32_t *>(p);
  p += align8(i);
  s->orig = reinterpret_cast<int32_t *>(p);
  p += align8(o);
  s->types = p;
  s->count = count;
  return s;
}

}  // namespace

int mippre_load_mip_data(vntenv *env, vntlp *lp, presolvestate *ps) {
  const lpdata *d = lp->lpdata;
  detclock *clock = env_clock(env);
  ps->mip = 1;
  ps->dual_mode = -1;
  ps->int_tol = env->mip->EPINT > 1e-10 ? env->mip->EPINT : 1e-10;
  const int64_t cr = env->mip->COEREDIND;
  ps->coeredind = int32_t(cr == -1 ? 2 : cr);
  if (!ps->ctype) ps->ctype = mem_calloc_n<char>(ps->col_cap);
  if (!ps->row_int_len) ps->row_int_len = mem_calloc_n<int32_t>(ps->row_cap);
  if (!ps->ctype || !ps->row_int_len) return VNTERR_NO_MEMORY;
  int32_t ints = 0;
  for (int32_t j = 0; j < ps->col_cap; ++j) {
    const char t = (j < d->ncols && d->ctype) ? d->ctype[j] : 'C';
    ps->ctype[j] = t;
    if (j < ps->ncols && t != 'C') ++ints;
    // A binary column takes values 0 and 1 only, whatever wider bounds it
    // carries: the reductions work within [0, 1].
    if (j < ps->ncols && t == 'B') {
      if (ps->lb[j] < 0.0) ps->lb[j] = 0.0;
      if (ps->ub[j] > 1.0) ps->ub[j] = 1.0;
    }
  }
  ps->int_cols = ints;
  // Integer columns enter the reductions with their bounds rounded to
  // integers: the bounds that substitutions and implied-bound tests rely on
  // are then the ones the reduced problem's integer points respect, so those
  // points map back to points within the user's bounds and rows. A bound
  // within the integrality tolerance of an integer already admits the same
  // integer points and stays as given.
  mipdata_round_int_bounds(env, ps->lb, ps->ub, ps->ctype, ps->ncols, true);
  const sosdata *src = d->sos;
  if (src && src->count > 0) {
    mippresos *s = sos_alloc(src->count, src->beg[src->count]);
    ps->sos_map = mem_calloc_n<int32_t>(src->count);
    if (!ps->col_locks) {
      ps->col_locks = mem_calloc_n<int32_t>(ps->col_cap);
    }
    if (!s || !ps->sos_map || !ps->col_locks) {
      mem_free(&s);
      return VNTERR_NO_MEMORY;
    }
    for (int32_t k = 0; k < src->count; ++k) {
      s->types[k] = src->types[k];
      s->orig[k] = k;
      ps->sos_map[k] = k;
    }
    ps->sos_count = src->count;
    const int64_t nz = src->beg[src->count];
    std::memcpy(s->beg, src->beg, sizeof(int64_t) * (size_t(src->count) + 1));
    std::memcpy(s->ind, src->ind, sizeof(int32_t) * size_t(nz));
    std::memcpy(s->wt, src->wt, sizeof(double) * size_t(nz));
    ps->sos = s;
    mipdata_mark_sos_members(ps->ctype, src);
    mippre_mark_sos_members(ps, ps->col_locks, clock);
    detclock_charge(clock, 3 * uint64_t(nz) + uint64_t(src->count) + 1);
  }
  detclock_charge(clock, uint64_t(ps->col_cap) + 1);
  return 0;
}

int mippre_copy_mip_data_to_reduced(vntenv *env, vntlp *lp, vntlp *red, const int32_t *map, const char *ctype,
                                    const mippresos *sos) {
  detclock *clock = env_clock(env);
  presolvestate *ps = lp->presolve;
  const int32_t n = red->lpdata->ncols;
  // Column types: the continuous SOS members are continuous again.
  char *types = mem_calloc_n<char>(n);
  if (!types) return VNTERR_NO_MEMORY;
  for (int32_t c = 0; c < n; ++c) types[c] = (ctype && ctype[c] != 'c') ? ctype[c] : 'C';
  int st = mip_copyctype(env, red, types);
  mem_free(&types);
  if (st) return st;
  const int32_t N = ps->orig_struct_cols;
  if (sos && sos->count > 0) {
    uint64_t work = 1;
    std::vector<char> t;
    std::vector<int64_t> beg{0};
    std::vector<int32_t> ind;
    std::vector<double> wt;
    std::vector<std::string> names;
    std::vector<std::pair<int32_t, int32_t>> gaps;
    for (int32_t k = 0; k < sos->count; ++k) {
      const char type = sos->types[k];
      const int64_t b = sos->beg[k], e = sos->beg[k + 1];
      work += 4 * uint64_t(e - b) + 1;
      if ((type != '1' || e - b <= 1) && (type != '2' || e - b <= 2)) continue;
      const size_t before = ind.size();
      // Pairs of kept members of an SOS2 that a removed member (at 0)
      // separates: they are not neighbours any more.
      std::vector<std::pair<size_t, size_t>> split;
      bool gap = false;
      for (int64_t p = b; p < e; ++p) {
        const int32_t j = sos->ind[p];
        if (j < N && map[j] >= 0) {
          if (gap && ind.size() > before) split.push_back({ind.size() - 1, ind.size()});
          gap = false;
          ind.push_back(map[j]);
          wt.push_back(sos->wt[p]);
        } else {
          gap = true;
        }
      }
      if (ind.size() == before) continue;
      t.push_back(type);
      beg.push_back(int64_t(ind.size()));
      names.push_back(mipdata_sos_name(env, lp, sos->orig[k]));
      if (type == '2')
        for (auto [u, v] : split) gaps.push_back({ind[u], ind[v]});
    }
    // Each separated pair becomes an SOS1 of its own, so that the SOS2 over
    // the kept members does not let them be nonzero together.
    for (size_t g = 0; g < gaps.size(); ++g) {
      t.push_back('1');
      ind.push_back(gaps[g].first);
      wt.push_back(1.0);
      ind.push_back(gaps[g].second);
      wt.push_back(2.0);
      beg.push_back(int64_t(ind.size()));
      names.push_back("g" + std::to_string(g + 1) + "_" + names[0]);
    }
    beg.pop_back();
    // The map follows the sets into the reduced problem.
    for (int32_t k = 0; k < ps->sos_count; ++k) ps->sos_map[k] = -1;
    {
      int32_t next = 0;
      for (int32_t k = 0; k < sos->count; ++k) {
        const char type = sos->types[k];
        const int64_t b = sos->beg[k], e = sos->beg[k + 1];
        if ((type != '1' || e - b <= 1) && (type != '2' || e - b <= 2)) continue;
        bool kept = false;
        for (int64_t p = b; p < e && !kept; ++p) kept = sos->ind[p] < N && map[sos->ind[p]] >= 0;
        if (kept) ps->sos_map[sos->orig[k]] = next++;
      }
    }
    if (!t.empty()) {
      std::vector<const char *> np;
      for (const std::string &s : names) np.push_back(s.c_str());
      st = mipdata_copy_sos(env, red, int32_t(t.size()), int64_t(ind.size()), t.data(), beg.data(), ind.data(),
                            wt.data(), lp->lpdata->sos && lp->lpdata->sos->names ? np.data() : nullptr);
      if (st) {
        msg_print(env->errch, "%s", err_text(env, VNTERR_PRESLV_COPYSOS));
        return st;
      }
    }
    detclock_charge(clock, work);
  }
  const mipdata *md = lp->mip;
  if (md && md->order && md->order->count > 0) {
    const priorityorder *o = md->order;
    std::vector<int32_t> idx, pri, dir;
    for (int32_t k = 0; k < o->count; ++k) {
      const int32_t j = o->indices[k];
      if (j < 0 || j >= N || map[j] < 0) continue;
      idx.push_back(map[j]);
      pri.push_back(o->priorities ? o->priorities[k] : 0);
      dir.push_back(o->directions ? o->directions[k] : 0);
    }
    if (!idx.empty()) {
      st = mipdata_copy_order(env, red, int32_t(idx.size()), idx.data(), pri.data(), dir.data());
      if (st) {
        msg_print(env->errch, "%s", err_text(env, VNTERR_PRESLV_COPYORDER));
        return st;
      }
    }
    detclock_charge(clock, 4 * uint64_t(o->count) + 1);
  }
  return 0;
}

bool mippre_check_record(const presolvestate *ps, std::string *why) {
  auto fail = [&](const std::string &s) {
    if (why) *why = s;
    return false;
  };
  const int32_t m = ps->nrows, n = ps->ncols;
  std::vector<int32_t> rows(size_t(m > 0 ? m : 1), 0), ints(size_t(m > 0 ? m : 1), 0);
  std::vector<double> colsum(size_t(m > 0 ? m : 1), 0.0);
  for (int32_t j = 0; j < n; ++j) {
    if (ps->col_len[j] < 0) continue;
    int32_t cnt = 0;
    const bool integral = ps->ctype && ps->ctype[j] != 'C' && ps->ctype[j] != 'c';
    for (int64_t p = ps->col_beg[j]; p < ps->col_end[j]; ++p) {
      const int32_t i = ps->row_ind[p];
      if (ps->row_len[i] < 0) continue;
      ++cnt;
      ++rows[size_t(i)];
      if (integral) ++ints[size_t(i)];
      // The same entry in the row-wise copy.
      bool found = false;
      for (int64_t q = ps->row_beg[i]; q < ps->row_end[i] && !found; ++q)
        if (ps->col_ind[q] == j) {
          found = true;
          if (ps->row_val[q] != ps->col_val[p])
            return fail("entry (" + std::to_string(i) + "," + std::to_string(j) + ") differs between the copies");
        }
      if (!found) return fail("entry (" + std::to_string(i) + "," + std::to_string(j) + ") missing in the row copy");
    }
    if (cnt != ps->col_len[j]) return fail("active count of column " + std::to_string(j));
    if (ps->lb[j] > ps->ub[j] + 1e-6) return fail("crossed bounds on column " + std::to_string(j));
  }
  for (int32_t i = 0; i < m; ++i) {
    if (ps->row_len[i] < 0) continue;
    int32_t cnt = 0;
    for (int64_t q = ps->row_beg[i]; q < ps->row_end[i]; ++q)
      if (ps->col_len[ps->col_ind[q]] >= 0) ++cnt;
    if (cnt != rows[size_t(i)] || cnt != ps->row_len[i]) return fail("active count of row " + std::to_string(i));
    if (ps->row_int_len && ps->row_int_len[i] != ints[size_t(i)])
      return fail("integer count of row " + std::to_string(i) + ": " + std::to_string(ps->row_int_len[i]) +
                  " stored, " + std::to_string(ints[size_t(i)]) + " counted");
    if (!ps->max_act || !ps->min_act || !ps->max_inf || !ps->min_inf) continue;
    // Activity sums over the current bounds.
    double mx = 0, mn = 0, scale = 1;
    int32_t mxi = 0, mni = 0;
    for (int64_t q = ps->row_beg[i]; q < ps->row_end[i]; ++q) {
      const int32_t j = ps->col_ind[q];
      if (ps->col_len[j] < 0) continue;
      const double a = ps->row_val[q];
      const double hi = a > 0 ? ps->ub[j] : ps->lb[j];
      const double lo = a > 0 ? ps->lb[j] : ps->ub[j];
      if (std::fabs(hi) >= MIPPRE_INF)
        ++mxi;
      else
        mx += a * hi, scale += std::fabs(a * hi);
      if (std::fabs(lo) >= MIPPRE_INF)
        ++mni;
      else
        mn += a * lo, scale += std::fabs(a * lo);
    }
    if (mxi != ps->max_inf[i] || mni != ps->min_inf[i]) return fail("infinite count of row " + std::to_string(i));
    // The stored sums are outer bounds (bounds are widened slightly and
    // shifts rounded outward): never inside the exact sums, never far out.
    const double tight = 1e-9 * scale, loose = 1e-6 * scale;
    if (mxi == 0 && (ps->max_act[i] < mx - tight || ps->max_act[i] > mx + loose))
      return fail("maximum activity of row " + std::to_string(i) + ": " + std::to_string(ps->max_act[i]) + " stored, " +
                  std::to_string(mx) + " computed");
    if (mni == 0 && (ps->min_act[i] > mn + tight || ps->min_act[i] < mn - loose))
      return fail("minimum activity of row " + std::to_string(i) + ": " + std::to_string(ps->min_act[i]) + " stored, " +
                  std::to_string(mn) + " computed");
  }
  return true;
}
