// Permutation detection (see symm_detect.h): the coloured graph, the
// search, the group-size line, the structures and their exact checks.
#include "symm/symm_detect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <unordered_map>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mip/mip_data.h"
#include "mip/mip_road.h"
#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "symm/symm_orbitfix.h"
#include "symm/symm_patterns.h"
#include "symm/symm_record.h"
#include "symm/symm_search.h"
#include "vanto/vanto.h"

namespace {

// Unscaled copy of the data detection reads (structural columns only).
struct probview {
  int32_t n = 0, m = 0;
  std::vector<double> obj, lb, ub, rhs, rng;
  std::vector<char> sense, ctype;
  std::vector<int64_t> beg;  // column starts
  std::vector<int32_t> ind;
  std::vector<double> val;
  // row-wise copy
  std::vector<int64_t> rbeg;
  std::vector<int32_t> rind;
  std::vector<double> rval;
  // SOS sets: type and members in weight order, and the sets of each column
  std::vector<char> sostype;
  std::vector<int64_t> sosbeg{0};
  std::vector<int32_t> sosind;
  std::vector<int64_t> colsosbeg;
  std::vector<int32_t> colsos;
  int32_t nsos() const { return int32_t(sostype.size()); }
};

void build_view(const vntlp *lp, probview *v) {
  const lpdata *d = lp->lpdata;
  const bool scaled = prob_is_scaled(lp);
  const double *r = d->rowscale, *c = d->colscale;
  v->n = d->ncols;
  v->m = d->nrows;
  v->obj.resize(size_t(v->n));
  v->lb.resize(size_t(v->n));
  v->ub.resize(size_t(v->n));
  v->ctype.resize(size_t(v->n));
  v->beg.assign(size_t(v->n) + 1, 0);
  for (int32_t j = 0; j < v->n; ++j) {
    const double cj = scaled ? c[j] : 1.0;
    v->obj[size_t(j)] = d->obj[j] * cj;
    v->lb[size_t(j)] = d->lb[j] > -1e20 ? d->lb[j] / cj : d->lb[j];
    v->ub[size_t(j)] = d->ub[j] < 1e20 ? d->ub[j] / cj : d->ub[j];
    v->ctype[size_t(j)] = d->ctype ? d->ctype[j] : 'C';
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
      v->ind.push_back(d->matind[p]);
      v->val.push_back(scaled ? d->matval[p] * r[d->matind[p]] * cj : d->matval[p]);
    }
    v->beg[size_t(j) + 1] = int64_t(v->ind.size());
  }
  v->rhs.resize(size_t(v->m));
  v->rng.assign(size_t(v->m), 0.0);
  v->sense.resize(size_t(v->m));
  for (int32_t i = 0; i < v->m; ++i) {
    v->rhs[size_t(i)] = d->rhs[i] * (scaled ? r[i] : 1.0);
    v->sense[size_t(i)] = d->sense[i];
    if (d->rngval && d->sense[i] == 'R') v->rng[size_t(i)] = d->rngval[i] * (scaled ? r[i] : 1.0);
  }
  v->rbeg.assign(size_t(v->m) + 1, 0);
  for (int32_t row : v->ind) ++v->rbeg[size_t(row) + 1];
  for (int32_t i = 0; i < v->m; ++i) v->rbeg[size_t(i) + 1] += v->rbeg[size_t(i)];
  v->rind.resize(v->ind.size());
  v->rval.resize(v->ind.size());
  std::vector<int64_t> fill(v->rbeg.begin(), v->rbeg.end() - 1);
  for (int32_t j = 0; j < v->n; ++j)
    for (int64_t p = v->beg[size_t(j)]; p < v->beg[size_t(j) + 1]; ++p) {
      const int64_t q = fill[size_t(v->ind[size_t(p)])]++;
      v->rind[size_t(q)] = j;
      v->rval[size_t(q)] = v->val[size_t(p)];
    }
  if (const sosdata *sos = d->sos; sos && sos->count > 0) {
    for (int32_t k = 0; k < sos->count; ++k) {
      v->sostype.push_back(sos->types[k]);
      for (int64_t q = sos->beg[k]; q < sos->beg[k + 1]; ++q)
        if (sos->ind[q] >= 0 && sos->ind[q] < v->n) v->sosind.push_back(sos->ind[q]);
      v->sosbeg.push_back(int64_t(v->sosind.size()));
    }
  }
  v->colsosbeg.assign(size_t(v->n) + 1, 0);
  for (int32_t j : v->sosind) ++v->colsosbeg[size_t(j) + 1];
  for (int32_t j = 0; j < v->n; ++j) v->colsosbeg[size_t(j) + 1] += v->colsosbeg[size_t(j)];
  v->colsos.resize(v->sosind.size());
  std::vector<int64_t> sfill(v->colsosbeg.begin(), v->colsosbeg.end() - 1);
  for (int32_t k = 0; k < v->nsos(); ++k)
    for (int64_t q = v->sosbeg[size_t(k)]; q < v->sosbeg[size_t(k) + 1]; ++q)
      v->colsos[size_t(sfill[size_t(v->sosind[size_t(q)])]++)] = k;
}

// Colours by groups of a sorted key: a new group starts when a value
// differs from the group's first value by more than 1e-10.
template <class Key> void group_sorted(std::vector<int64_t> &order, Key key, std::vector<int64_t> &group) {
  std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) { return key(a) < key(b); });
  int64_t g = -1;
  double first = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    const double x = key(order[k]);
    if (k == 0 || x - first > 1e-10) {
      ++g;
      first = x;
    }
    group[size_t(order[k])] = g;
  }
}

struct graph {
  int64_t nv = 0;
  std::vector<int64_t> colour;
  std::vector<int64_t> edges;
  int64_t ncolours = 0;
};

