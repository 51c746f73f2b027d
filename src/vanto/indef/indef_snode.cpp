#include "indef/indef_snode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "indef/indef_blas.h"
#include "indef/indef_solver.h"
#include "indef/indef_spmat.h"

// ---- pivot records ----

int indef_pivots_create(indefpivots **handle, int32_t npiv) {
  *handle = nullptr;
  const uint64_t np = uint64_t(std::max(npiv, 0)), nb = np > 0 ? np - 1 : 0;
  uint64_t total = 0;
  if (!mem_sum_sizes(&total,
                     {{sizeof(double), np}, {sizeof(double), nb}, {sizeof(int32_t), nb}, {sizeof(int32_t), nb}}))
    return VNTERR_NO_MEMORY;
  auto *d = static_cast<indefpivots *>(mem_calloc(1, sizeof(indefpivots)));
  if (!d) return VNTERR_NO_MEMORY;
  d->pbase = mem_calloc(size_t(total) + 16, 1);
  if (!d->pbase) {
    mem_free(&d);
    return VNTERR_NO_MEMORY;
  }
  char *at = static_cast<char *>(d->pbase);
  d->pdiag = reinterpret_cast<double *>(at);
  at += (8 * np + 15) / 16 * 16;
  d->poff = reinterpret_cast<double *>(at);
  at += (8 * nb + 15) / 16 * 16;
  d->psecond = reinterpret_cast<int32_t *>(at);
  at += (4 * nb + 15) / 16 * 16;
  d->pfirst = reinterpret_cast<int32_t *>(at);
  d->npiv = npiv;
  d->n2x2 = 0;
  *handle = d;
  return 0;
}

void indef_pivots_free(indefpivots **handle) {
  if (!handle || !*handle) return;
  mem_free(&(*handle)->pbase);
  mem_free(handle);
}

void indef_delayed_free(indefdelayed **handle) {
  if (!handle || !*handle) return;
  mem_free(&(*handle)->rowidx);
  mem_free(handle);
}

// ---- supernode record ----

int indef_snode_create(indefsnode **out, int32_t width, int32_t nrows, int32_t /*index*/, int32_t nthreads) {
  *out = nullptr;
  auto *sn = static_cast<indefsnode *>(mem_calloc(1, sizeof(indefsnode)));
  if (!sn) return VNTERR_NO_MEMORY;
  sn->width = width;
  sn->nrows = nrows;
  sn->nthreads = nthreads;
  sn->parent = -1;
  sn->cols = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * (size_t(width) + 1)));
  int32_t *rows = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * (size_t(nrows) + 1)));
  sn->offrows = rows ? rows + width : nullptr;
  sn->delayed = static_cast<indefdelayed **>(mem_calloc(size_t(nthreads) + 1, sizeof(indefdelayed *)));
  int st = (!sn->cols || !rows || !sn->delayed) ? VNTERR_NO_MEMORY : 0;
  if (!st) st = indeflist_create(&sn->updlist);
  if (!st && nthreads > 1) st = indeflist_create(&sn->worklist);
  if (st) {
    indef_snode_free(&sn, nullptr);
    return VNTERR_NO_MEMORY;
  }
  *out = sn;
  return 0;
}

void indef_snode_free(indefsnode **handle, detclock *clock) {
  if (!handle || !*handle) return;
  indefsnode *sn = *handle;
  uint64_t work = 1;
  mem_free(&sn->cols);
  mem_free(&sn->kinds);
  if (sn->offrows) {
    int32_t *rows = sn->offrows - sn->width;
    mem_free(&rows);
    sn->offrows = nullptr;
  }
  indef_pivots_free(&sn->d);
  indef_pivots_free(&sn->dinv);
  indeflist_free(&sn->updlist);
  indeflist_free(&sn->worklist);
  if (sn->delayed) {
    for (int32_t t = 0; t < sn->nthreads; ++t)
      while (sn->delayed[t]) {
        indefdelayed *next = sn->delayed[t]->next;
        indef_delayed_free(&sn->delayed[t]);
        sn->delayed[t] = next;
        ++work;
      }
    mem_free(&sn->delayed);
  }
  mem_free(handle);
  detclock_charge(clock, work);
}

