// The parts of a problem that other records hold, carried through the random
// permutation of its columns (problem/prob_perm.cpp): the quadratic
// objective, the quadratic constraints, the indicator constraints, the SOS
// sets, the lazy constraints and the user cuts.
//
// Before the problem's LP data are replaced, `save` copies every part with
// each column reference j renamed newindex[j], leaving the problem as it is
// (the copy of the LP data frees the originals; a failure before it keeps
// them). `load` gives the copies to the permuted problem through the
// owners' routines.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/util_nameset.h"
#include "genc/genc_permute.h"
#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "genc/mipext_cuts.h"
#include "mip/mip_sos.h"
#include "problem/prob.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "qcp/qcp_store.h"
#include "qp/qp_store.h"

namespace {

struct indsave {
  int32_t col;
  int comp;
  int type;
  char sense;
  double rhs;
  std::vector<int32_t> ind;
  std::vector<double> val;
  std::string name;
  bool named;
};

struct permparts {
  std::vector<char> sostype;
  std::vector<int64_t> sosbeg;
  std::vector<int32_t> sosind;
  std::vector<double> soswt;
  std::vector<std::string> sosname;
  qconstrstore *qc = nullptr;
  usercutset *usercuts = nullptr;
  usercutset *lazycons = nullptr;
  bool hasq = false;
  std::vector<int64_t> qbeg;
  std::vector<int32_t> qcnt, qind;
  std::vector<double> qval;
  std::vector<indsave> inds;
};

void discard(permparts *p) {
  if (!p) return;
  qcp_free_store(&p->qc);
  mipext_cutset_free(&p->usercuts);
  mipext_cutset_free(&p->lazycons);
  delete p;
}

void rename_cuts(usercutset *s, const int32_t *newindex) {
  if (!s || !s->begin) return;
  for (int64_t p = 0; p < s->begin[s->count]; ++p) s->index[p] = newindex[s->index[p]];
}

// Q in the new numbering: new column k is old column pc[k], with its rows
// renamed and in ascending order again.
void read_q(const vntlp *lp, const int32_t *newindex, int32_t n, permparts *p) {
  const qmatrix *q = lp->qp ? lp->qp->qmat : nullptr;
  if (!q) return;
  p->hasq = true;
  std::vector<int32_t> pc(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) pc[size_t(newindex[j])] = j;
  p->qbeg.assign(size_t(n), 0);
  p->qcnt.assign(size_t(n), 0);
  std::vector<std::pair<int32_t, double>> col;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t j = pc[size_t(k)];
    col.clear();
    if (q->diagonly) {
      if (q->qdiag[j] != 0.0) col.emplace_back(k, q->qdiag[j]);
    } else {
      for (int64_t e = q->qbeg[j]; e < q->qbeg[j] + q->qcnt[j]; ++e) col.emplace_back(newindex[q->qind[e]], q->qval[e]);
    }
    std::sort(col.begin(), col.end());
    p->qbeg[size_t(k)] = int64_t(p->qind.size());
    p->qcnt[size_t(k)] = int32_t(col.size());
    for (auto &[i, v] : col) {
      p->qind.push_back(i);
      p->qval.push_back(v);
    }
  }
}

int read_indicators(vntenv *env, vntlp *lp, const int32_t *newindex, permparts *p) {
  const int32_t n = ind_count(lp);
  const gconstrtable *t = genc_table_of(lp);
  const bool named = t && genc_kind_names(t, 6);
  p->inds.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    ind_view v{};
    if (!ind_view_of(lp, i, &v)) return VNTERR_INDEX_RANGE;
    indsave s;
    s.col = v.col >= 0 ? newindex[v.col] : v.col;
    s.comp = v.comp ? 1 : 0;
    s.type = v.type;
    s.sense = v.sense;
    s.rhs = v.rhs;
    for (int32_t k = 0; k < v.cnt; ++k) {
      s.ind.push_back(newindex[v.ind[k]]);
      s.val.push_back(v.val[k]);
    }
    s.named = named;
    if (named) s.name = genc_get_name(env, lp, 6, i);
    p->inds.push_back(std::move(s));
  }
  return 0;
}

}  // namespace