int type_offset(char t) { return t == 'C' ? 0 : t == 'B' ? 1 : t == 'I' ? 2 : 3; }
int sense_offset(char s) { return s == 'E' ? 0 : s == 'L' ? 1 : 2; }

void build_graph(bool memoryemphasis, const probview &v, graph *g, detclock *clock) {
  const int32_t n = v.n, m = v.m, ns = v.nsos();
  bool simple = ns == 0;
  double first = 0;
  bool have = false;
  for (double a : v.val) {
    if (!simple) break;
    if (!have) {
      first = a;
      have = true;
    } else if (std::fabs(a - first) > 1e-10) {
      simple = false;
      break;
    }
  }
  // Column colours: objective groups x {C, B, I, other}.
  std::vector<int64_t> order(static_cast<size_t>(n)), grp(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) order[size_t(j)] = j;
  group_sorted(
      order, [&](int64_t j) { return v.obj[size_t(j)]; }, grp);
  int64_t ncolgroups = 0;
  for (int64_t x : grp) ncolgroups = std::max(ncolgroups, x + 1);
  g->colour.assign(size_t(n) + size_t(m) + size_t(ns), 0);
  for (int32_t j = 0; j < n; ++j) g->colour[size_t(j)] = 4 * grp[size_t(j)] + type_offset(v.ctype[size_t(j)]);
  int64_t next = 4 * ncolgroups;
  // Columns, rows, SOS sets, then value vertices.
  g->nv = int64_t(n) + m + ns;
  std::vector<double> valvert;  // value of each value vertex
  if (simple) {
    for (int32_t j = 0; j < n; ++j)
      for (int64_t p = v.beg[size_t(j)]; p < v.beg[size_t(j) + 1]; ++p) {
        g->edges.push_back(j);
        g->edges.push_back(int64_t(n) + v.ind[size_t(p)]);
      }
  } else {
    const bool bycols = ns == 0 && (n < m || memoryemphasis);
    const int32_t nlines = bycols ? n : m;
    const std::vector<int64_t> &lb = bycols ? v.beg : v.rbeg;
    const std::vector<int32_t> &li = bycols ? v.ind : v.rind;
    const std::vector<double> &lv = bycols ? v.val : v.rval;
    std::vector<int64_t> ent;
    for (int32_t l = 0; l < nlines; ++l) {
      const int64_t b = lb[size_t(l)], e = lb[size_t(l) + 1];
      if (b == e) continue;
      ent.clear();
      for (int64_t p = b; p < e; ++p) ent.push_back(p);
      std::stable_sort(ent.begin(), ent.end(), [&](int64_t a, int64_t c) { return lv[size_t(a)] < lv[size_t(c)]; });
      const int64_t linev = bycols ? l : int64_t(n) + l;
      double start = 0;
      int64_t cur = -1;
      for (int64_t p : ent) {
        if (cur < 0 || lv[size_t(p)] - start > 1e-10) {
          start = lv[size_t(p)];
          cur = g->nv + int64_t(valvert.size());
          valvert.push_back(start);
          g->edges.push_back(linev);
          g->edges.push_back(cur);
        }
        const int64_t other = bycols ? int64_t(n) + li[size_t(p)] : li[size_t(p)];
        g->edges.push_back(other);
        g->edges.push_back(cur);
      }
    }
    // SOS sets: a value vertex 1 between a set of type 1 and all its
    // members; for type 2 a value vertex p between the set and its member
    // at position p, so that images keep the order of the members.
    for (int32_t k = 0; k < ns; ++k) {
      const int64_t setv = int64_t(n) + m + k;
      int64_t cur = -1;
      for (int64_t q = v.sosbeg[size_t(k)]; q < v.sosbeg[size_t(k) + 1]; ++q) {
        if (v.sostype[size_t(k)] == '2' || cur < 0) {
          cur = g->nv + int64_t(valvert.size());
          valvert.push_back(v.sostype[size_t(k)] == '2' ? double(q - v.sosbeg[size_t(k)] + 1) : 1.0);
          g->edges.push_back(setv);
          g->edges.push_back(cur);
        }
        g->edges.push_back(v.sosind[size_t(q)]);
        g->edges.push_back(cur);
      }
    }
    // Value vertices: one colour per value group.
    const size_t nval = valvert.size();
    std::vector<int64_t> vo(nval), vg(nval);
    for (size_t k = 0; k < nval; ++k) vo[k] = int64_t(k);
    group_sorted(
        vo, [&](int64_t k) { return valvert[size_t(k)]; }, vg);
    int64_t nvg = 0;
    for (int64_t x : vg) nvg = std::max(nvg, x + 1);
    g->colour.resize(size_t(g->nv) + nval);
    for (size_t k = 0; k < nval; ++k) g->colour[size_t(g->nv) + k] = next + vg[k];
    next += nvg;
  }
  // Row colours: right-hand-side groups x {E, L, other}; ranged rows also
  // by their range.
  std::vector<int64_t> ro(static_cast<size_t>(m)), rg(static_cast<size_t>(m));
  for (int32_t i = 0; i < m; ++i) ro[size_t(i)] = i;
  group_sorted(
      ro, [&](int64_t i) { return v.rhs[size_t(i)]; }, rg);
  std::vector<int64_t> rr(static_cast<size_t>(m)), rgr(static_cast<size_t>(m));
  for (int32_t i = 0; i < m; ++i) rr[size_t(i)] = i;
  group_sorted(
      rr, [&](int64_t i) { return v.rng[size_t(i)]; }, rgr);
  int64_t nrg = 0, nrr = 0;
  for (int64_t x : rg) nrg = std::max(nrg, x + 1);
  for (int64_t x : rgr) nrr = std::max(nrr, x + 1);
  for (int32_t i = 0; i < m; ++i)
    g->colour[size_t(n) + size_t(i)] = next + 3 * (rg[size_t(i)] * nrr + rgr[size_t(i)]) +
                                       sense_offset(v.sense[size_t(i)]);
  next += 3 * nrg * nrr;
  // SOS sets by type and size.
  for (int32_t k = 0; k < ns; ++k) {
    const int64_t sz = v.sosbeg[size_t(k) + 1] - v.sosbeg[size_t(k)];
    g->colour[size_t(n) + size_t(m) + size_t(k)] = sz < 1 ? next + 3
                                                          : next + 2 * sz + (v.sostype[size_t(k)] == '2' ? 4 : 3);
  }
  g->nv += int64_t(valvert.size());
  // Compact the colours to 0..k-1 (their order kept).
  std::vector<int64_t> cs(g->colour);
  std::sort(cs.begin(), cs.end());
  cs.erase(std::unique(cs.begin(), cs.end()), cs.end());
  for (int64_t &c : g->colour) c = std::lower_bound(cs.begin(), cs.end(), c) - cs.begin();
  g->ncolours = int64_t(cs.size());
  detclock_charge(clock, 6 * uint64_t(v.ind.size()) + 4 * uint64_t(g->nv) + 1);
}

