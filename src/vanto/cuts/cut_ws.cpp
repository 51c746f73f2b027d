// Separation workspace: the record, scratch reservation by group, and the
// row copy with slack columns, bounds, point, reduced costs and the
// binary-bound map.
#include "cuts/cut_ws.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"

namespace {

enum len_kind { LEN_N, LEN_A, LEN_B, LEN_MAXNB, LEN_2N };

// One scratch array: where it lives, its element size, its length, the
// groups that use it and whether it is zero-filled when made.
struct scratchdef {
  void **(*slot)(sepworkspace *);
  size_t elem;
  len_kind len;
  uint32_t groups;
  bool zero;
};

template <class T> void **as_slot(T **p) { return reinterpret_cast<void **>(p); }

#define CUTWS_I(k, g)                                                     \
  {                                                                       \
    [](sepworkspace *w) { return as_slot(&w->I[k]); }, 4, LEN_N, g, false \
  }
#define CUTWS_D(k, g)                                                     \
  {                                                                       \
    [](sepworkspace *w) { return as_slot(&w->D[k]); }, 8, LEN_N, g, false \
  }

constexpr uint32_t G1248 = CUTWS_KNAPSACK | CUTWS_GUB | CUTWS_FLOWCOVER | CUTWS_MIR;

const scratchdef k_cut_ws_scratch[] = {
    CUTWS_I(1, G1248),
    CUTWS_I(2, CUTWS_GUB),
    CUTWS_I(3, CUTWS_GUB),
    CUTWS_I(4, CUTWS_GUB),
    CUTWS_I(5, G1248 | CUTWS_FLOWPATH),
    CUTWS_I(6, G1248 | CUTWS_FLOWPATH),
    CUTWS_I(7, G1248),
    CUTWS_I(8, G1248),
    CUTWS_I(9, CUTWS_KNAPSACK | CUTWS_MIR),
    {[](sepworkspace *w) { return as_slot(&w->L1); }, 8, LEN_N, CUTWS_GUB, false},
    CUTWS_I(10, CUTWS_GUB),
    {[](sepworkspace *w) { return as_slot(&w->G1); }, 4, LEN_A, CUTWS_GUB, false},
    {[](sepworkspace *w) { return as_slot(&w->G2); }, 4, LEN_A, CUTWS_GUB, false},
    {[](sepworkspace *w) { return as_slot(&w->F1); }, 4, LEN_B, CUTWS_FLOWPATH, false},
    {[](sepworkspace *w) { return as_slot(&w->F2); }, 4, LEN_B, CUTWS_FLOWPATH, false},
    {[](sepworkspace *w) { return as_slot(&w->F3); }, 4, LEN_B, CUTWS_FLOWPATH, false},
    CUTWS_I(11, CUTWS_FLOWPATH),
    CUTWS_I(12, CUTWS_FLOWPATH),
    CUTWS_D(1, G1248),
    CUTWS_D(2, G1248),
    CUTWS_D(3, G1248),
    CUTWS_D(4, G1248),
    CUTWS_D(5, G1248),
    CUTWS_D(6, CUTWS_GUB | CUTWS_FLOWCOVER),
    CUTWS_D(7, CUTWS_FLOWCOVER),
    CUTWS_D(8, CUTWS_FLOWCOVER),
    CUTWS_D(9, CUTWS_FLOWCOVER),
    {[](sepworkspace *w) { return as_slot(&w->Z); }, 8, LEN_N, CUTWS_KNAPSACK | CUTWS_GUB, true},
    {[](sepworkspace *w) { return as_slot(&w->W1); }, 8, LEN_MAXNB, CUTWS_FLOWPATH, false},
    {[](sepworkspace *w) { return as_slot(&w->W2); }, 8, LEN_MAXNB, CUTWS_FLOWPATH, false},
    {[](sepworkspace *w) { return as_slot(&w->H); }, 8, LEN_2N, CUTWS_KNAPSACK, false},
};

#undef CUTWS_I
#undef CUTWS_D

const uint32_t k_group_order[] = {CUTWS_KNAPSACK, CUTWS_GUB, CUTWS_FLOWCOVER, CUTWS_MIR, CUTWS_FLOWPATH};

void *make_array(size_t count, size_t elem, bool zero) {
  if (count == 0) count = 1;
  return zero ? mem_calloc(count, elem) : mem_alloc(count * elem);
}

template <class T> int make(T **p, int64_t count, bool zero = false) {
  if (*p) return 0;
  *p = static_cast<T *>(make_array(size_t(count), sizeof(T), zero));
  return *p ? 0 : VNTERR_NO_MEMORY;
}

void charge(detclock *clock, uint64_t w) {
  if (clock) detclock_charge(clock, w);
}

bool is_integral(double v) { return std::fabs(v - std::floor(v + 1e-10)) <= 1e-10; }

// Orders one row's matrix entries: binaries, then integers, each by
// decreasing magnitude, then the rest in their column order. key, ci and cv
// are buffers of at least len entries.
void order_row(int32_t *ind, double *val, int64_t len, const char *ctype, double *key, int32_t *ci, double *cv,
               detclock *clock) {
  auto rank = [&](int32_t j) { return ctype[j] == 'B' ? 0 : (ctype[j] == 'C' ? 2 : 1); };
  int64_t w = 0;
  for (int r = 0; r < 3; ++r) {
    int64_t start = w;
    for (int64_t p = 0; p < len; ++p) {
      if (rank(ind[p]) != r) continue;
      key[w] = std::fabs(val[p]);
      ci[w] = ind[p];
      cv[w++] = val[p];
    }
    if (r < 2) util_sort_double_desc_with_int_double(w - start, key + start, ci + start, cv + start, clock);
  }
  for (int64_t p = 0; p < len; ++p) {
    ind[p] = ci[p];
    val[p] = cv[p];
  }
}

// The rows order_row sorted in the last build of a matrix, by row position:
// the entries as they came (column, value, rank of the column type) and as
// sorted. The search builds the rows of its node LP again at every cut pass,
// mostly from the same rows; a row that comes again at its position with the
// same entries gets the order it got before, without the sort. The order is
// a function of the entries alone, and the work of the sort is charged all
// the same, so the result and the clock do not depend on what was kept.
struct sorted_rows_memo {
  const void *owner = nullptr;  // the matrix the rows came from (its index array)
  int32_t n = 0;
  uint64_t age = 0;
  std::vector<int64_t> beg;  // per row position, into the entry arrays (m + 1)
  std::vector<int32_t> in_ind, out_ind;
  std::vector<double> in_val, out_val;
  std::vector<uint8_t> rank;
};

// Rows of larger matrices are sorted afresh (the memory kept per thread
// stays small).
constexpr int64_t k_memo_entries = int64_t(1) << 18;

// Per-thread infrastructure, a cache that changes neither results nor the
// clock (see sorted_rows_memo): two matrices per thread, the search's node
// LP and one other (a sub-MIP's), and the age of the last use.
struct sorted_rows_memos {
  sorted_rows_memo slot[2];
  uint64_t age = 0;
};
thread_local sorted_rows_memos t_memos;

uint8_t rank_of(char t) { return t == 'B' ? 0 : (t == 'C' ? 2 : 1); }

// The work order_row charges for entries of these ranks: a sort of each of
// the binary and integer groups.
uint64_t order_row_work(const uint8_t *rank, int64_t len) {
  int64_t count[3] = {0, 0, 0};
  for (int64_t p = 0; p < len; ++p) ++count[rank[p]];
  uint64_t w = 0;
  for (int r = 0; r < 2; ++r)
    if (count[r] >= 4) w += 2 * uint64_t(count[r]) + 1;
  return w;
}

// Orders the matrix entries (columns below n) of every row with order_row;
// a trailing slack entry keeps its place. With an owner (the matrix the rows
// were built from) the rows found in its memo are not sorted again. 1001
// when the buffers cannot be had (rows untouched).
int sort_rows(const int64_t *rbeg, const int64_t *rend, int32_t *rind, double *rval, int32_t m, int32_t n,
              const char *ctype, detclock *clock, const void *owner = nullptr) {
  int64_t longest = 0, total = 0;
  for (int32_t i = 0; i < m; ++i) {
    longest = std::max(longest, rend[i] - rbeg[i]);
    total += rend[i] - rbeg[i];
  }
  double *key = nullptr, *cv = nullptr;
  int32_t *ci = nullptr;
  int st = (make(&key, longest) || make(&cv, longest) || make(&ci, longest)) ? VNTERR_NO_MEMORY : 0;
  sorted_rows_memo *old = nullptr;
  if (owner && total <= k_memo_entries) {
    old = t_memos.slot[0].age <= t_memos.slot[1].age ? &t_memos.slot[0] : &t_memos.slot[1];
    for (sorted_rows_memo &mm : t_memos.slot)
      if (mm.owner == owner && mm.n == n) old = &mm;
  }
  const bool known = old && old->owner == owner && old->n == n;
  // Rows not found: their entries as they came, kept for the new memo.
  std::vector<int64_t> missbeg;
  std::vector<int32_t> missind;
  std::vector<double> missval;
  std::vector<uint8_t> rk;
  std::vector<char> found;
  bool keep = old != nullptr;
  if (keep && st == 0) {
    try {
      found.assign(size_t(std::max(m, 0)), 0);
      rk.reserve(size_t(longest));
      missbeg.reserve(size_t(m) + 1);
    } catch (const std::bad_alloc &) {
      keep = false;
    }
  }
  bool all_found = known && int64_t(old->beg.size()) == int64_t(m) + 1;
  for (int32_t i = 0; i < m && st == 0; ++i) {
    int64_t b = rbeg[i], e = rend[i];
    if (e > b && rind[e - 1] >= n) --e;
    const int64_t len = e - b;
    bool hit = false;
    if (keep) {
      rk.clear();
      for (int64_t p = b; p < e; ++p) rk.push_back(rank_of(ctype[rind[p]]));
    }
    if (keep && known && size_t(i) + 1 < old->beg.size()) {
      const int64_t ob = old->beg[size_t(i)];
      hit = old->beg[size_t(i) + 1] - ob == len;
      for (int64_t p = 0; p < len && hit; ++p)
        hit = old->in_ind[size_t(ob + p)] == rind[b + p] && old->in_val[size_t(ob + p)] == rval[b + p] &&
              old->rank[size_t(ob + p)] == rk[size_t(p)];
      if (hit) {
        std::copy(old->out_ind.begin() + ob, old->out_ind.begin() + ob + len, rind + b);
        std::copy(old->out_val.begin() + ob, old->out_val.begin() + ob + len, rval + b);
        charge(clock, order_row_work(rk.data(), len));
      }
    }
    if (keep) found[size_t(i)] = hit;
    if (!hit) {
      all_found = false;
      if (keep) {
        try {
          missbeg.push_back(int64_t(missind.size()));
          missind.insert(missind.end(), rind + b, rind + e);
          missval.insert(missval.end(), rval + b, rval + e);
        } catch (const std::bad_alloc &) {
          keep = false;
        }
      }
      order_row(rind + b, rval + b, len, ctype, key, ci, cv, clock);
    }
  }
  if (keep && st == 0 && all_found) {
    old->age = ++t_memos.age;
  } else if (keep && st == 0) {
    // The new memo: found rows from the old one, the others as they came
    // and as sorted now.
    sorted_rows_memo next;
    try {
      next.beg.reserve(size_t(m) + 1);
      next.in_ind.reserve(size_t(total));
      next.out_ind.reserve(size_t(total));
      next.in_val.reserve(size_t(total));
      next.out_val.reserve(size_t(total));
      next.rank.reserve(size_t(total));
      next.beg.push_back(0);
      size_t miss = 0;
      for (int32_t i = 0; i < m; ++i) {
        int64_t b = rbeg[i], e = rend[i];
        if (e > b && rind[e - 1] >= n) --e;
        if (found[size_t(i)]) {
          const int64_t ob = old->beg[size_t(i)], oe = old->beg[size_t(i) + 1];
          next.in_ind.insert(next.in_ind.end(), old->in_ind.begin() + ob, old->in_ind.begin() + oe);
          next.in_val.insert(next.in_val.end(), old->in_val.begin() + ob, old->in_val.begin() + oe);
          next.rank.insert(next.rank.end(), old->rank.begin() + ob, old->rank.begin() + oe);
        } else {
          const int64_t mb = missbeg[miss++];
          next.in_ind.insert(next.in_ind.end(), missind.begin() + mb, missind.begin() + mb + (e - b));
          next.in_val.insert(next.in_val.end(), missval.begin() + mb, missval.begin() + mb + (e - b));
          for (int64_t p = mb; p < mb + (e - b); ++p) next.rank.push_back(rank_of(ctype[missind[size_t(p)]]));
        }
        next.out_ind.insert(next.out_ind.end(), rind + b, rind + e);
        next.out_val.insert(next.out_val.end(), rval + b, rval + e);
        next.beg.push_back(int64_t(next.in_ind.size()));
      }
      next.owner = owner;
      next.n = n;
      next.age = ++t_memos.age;
      *old = std::move(next);
    } catch (const std::bad_alloc &) {
      *old = sorted_rows_memo{};
    }
  } else if (old && !keep) {
    *old = sorted_rows_memo{};
  }
  mem_free(&key);
  mem_free(&cv);
  mem_free(&ci);
  return st;
}

// Slack bounds of every row from the structural bounds in lb/ub (n + m
// entries, the slack part written): 'E' rows [0, 0]; others [0, largest
// slack value], 1e20 when a needed bound is infinite; integral slacks
// rounded down and typed 'B' (bound 1) or 'I'.
void derive_slack_bounds(sepworkspace *ws, double *lb, double *ub) {
  const int32_t n = ws->n, m = ws->m;
  for (int32_t i = 0; i < m; ++i) {
    int32_t s = n + i;
    lb[s] = 0.0;
    ub[s] = 1e20;
    if (ws->sense[i] == 'E') {
      ub[s] = 0.0;
      continue;
    }
    double c = cut_ws_slack_coef(ws, i);
    double v = c * ws->rhs[i];
    bool finite = true;
    for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p) {
      int32_t j = ws->rind[p];
      if (j >= n) continue;
      double ca = c * ws->rval[p];
      double bnd = ca > 0 ? lb[j] : ub[j];
      if (bnd <= -1e20 || bnd >= 1e20) {
        finite = false;
        break;
      }
      v -= ca * bnd;
    }
    // A ranged row's slack never exceeds the range width.
    if (ws->rngcap && ws->rngcap[i] < 1e20 && (!finite || ws->rngcap[i] < v)) {
      finite = true;
      v = ws->rngcap[i];
    }
    if (!finite || !(v < 1e20)) continue;
    if (ws->ctype[s] != 'C') {
      v = std::floor(v + 1e-10);
      ws->ctype[s] = v == 1.0 ? 'B' : 'I';
    }
    ub[s] = v;
  }
}

}  // namespace

