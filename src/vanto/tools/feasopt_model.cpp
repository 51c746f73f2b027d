// The FeasOpt relaxation model: saving what the relaxation changes, building
// the relaxation columns and rows of the element and group forms, the
// phase-one objective, and the restoration. Everything goes through the
// public modification API, so the problem's own invariants (range columns,
// names, invalidation of derived records) are kept by the usual code paths.
#include <algorithm>
#include <cmath>
#include <vector>

#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "qcp/qcp_store.h"
#include "tools/feasopt.h"
#include "vanto/vanto.h"

namespace {

constexpr double kInf = 1e20;

// An API call already reported its failure: pass it on negated.
inline int api(int st) { return st ? -st : 0; }

inline bool positive(const double *p, int64_t i) { return p && p[i] > 0.0; }

// Relaxation columns and rows collected before they are added in two calls:
// the columns (each with at most one coefficient in a row of the caller's
// problem), then the rows over old and new columns.
struct relaxbuild {
  int32_t n0 = 0;  // first new column
  std::vector<int32_t> colrow;
  std::vector<double> colcoef;
  std::vector<double> rhs;
  std::vector<char> sense;
  std::vector<int32_t> rbeg, rind;
  std::vector<double> rval;
  std::vector<int32_t> lbfree;  // columns whose lower bound becomes -1e20
  std::vector<int32_t> ubfree;  // columns whose upper bound becomes 1e20
  std::vector<int32_t> lbzero;  // semi-continuous columns whose lower bound becomes 0
  std::vector<int32_t> binary;  // added columns that are binaries
  std::vector<int32_t> aux;     // auxiliary columns without a weight of their own
  // Terms in a quadratic ('q') or indicator ('i') constraint's linear part.
  struct term {
    char kind;
    int32_t con;
    int32_t col;
    double coef;
  };
  std::vector<term> terms;
  // (indicator column z, column x): z = 1 forces x = 0.
  std::vector<std::pair<int32_t, int32_t>> zeroind;

  // The start value of a relaxation column with coefficient coef in row
  // `row`: the part of the row's slack at the start point that it covers.
  static double row_start(const feasoptmap *map, int32_t row, double coef) {
    if (row < 0 || size_t(row) >= map->startslack.size()) return 0.0;
    const double s = map->startslack[size_t(row)];
    return std::fmax(0.0, coef > 0 ? s : -s);
  }
  int32_t add_col(feasoptmap *map, int32_t row, double coef, char kind, int32_t item,
                  feasoptmap::basiskey key = {'n', -1}, double start = 0.0) {
    map->colstart.push_back(row >= 0 ? row_start(map, row, coef) : start);
    colrow.push_back(row);
    colcoef.push_back(coef);
    map->colkind.push_back(kind);
    map->colitem.push_back(item);
    map->colrow.push_back(row);
    map->colkey.push_back(row >= 0 ? feasoptmap::basiskey{'r', row} : key);
    return n0 + int32_t(colrow.size()) - 1;
  }
  void add_row(feasoptmap *map, feasoptmap::basiskey key, double b, char s,
               std::initializer_list<std::pair<int32_t, double>> terms) {
    map->rowkey.push_back(key);
    rbeg.push_back(int32_t(rind.size()));
    for (auto [j, v] : terms) {
      rind.push_back(j);
      rval.push_back(v);
    }
    rhs.push_back(b);
    sense.push_back(s);
  }
  void add_row(feasoptmap *map, feasoptmap::basiskey key, double b, char s,
               const std::vector<std::pair<int32_t, double>> &terms) {
    map->rowkey.push_back(key);
    rbeg.push_back(int32_t(rind.size()));
    for (auto [j, v] : terms) {
      rind.push_back(j);
      rval.push_back(v);
    }
    rhs.push_back(b);
    sense.push_back(s);
  }