// ---- symmetric interchange ----

int indef_front_swap(double *block, int32_t ld, int32_t i, int32_t j, detclock *clock) {
  if (i == j) return 0;
  if (i > j) std::swap(i, j);
  auto at = [block, ld](int32_t r, int32_t c) -> double & { return block[int64_t(c) * ld + r]; };
  const int32_t tail = ld - j - 1;
  double *buf = static_cast<double *>(mem_alloc(sizeof(double) * (size_t(ld) + 1)));
  if (!buf) return VNTERR_NO_MEMORY;
  std::swap(at(i, i), at(j, j));
  for (int32_t c = 0; c < i; ++c) std::swap(at(i, c), at(j, c));
  for (int32_t k = i + 1; k < j; ++k) std::swap(at(k, i), at(j, k));
  if (tail > 0) {
    double *ci = &at(j + 1, i), *cj = &at(j + 1, j);
    std::memcpy(buf, ci, sizeof(double) * size_t(tail));
    std::memcpy(ci, cj, sizeof(double) * size_t(tail));
    std::memcpy(cj, buf, sizeof(double) * size_t(tail));
  }
  mem_free(&buf);
  detclock_charge(clock, 2 * uint64_t(i) + 2 * uint64_t(j - i) + 3 * uint64_t(std::max(tail, 0)) + 4);
  return 0;
}