int cut_workspace_sort_rows(sepworkspace *ws, detclock *clock) {
  if (!ws || !ws->rbeg) return VNTERR_NULL_POINTER;
  return sort_rows(ws->rbeg, ws->rend, ws->rind, ws->rval, ws->m, ws->n, ws->ctype, clock);
}

int cut_workspace_create(sepworkspace **out, int32_t n, int32_t m, int32_t nmodel, detclock *clock) {
  *out = nullptr;
  auto *ws = static_cast<sepworkspace *>(mem_calloc(1, sizeof(sepworkspace)));
  if (!ws) return VNTERR_NO_MEMORY;
  ws->n = n;
  ws->m = m;
  ws->nmodel = nmodel;
  ws->next = n + m;
  *out = ws;
  int st = cut_row_create(&ws->A, n, m, clock);
  if (st == 0) st = cut_row_create(&ws->B, n, m, clock);
  return st;
}

void cut_workspace_free(sepworkspace **pp) {
  if (!pp || !*pp) return;
  sepworkspace *ws = *pp;
  for (const scratchdef &d : k_cut_ws_scratch) {
    void **s = d.slot(ws);
    if (*s) mem_free_raw(*s);
    *s = nullptr;
  }
  mem_free(&ws->changed);
  mem_free(&ws->rbeg);
  mem_free(&ws->rend);
  mem_free(&ws->rind);
  mem_free(&ws->rval);
  mem_free(&ws->rhs);
  mem_free(&ws->sense);
  mem_free(&ws->rgen);
  mem_free(&ws->rngcap);
  mem_free(&ws->lb);
  mem_free(&ws->ub);
  mem_free(&ws->nodelb);
  mem_free(&ws->nodeub);
  mem_free(&ws->ctype);
  mem_free(&ws->binmap);
  mem_free(&ws->x);
  mem_free(&ws->dj);
  mem_free(&ws->cstat);
  cut_row_free(&ws->A);
  cut_row_free(&ws->B);
  mem_free(pp);
}