  // A bound relaxation of column j: a new column r and the row
  // x(j) + r >= lb (lower) or x(j) - r <= ub (upper); the bound is freed.
  // -1 when the bound is infinite (nothing to relax).
  // A semi-continuous or semi-integer column with a positive lower bound
  // keeps 0 as a value: r = lb*z + r2 with the indicator z = 1 -> x = 0,
  // so x = 0 costs nothing and only r2 carries the weight; its lower bound
  // becomes 0.
  int32_t relax_bound(feasoptmap *map, const feasoptsaved &saved, int32_t j, bool lower, char kind, int32_t item) {
    if (lower ? saved.lb[j] <= -kInf : saved.ub[j] >= kInf) return -1;
    const feasoptmap::basiskey key{'c', j};
    // Start: the part of the bound that the start point violates.
    double st = 0.0;
    if (size_t(j) < map->startx.size()) {
      const double v = map->startx[size_t(j)];
      st = lower ? (v > saved.lb[j] ? 0.0 : saved.lb[j] - v) : (v < saved.ub[j] ? 0.0 : v - saved.ub[j]);
    }
    int32_t c = add_col(map, -1, 0.0, kind, item, key, st);
    if (lower) {
      add_row(map, key, saved.lb[j], 'G', {{j, 1.0}, {c, 1.0}});
      const char ct = saved.ctype.empty() ? 'C' : saved.ctype[size_t(j)];
      if (ct == 'S' || ct == 'N') {
        if (saved.lb[j] > 0.0) {
          map->colkind[size_t(c)] = 'G';
          map->colitem[size_t(c)] = j;
          const int32_t z = add_col(map, -1, 0.0, 'G', j, key, 0.0);
          const int32_t r2 = add_col(map, -1, 0.0, kind, item, key, st);
          binary.push_back(z);
          aux.push_back(c), aux.push_back(z);
          add_row(map, key, 0.0, 'E', {{c, 1.0}, {z, -saved.lb[j]}, {r2, -1.0}});
          zeroind.emplace_back(z, j);
          lbzero.push_back(j);
          c = r2;
        }
      } else {
        lbfree.push_back(j);
      }
    } else {
      add_row(map, key, saved.ub[j], 'L', {{j, 1.0}, {c, -1.0}});
      ubfree.push_back(j);
    }
    return c;
  }