int genc_permute_save_parts(vntenv *env, vntlp *lp, const int32_t *newindex, void **out) {
  *out = nullptr;
  lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  // General constraints other than indicators are not carried.
  if (const gconstrtable *t = genc_table_of(lp))
    for (int kind = 7; kind < GENC_NKINDS; ++kind)
      if (genc_count_of_kind(lp, t, kind) > 0) return -1;
  // Crush records of a linearised copy describe the columns in their order.
  if (d->gccrush) return -1;
  auto *p = new (std::nothrow) permparts;
  if (!p) return VNTERR_NO_MEMORY;
  read_q(lp, newindex, n, p);
  if (int st = read_indicators(env, lp, newindex, p)) {
    discard(p);
    return st;
  }
  if (const sosdata *sos = d->sos) {
    const int64_t nz = sos->beg[sos->count];
    p->sostype.assign(sos->types, sos->types + sos->count);
    p->sosbeg.assign(sos->beg, sos->beg + sos->count + 1);
    p->soswt.assign(sos->wt, sos->wt + nz);
    for (int64_t e = 0; e < nz; ++e) p->sosind.push_back(newindex[sos->ind[e]]);
    if (sos->names)
      for (int32_t i = 0; i < sos->count; ++i) p->sosname.push_back(mipdata_sos_name(env, lp, i));
  }
  int st = 0;
  if (lp->qc && !(st = qcp_duplicate_store(&p->qc, lp->qc, env_clock(env)))) {
    qconstrstore *s = p->qc;
    for (int32_t i = 0; !st && i < s->count; ++i) {
      qconstr *q = s->records[i];
      qcp_free_q_factor(q);
      qcp_free_q_expansion(q);
      for (int32_t k = 0; k < q->linnzcnt; ++k) q->linind[k] = newindex[q->linind[k]];
      for (int64_t k = 0; k < q->quadnzcnt; ++k) {
        q->quadrow[k] = newindex[q->quadrow[k]];
        q->quadcol[k] = newindex[q->quadcol[k]];
      }
      st = qcp_normalize(q, 0, env_clock(env));
    }
  }
  if (!st) st = mipext_cutset_copy(env, d->usercuts, &p->usercuts);
  if (!st) st = mipext_cutset_copy(env, d->lazycons, &p->lazycons);
  if (st) {
    discard(p);
    return st;
  }
  rename_cuts(p->usercuts, newindex);
  rename_cuts(p->lazycons, newindex);
  *out = p;
  return 0;
}

int genc_permute_load_parts(vntenv *env, vntlp *lp, void *saved) {
  auto *p = static_cast<permparts *>(saved);
  if (!p) return 0;
  if (!lp) {
    discard(p);
    return 0;
  }
  lpdata *d = lp->lpdata;
  int st = 0;
  mipdata_sos_free(&d->sos);
  if (!p->sostype.empty()) {
    std::vector<const char *> names;
    for (const std::string &nm : p->sosname) names.push_back(nm.c_str());
    st = mipdata_add_sos(env, lp, int32_t(p->sostype.size()), int64_t(p->sosind.size()), p->sostype.data(),
                         p->sosbeg.data(), p->sosind.data(), p->soswt.data(), names.empty() ? nullptr : names.data());
  }
  if (p->qc) {
    qcp_free_problem_qconstrs(lp);
    lp->qc = p->qc;
    p->qc = nullptr;
  }
  if (p->usercuts) {
    mipext_cutset_free(&d->usercuts);
    d->usercuts = p->usercuts;
    p->usercuts = nullptr;
  }
  if (p->lazycons) {
    mipext_cutset_free(&d->lazycons);
    d->lazycons = p->lazycons;
    p->lazycons = nullptr;
  }
  // A table or set that survived the copy holds the old numbering.
  prob_ext_free(env, lp, PEXT_gconstrs);
  prob_ext_free(env, lp, PEXT_indicators);
  if (!st && p->hasq)
    st = qp_set_q_columns(env, lp, p->qbeg.data(), p->qcnt.data(), p->qind.empty() ? nullptr : p->qind.data(),
                          p->qval.empty() ? nullptr : p->qval.data());
  for (size_t i = 0; !st && i < p->inds.size(); ++i) {
    const indsave &s = p->inds[i];
    st = ind_add_one(env, lp, s.col, s.comp, int(s.ind.size()), s.rhs, s.sense, s.ind.data(), s.val.data(), s.type,
                     s.named ? s.name.c_str() : nullptr);
    if (st < 0) st = -st;
  }
  prob_update_type(lp);
  discard(p);
  return st;
}