int cut_workspace_reserve(sepworkspace *ws, int32_t a, int32_t b, uint32_t groups) {
  if (!ws) return VNTERR_NULL_POINTER;
  const int64_t N = ws->next;
  for (uint32_t g : k_group_order) {
    if (!(groups & g)) continue;
    ws->groups |= g;
    bool regrow_a = (g == CUTWS_GUB && a > ws->cap2);
    bool regrow_b = (g == CUTWS_FLOWPATH && b > ws->cap16);
    if (regrow_a) {
      ws->cap2 = a;
      ws->state2 = 0;
    }
    if (regrow_b) {
      ws->cap16 = b;
      ws->state16 = 0;
    }
    for (const scratchdef &d : k_cut_ws_scratch) {
      if (!(d.groups & g)) continue;
      void **s = d.slot(ws);
      int64_t len = N;
      switch (d.len) {
        case LEN_N: break;
        case LEN_A:
          len = ws->cap2;
          if (regrow_a && *s) {
            mem_free_raw(*s);
            *s = nullptr;
          }
          break;
        case LEN_B:
        case LEN_MAXNB:
          len = d.len == LEN_B ? ws->cap16 : (N > ws->cap16 ? N : ws->cap16);
          if (regrow_b && *s) {
            mem_free_raw(*s);
            *s = nullptr;
          }
          break;
        case LEN_2N:
          len = 2 * int64_t(ws->n);
          if (*s && ws->hcap < len) {
            mem_free_raw(*s);
            *s = nullptr;
          }
          if (!*s) ws->hcap = 0;
          break;
      }
      if (*s) continue;
      *s = make_array(size_t(len), d.elem, d.zero);
      if (!*s) return VNTERR_NO_MEMORY;
      if (d.len == LEN_2N) ws->hcap = int32_t(len);
    }
  }
  return 0;
}