  int apply(vntenv *env, vntlp *lp, const feasoptsaved &saved) {
    const int32_t k = int32_t(colrow.size());
    if (k > 0) {
      std::vector<int32_t> beg(k), ind;
      std::vector<double> val, obj(k, 0.0), lb(k, 0.0), ub(k, kInf);
      for (int32_t c = 0; c < k; ++c) {
        beg[c] = int32_t(ind.size());
        if (colrow[c] >= 0) {
          ind.push_back(colrow[c]);
          val.push_back(colcoef[c]);
        }
      }
      if (int st = VNTaddcols(env, lp, k, int(ind.size()), obj.data(), beg.data(), ind.data(), val.data(), lb.data(),
                              ub.data(), nullptr))
        return api(st);
    }
    if (!rhs.empty()) {
      if (int st = VNTaddrows(env, lp, 0, int(rhs.size()), int(rind.size()), rhs.data(), sense.data(), rbeg.data(),
                              rind.data(), rval.data(), nullptr, nullptr))
        return api(st);
    }
    std::vector<int32_t> idx;
    std::vector<char> lu;
    std::vector<double> bd;
    for (int32_t j : lbfree) idx.push_back(j), lu.push_back('L'), bd.push_back(-kInf);
    for (int32_t j : ubfree) idx.push_back(j), lu.push_back('U'), bd.push_back(kInf);
    for (int32_t j : lbzero) idx.push_back(j), lu.push_back('L'), bd.push_back(0.0);
    for (int32_t z : binary) idx.push_back(z), lu.push_back('U'), bd.push_back(1.0);
    if (!idx.empty())
      if (int st = VNTchgbds(env, lp, int(idx.size()), idx.data(), lu.data(), bd.data())) return api(st);
    if (!binary.empty()) {
      std::vector<char> b(binary.size(), 'B');
      if (int st = VNTchgctype(env, lp, int(binary.size()), binary.data(), b.data())) return api(st);
    }
    for (auto [z, j] : zeroind) {
      const int one = j;
      const double coef = 1.0;
      if (int st = VNTaddindconstr(env, lp, z, 0, 1, 0.0, 'E', &one, &coef, nullptr)) return api(st);
    }
    // A relaxation column of an indicator never needs to exceed the largest
    // violation of its linear part over the column bounds: where that is
    // finite it becomes the column's upper bound, so that the search can
    // write the implication with a finite big-M.
    {
      std::vector<int32_t> capidx;
      std::vector<char> caplu;
      std::vector<double> capval;
      for (const term &t : terms) {
        ind_view v{};
        if (t.kind != 'i' || !ind_view_of(lp, t.con, &v)) continue;
        double lo = 0.0, hi = 0.0;
        for (int32_t k = 0; k < v.cnt; ++k) {
          const int32_t j = v.ind[k];
          if (j < 0 || j >= saved.ncols) continue;
          const double a = v.val[k];
          const double l = saved.lb[size_t(j)] <= -kInf ? -HUGE_VAL : saved.lb[size_t(j)];
          const double u = saved.ub[size_t(j)] >= kInf ? HUGE_VAL : saved.ub[size_t(j)];
          if (a > 0)
            lo += a * l, hi += a * u;
          else if (a < 0)
            lo += a * u, hi += a * l;
        }
        const double cap = t.coef > 0 ? v.rhs - lo : hi - v.rhs;
        if (std::isfinite(cap) && cap < 1e9)
          capidx.push_back(t.col), caplu.push_back('U'), capval.push_back(std::fmax(cap, 0.0));
      }
      if (!capidx.empty())
        if (int st = VNTchgbds(env, lp, int(capidx.size()), capidx.data(), caplu.data(), capval.data())) return api(st);
    }
    for (const term &t : terms) {
      if (t.kind == 'i') {
        bool known = false;
        for (auto [i, keep] : saved.indkeep) known = known || i == t.con;
        ind_view v{};
        if (!known && ind_view_of(lp, t.con, &v)) saved.indkeep.emplace_back(t.con, v.cnt);
      }
      const int st = t.kind == 'q' ? qcp_append_linear_terms(env, lp, t.con, 1, &t.col, &t.coef)
                                   : ind_append_terms(env, lp, t.con, 1, &t.col, &t.coef);
      if (st) return st;
    }
    return 0;
  }
};

void map_init(feasoptmap *map, const feasoptsaved &saved) {
  map->colkind.assign(size_t(saved.ncols), 'O');
  map->colrow.assign(size_t(saved.ncols), -1);
  map->colitem.resize(size_t(saved.ncols));
  map->colkey.assign(size_t(saved.ncols), {'n', -1});
  map->rowkey.clear();
  map->colstart.assign(size_t(saved.ncols), 0.0);
  for (size_t j = 0; j < map->startx.size() && j < size_t(saved.ncols); ++j) map->colstart[j] = map->startx[j];
  for (int32_t j = 0; j < saved.ncols; ++j) map->colitem[size_t(j)] = j;
}

double pref_of(const feasoptmap &map, const feasoptprefs &p, int32_t c) {
  const int32_t it = map.colitem[size_t(c)];
  switch (map.colkind[size_t(c)]) {
    case 'L':
    case 'R': return p.rowpref ? p.rowpref[it] : 0.0;
    case 'r': return p.rangepref ? p.rangepref[it] : 0.0;
    case 'l': return p.lbpref ? p.lbpref[it] : 0.0;
    case 'u': return p.ubpref ? p.ubpref[it] : 0.0;
    case 'Q': return p.qcpref ? p.qcpref[it] : 0.0;
    case 'i': return pref_of(map, p, it);
    default: return 0.0;
  }
}

// Sense of quadratic constraint i ('L' or 'G') and of indicator i.
char qc_sense(vntlp *lp, int32_t i) { return lp->qc->records[i]->sense; }
char ind_sense_of(vntlp *lp, int32_t i) {
  ind_view v{};
  return ind_view_of(lp, i, &v) ? v.sense : 'L';
}

// The row-like member of sense sn: two columns (+1, -1) for 'E' and 'R',
// one +1 for 'G', one -1 for 'L'. Rows take the coefficient in the matrix,
// quadratic and indicator constraints in their linear part.
void add_member(vntenv *env, vntlp *lp, relaxbuild &b, feasoptmap *map, char conkind, int32_t idx, char sn, char kl,
                char kr, int32_t it, feasoptmap::basiskey key = {'n', -1}) {
  const bool row = conkind == 'r';
  // An indicator's relaxation starts at the part of its slack at the start
  // point that it covers; a quadratic constraint's at 0.
  const double s = conkind == 'i' && !map->startx.empty() ? ind_slack_at(env, lp, idx, map->startx.data()) : 0.0;
  auto one = [&](double coef, char kind) {
    const double st = conkind == 'i' ? std::fmax(0.0, coef > 0 ? s : -s) : 0.0;
    const int32_t c = b.add_col(map, row ? idx : -1, row ? coef : 0.0, kind, it, key, st);
    if (!row) b.terms.push_back({conkind, idx, c, coef});
  };
  if (sn == 'E' || sn == 'R') {
    one(1.0, kl);
    one(-1.0, kr);
  } else if (sn == 'G') {
    one(1.0, kl);
  } else {
    one(-1.0, kr);
  }
}

// Drops the terms of indicator i from position keep on (the relaxation
// columns the run appended), keeping the reference counts right.
int ind_drop_terms(vntenv *env, vntlp *lp, int32_t i, int32_t keep) {
  gconstrtable *t = genc_table_of(lp);
  if (!t || i < 0 || i >= t->entries[VNT_CON_INDICATOR].count) return 0;
  indconstr *r = static_cast<indconstr *>(t->entries[VNT_CON_INDICATOR].records[i]->data);
  if (r->lin.count <= keep) return 0;
  gclincon removed;
  if (genc_lincon_init(&removed, r->lin.count - keep)) return VNTERR_NO_MEMORY;
  for (int32_t k = keep; k < r->lin.count; ++k) removed.ind[k - keep] = r->lin.ind[k];
  removed.count = r->lin.count - keep;
  genc_count_node_refs(t, &removed, -1);
  genc_lincon_free(&removed);
  r->lin.count = keep;
  prob_invalidate(env, lp, CHANGE_SPECIAL_CONSTRS);
  return 0;
}

}  // namespace