// ---- exact checks ----------------------------------------------------------------------
// Rows by a hash of their column sets that is a sum over the entries, so
// that the hash of a row's image under a permutation follows from the
// moved entries alone.
struct rowindex {
  std::unordered_multimap<uint64_t, int32_t> byhash;
  std::vector<uint64_t> rowhash;
  // scratch of the checks
  std::vector<uint64_t> delta;
  std::vector<char> seen;
  // SOS sets by the same kind of hash over their members
  std::unordered_multimap<uint64_t, int32_t> sosbyhash;
  std::vector<char> sosseen;
  // 1 for a set that names a column more than once
  std::vector<char> sosrepeat;
};

inline uint64_t col_key(int32_t j) {
  uint64_t x = uint64_t(uint32_t(j)) + 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

void build_row_index(const probview &v, rowindex *ix) {
  ix->rowhash.assign(size_t(v.m), 0);
  for (int32_t i = 0; i < v.m; ++i) {
    uint64_t h = uint64_t(uint8_t(v.sense[size_t(i)])) * 0x100000001b3ULL;
    for (int64_t q = v.rbeg[size_t(i)]; q < v.rbeg[size_t(i) + 1]; ++q) h += col_key(v.rind[size_t(q)]);
    ix->rowhash[size_t(i)] = h;
    ix->byhash.emplace(h, i);
  }
  ix->delta.assign(size_t(v.m), 0);
  ix->seen.assign(size_t(v.m), 0);
  for (int32_t k = 0; k < v.nsos(); ++k) {
    uint64_t h = uint64_t(uint8_t(v.sostype[size_t(k)])) * 0x100000001b3ULL;
    for (int64_t q = v.sosbeg[size_t(k)]; q < v.sosbeg[size_t(k) + 1]; ++q) h += col_key(v.sosind[size_t(q)]);
    ix->sosbyhash.emplace(h, k);
  }
  ix->sosseen.assign(size_t(v.nsos()), 0);
  ix->sosrepeat.assign(size_t(v.nsos()), 0);
  std::vector<int32_t> last(size_t(v.n), -1);
  for (int32_t k = 0; k < v.nsos(); ++k)
    for (int64_t q = v.sosbeg[size_t(k)]; q < v.sosbeg[size_t(k) + 1]; ++q) {
      const int32_t j = v.sosind[size_t(q)];
      if (last[size_t(j)] == k) ix->sosrepeat[size_t(k)] = 1;
      last[size_t(j)] = k;
    }
}

// Whether column j is a member of SOS set k.
bool in_sos(const probview &v, int32_t j, int32_t k) {
  for (int64_t q = v.colsosbeg[size_t(j)]; q < v.colsosbeg[size_t(j) + 1]; ++q)
    if (v.colsos[size_t(q)] == k) return true;
  return false;
}

// Each SOS set with a moved member maps onto a set of the same type: the
// same members for type 1, the same sequence (either way round) for type 2.
bool check_sos(const probview &v, rowindex &ix, const std::vector<int32_t> &perm, const std::vector<int32_t> &moved,
               uint64_t *work) {
  if (v.nsos() == 0) return true;
  std::vector<int32_t> sets;
  // Mark 1: every moved member of the set so far maps into the set; 2: one
  // maps out of it.
  for (int32_t j : moved) {
    const int32_t pj = perm[size_t(j)];
    for (int64_t q = v.colsosbeg[size_t(j)]; q < v.colsosbeg[size_t(j) + 1]; ++q) {
      const int32_t k = v.colsos[size_t(q)];
      if (!ix.sosseen[size_t(k)]) {
        ix.sosseen[size_t(k)] = 1;
        sets.push_back(k);
      }
      if (ix.sosseen[size_t(k)] == 1 && !in_sos(v, pj, k)) ix.sosseen[size_t(k)] = 2;
      *work += 2 * uint64_t(v.colsosbeg[size_t(pj) + 1] - v.colsosbeg[size_t(pj)]) + 1;
    }
  }
  bool ok = true;
  std::vector<int32_t> img, other;
  for (int32_t k : sets) {
    if (!ok) break;
    const char type = v.sostype[size_t(k)];
    // A set without repeats whose moved members all map into it maps onto
    // itself: its members as a set are their own image, without sorting
    // the image of a large set.
    if (type != '2' && ix.sosseen[size_t(k)] == 1 && !ix.sosrepeat[size_t(k)]) continue;
    uint64_t h = uint64_t(uint8_t(type)) * 0x100000001b3ULL;
    img.clear();
    for (int64_t q = v.sosbeg[size_t(k)]; q < v.sosbeg[size_t(k) + 1]; ++q) {
      img.push_back(perm[size_t(v.sosind[size_t(q)])]);
      h += col_key(img.back());
    }
    if (type != '2') std::sort(img.begin(), img.end());
    *work += 4 * img.size() + 2;
    bool found = false;
    const auto range = ix.sosbyhash.equal_range(h);
    for (auto it = range.first; it != range.second && !found; ++it) {
      const int32_t r = it->second;
      if (v.sostype[size_t(r)] != type || v.sosbeg[size_t(r) + 1] - v.sosbeg[size_t(r)] != int64_t(img.size()))
        continue;
      other.assign(v.sosind.begin() + v.sosbeg[size_t(r)], v.sosind.begin() + v.sosbeg[size_t(r) + 1]);
      if (type != '2') {
        std::sort(other.begin(), other.end());
        found = other == img;
      } else {
        found = other == img || std::equal(other.rbegin(), other.rend(), img.begin());
      }
      *work += 4 * other.size();
    }
    ok = found;
  }
  for (int32_t k : sets) ix.sosseen[size_t(k)] = 0;
  return ok;
}

bool close(double a, double b) { return std::fabs(a - b) <= 1e-10 * std::max(1.0, std::fabs(a)); }

// Coefficient of column j in row i (0 when absent).
double coef(const probview &v, int32_t j, int32_t i, bool *present) {
  for (int64_t p = v.beg[size_t(j)]; p < v.beg[size_t(j) + 1]; ++p)
    if (v.ind[size_t(p)] == i) {
      *present = true;
      return v.val[size_t(p)];
    }
  *present = false;
  return 0.0;
}

// Each row touched by a moved column maps onto a row of the same sense,
// right-hand side, range and coefficients. A row that maps onto itself is
// checked on its moved entries only; a row mapped elsewhere in full.
// `moved` lists the columns that perm moves, ascending: the checks visit
// only those (a swap of a few columns on a problem of many thousand
// columns costs what the swap touches, not a pass over every column).
bool check_perm_moved(const probview &v, rowindex &ix, const std::vector<int32_t> &perm,
                      const std::vector<int32_t> &moved, detclock *clock) {
  std::vector<int32_t> rows;
  uint64_t work = 1;
  bool ok = true;
  for (size_t mk = 0; mk < moved.size() && ok; ++mk) {
    const int32_t j = moved[mk];
    const int32_t pj = perm[size_t(j)];
    if (v.ctype[size_t(j)] != v.ctype[size_t(pj)] || !close(v.obj[size_t(j)], v.obj[size_t(pj)])) ok = false;
    for (int64_t p = v.beg[size_t(j)]; p < v.beg[size_t(j) + 1]; ++p) {
      const int32_t i = v.ind[size_t(p)];
      if (!ix.seen[size_t(i)]) {
        ix.seen[size_t(i)] = 1;
        rows.push_back(i);
      }
      ix.delta[size_t(i)] += col_key(pj) - col_key(j);
    }
    work += 2 * uint64_t(v.beg[size_t(j) + 1] - v.beg[size_t(j)]) + 1;
  }
  // Rows that map onto themselves: every moved entry (i, j, a) needs the
  // entry (i, perm(j), a).
  std::vector<char> self(rows.size(), 0);
  for (size_t k = 0; k < rows.size(); ++k) self[k] = ix.delta[size_t(rows[k])] == 0;
  for (size_t mk = 0; mk < moved.size() && ok; ++mk) {
    const int32_t j = moved[mk];
    const int32_t pj = perm[size_t(j)];
    for (int64_t p = v.beg[size_t(j)]; p < v.beg[size_t(j) + 1]; ++p) {
      const int32_t i = v.ind[size_t(p)];
      if (ix.delta[size_t(i)] != 0) continue;
      bool present = false;
      const double c = coef(v, pj, i, &present);
      if (!present || !close(c, v.val[size_t(p)])) ix.seen[size_t(i)] = 2;  // not onto itself
      work += 3 * uint64_t(v.beg[size_t(pj) + 1] - v.beg[size_t(pj)]) + 1;
    }
  }
  std::vector<std::pair<int32_t, double>> img, other;
  for (size_t k = 0; k < rows.size() && ok; ++k) {
    const int32_t i = rows[k];
    if (self[k] && ix.seen[size_t(i)] == 1) continue;
    // The full image of the row, against the rows of the same hash.
    img.clear();
    for (int64_t q = v.rbeg[size_t(i)]; q < v.rbeg[size_t(i) + 1]; ++q)
      img.emplace_back(perm[size_t(v.rind[size_t(q)])], v.rval[size_t(q)]);
    std::sort(img.begin(), img.end());
    work += 4 * img.size() + 2;
    const auto range = ix.byhash.equal_range(ix.rowhash[size_t(i)] + ix.delta[size_t(i)]);
    bool found = false;
    for (auto it = range.first; it != range.second && !found; ++it) {
      const int32_t r = it->second;
      if (v.sense[size_t(r)] != v.sense[size_t(i)] || !close(v.rhs[size_t(r)], v.rhs[size_t(i)]) ||
          !close(v.rng[size_t(r)], v.rng[size_t(i)]) ||
          v.rbeg[size_t(r) + 1] - v.rbeg[size_t(r)] != int64_t(img.size()))
        continue;
      other.clear();
      for (int64_t q = v.rbeg[size_t(r)]; q < v.rbeg[size_t(r) + 1]; ++q)
        other.emplace_back(v.rind[size_t(q)], v.rval[size_t(q)]);
      std::sort(other.begin(), other.end());
      bool same = true;
      for (size_t e = 0; e < img.size() && same; ++e)
        same = other[e].first == img[e].first && close(other[e].second, img[e].second);
      found = same;
      work += 4 * other.size();
    }
    ok = found;
  }
  for (int32_t i : rows) {
    ix.seen[size_t(i)] = 0;
    ix.delta[size_t(i)] = 0;
  }
  if (ok) ok = check_sos(v, ix, perm, moved, &work);
  detclock_charge(clock, work);
  return ok;
}

// The columns perm moves, ascending.
std::vector<int32_t> moved_columns(const std::vector<int32_t> &perm) {
  std::vector<int32_t> moved;
  for (int32_t j = 0; j < int32_t(perm.size()); ++j)
    if (perm[size_t(j)] != j) moved.push_back(j);
  return moved;
}

// The columns of a swap list that perm moves, ascending.
template <class It> std::vector<int32_t> moved_columns(const std::vector<int32_t> &perm, It first, It last) {
  std::vector<int32_t> moved;
  for (It it = first; it != last; ++it)
    if (perm[size_t(*it)] != *it) moved.push_back(*it);
  std::sort(moved.begin(), moved.end());
  moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
  return moved;
}

bool check_perm(const probview &v, rowindex &ix, const std::vector<int32_t> &perm, detclock *clock) {
  return check_perm_moved(v, ix, perm, moved_columns(perm), clock);
}

// ---- structures -------------------------------------------------------------------------
struct gen_swaps {
  std::vector<std::pair<int32_t, int32_t>> swaps;
  int64_t level = -1;
  bool usable = false;
};

struct detector {
  vntenv *env;
  const probview &v;
  rowindex &ix;
  const double *slb, *sub;  // bounds compared (problem's or the state's)
  std::vector<int32_t> perm;
  detclock *clock;

  bool swap_blocks_ok(const std::vector<int32_t> &a, const std::vector<int32_t> &b) {
    for (size_t k = 0; k < a.size(); ++k) {
      perm[size_t(a[k])] = b[k];
      perm[size_t(b[k])] = a[k];
    }
    std::vector<int32_t> ends(a);
    ends.insert(ends.end(), b.begin(), b.end());
    const bool ok = check_perm_moved(v, ix, perm, moved_columns(perm, ends.begin(), ends.end()), clock);
    for (size_t k = 0; k < a.size(); ++k) {
      perm[size_t(a[k])] = a[k];
      perm[size_t(b[k])] = b[k];
    }
    return ok;
  }
  bool columns_equal(int32_t a, int32_t b) {
    const int32_t ca = int32_t(v.beg[size_t(a) + 1] - v.beg[size_t(a)]);
    const int32_t cb = int32_t(v.beg[size_t(b) + 1] - v.beg[size_t(b)]);
    return symm_compare_columns(v.ctype[size_t(a)], ca, v.ctype[size_t(b)], cb, slb[a], sub[a], slb[b], sub[b]) == 0 &&
           std::fabs(v.obj[size_t(a)] - v.obj[size_t(b)]) <= 1e-10;
  }
};

}  // namespace