namespace {

enum class pick { none, one, two, zero };

struct choice {
  pick kind = pick::none;
  int32_t h = -1;  // 1x1 or zero pivot, first column of a 2x2
  int32_t s = -1;  // second column of a 2x2
};

struct front {
  double *A;
  int32_t n;  // leading dimension (nrows)
  double &operator()(int32_t r, int32_t c) const { return A[int64_t(c) * n + r]; }
};

inline void add_diag_change(indefsolver *sv, int32_t c, double delta) {
  if (delta > 0)
    sv->pospart[c] += delta;
  else
    sv->negpart[c] += delta;
}

// The larger of the negative and the positive part of a diagonal entry.
inline double diag_parts(const indefsolver *sv, int32_t c) { return std::max(-sv->negpart[c], sv->pospart[c]); }

int swap_positions(indefsnode *sn, int32_t i, int32_t j, detclock *clock) {
  if (i == j) return 0;
  if (int st = indef_front_swap(sn->block, sn->nrows, i, j, clock)) return st;
  std::swap(sn->cols[i], sn->cols[j]);
  return 0;
}

// Moves the chosen pivot to p (a 2x2 pivot to p, p + 1).
int move_pivot(indefsnode *sn, const choice &c, int32_t p, detclock *clock) {
  if (int st = swap_positions(sn, p, c.h, clock)) return st;
  if (c.kind == pick::two) return swap_positions(sn, p + 1, c.s, clock);
  return 0;
}

// Elimination of the pivot at p (after move_pivot) on the fully summed
// columns p+1..e-1 and their rows below. Returns the new p.
int32_t eliminate(indefsnode *sn, indefsolver *sv, pick kind, int32_t p, int32_t e, uint64_t &work) {
  const front A{sn->block, sn->nrows};
  const int32_t n = sn->nrows;
  const int32_t *col = sn->cols;
  if (kind == pick::zero) {
    sn->kinds[p] = indefpivkind::zero;
    for (int32_t r = p; r < n; ++r) A(r, p) = 0.0;
    work += uint64_t(n - p);
    return p + 1;
  }
  if (kind == pick::one) {
    sn->kinds[p] = indefpivkind::one;
    const double d = A(p, p), dinv = 1.0 / d;
    for (int32_t l = p + 1; l < e; ++l) {
      const double a = A(l, p), f = a * dinv, delta = -a * f;
      A(l, l) += delta;
      add_diag_change(sv, col[l], delta);
      A(l, p) = f;
      if (f != 0.0)
        for (int32_t r = l + 1; r < n; ++r) A(r, l) -= A(r, p) * f;
      work += 2 * uint64_t(n - l) + 4;
    }
    for (int32_t r = e; r < n; ++r) A(r, p) *= dinv;
    work += uint64_t(n - e) + 1;
    return p + 1;
  }
  // 2x2 pivot on p, p + 1
  sn->kinds[p] = indefpivkind::first;
  sn->kinds[p + 1] = indefpivkind::second;
  const double a = A(p, p), b = A(p + 1, p), c = A(p + 1, p + 1);
  const double r = 1.0 / (a * c - b * b);
  const double i11 = c * r, i12 = -b * r, i22 = a * r;
  for (int32_t l = p + 2; l < e; ++l) {
    const double f = A(l, p), g = A(l, p + 1);
    const double l1 = i11 * f + i12 * g, l2 = i12 * f + i22 * g;
    const double delta = -(f * l1 + g * l2);
    A(l, l) += delta;
    add_diag_change(sv, col[l], delta);
    A(l, p) = l1;
    A(l, p + 1) = l2;
    for (int32_t q = l + 1; q < n; ++q) A(q, l) -= A(q, p) * l1 + A(q, p + 1) * l2;
    work += 4 * uint64_t(n - l) + 8;
  }
  for (int32_t q = e; q < n; ++q) {
    const double x = A(q, p), y = A(q, p + 1);
    A(q, p) = i11 * x + i12 * y;
    A(q, p + 1) = i12 * x + i22 * y;
  }
  work += 4 * uint64_t(n - e) + 1;
  return p + 2;
}

// Sets entries of the fully summed block p..e-1 that lost fourteen digits to
// cancellation to zero: diagonals far below the entry of K, off-diagonals
// far below the row sums and the entry of the unfactored K.
void clean_block(indefsnode *sn, indefsolver *sv, int32_t p, int32_t e, detclock *clock, uint64_t &work) {
  const front A{sn->block, sn->nrows};
  const int32_t *col = sn->cols;
  // A diagonal is also residue when it is fourteen digits below the terms
  // it was summed from (its positive and negative parts): a delayed column
  // of a zero diagonal block has k_pp = 0, so only the parts show that.
  for (int32_t k = p; k < e; ++k)
    if (std::fabs(sv->kdiag[col[k]]) * 1e-14 > std::fabs(A(k, k)) ||
        1e-14 * diag_parts(sv, col[k]) > std::fabs(A(k, k)))
      A(k, k) = 0.0;
  for (int32_t l = p; l < e; ++l)
    for (int32_t m = l + 1; m < e; ++m) {
      const double G = std::fabs(A(m, l));
      if (!(G > 0)) continue;
      const double H = G / 1e-14;
      if (H < sv->rowsummax && H < sv->rowsum[col[m]] && H < sv->rowsum[col[l]] &&
          H < std::fabs(indef_get_entry(sv->data, col[m], col[l], sv->qflag, clock)))
        A(m, l) = 0.0;
    }
  work += uint64_t(e - p) * uint64_t(e - p + 1) / 2 + 1;
}

// Complete (Bunch-Parlett) pivoting on the fully summed block. The pivot
// threshold tau takes no part in this choice: raising it does not change the
// pivots chosen here, only those of the threshold search of a negligible
// block.
choice complete_pivoting(const indefsnode *sn, int32_t p, int32_t e, double tiny, uint64_t &work) {
  const front A{sn->block, sn->nrows};
  double u = -1, v = -1;
  int32_t E = p, bl = -1, bm = -1;
  for (int32_t k = p; k < e; ++k)
    if (std::fabs(A(k, k)) > u) {
      u = std::fabs(A(k, k));
      E = k;
    }
  for (int32_t l = p; l < e; ++l)
    for (int32_t m = l + 1; m < e; ++m)
      if (std::fabs(A(m, l)) > v) {
        v = std::fabs(A(m, l));
        bl = l;
        bm = m;
      }
  work += uint64_t(e - p) * uint64_t(e - p + 1) / 2 + 1;
  choice c;
  if (std::max(INDEF_BUNCH_ALPHA * v, u) <= tiny) return c;  // negligible block
  if (u >= INDEF_BUNCH_ALPHA * v) {
    c.kind = pick::one;
    c.h = E;
  } else {
    c.kind = pick::two;
    c.h = bl;
    c.s = bm;
  }
  return c;
}

// Largest |entry| of column k of the remaining part (rows p..n-1, the lower
// part read across the diagonal).
double column_max(const indefsnode *sn, int32_t p, int32_t k) {
  const front A{sn->block, sn->nrows};
  double v = 0;
  for (int32_t c = p; c < k; ++c) v = std::max(v, std::fabs(A(k, c)));
  for (int32_t r = k + 1; r < sn->nrows; ++r) v = std::max(v, std::fabs(A(r, k)));
  return v;
}

// A pivot of complete pivoting that is fourteen digits below the entries
// of its columns is cancellation residue (the fully summed block is then
// singular up to rounding, as when delayed columns of a zero diagonal block
// meet): taking it would put entries of 1e14 and more into L. The block is
// then treated as negligible, so the threshold search decides (and hands
// the columns to the parent when nothing qualifies).
bool is_residue(const indefsnode *sn, const choice &c, int32_t p, uint64_t &work) {
  const front A{sn->block, sn->nrows};
  work += 2 * uint64_t(sn->nrows - p) + 1;
  if (c.kind == pick::one) return std::fabs(A(c.h, c.h)) < 1e-14 * column_max(sn, p, c.h);
  const double a = A(c.h, c.h), b = A(c.s, c.h), d = A(c.s, c.s);
  const double det = std::fabs(a * d - b * b), scale = std::fabs(a * d) + b * b;
  const double cm = std::max(column_max(sn, p, c.h), column_max(sn, p, c.s));
  return det < 1e-14 * scale || std::fabs(b) < 1e-14 * cm;
}

// Examines the candidate at p of a negligible block (threshold tau).
choice examine_candidate(const indefsnode *sn, const indefsolver *sv, int32_t p, int32_t e, double tau,
                         uint64_t &work) {
  const front A{sn->block, sn->nrows};
  const int32_t n = sn->nrows;
  const int32_t *col = sn->cols;
  const double w0 = A(p, p);
  double umax = 0, inblock = 0;
  int32_t s = -1;
  for (int32_t r = p; r < n; ++r) umax = std::max(umax, std::fabs(A(r, p)));
  for (int32_t r = p + 1; r < e; ++r)
    if (std::fabs(A(r, p)) > inblock) {
      inblock = std::fabs(A(r, p));
      s = r;
    }
  if (!(inblock > std::fabs(w0))) s = -1;
  work += uint64_t(n - p) + 1;
  choice c;
  if (umax < 1e-14 * diag_parts(sv, col[p])) {
    c.kind = pick::zero;
    c.h = p;
  } else if (std::fabs(w0) > tau * umax) {
    c.kind = pick::one;
    c.h = p;
  } else if (s >= 0) {
    const double w = A(s, p), ass = A(s, s);
    double vmax = std::fabs(ass);
    for (int32_t k = p; k < s; ++k) vmax = std::max(vmax, std::fabs(A(s, k)));
    for (int32_t r = s + 1; r < n; ++r) vmax = std::max(vmax, std::fabs(A(r, s)));
    work += uint64_t(n - p) + 1;
    if (vmax < 1e-14 * diag_parts(sv, col[s])) {
      c.kind = pick::zero;
      c.h = s;
    } else if (std::fabs(ass) > tau * vmax) {
      c.kind = pick::one;
      c.h = s;
    } else if (std::fabs(w0 * ass - w * w) > tau * std::max(std::fabs(umax * w) + std::fabs(w0 * vmax),
                                                            std::fabs(umax * ass) + std::fabs(vmax * w))) {
      c.kind = pick::two;
      c.h = p;
      c.s = s;
    }
  }
  return c;
}

// Hands the columns p..e-1 to the parent: a record on the parent's list of
// this thread, the columns put in front of the row list and the list sorted
// again together with the rows of the eliminated columns 0..p-1.
int hand_over(indefsnode *sn, int32_t snum, indefsolver *sv, int32_t thread, int32_t p, int32_t *ndelayed,
              detclock *clock) {
  const int32_t e = sn->width, n = sn->nrows;
  if (sn->parent < 0 || sn->parent >= sv->nsuper) return VNTERR_BAD_ARGUMENT;
  *ndelayed += e - p;
  sn->flags = uint8_t(sn->flags | INDEF_SNODE_HANDED);
  auto *rec = static_cast<indefdelayed *>(mem_calloc(1, sizeof(indefdelayed)));
  if (!rec) return VNTERR_NO_MEMORY;
  rec->rowidx = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * (size_t(n - e) + 1)));
  if (!rec->rowidx) {
    indef_delayed_free(&rec);
    return VNTERR_NO_MEMORY;
  }
  if (n > e) std::memcpy(rec->rowidx, sn->offrows, sizeof(int32_t) * size_t(n - e));
  rec->source = sn;
  rec->snum = snum;
  rec->ncols = e - p;
  rec->norder = n - p;
  rec->ld = n;
  rec->colidx = sn->cols + p;
  rec->values = sn->block + int64_t(p) * n + p;
  indefsnode *par = sv->snodes[sn->parent];
  rec->next = par->delayed[thread];
  par->delayed[thread] = rec;
  for (int32_t k = 0; k < e - p; ++k) {
    --sn->offrows;
    *sn->offrows = sn->cols[e - 1 - k];
  }
  sn->width = p;  // offrows - width is the start of the row allocation again
  const int32_t len = n - p;
  if (p == 0) {
    util_sort_int(len, sn->offrows, clock);
    return 0;
  }
  int32_t *rows = sn->offrows;
  uint64_t work = 1;
  for (int32_t l = e - p - 1; l >= 0; --l) {
    int nf = 0;
    const int32_t J = indef_binsearch(rows[l], rows + l + 1, len - l - 1, &nf, clock);
    if (J <= 0) continue;
    std::rotate(rows + l, rows + l + 1, rows + l + J + 1);
    for (int32_t c = 0; c < p; ++c) {
      double *colp = sn->block + int64_t(c) * n + p + l;
      std::rotate(colp, colp + 1, colp + J + 1);
    }
    work += uint64_t(J + 1) * (uint64_t(p) + 1);
  }
  detclock_charge(clock, work);
  return 0;
}