bool feasopt_type_is_mip(int t) { return t == VNTPROB_MILP || t == VNTPROB_MIQP || t == VNTPROB_MIQCP; }

int feasopt_save_model(vntenv *env, vntlp *lp, feasoptsaved *s) {
  s->ncols = VNTgetnumcols(env, lp);
  s->nrows = VNTgetnumrows(env, lp);
  s->objsen = VNTgetobjsen(env, lp);
  s->type = VNTgetprobtype(env, lp);
  s->nind = VNTgetnumindconstrs(env, lp);
  s->nqc = VNTgetnumqconstrs(env, lp);
  const size_t n = size_t(s->ncols), m = size_t(s->nrows);
  s->lb.resize(n), s->ub.resize(n), s->obj.resize(n);
  s->rhs.resize(m), s->rng.resize(m), s->sense.resize(m);
  if (int st = VNTgetobjoffset(env, lp, &s->offset)) return api(st);
  if (n > 0) {
    if (int st = VNTgetlb(env, lp, s->lb.data(), 0, s->ncols - 1)) return api(st);
    if (int st = VNTgetub(env, lp, s->ub.data(), 0, s->ncols - 1)) return api(st);
    if (int st = VNTgetobj(env, lp, s->obj.data(), 0, s->ncols - 1)) return api(st);
    if (feasopt_type_is_mip(s->type)) {
      s->ctype.resize(n);
      if (int st = VNTgetctype(env, lp, s->ctype.data(), 0, s->ncols - 1)) return api(st);
    }
    const int qnz = VNTgetnumqpnz(env, lp);
    if (qnz > 0) {
      s->hasq = true;
      s->qbeg.resize(n), s->qcnt.resize(n), s->qind.resize(size_t(qnz)), s->qval.resize(size_t(qnz));
      int nz = 0, surplus = 0;
      if (int st = VNTgetquad(env, lp, &nz, s->qbeg.data(), s->qind.data(), s->qval.data(), qnz, &surplus, 0,
                              s->ncols - 1))
        return api(st);
      for (size_t j = 0; j < n; ++j) s->qcnt[j] = (j + 1 < n ? s->qbeg[j + 1] : nz) - s->qbeg[j];
    }
  }
  if (m > 0) {
    if (int st = VNTgetrhs(env, lp, s->rhs.data(), 0, s->nrows - 1)) return api(st);
    if (int st = VNTgetsense(env, lp, s->sense.data(), 0, s->nrows - 1)) return api(st);
    // Range values exist only when some row is ranged.
    bool ranged = false;
    for (char c : s->sense) ranged = ranged || c == 'R';
    if (ranged)
      if (int st = VNTgetrngval(env, lp, s->rng.data(), 0, s->nrows - 1)) return api(st);
  }
  return 0;
}