int cut_workspace_build_rows(sepworkspace *ws, const int64_t *matbeg, const int64_t *matend, const int32_t *matind,
                             const double *matval, const double *rhs, const char *sense, const double *range,
                             const char *ctype, const int32_t *rgen, detclock *clock) {
  if (ws->rbeg) return 0;
  const int32_t n = ws->n, m = ws->m, N = ws->next;
  int64_t matnz = 0;
  for (int32_t j = 0; j < n; ++j) matnz += matend[j] - matbeg[j];
  int64_t total = matnz + m;
  sepworkspace t{};
  // The row arrays built so far, released on a failure.
  auto drop_rows = [&t] {
    mem_free(&t.rbeg);
    mem_free(&t.rend);
    mem_free(&t.rind);
    mem_free(&t.rval);
    mem_free(&t.rhs);
    mem_free(&t.sense);
    mem_free(&t.rgen);
    mem_free(&t.ctype);
    mem_free(&t.rngcap);
    return VNTERR_NO_MEMORY;
  };
  bool ranged = false;
  for (int32_t i = 0; i < m && range; ++i) ranged = ranged || sense[i] == 'R';
  if ((ranged && make(&t.rngcap, m)) || make(&t.rbeg, m) || make(&t.rend, m) || make(&t.rind, total) ||
      make(&t.rval, total) || make(&t.rhs, m) || make(&t.sense, m) || make(&t.rgen, m) || make(&t.ctype, N)) {
    return drop_rows();
  }
  // Room counts: matrix entries plus one for the slack of a non-'E' row.
  for (int32_t i = 0; i < m; ++i) t.rend[i] = 0;
  for (int32_t j = 0; j < n; ++j)
    for (int64_t k = matbeg[j]; k < matend[j]; ++k) ++t.rend[matind[k]];
  int64_t pos = 0;
  ws->modelnz = 0;
  for (int32_t i = 0; i < m; ++i) {
    int64_t room = t.rend[i] + (sense[i] != 'E');
    t.rbeg[i] = pos;
    t.rend[i] = pos;
    pos += room;
    if (i < ws->nmodel) ws->modelnz += room;
  }
  for (int32_t j = 0; j < n; ++j)
    for (int64_t k = matbeg[j]; k < matend[j]; ++k) {
      int64_t p = t.rend[matind[k]]++;
      t.rind[p] = j;
      t.rval[p] = matval[k];
    }
  for (int32_t j = 0; j < n; ++j) t.ctype[j] = ctype[j];
  for (int32_t i = 0; i < m; ++i) {
    t.rhs[i] = rhs[i];
    t.sense[i] = sense[i];
    if (t.rngcap) {
      bool r = sense[i] == 'R';
      t.rngcap[i] = r ? std::fabs(range[i]) : 1e20;
      if (r && range[i] < 0) t.rhs[i] = rhs[i] + range[i];  // the lower end
    }
    t.rgen[i] = rgen ? rgen[i] : 0;
    int64_t b = t.rbeg[i], e = t.rend[i];
    bool integral = sense[i] != 'E' && is_integral(t.rhs[i]) && (!t.rngcap || is_integral(t.rngcap[i]));
    for (int64_t p = b; p < e && integral; ++p) integral = t.ctype[t.rind[p]] != 'C' && is_integral(t.rval[p]);
    t.ctype[n + i] = integral ? 'I' : 'C';
    if (sense[i] != 'E') {
      t.rind[e] = n + i;
      t.rval[e] = sense[i] == 'L' ? 1.0 : -1.0;
      t.rend[i] = e + 1;
    }
  }
  // Entry order: binaries, then integers, each by decreasing magnitude,
  // then the rest in column order; the slack stays last.
  if (sort_rows(t.rbeg, t.rend, t.rind, t.rval, m, n, t.ctype, clock, matind)) return drop_rows();
  ws->rbeg = t.rbeg;
  ws->rend = t.rend;
  ws->rind = t.rind;
  ws->rval = t.rval;
  ws->rhs = t.rhs;
  ws->sense = t.sense;
  ws->rgen = t.rgen;
  ws->ctype = t.ctype;
  ws->rngcap = t.rngcap;
  ws->nent = pos;
  charge(clock, uint64_t(3 * total + 2 * m + n + 1));
  return 0;
}