int symm_compare_columns(char t1, int32_t cnt1, char t2, int32_t cnt2, double lb1, double ub1, double lb2, double ub2) {
  if (t1 != t2) return t1 < t2 ? -1 : 1;
  if (cnt1 != cnt2) return cnt1 < cnt2 ? -1 : 1;
  if (std::fabs(lb1 - lb2) > 1e-13) return lb1 < lb2 ? -1 : 1;
  if (std::fabs(ub1 - ub2) > 1e-13) return ub1 < ub2 ? -1 : 1;
  return 0;
}

void symm_group_line(double lngroup, char *buf, int size) {
  buf[0] = '\0';
  const int e = int(lngroup / std::log(10.0));
  const double mant = std::exp(lngroup - e * std::log(10.0));
  if (!(e > 0 || mant > 1.0 + 1e-9)) return;
  if (e < 7) {
    std::snprintf(buf, size_t(size), "Found %lld symmetric permutations.\n",
                  (long long)std::llround(std::exp(lngroup)));
  } else {
    std::snprintf(buf, size_t(size), "Found %fe+%d symmetric permutations.\n", mant, e);
  }
}

bool symm_check_column_perm(vntenv *env, vntlp *lp, const std::vector<int32_t> &perm) {
  if (prob_complete(env, lp)) return false;
  probview v;
  build_view(lp, &v);
  if (int32_t(perm.size()) != v.n) return false;
  rowindex ix;
  build_row_index(v, &ix);
  return check_perm(v, ix, perm, env_clock(env));
}