int feasopt_restore_objective(vntenv *env, vntlp *lp, const feasoptsaved &s) {
  const int n = VNTgetnumcols(env, lp);
  std::vector<int32_t> idx(size_t(n > 0 ? n : 0));
  std::vector<double> val(idx.size(), 0.0);
  for (int j = 0; j < n; ++j) {
    idx[size_t(j)] = j;
    if (j < s.ncols) val[size_t(j)] = s.obj[size_t(j)];
  }
  if (int st = VNTchgobjsen(env, lp, s.objsen)) return api(st);
  if (n > 0)
    if (int st = VNTchgobj(env, lp, n, idx.data(), val.data())) return api(st);
  // The quadratic part: cleared (a QP or MIQP of the run loses its type),
  // then the saved one put back.
  int type = VNTgetprobtype(env, lp);
  if (VNTgetnumqpnz(env, lp) > 0 || type == VNTPROB_QP || type == VNTPROB_MIQP) {
    if (type == VNTPROB_QP || type == VNTPROB_MIQP) {
      if (int st = VNTchgprobtype(env, lp, type == VNTPROB_QP ? VNTPROB_LP : VNTPROB_MILP)) return api(st);
    } else {
      std::vector<int32_t> beg(size_t(n), 0), cnt(size_t(n), 0), ind(1, 0);
      std::vector<double> qv(1, 0.0);
      if (int st = VNTcopyquad(env, lp, beg.data(), cnt.data(), ind.data(), qv.data())) return api(st);
    }
  }
  if (s.hasq) {
    type = VNTgetprobtype(env, lp);
    if (type == VNTPROB_LP || type == VNTPROB_MILP)
      if (int st = VNTchgprobtype(env, lp, type == VNTPROB_LP ? VNTPROB_QP : VNTPROB_MIQP)) return api(st);
    const int32_t nz = int32_t(s.qind.size());
    std::vector<int32_t> beg(size_t(n), nz), cnt(size_t(n), 0);
    for (int32_t j = 0; j < s.ncols && j < n; ++j)
      beg[size_t(j)] = s.qbeg[size_t(j)], cnt[size_t(j)] = s.qcnt[size_t(j)];
    if (int st = VNTcopyquad(env, lp, beg.data(), cnt.data(), s.qind.data(), s.qval.data())) return api(st);
  }
  lp->lpdata->objoffset = s.offset;
  return 0;
}

int feasopt_restore_model(vntenv *env, vntlp *lp, const feasoptsaved &s) {
  const int kept = lp->status;
  // The relaxation terms go first: an indicator constraint that refers to a
  // deleted column would be deleted with it.
  for (auto [i, keep] : s.indkeep)
    if (int st = ind_drop_terms(env, lp, i, keep)) return st;
  s.indkeep.clear();
  const int nind = VNTgetnumindconstrs(env, lp);
  if (nind > s.nind)
    if (int st = VNTdelindconstrs(env, lp, s.nind, nind - 1)) return api(st);
  const int m = VNTgetnumrows(env, lp), n = VNTgetnumcols(env, lp);
  if (m > s.nrows)
    if (int st = VNTdelrows(env, lp, s.nrows, m - 1)) return api(st);
  if (n > s.ncols)
    if (int st = VNTdelcols(env, lp, s.ncols, n - 1)) return api(st);
  if (int st = feasopt_restore_objective(env, lp, s)) return st;
  if (VNTgetprobtype(env, lp) != s.type)
    if (int st = VNTchgprobtype(env, lp, s.type)) return api(st);
  if (s.nrows > 0) {
    std::vector<int32_t> rows(size_t(s.nrows));
    for (int32_t i = 0; i < s.nrows; ++i) rows[size_t(i)] = i;
    if (int st = VNTchgsense(env, lp, s.nrows, rows.data(), s.sense.data())) return api(st);
    if (int st = VNTchgrhs(env, lp, s.nrows, rows.data(), s.rhs.data())) return api(st);
    std::vector<int32_t> ranged;
    std::vector<double> rng;
    for (int32_t i = 0; i < s.nrows; ++i)
      if (s.sense[size_t(i)] == 'R') ranged.push_back(i), rng.push_back(s.rng[size_t(i)]);
    if (!ranged.empty())
      if (int st = VNTchgrngval(env, lp, int(ranged.size()), ranged.data(), rng.data())) return api(st);
  }
  if (s.ncols > 0) {
    std::vector<int32_t> idx;
    std::vector<char> lu;
    std::vector<double> bd;
    for (int32_t j = 0; j < s.ncols; ++j) {
      idx.push_back(j), lu.push_back('L'), bd.push_back(s.lb[size_t(j)]);
      idx.push_back(j), lu.push_back('U'), bd.push_back(s.ub[size_t(j)]);
    }
    if (int st = VNTchgbds(env, lp, int(idx.size()), idx.data(), lu.data(), bd.data())) return api(st);
  }
  lp->status = kept;
  return 0;
}