// D and D^-1 from the pivots left in the block; the pivot entries become 0.
void store_pivots(indefsnode *sn, uint64_t &work) {
  const front A{sn->block, sn->nrows};
  indefpivots *D = sn->d, *Di = sn->dinv;
  D->n2x2 = Di->n2x2 = 0;
  D->npiv = Di->npiv = sn->width;
  for (int32_t k = 0; k < sn->width; ++k) {
    D->pdiag[k] = A(k, k);
    switch (sn->kinds[k]) {
      case indefpivkind::one:
        Di->pdiag[k] = 1.0 / A(k, k);
        A(k, k) = 0.0;
        break;
      case indefpivkind::zero:
        Di->pdiag[k] = 0.0;
        A(k, k) = 0.0;
        break;
      case indefpivkind::first: {
        D->pdiag[k + 1] = A(k + 1, k + 1);
        const double b = A(k + 1, k);
        D->poff[D->n2x2] = b;
        D->psecond[D->n2x2] = k + 1;
        D->pfirst[D->n2x2] = k;
        ++D->n2x2;
        const double r = 1.0 / (A(k, k) * A(k + 1, k + 1) - b * b);
        Di->pdiag[k] = A(k + 1, k + 1) * r;
        Di->pdiag[k + 1] = A(k, k) * r;
        Di->poff[Di->n2x2] = -b * r;
        Di->psecond[Di->n2x2] = k + 1;
        Di->pfirst[Di->n2x2] = k;
        ++Di->n2x2;
        A(k, k) = A(k + 1, k) = A(k + 1, k + 1) = 0.0;
        ++k;
        break;
      }
      case indefpivkind::second: break;
    }
  }
  work += 3 * uint64_t(sn->width) + 1;
}

}  // namespace