int cut_workspace_load_bounds(sepworkspace *ws, const double *lb, const double *ub, const double *slacklb,
                              double *slackub, detclock *clock) {
  const int32_t n = ws->n, m = ws->m;
  if (make(&ws->lb, ws->next) || make(&ws->ub, ws->next)) return VNTERR_NO_MEMORY;
  for (int32_t j = 0; j < n; ++j) {
    ws->lb[j] = lb[j];
    ws->ub[j] = ub[j];
  }
  derive_slack_bounds(ws, ws->lb, ws->ub);
  if (slacklb && slackub) {
    for (int32_t i = 0; i < ws->nmodel && i < m; ++i) {
      int32_t s = n + i;
      if (slacklb[i] > ws->lb[s]) ws->lb[s] = slacklb[i];
      if (slackub[i] < ws->ub[s]) ws->ub[s] = slackub[i];
      slackub[i] = ws->ub[s];
    }
  }
  charge(clock, uint64_t(3 * (m + ws->nent) + 2 * m + 2));
  charge(clock, uint64_t(4 * (int64_t(n) + ws->nmodel) + 3));
  return 0;
}

int cut_workspace_set_node_bounds(sepworkspace *ws, const double *lb, const double *ub, detclock *clock) {
  const int32_t n = ws->n;
  double *nl = static_cast<double *>(make_array(size_t(ws->next), sizeof(double), false));
  double *nu = static_cast<double *>(make_array(size_t(ws->next), sizeof(double), false));
  if (!nl || !nu) {
    mem_free(&nl);
    mem_free(&nu);
    return VNTERR_NO_MEMORY;
  }
  for (int32_t j = 0; j < n; ++j) {
    nl[j] = lb[j];
    nu[j] = ub[j];
  }
  derive_slack_bounds(ws, nl, nu);
  mem_free(&ws->nodelb);
  mem_free(&ws->nodeub);
  ws->nodelb = nl;
  ws->nodeub = nu;
  charge(clock, uint64_t(3 * (ws->m + ws->nent) + 2 * ws->m + 2));
  charge(clock, uint64_t(2 * int64_t(n) + 3));
  return 0;
}