double feasopt_weight_max(vntlp *, const feasoptsaved &s, const feasoptprefs *p, const feasoptgroups *g) {
  double w = 0.0;
  auto over = [&w](const double *v, int64_t cnt) {
    if (!v) return;
    for (int64_t i = 0; i < cnt; ++i)
      if (v[i] > 0.0) w = std::fmax(w, 1.0 / v[i]);
  };
  if (p) {
    over(p->rowpref, s.nrows);
    over(p->rangepref, s.nrows);
    over(p->lbpref, s.ncols);
    over(p->ubpref, s.ncols);
    // Quadratic constraints count too: a cheap relaxation of one must not
    // let a point that still violates it pass the unrelaxed test.
    over(p->qcpref, s.nqc);
  }
  if (g && g->grouppref) {
    for (int32_t k = 0; k < g->groupcount; ++k) {
      const double q = g->grouppref[k];
      if (q == 0.0)
        w = HUGE_VAL;
      else if (q > 0.0)
        w = std::fmax(w, 1.0 / q);
    }
  }
  return w;
}

int feasopt_build_elements(vntenv *env, vntlp *lp, const feasoptsaved &s, const feasoptprefs &p, feasoptmap *map) {
  map_init(map, s);
  relaxbuild b;
  b.n0 = s.ncols;
  for (int32_t i = 0; i < s.nrows; ++i) {
    if (!positive(p.rowpref, i)) continue;
    switch (s.sense[size_t(i)]) {
      case 'L': b.add_col(map, i, -1.0, 'R', i); break;
      case 'G': b.add_col(map, i, 1.0, 'L', i); break;
      case 'E':
        b.add_col(map, i, 1.0, 'L', i);
        b.add_col(map, i, -1.0, 'R', i);
        break;
      default:
        if (s.rng[size_t(i)] >= 0.0)
          b.add_col(map, i, 1.0, 'L', i);
        else
          b.add_col(map, i, -1.0, 'R', i);
        break;
    }
  }
  for (int32_t i = 0; i < s.nrows; ++i)
    if (s.sense[size_t(i)] == 'R' && positive(p.rangepref, i))
      b.add_col(map, i, s.rng[size_t(i)] < 0.0 ? 1.0 : -1.0, 'r', i);
  for (int32_t j = 0; j < s.ncols; ++j)
    if (positive(p.lbpref, j)) b.relax_bound(map, s, j, true, 'l', j);
  for (int32_t j = 0; j < s.ncols; ++j)
    if (positive(p.ubpref, j)) b.relax_bound(map, s, j, false, 'u', j);
  for (int32_t q = 0; q < s.nqc; ++q)
    if (positive(p.qcpref, q)) add_member(env, lp, b, map, 'q', q, qc_sense(lp, q), 'Q', 'Q', q);
  return b.apply(env, lp, s);
}

int feasopt_build_groups(vntenv *env, vntlp *lp, const feasoptsaved &s, const feasoptgroups &g, feasoptmap *map) {
  map_init(map, s);
  map->groupcol.assign(size_t(g.groupcount > 0 ? g.groupcount : 0), -1);
  relaxbuild b;
  b.n0 = s.ncols;
  for (int32_t k = g.groupcount - 1; k >= 0; --k) {
    if (!(g.grouppref[k] > 0.0)) continue;
    const int64_t beg = g.groupbegin[k], end = k + 1 < g.groupcount ? g.groupbegin[k + 1] : g.membercount;
    const bool several = end - beg >= 2;
    const int32_t first = b.n0 + int32_t(b.colrow.size());
    for (int64_t e = beg; e < end; ++e) {
      const int kind = g.memberkind ? g.memberkind[e] : 3;
      const int32_t idx = g.memberindex[e];
      if (kind == 1 || kind == 2) {
        b.relax_bound(map, s, idx, kind == 1, several ? 'G' : (kind == 1 ? 'l' : 'u'), several ? k : idx);
        continue;
      }
      const int32_t it = several ? k : idx;
      // Quadratic and indicator constraints have no status in the basis:
      // a basic relaxation column of one goes to the group's other members.
      const feasoptmap::basiskey gk{several ? 'g' : 'n', several ? k : -1};
      if (kind == VNT_CON_QUADRATIC) {
        add_member(env, lp, b, map, 'q', idx, qc_sense(lp, idx), several ? 'G' : 'Q', several ? 'G' : 'Q', it, gk);
      } else if (kind == VNT_CON_INDICATOR) {
        add_member(env, lp, b, map, 'i', idx, ind_sense_of(lp, idx), several ? 'G' : 'L', several ? 'G' : 'R', it, gk);
      } else {
        add_member(env, lp, b, map, 'r', idx, s.sense[size_t(idx)], several ? 'G' : 'L', several ? 'G' : 'R', it);
      }
    }
    const int32_t last = b.n0 + int32_t(b.colrow.size()) - 1;
    std::vector<std::pair<int32_t, double>> terms;
    for (int32_t c = first; c <= last; ++c)
      if (std::find(b.aux.begin(), b.aux.end(), c) == b.aux.end()) terms.emplace_back(c, 1.0);
    if (terms.size() >= 2) {
      double sum = 0.0;
      for (const auto &t : terms) sum += map->colstart[size_t(t.first)];
      const int32_t gc = b.add_col(map, -1, 0.0, 'G', k, {'g', k}, sum);
      terms.emplace_back(gc, -1.0);
      b.add_row(map, {'g', k}, 0.0, 'E', terms);
      map->groupcol[size_t(k)] = gc;
    } else if (terms.size() == 1) {
      map->groupcol[size_t(k)] = terms[0].first;
    }
  }
  return b.apply(env, lp, s);
}