int indef_snode_factor_partial(indefsnode *sn, int32_t snum, indefsolver *sv, int32_t thread, int32_t *ndelayed,
                               int32_t *nperturbed, double tau, detclock *clock) {
  const int32_t e = sn->width;
  const front A{sn->block, sn->nrows};
  const double tiny = 1e-26 * sv->norm;
  uint64_t work = 1;
  int32_t p = 0;
  while (p < e) {
    choice c;
    bool search = false;
    if (p == e - 1) {
      // The last candidate: taken whenever it is above tiny, unless it is
      // cancellation residue (fourteen digits below the parts it was summed
      // from); that goes to the threshold search.
      if (std::fabs(A(p, p)) > tiny && std::fabs(A(p, p)) >= 1e-14 * diag_parts(sv, sn->cols[p])) {
        c.kind = pick::one;
        c.h = p;
      } else {
        search = true;
      }
    } else {
      clean_block(sn, sv, p, e, clock, work);
      c = complete_pivoting(sn, p, e, tiny, work);
      if (c.kind != pick::none && is_residue(sn, c, p, work)) c = choice{};
      search = c.kind == pick::none;
    }
    if (search) {
      sn->tauused = 1;
      // Candidates are tried at position p in the order p, e-1, ..., p+1: a
      // rejected one is exchanged with the last one not yet examined.
      for (int32_t last = e - 1;;) {
        c = examine_candidate(sn, sv, p, e, tau, work);
        if (c.kind != pick::none || last <= p) break;
        if (int st = swap_positions(sn, p, last, clock)) return st;
        --last;
      }
    }
    if (c.kind == pick::none) {
      // Every candidate rejected: with mu < 1 the largest diagonal above
      // mu * tiny becomes +-tiny and is taken; otherwise the remaining
      // columns go to the parent.
      if (tiny > sv->mu * tiny) {
        double best = sv->mu * tiny;
        for (int32_t k = p; k < e; ++k)
          if (std::fabs(A(k, k)) > best) {
            best = std::fabs(A(k, k));
            c.h = k;
          }
        if (c.h >= 0) {
          A(c.h, c.h) = A(c.h, c.h) >= 0 ? tiny : -tiny;
          ++*nperturbed;
          c.kind = pick::one;
        }
      }
      if (c.kind == pick::none) break;
    }
    if (int st = move_pivot(sn, c, p, clock)) return st;
    p = eliminate(sn, sv, c.kind, p, e, work);
  }
  if (p < e)
    if (int st = hand_over(sn, snum, sv, thread, p, ndelayed, clock)) return st;
  store_pivots(sn, work);
  detclock_charge(clock, work);
  return 0;
}