int cut_workspace_point(sepworkspace *ws, const double *xs, detclock *clock) {
  const int32_t n = ws->n;
  if (make(&ws->x, ws->next)) return VNTERR_NO_MEMORY;
  for (int32_t j = 0; j < n; ++j) ws->x[j] = xs[j];
  for (int32_t i = 0; i < ws->m; ++i) {
    double act = 0.0;
    for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p)
      if (ws->rind[p] < n) act += ws->rval[p] * xs[ws->rind[p]];
    ws->x[n + i] = cut_ws_slack_coef(ws, i) * (ws->rhs[i] - act);
  }
  charge(clock, uint64_t(3 * (ws->m + ws->nent) + 2 * int64_t(n) + 2));
  return 0;
}

int cut_workspace_reduced_costs(sepworkspace *ws, const double *dj, const double *pi, detclock *clock) {
  if (!dj || !pi) {
    mem_free(&ws->dj);
    return 0;
  }
  if (make(&ws->dj, ws->next)) return VNTERR_NO_MEMORY;
  auto clean = [](double v) { return std::fabs(v) < 1e-6 ? 0.0 : v; };
  for (int32_t j = 0; j < ws->n; ++j) ws->dj[j] = clean(dj[j]);
  for (int32_t i = 0; i < ws->m; ++i) ws->dj[ws->n + i] = clean(ws->sense[i] == 'G' ? pi[i] : -pi[i]);
  charge(clock, uint64_t(2 * int64_t(ws->m) + ws->n + 2));
  return 0;
}