int feasopt_build_counting(vntenv *env, vntlp *lp, const feasoptsaved &s, const feasoptgroups *g, feasoptmap *map) {
  const int type = VNTgetprobtype(env, lp);
  int to = type;
  if (type == VNTPROB_LP)
    to = VNTPROB_MILP;
  else if (type == VNTPROB_QP)
    to = VNTPROB_MIQP;
  else if (type == VNTPROB_QCP)
    to = VNTPROB_MIQCP;
  else if (!feasopt_type_is_mip(type))
    return VNTERR_BAD_PROB_TYPE;
  if (to != type)
    if (int st = VNTchgprobtype(env, lp, to)) return api(st);
  std::vector<int32_t> watched;
  if (g) {
    for (int32_t k = 0; k < g->groupcount; ++k)
      if (g->grouppref[k] > 0.0 && map->groupcol[size_t(k)] >= 0) watched.push_back(map->groupcol[size_t(k)]);
  } else {
    for (int32_t j = s.ncols; j < int32_t(map->colkind.size()); ++j) watched.push_back(j);
  }
  if (watched.empty()) return 0;
  // A relaxation column of a row never needs to exceed the row's largest
  // violation over the column bounds: where that is finite it becomes the
  // column's upper bound, which gives the indicator's search a finite
  // big-M (the measure is unchanged: a relaxation beyond it is never
  // cheaper).
  {
    std::vector<double> lo(size_t(s.nrows), 0.0), hi(size_t(s.nrows), 0.0);
    const int m = s.nrows;
    // A column of the caller's also has entries in the rows the bound
    // relaxations added: its whole column is read, not only the first m.
    std::vector<int> ind(1);
    std::vector<double> val(1);
    for (int32_t j = 0; j < s.ncols && m > 0; ++j) {
      int nz = 0, beg = 0, surplus = 0;
      VNTgetcols(env, lp, &nz, &beg, nullptr, nullptr, 0, &surplus, j, j);
      const int space = std::max(-surplus, 1);
      ind.resize(size_t(space));
      val.resize(size_t(space));
      if (int st = VNTgetcols(env, lp, &nz, &beg, ind.data(), val.data(), space, &surplus, j, j)) return api(st);
      for (int k2 = 0; k2 < nz; ++k2) {
        const int i = ind[size_t(k2)];
        if (i >= m) continue;
        const double a = val[size_t(k2)];
        const double l = s.lb[size_t(j)] <= -kInf ? -HUGE_VAL : s.lb[size_t(j)];
        const double u = s.ub[size_t(j)] >= kInf ? HUGE_VAL : s.ub[size_t(j)];
        if (a > 0)
          lo[size_t(i)] += a * l, hi[size_t(i)] += a * u;
        else
          lo[size_t(i)] += a * u, hi[size_t(i)] += a * l;
      }
    }
    std::vector<int32_t> capidx;
    std::vector<char> caplu;
    std::vector<double> capval;
    for (int32_t w : watched) {
      const int32_t i = map->colrow[size_t(w)];
      const char kind = map->colkind[size_t(w)];
      if (i < 0 || i >= m || (kind != 'L' && kind != 'R')) continue;
      std::vector<double> rhs(1);
      if (int st = VNTgetrhs(env, lp, rhs.data(), i, i)) return api(st);
      // +1 column: lets the activity fall below b; -1: rise above it.
      const double cap = kind == 'L' ? rhs[0] - lo[size_t(i)] : hi[size_t(i)] - rhs[0];
      if (std::isfinite(cap) && cap < 1e9)
        capidx.push_back(w), caplu.push_back('U'), capval.push_back(std::fmax(cap, 0.0));
    }
    if (!capidx.empty())
      if (int st = VNTchgbds(env, lp, int(capidx.size()), capidx.data(), caplu.data(), capval.data())) return api(st);
  }
  // A binary starts at 1 when its column's start value is clearly positive:
  // beyond 10 EPRHS and beyond 1e-10 of the largest start of a watched column.
  double eprhs = 1e-6, tiny = 0.0;
  VNTgetdblparam(env, VNT_PARAM_EPRHS, &eprhs);
  for (int32_t w : watched) tiny = std::fmax(tiny, 1e-10 * std::fabs(map->colstart[size_t(w)]));
  const int k = int(watched.size());
  const int32_t b0 = int32_t(map->colkind.size());
  std::vector<double> zero(size_t(k), 0.0), one(size_t(k), 1.0);
  std::vector<char> ct(size_t(k), 'B');
  if (int st = VNTnewcols(env, lp, k, zero.data(), zero.data(), one.data(), ct.data(), nullptr)) return api(st);
  for (int c = 0; c < k; ++c) {
    const int w = watched[size_t(c)];
    const double coef = 1.0;
    if (int st = VNTaddindconstr(env, lp, b0 + c, 1, 1, 0.0, 'L', &w, &coef, nullptr)) return api(st);
    map->colkind.push_back('i');
    map->colitem.push_back(w);
    map->colrow.push_back(-1);
    map->colkey.push_back({'n', -1});
    const double ws = map->colstart[size_t(w)];
    map->colstart.push_back(ws > 10.0 * eprhs && ws > tiny ? 1.0 : 0.0);
  }
  if (g)
    for (int32_t kk = 0, c = 0; kk < g->groupcount; ++kk)
      if (g->grouppref[kk] > 0.0 && map->groupcol[size_t(kk)] >= 0) map->groupcol[size_t(kk)] = b0 + c++;
  return 0;
}

