// The FeasOpt relaxation model: saving what the relaxation changes, building
// the relaxation columns and rows of the element and group forms, the
// phase-one objective, and the restoration. Everything goes through the
// public modification API, so the problem's own invariants (range columns,
// names, invalidation of derived records) are kept by the usual code paths.
#include <cmath>
#include <vector>

#include "problem/prob_lp.h"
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

  int32_t add_col(feasoptmap *map, int32_t row, double coef, char kind, int32_t item) {
    colrow.push_back(row);
    colcoef.push_back(coef);
    map->colkind.push_back(kind);
    map->colitem.push_back(item);
    return n0 + int32_t(colrow.size()) - 1;
  }
  void add_row(double b, char s, std::initializer_list<std::pair<int32_t, double>> terms) {
    rbeg.push_back(int32_t(rind.size()));
    for (auto [j, v] : terms) {
      rind.push_back(j);
      rval.push_back(v);
    }
    rhs.push_back(b);
    sense.push_back(s);
  }
  void add_row(double b, char s, const std::vector<std::pair<int32_t, double>> &terms) {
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
  int32_t relax_bound(feasoptmap *map, const feasoptsaved &saved, int32_t j, bool lower, char kind, int32_t item) {
    if (lower ? saved.lb[j] <= -kInf : saved.ub[j] >= kInf) return -1;
    int32_t c = add_col(map, -1, 0.0, kind, item);
    if (lower) {
      add_row(saved.lb[j], 'G', {{j, 1.0}, {c, 1.0}});
      lbfree.push_back(j);
    } else {
      add_row(saved.ub[j], 'L', {{j, 1.0}, {c, -1.0}});
      ubfree.push_back(j);
    }
    return c;
  }

  int apply(vntenv *env, vntlp *lp) {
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
      if (int st = VNTaddcols(env, lp, k, int(ind.size()), obj.data(), beg.data(), ind.data(), val.data(),
                              lb.data(), ub.data(), nullptr))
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
    if (!idx.empty())
      if (int st = VNTchgbds(env, lp, int(idx.size()), idx.data(), lu.data(), bd.data())) return api(st);
    return 0;
  }
};

void map_init(feasoptmap *map, const feasoptsaved &saved) {
  map->colkind.assign(size_t(saved.ncols), 'O');
  map->colitem.resize(size_t(saved.ncols));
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
    default: return 0.0;
  }
}

}  // namespace

int feasopt_save_model(vntenv *env, vntlp *lp, feasoptsaved *s) {
  s->ncols = VNTgetnumcols(env, lp);
  s->nrows = VNTgetnumrows(env, lp);
  s->objsen = VNTgetobjsen(env, lp);
  const size_t n = size_t(s->ncols), m = size_t(s->nrows);
  s->lb.resize(n), s->ub.resize(n), s->obj.resize(n);
  s->rhs.resize(m), s->rng.resize(m), s->sense.resize(m);
  if (int st = VNTgetobjoffset(env, lp, &s->offset)) return api(st);
  if (n > 0) {
    if (int st = VNTgetlb(env, lp, s->lb.data(), 0, s->ncols - 1)) return api(st);
    if (int st = VNTgetub(env, lp, s->ub.data(), 0, s->ncols - 1)) return api(st);
    if (int st = VNTgetobj(env, lp, s->obj.data(), 0, s->ncols - 1)) return api(st);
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
  lp->lpdata->objoffset = s.offset;
  return 0;
}

int feasopt_restore_model(vntenv *env, vntlp *lp, const feasoptsaved &s) {
  const int kept = lp->status;
  const int m = VNTgetnumrows(env, lp), n = VNTgetnumcols(env, lp);
  if (m > s.nrows)
    if (int st = VNTdelrows(env, lp, s.nrows, m - 1)) return api(st);
  if (n > s.ncols)
    if (int st = VNTdelcols(env, lp, s.ncols, n - 1)) return api(st);
  if (int st = feasopt_restore_objective(env, lp, s)) return st;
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
  }
  if (g && g->grouppref) {
    for (int32_t k = 0; k < g->groupcount; ++k) {
      const double q = g->grouppref[k];
      if (q == 0.0) w = HUGE_VAL;
      else if (q > 0.0) w = std::fmax(w, 1.0 / q);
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
        if (s.rng[size_t(i)] >= 0.0) b.add_col(map, i, 1.0, 'L', i);
        else b.add_col(map, i, -1.0, 'R', i);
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
  return b.apply(env, lp);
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
      const char sn = s.sense[size_t(idx)];
      const char kl = several ? 'G' : 'L', kr = several ? 'G' : 'R';
      const int32_t it = several ? k : idx;
      if (sn == 'E' || sn == 'R') {
        b.add_col(map, idx, 1.0, kl, it);
        b.add_col(map, idx, -1.0, kr, it);
      } else if (sn == 'G') {
        b.add_col(map, idx, 1.0, kl, it);
      } else {
        b.add_col(map, idx, -1.0, kr, it);
      }
    }
    const int32_t last = b.n0 + int32_t(b.colrow.size()) - 1;
    if (last > first) {
      const int32_t gc = b.add_col(map, -1, 0.0, 'G', k);
      std::vector<std::pair<int32_t, double>> terms;
      for (int32_t c = first; c <= last; ++c) terms.emplace_back(c, 1.0);
      terms.emplace_back(gc, -1.0);
      b.add_row(0.0, 'E', terms);
      map->groupcol[size_t(k)] = gc;
    } else if (last == first) {
      map->groupcol[size_t(k)] = first;
    }
  }
  return b.apply(env, lp);
}

int feasopt_set_phase1_objective(vntenv *env, vntlp *lp, const feasoptsaved &s, const feasoptprefs *p,
                                 const feasoptgroups *g, const feasoptmap &map) {
  const int32_t n = int32_t(map.colkind.size());
  std::vector<int32_t> idx(static_cast<size_t>(n));
  std::vector<double> val(static_cast<size_t>(n), 0.0);
  for (int32_t j = 0; j < n; ++j) idx[size_t(j)] = j;
  if (p) {
    for (int32_t j = s.ncols; j < n; ++j) {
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
  if (n > 0)
    if (int st = VNTchgobj(env, lp, n, idx.data(), val.data())) return api(st);
  lp->lpdata->objoffset = 0.0;
  return 0;
}