int cut_workspace_switch_map(sepworkspace *ws, const int32_t *sw, detclock *clock) {
  if (make(&ws->binmap, ws->next)) return VNTERR_NO_MEMORY;
  for (int32_t j = 0; j < ws->next; ++j) ws->binmap[j] = -1;
  if (sw) {
    for (int32_t j = 0; j < ws->n; ++j)
      if (std::fabs(ws->lb[j]) <= 1e-10) ws->binmap[j] = sw[j];
    charge(clock, uint64_t(3 * int64_t(ws->n) + ws->m + 2));
  } else {
    charge(clock, uint64_t(ws->next + 1));
  }
  return 0;
}

void cut_workspace_raise_lb(sepworkspace *ws, double *outlb, int32_t j, double v) {
  if (v > ws->lb[j]) ws->lb[j] = v;
  if (outlb && j < ws->n) {
    if (ws->lb[j] > outlb[j]) outlb[j] = ws->lb[j];
    ws->lb[j] = outlb[j];
  }
}

void cut_workspace_lower_ub(sepworkspace *ws, double *outub, int32_t j, double v) {
  if (v < ws->ub[j]) ws->ub[j] = v;
  if (outub) {
    if (ws->ub[j] < outub[j]) outub[j] = ws->ub[j];
    ws->ub[j] = outub[j];
  }
}