int indef_snode_factor_full(indefsnode *sn, indefsolver *sv, detclock *clock, double tau) {
  const int32_t n = sn->nrows;
  const front A{sn->block, n};
  const int32_t *col = sn->cols;
  const double dtol = 1e-14 * sv->norm;
  uint64_t work = 1;
  auto *w = static_cast<double *>(mem_alloc(sizeof(double) * (size_t(n) + 1)));
  if (!w) return VNTERR_NO_MEMORY;
  int32_t j = 0;
  while (j < n) {
    choice c;
    // Diagonal pivoting: the largest remaining diagonal is taken as soon as it
    // exceeds 1e-14 * norm. The pivot threshold tau takes no part in this
    // step, so raising it does not change these pivots.
    double dmax = -1;
    int32_t I = j;
    for (int32_t k = j; k < n; ++k)
      if (std::fabs(A(k, k)) > dmax) {
        dmax = std::fabs(A(k, k));
        I = k;
      }
    work += uint64_t(n - j) + 1;
    if (dmax > dtol) {
      c.kind = pick::one;
      c.h = I;
    } else {
      // Threshold search over the trailing block (the place where tau is read).
      sn->tauused = 1;
      auto *Nl = static_cast<double *>(mem_alloc(sizeof(double) * (size_t(n) + 1)));
      if (!Nl) {
        mem_free(&w);
        return VNTERR_NO_MEMORY;
      }
      double K = 0;
      choice best;
      bool stop = false;
      for (int32_t l = j; l < n && !stop; ++l) {
        double v = std::fabs(A(l, l));
        for (int32_t q = j; q < l; ++q) v = std::max(v, std::fabs(A(l, q)));
        for (int32_t r = l + 1; r < n; ++r) v = std::max(v, std::fabs(A(r, l)));
        Nl[l] = v;
        work += uint64_t(n - j) + 1;
        const double all = std::fabs(A(l, l));
        if (v <= 1e-14 * diag_parts(sv, col[l])) {
          c.kind = pick::zero;
          c.h = l;
          stop = true;
        } else if (all > tau * v) {
          c.kind = pick::one;
          c.h = l;
          stop = true;
        } else {
          if (all > K * v) {
            K = all / v;
            best.kind = pick::one;
            best.h = l;
          }
          for (int32_t i = j; i < l; ++i) {
            const double b = A(l, i);
            const double det = std::fabs(A(l, l) * A(i, i) - b * b);
            const double g = std::max(std::fabs(A(i, i) * v) + std::fabs(b * Nl[i]),
                                      std::fabs(b * v) + std::fabs(Nl[i] * A(l, l)));
            if (det > tau * g) {
              c.kind = pick::two;
              c.h = i;
              c.s = l;
              stop = true;
              break;
            }
            if (g != 0 && det > K * g) {
              K = det / g;
              best.kind = pick::two;
              best.h = i;
              best.s = l;
            }
          }
          work += 2 * uint64_t(l - j) + 1;
        }
      }
      mem_free(&Nl);
      if (!stop) c = best;
      if (c.kind == pick::none) {
        // Nothing qualifies: every remaining column is a zero pivot.
        for (int32_t k = j; k < n; ++k) {
          sn->kinds[k] = indefpivkind::zero;
          for (int32_t r = k; r < n; ++r) A(r, k) = 0.0;
        }
        work += uint64_t(n - j) * uint64_t(n - j + 1) / 2;
        break;
      }
    }
    if (int st = move_pivot(sn, c, j, clock)) {
      mem_free(&w);
      return st;
    }
    if (c.kind == pick::one) {
      sn->kinds[j] = indefpivkind::one;
      const double dinv = 1.0 / A(j, j);
      for (int32_t r = j + 1; r < n; ++r) {
        w[r] = A(r, j) * dinv;
        const double M = w[r] * A(r, j);
        add_diag_change(sv, col[r], -M);
      }
      indef_blas_lower_abt(n - j - 1, 1, &A(j + 1, j), n, w + j + 1, n, -1.0, 1.0, &A(j + 1, j + 1), n, clock);
      for (int32_t r = j + 1; r < n; ++r) A(r, j) = w[r];
      work += 3 * uint64_t(n - j) + 1;
      ++j;
    } else {
      // Zero pivots (their column cleared, so the factor's zero-pivot columns
      // read as zero like those of the partial factorization) and 2x2 pivots
      // over all rows of the block.
      j = eliminate(sn, sv, c.kind, j, n, work);
    }
  }
  mem_free(&w);
  store_pivots(sn, work);
  detclock_charge(clock, work);
  return 0;
}

int indef_snode_factor(indefsnode *sn, int32_t snum, indefsolver *sv, int32_t thread, int32_t *ndelayed,
                       int32_t *nperturbed, double tau, detclock *clock) {
  sn->tauused = 0;
  if (int st = indef_snode_take_delayed(sn, sv, snum, thread, clock)) return st;
  if (sn->width == 0) return 0;
  mem_free(&sn->kinds);
  sn->kinds = static_cast<indefpivkind *>(mem_alloc(size_t(sn->width)));
  if (!sn->kinds) return VNTERR_NO_MEMORY;
  indef_pivots_free(&sn->d);
  indef_pivots_free(&sn->dinv);
  if (indef_pivots_create(&sn->d, sn->width) || indef_pivots_create(&sn->dinv, sn->width)) return VNTERR_NO_MEMORY;
  if (sn->width == sn->nrows) return indef_snode_factor_full(sn, sv, clock, tau);
  return indef_snode_factor_partial(sn, snum, sv, thread, ndelayed, nperturbed, tau, clock);
}