int feasopt_set_phase1_objective(vntenv *env, vntlp *lp, int mode, const feasoptsaved &s, const feasoptprefs *p,
                                 const feasoptgroups *g, const feasoptmap &map) {
  const int32_t n = int32_t(map.colkind.size());
  const bool counting = mode == 2 || mode == 3, squared = mode == 4 || mode == 5;
  std::vector<int32_t> idx(static_cast<size_t>(n));
  std::vector<double> val(static_cast<size_t>(n), 0.0);
  for (int32_t j = 0; j < n; ++j) idx[size_t(j)] = j;
  if (p) {
    for (int32_t j = s.ncols; j < n; ++j) {
      if (counting != (map.colkind[size_t(j)] == 'i')) continue;
      const double q = pref_of(map, *p, j);
      if (q > 0.0) val[size_t(j)] = 1.0 / q;
    }
  }
  if (g) {
    for (int32_t k = 0; k < g->groupcount; ++k) {
      const int32_t c = map.groupcol[size_t(k)];
      if (c >= 0) val[size_t(c)] = 1.0 / g->grouppref[k];
    }
  }
  if (int st = VNTchgobjsen(env, lp, VNT_MIN)) return api(st);
  const int type = VNTgetprobtype(env, lp);
  if (squared) {
    if (type == VNTPROB_LP || type == VNTPROB_MILP)
      if (int st = VNTchgprobtype(env, lp, type == VNTPROB_LP ? VNTPROB_QP : VNTPROB_MIQP)) return api(st);
    for (double &v : val) v *= 2.0;
    if (int st = VNTcopyqpsep(env, lp, val.data())) return api(st);
    std::fill(val.begin(), val.end(), 0.0);
  } else if (VNTgetnumqpnz(env, lp) > 0 || type == VNTPROB_QP || type == VNTPROB_MIQP) {
    if (type == VNTPROB_QP || type == VNTPROB_MIQP) {
      if (int st = VNTchgprobtype(env, lp, type == VNTPROB_QP ? VNTPROB_LP : VNTPROB_MILP)) return api(st);
    } else {
      std::vector<double> zero(size_t(n), 0.0);
      if (int st = VNTcopyqpsep(env, lp, zero.data())) return api(st);
    }
  }
  if (n > 0)
    if (int st = VNTchgobj(env, lp, n, idx.data(), val.data())) return api(st);
  lp->lpdata->objoffset = 0.0;
  return 0;
}