const symmdetectstats &symm_last_detect_stats(const vntenv *env) { return env->stats.symm; }

struct symmchecker {
  vntenv *env;
  probview v;
  rowindex ix;
  std::vector<int32_t> perm;
};

symmchecker *symm_checker_create(vntenv *env, vntlp *lp) {
  if (prob_complete(env, lp)) return nullptr;
  try {
    auto *c = new symmchecker;
    c->env = env;
    build_view(lp, &c->v);
    build_row_index(c->v, &c->ix);
    c->perm.resize(size_t(c->v.n));
    for (int32_t j = 0; j < c->v.n; ++j) c->perm[size_t(j)] = j;
    return c;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

bool symm_checker_swap_ok(symmchecker *c, const int32_t *a, const int32_t *b, int32_t len) {
  for (int32_t k = 0; k < len; ++k) {
    if (a[k] < 0 || b[k] < 0 || a[k] >= c->v.n || b[k] >= c->v.n) return false;
  }
  for (int32_t k = 0; k < len; ++k) {
    c->perm[size_t(a[k])] = b[k];
    c->perm[size_t(b[k])] = a[k];
  }
  bool ok = false;
  try {
    std::vector<int32_t> ends(a, a + len);
    ends.insert(ends.end(), b, b + len);
    ok = check_perm_moved(c->v, c->ix, c->perm, moved_columns(c->perm, ends.begin(), ends.end()), env_clock(c->env));
  } catch (const std::bad_alloc &) {
    ok = false;
  }
  for (int32_t k = 0; k < len; ++k) {
    c->perm[size_t(a[k])] = a[k];
    c->perm[size_t(b[k])] = b[k];
  }
  return ok;
}

void symm_checker_free(symmchecker **c) {
  if (!c || !*c) return;
  delete *c;
  *c = nullptr;
}

namespace {

// What detection on a view found: its figures, the structures (entries
// block after block, their block counts and block lengths), the progress
// lines a quiet detection left to print and whether the group-size line is
// due (after a progress line).
struct detectfound {
  symmdetectstats stats{};
  std::vector<std::vector<int32_t>> kept;
  std::vector<int32_t> keptblocks, keptlen;
  int64_t progresslines = 0;
  bool groupline = false;
};

// Detection on the view v: the graph, the search, the exact checks of the
// generators and their chains into structures, the work charged to clock.
// The columns' bounds compared are slb and sub (null: the view's). Quiet,
// it runs no abort test, prints nothing and reads of env only its settings
// and its clock of seconds: it may run on another thread. 0, 1001, or an
// abort's MIP status.
int detect_on_view(vntenv *env, bool quiet, bool memoryemphasis, const probview &v, const double *slb,
                   const double *sub, detclock *clock, detectfound *out) {
  symmsearch *s = nullptr;
  try {
    graph g;
    build_graph(memoryemphasis, v, &g, clock);
    // The abort test between the steps of detection (the search and the
    // refinement run it within theirs): a stop ends detection with its MIP
    // status and builds no record.
    if (int st = quiet ? 0 : env_check_abort(env)) return env_abort_to_mip_status(st);
    const int64_t nedges = int64_t(g.edges.size() / 2);
    s = symm_search_create(env, g.nv, g.ncolours, nedges, g.edges.data(), g.nv, v.n, v.m + v.nsos(), v.ctype.data(),
                           v.obj.data());
    if (!s) return VNTERR_NO_MEMORY;
    if (quiet) symm_search_set_quiet(s);
    if (int st = symm_partition_init(s, g.colour.data(), clock)) {
      symm_search_free(&s);
      return st;
    }
    const int sst = symm_search(s, nullptr, clock);
    if (sst < 0) {
      symm_search_free(&s);
      return -sst;
    }
    // The group size, printed only after a progress line.
    const double lng = symm_search_log_group(s);
    out->stats.lngroup = lng;
    out->stats.ran = 1;
    out->stats.steps = symm_search_steps(s);
    out->stats.bases = symm_search_base_count(s);
    out->stats.capped = symm_search_capped(s);
    out->groupline = symm_search_progress_messages(s) > 0;
    if (quiet) out->progresslines = symm_search_progress_messages(s);
    // Involutions, each checked against the problem.
    rowindex ix;
    build_row_index(v, &ix);
    detector det{env, v, ix, slb ? slb : v.lb.data(), sub ? sub : v.ub.data(), {}, clock};
    det.perm.resize(size_t(v.n));
    for (int32_t j = 0; j < v.n; ++j) det.perm[size_t(j)] = j;
    const auto &gens = symm_search_generators(s);
    std::vector<gen_swaps> gs(gens.size());
    out->stats.generators = int32_t(gens.size());
    for (size_t k = 0; k < gens.size(); ++k) {
      if (int st = quiet ? 0 : env_check_abort(env)) {
        symm_search_free(&s);
        return env_abort_to_mip_status(st);
      }
      const auto &c = gens[k].cycles;
      gen_swaps &o = gs[k];
      o.level = gens[k].level;
      bool swaps = c.size() % 3 == 0 && o.level >= 0;
      for (size_t q = 0; swaps && q < c.size(); q += 3) {
        swaps = c[q] == c[q + 2] && c[q] < v.n && c[q + 1] < v.n;
        if (swaps) o.swaps.emplace_back(c[q], c[q + 1]);
      }
      if (!swaps || o.swaps.empty()) continue;
      for (auto &sw : o.swaps) {
        det.perm[size_t(sw.first)] = sw.second;
        det.perm[size_t(sw.second)] = sw.first;
      }
      std::vector<int32_t> ends;
      for (auto &sw : o.swaps) {
        ends.push_back(sw.first);
        ends.push_back(sw.second);
      }
      o.usable = check_perm_moved(v, ix, det.perm, moved_columns(det.perm, ends.begin(), ends.end()), clock);
      for (auto &sw : o.swaps) {
        det.perm[size_t(sw.first)] = sw.first;
        det.perm[size_t(sw.second)] = sw.second;
      }
      if (!o.usable) ++out->stats.rejected;
    }
    // Chains of partners into structures of blocks.
    auto moved_by = [](const gen_swaps &gsw, int32_t x) {
      for (auto &sw : gsw.swaps)
        if (sw.first == x || sw.second == x) return true;
      return false;
    };
    auto image = [](const gen_swaps &gsw, int32_t x) {
      for (auto &sw : gsw.swaps) {
        if (sw.first == x) return sw.second;
        if (sw.second == x) return sw.first;
      }
      return x;
    };
    std::vector<char> used(gs.size(), 0);
    std::vector<char> instruct(size_t(v.n), 0);
    // The abort test once per generator looked at as a partner and once per
    // pair of blocks tested: one chain may take up every generator.
    int abortst = 0;
    auto aborted = [&] {
      if (!abortst)
        if (int st = quiet ? 0 : env_check_abort(env)) abortst = env_abort_to_mip_status(st);
      return abortst != 0;
    };
    for (int64_t oi = int64_t(gs.size()) - 1; oi >= 0 && !abortst; --oi) {
      if (used[size_t(oi)] || !gs[size_t(oi)].usable) continue;
      const gen_swaps &o = gs[size_t(oi)];
      used[size_t(oi)] = 1;
      const size_t k = o.swaps.size();
      std::vector<std::vector<int32_t>> blocks(2);
      for (auto &sw : o.swaps) {
        blocks[0].push_back(sw.first);
        blocks[1].push_back(sw.second);
      }
      const gen_swaps *chain = &o;
      int32_t w = image(o, int32_t(symm_search_base_vertex(s, o.level)));
      for (int64_t hi = oi - 1; hi >= 0; --hi) {
        if (used[size_t(hi)] || !gs[size_t(hi)].usable) continue;
        if (aborted()) break;
        const gen_swaps &h = gs[size_t(hi)];
        const int32_t hb = int32_t(symm_search_base_vertex(s, h.level));
        if (hb > w) break;
        if (hb != w || h.swaps.size() != k) continue;
        bool ok = true;
        for (auto &sw : h.swaps) ok = ok && (moved_by(*chain, sw.first) != moved_by(*chain, sw.second));
        for (auto &sw : chain->swaps) ok = ok && (moved_by(h, sw.first) != moved_by(h, sw.second));
        if (!ok) continue;
        std::vector<std::vector<int32_t>> nb;
        if (blocks.size() == 2) {
          nb.assign(3, {});
          for (auto &sw : h.swaps) {
            const int32_t x = sw.first, y = sw.second;
            if (!moved_by(o, x)) {
              nb[0].push_back(image(o, y));
              nb[1].push_back(y);
              nb[2].push_back(x);
            } else {
              nb[0].push_back(image(o, x));
              nb[1].push_back(x);
              nb[2].push_back(y);
            }
          }
        } else {
          // A further partner: the image of the last block must be new
          // columns, and swapping it with the last block must be an exact
          // symmetry of the problem.
          nb = blocks;
          std::vector<int32_t> add;
          for (int32_t x : blocks.back()) add.push_back(image(h, x));
          for (const auto &b : blocks)
            for (int32_t x : b) instruct[size_t(x)] = 1;
          bool fresh = true;
          for (int32_t x : add) fresh = fresh && !instruct[size_t(x)];
          for (const auto &b : blocks)
            for (int32_t x : b) instruct[size_t(x)] = 0;
          if (!fresh || !det.swap_blocks_ok(blocks.back(), add)) continue;
          nb.push_back(add);
        }
        blocks.swap(nb);
        used[size_t(hi)] = 1;
        chain = &h;
        w = image(h, hb);
      }
      // Keep: a non-continuous column in the first block; neighbouring
      // blocks equal column by column; no column twice; each neighbouring
      // pair of blocks interchangeable in the problem.
      bool keep = false;
      for (int32_t x : blocks[0]) keep = keep || v.ctype[size_t(x)] != 'C';
      for (size_t b = 0; keep && b + 1 < blocks.size(); ++b)
        for (size_t p = 0; keep && p < k; ++p) keep = det.columns_equal(blocks[b][p], blocks[b + 1][p]);
      std::vector<int32_t> all;
      for (const auto &b : blocks) all.insert(all.end(), b.begin(), b.end());
      if (keep) {
        std::vector<int32_t> sorted(all);
        std::sort(sorted.begin(), sorted.end());
        keep = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
      }
      for (size_t b = 0; keep && b + 1 < blocks.size(); ++b)
        keep = !aborted() && det.swap_blocks_ok(blocks[b], blocks[b + 1]);
      detclock_charge(clock, 3 * uint64_t(all.size()) + 1);
      if (!keep || abortst) continue;
      out->kept.push_back(all);
      out->keptblocks.push_back(int32_t(blocks.size()));
      out->keptlen.push_back(int32_t(k));
    }
    symm_search_free(&s);
    return abortst;
  } catch (const std::bad_alloc &) {
    symm_search_free(&s);
    return VNTERR_NO_MEMORY;
  }
}

// Whether lp qualifies for detection (not a QP or QCP, no indicator or
// general constraints, at least 2 columns, 2 rows and 3 nonzeros), for a
// complete lp.
bool qualifies(vntenv *env, vntlp *lp) {
  const lpdata *d = lp->lpdata;
  if (prob_is_qp(lp) || prob_is_qcp(lp) || lp->nodeqcp) return false;
  // Indicator and general constraints are not in the graph nor in the
  // exact check: no symmetry is claimed for a problem that has them.
  if (d->indicators || d->gconstrs || VNTgetnumindconstrs(env, lp) > 0) return false;
  if (d->ncols < 2 || d->nrows < 2) return false;
  int64_t nnz = 0;
  for (int32_t j = 0; j < d->ncols; ++j) nnz += d->matcnt[j];
  return nnz >= 3;
}

// The record of the structures found, in the order found.
int make_record(vntenv *env, vntlp *lp, detectfound &f) {
  std::vector<symmstructure> list(f.kept.size());
  int64_t total = 0;
  for (size_t q = 0; q < f.kept.size(); ++q) {
    list[q] = symmstructure{0, f.keptblocks[q], f.keptlen[q], f.kept[q].data(),
                            q + 1 < f.kept.size() ? &list[q + 1] : nullptr};
    total += int64_t(f.kept[q].size());
    f.stats.blocks += f.keptblocks[q];
  }
  f.stats.structures = int32_t(f.kept.size());
  return symm_record_create(env, lp, list.empty() ? nullptr : list.data(), int32_t(f.kept.size()), total);
}

// The lines a quiet detection left to print, then the group-size line.
void print_group_line(vntenv *env, const detectfound &f) {
  for (int64_t k = 0; k < f.progresslines; ++k) msg_print(env->resch, "Symmetry detection still in progress.\n");
  if (!f.groupline || env->mip->MIPDISPLAY == 0 || mip_road_restart_count(env) != 0) return;
  char line[128];
  symm_group_line(f.stats.lngroup, line, int(sizeof line));
  if (line[0]) msg_print(env->resch, "%s", line);
}

bool same_view(const probview &a, const probview &b) {
  return a.n == b.n && a.m == b.m && a.obj == b.obj && a.lb == b.lb && a.ub == b.ub && a.rhs == b.rhs &&
         a.rng == b.rng && a.sense == b.sense && a.ctype == b.ctype && a.beg == b.beg && a.ind == b.ind &&
         a.val == b.val && a.sostype == b.sostype && a.sosbeg == b.sosbeg && a.sosind == b.sosind;
}

// Whether the driver's step would run permutation detection on lp now (the
// bounds of the problem compared, not the state's: SYMMETRY 5 compares
// the state's global bounds, which the steps before it change).
bool driver_detects(const vntenv *env, const vntlp *lp) {
  const int mode = env->mip->SYMMETRY;
  return env->mip->OPTIMALITY_REDUCTIONS && env->gen->REDUCE == 3 && !symm_record_of(lp) && mode != 0 && mode != 1 &&
         mode != 2 && mode != 5;
}

}  // namespace

int symm_detect_permutations(vntenv *env, vntlp *lp, mipstate *state) {
  env->stats.symm = symmdetectstats{};
  if (int st = prob_complete(env, lp)) return st;
  if (!qualifies(env, lp)) return 0;
  const double t0 = symm_time(env);
  try {
    probview v;
    build_view(lp, &v);
    const bool mode5 = env->mip->SYMMETRY == 5 && v.nsos() == 0 && state && state->globallb && state->globalub;
    detectfound f;
    const int st = detect_on_view(env, false, env->gen->MEMORYEMPHASIS != 0, v, mode5 ? state->globallb : nullptr,
                                  mode5 ? state->globalub : nullptr, env_clock(env), &f);
    print_group_line(env, f);
    env->stats.symm = f.stats;
    if (st) return st;
    const int rst = make_record(env, lp, f);
    env->stats.symm = f.stats;
    env->stats.symm.seconds = symm_time(env) - t0;
    return rst;
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
}

// A detection on a snapshot of the problem: the view taken when it
// started, the clock of its work and what it found.
struct symmdetection {
  probview v;
  bool memoryemphasis = false;
  alignas(128) detclock clock{};
  detectfound found;
  int status = 0;
  double seconds = 0;
  vntenv *env = nullptr;  // its settings and clock of seconds read alone
};

symmdetection *symm_detection_start(vntenv *env, vntlp *lp) {
  if (!driver_detects(env, lp) || prob_complete(env, lp) || !qualifies(env, lp)) return nullptr;
  try {
    auto *d = new symmdetection;
    build_view(lp, &d->v);
    d->memoryemphasis = env->gen->MEMORYEMPHASIS != 0;
    d->env = env;
    return d;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

void symm_detection_run(symmdetection *d) {
  const double t0 = symm_time(d->env);
  d->status = detect_on_view(d->env, true, d->memoryemphasis, d->v, nullptr, nullptr, &d->clock, &d->found);
  d->seconds = symm_time(d->env) - t0;
}

int symm_detection_finish(vntenv *env, vntlp *lp, mipstate *state, symmdetection **dp) {
  symmdetection *d = dp ? *dp : nullptr;
  if (dp) *dp = nullptr;
  if (!d) return symm_driver_detect(env, lp, state);
  std::unique_ptr<symmdetection> own(d);
  // Taken only when the detection here would have read the same problem
  // and run to the same end: the driver detects, the problem is as the
  // snapshot saw it, the detection ended without an error, and its work
  // stays below a tick limit (the detection here tests the limit as it
  // goes). Otherwise the detection runs here.
  bool take = d->status == 0 && driver_detects(env, lp) && prob_complete(env, lp) == 0 && qualifies(env, lp);
  if (take) {
    const limitframe *f = env->limits;
    const detclock *c = env_clock(env);
    // The work counts on the clock with its shift, as the charge below.
    const uint64_t work = d->clock.count << (unsigned(c->shift) & 63u);
    take = !(f && f->ticklimit != LIMIT_NONE_TICKS && (detclock_is_dummy(c) || c->count + work >= f->ticklimit));
  }
  if (take) {
    try {
      probview now;
      build_view(lp, &now);
      take = same_view(now, d->v);
    } catch (const std::bad_alloc &) {
      take = false;
    }
  }
  if (!take) return symm_driver_detect(env, lp, state);
  env->stats.symm = symmdetectstats{};
  env_charge(env, d->clock.count);
  print_group_line(env, d->found);
  env->stats.symm = d->found.stats;
  if (int st = env_check_abort(env)) return env_abort_to_mip_status(st);
  try {
    const int st = make_record(env, lp, d->found);
    env->stats.symm = d->found.stats;
    env->stats.symm.seconds = d->seconds;
    return st;
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
}

void symm_detection_free(symmdetection **d) {
  if (!d || !*d) return;
  delete *d;
  *d = nullptr;
}

int symm_driver_detect(vntenv *env, vntlp *lp, mipstate *state) {
  env->stats.symm = symmdetectstats{};
  const int mode = env->mip->SYMMETRY;
  if (!env->mip->OPTIMALITY_REDUCTIONS || env->gen->REDUCE != 3 || symm_record_of(lp)) return 0;
  if (mode == 0 || mode == 1) return 0;
  if (mode == 2) return symm_find_patterns(env, lp, nullptr);
  return symm_detect_permutations(env, lp, state);
}

int symm_driver_orbit_fix(vntenv *env, vntlp *lp, mipstate *state, const double *x, int64_t *changed) {
  *changed = 0;
  if (env->mip->SYMMETRY != 4 || !symm_has_symmetry(symm_record_of(lp))) return 0;
  return symm_fix_by_orbits(env, lp, state, symm_record_of(lp), x, changed);
}
