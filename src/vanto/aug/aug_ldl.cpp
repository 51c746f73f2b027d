// The built-in supernodal LDL' factorization of the augmented matrix.
#include "aug/aug_ldl.h"

#include "aug/aug_indef.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "aug/aug_kkt.h"
#include "aug/aug_work.h"
#include "base/env.h"
#include "base/mem.h"

namespace {

// Row states during a factorization.
constexpr int32_t ROW_OPEN = -1;    // not yet eliminated
constexpr int32_t ROW_TARGET = -2;  // pivot row of the supernode being factored
constexpr int32_t ROW_DONE = 1;     // eliminated

constexpr double ZERO_REL = 1e-14;  // a column below this share of its row's scale is a zero pivot

// Scale of a row for the zero-pivot test.
inline double row_scale(const augwork *w, int32_t r) { return std::max(w->negdiag[r], w->posdiag[r]); }

inline void add_by_sign(augwork *w, int32_t r, double x) {
  if (x > 0.0)
    w->posdiag[r] += x;
  else
    w->negdiag[r] += x;
}

// Moves the row at the last pivot position of u into the pivots of u's
// parent. 0 or 1001.
int delay_last(augwork *work, int32_t u, int32_t *state) {
  // Relies on the parent being factored after u: its block is not allocated yet, so its row list
  // can still grow. The widened structure stays in symb, and aug_free_factor does not undo it.
  augsymb &s = work->symb;
  const int32_t P = s.sparent[u];
  const int32_t wu = s.snodewidth[u] - 1;
  const int32_t r = s.snoderows[u][wu];
  const int32_t szp = s.snodesize[P], wp = s.snodewidth[P];
  int32_t *rows = static_cast<int32_t *>(mem_realloc(s.snoderows[P], size_t(szp + 1) * sizeof(int32_t)));
  if (!rows) return VNTERR_NO_MEMORY;
  // The new row goes behind the parent's last pivot, and the rows below move up by one. With
  // pivots 4, 5 and row 8 below, delaying row 3 gives pivots 4, 5, 3 and row 8 below. The ranges
  // overlap, hence memmove.
  std::memmove(rows + wp + 1, rows + wp, size_t(szp - wp) * sizeof(int32_t));
  rows[wp] = r;
  s.snoderows[P] = rows;
  s.snodesize[P] = szp + 1;
  s.snodewidth[P] = wp + 1;
  // Only the width of u shrinks, not its size: the row keeps its place in u's list and so becomes
  // the first row below the pivots, where it receives updates like the others.
  s.snodewidth[u] = wu;
  s.snodeof[r] = P;
  // Open again, so that the closing loop of aug_blk_factor_block does not count it as eliminated
  // and the parent can take it as a pivot.
  state[r] = ROW_OPEN;
  return 0;
}

// Solves the 2x2 pivot [d11 d21; d21 d22] (determinant det) in place on
// the entries i0, i1 of v.
void pair_solve(double d11, double d21, double d22, double det, double *v, int32_t i0, int32_t i1) {
  // Both entries are read before either is written. With d11 = 0, d21 = 2, d22 = 1 the determinant
  // is -4, and v = (2, 3) becomes (1, 1).
  const double v0 = v[i0], v1 = v[i1];
  v[i0] = (d22 * v0 - d21 * v1) / det;
  v[i1] = (d11 * v1 - d21 * v0) / det;
}

// v <- D v on the 2x2 pivots of every supernode: undoes the pair solves of
// the diagonal step where the forward and backward solves keep D apart.
void pair_multiply(const augsymb &s, double *v) {
  for (int32_t u = 0; u < s.nsuper; ++u) {
    const int32_t sz = s.snodesize[u], w = s.snodewidth[u];
    const int32_t *rows = s.snoderows[u];
    const double *B = s.snodeblock[u];
    for (int32_t c = 0; c < w; ++c) {
      if (s.snodekinds[u][c] != augpivot::two) continue;
      // The off-diagonal d21 is read from the first column of the pair only; the factorization
      // clears its mirror image in the second column.
      const double *col = B + size_t(c) * sz, *q = col + sz;
      const double a = v[rows[c]], b = v[rows[c + 1]];
      v[rows[c]] = col[c] * a + col[c + 1] * b;
      v[rows[c + 1]] = col[c + 1] * a + q[c + 1] * b;
    }
  }
}

}  // namespace

// A symmetric interchange of two pivot positions: the row list, the two whole columns, and the two
// rows across all pivot columns. Columns already eliminated take part too, so their multipliers
// follow their rows. The caller's pos map is not updated, so assembly through it has to be
// finished before the first swap.
void aug_blk_swap(augwork *work, int32_t u, int32_t c1, int32_t c2) {
  if (c1 == c2) return;
  augsymb &s = work->symb;
  const int32_t sz = s.snodesize[u], w = s.snodewidth[u];
  int32_t *rows = s.snoderows[u];
  std::swap(rows[c1], rows[c2]);
  double *B = s.snodeblock[u];
  double *a = B + size_t(c1) * sz, *b = B + size_t(c2) * sz;
  for (int32_t r = 0; r < sz; ++r) std::swap(a[r], b[r]);
  for (int32_t c = 0; c < w; ++c) std::swap(B[size_t(c) * sz + c1], B[size_t(c) * sz + c2]);
}

// Brings a pivot to position c and records its kind, without eliminating anything. On return 0 the
// caller has to read the width again, since delays may have shrunk it to c, in which case no pivot
// was chosen.
int aug_blk_choose_pivot(augwork *work, int32_t n, int32_t u, int32_t c, double tol) {
  augsymb &s = work->symb;
  augpivot *kinds = s.snodekinds[u];
  int32_t *state = work->rowstate;
  const int32_t sz = s.snodesize[u];
  // No rows below means no delay, so this branch settles on some pivot each time: the first one
  // that passes the tolerance, else the best ratio seen.
  if (s.snodewidth[u] == sz) {
    // Without rows below: a search over the remaining pivot columns.
    const int32_t w = sz;
    double *B = s.snodeblock[u];
    double *E = work->ldlscratch;
    double best = 0.0;
    int32_t bk = -1, bi = -1;  // best 1x1 (bk = -1, bi) or 2x2 (bk, bi)
    for (int32_t i = c; i < w; ++i) {
      const double *coli = B + size_t(i) * sz;
      const double Di = std::fabs(coli[i]);
      double Ei = 0.0;
      // One column gives the whole row's maximum, because the elimination updates both triangles
      // of the remaining pivot part.
      for (int32_t r = c; r < sz; ++r) Ei = std::max(Ei, std::fabs(coli[r]));
      E[i] = Ei;
      if (Ei < ZERO_REL * row_scale(work, s.snoderows[u][i])) {
        aug_blk_swap(work, u, i, c);
        kinds[c] = augpivot::zero;
        return 0;
      }
      // With tol = 0.01 and a largest entry of 10, a diagonal of 0.5 passes, since 0.5 > 0.1.
      if (Di > tol * Ei) {
        aug_blk_swap(work, u, i, c);
        kinds[c] = augpivot::one;
        return 0;
      }
      if (Di / Ei > best) {
        best = Di / Ei;
        bk = -1;
        bi = i;
      }
      for (int32_t k = c; k < i; ++k) {
        const double h = coli[k], dk = B[size_t(k) * sz + k], di = coli[i];
        const double Kd = std::fabs(di * dk - h * h);
        // The determinant is weighed against the growth that the inverse of the pair would cause
        // in both columns. With zero diagonals, h = 2 and both column maxima 2, Kd and J are both
        // 4, so the ratio is 1 although neither diagonal could serve as a 1x1 pivot. E[k] is ready
        // because k < i.
        const double J = std::max(std::fabs(dk) * Ei + std::fabs(h) * E[k], std::fabs(h) * Ei + E[k] * std::fabs(di));
        if (Kd > tol * J) {
          // k < i and k >= c, so the first swap cannot move column i, and i is still valid for the
          // second one.
          aug_blk_swap(work, u, k, c);
          aug_blk_swap(work, u, i, c + 1);
          kinds[c] = augpivot::two;
          kinds[c + 1] = augpivot::second;
          return 0;
        }
        if (Kd / J > best) {
          best = Kd / J;
          bk = k;
          bi = i;
        }
      }
    }
    // No candidate had a ratio above 0, so nothing here can be divided by. The other two cases
    // take the best candidate even though it failed the tolerance.
    if (bi < 0) {
      kinds[c] = augpivot::zero;
    } else if (bk < 0) {
      aug_blk_swap(work, u, bi, c);
      kinds[c] = augpivot::one;
    } else {
      aug_blk_swap(work, u, bk, c);
      aug_blk_swap(work, u, bi, c + 1);
      kinds[c] = augpivot::two;
      kinds[c + 1] = augpivot::second;
    }
    return 0;
  }
  // With rows below: column c, or a swap with one other pivot column, or a
  // delay into the parent.
  while (c < s.snodewidth[u]) {
    // Width read anew on each pass: a delay takes one pivot away, which also guarantees that the
    // loop ends.
    const int32_t w = s.snodewidth[u];
    double *B = s.snodeblock[u];
    const int32_t *rows = s.snoderows[u];
    const double *col = B + size_t(c) * sz;
    const double t = col[c], a = std::fabs(t);
    double big = 0.0;
    int32_t at = -1;
    for (int32_t r = c + 1; r < sz; ++r)
      if (std::fabs(col[r]) > big) {
        big = std::fabs(col[r]);
        at = r;
      }
    const double v = std::max(a, big);
    // A partner must be a pivot column of this supernode. If the largest entry lies in a row
    // below, there is no swap to try, and the column is either accepted alone or delayed.
    const int32_t r2 = (at >= 0 && at < w && big > a) ? at : -1;
    if (v < ZERO_REL * row_scale(work, rows[c])) {
      kinds[c] = augpivot::zero;
      return 0;
    }
    // Structural columns (index below n) pass with the weaker tol * tol. With tol = 0.1, a
    // diagonal of 0.05 against a largest entry of 1 is accepted for a column but not for a row.
    if (a > tol * v || (rows[c] < n && a > tol * tol * v)) {
      kinds[c] = augpivot::one;
      return 0;
    }
    if (r2 >= 0) {
      const double wv = col[r2];
      const double *col2 = B + size_t(r2) * sz;
      const double D = col2[r2];
      double E = 0.0;
      for (int32_t r = c; r < sz; ++r) E = std::max(E, std::fabs(col2[r]));
      if (E < ZERO_REL * row_scale(work, rows[r2])) {
        aug_blk_swap(work, u, r2, c);
        kinds[c] = augpivot::zero;
        return 0;
      }
      if (tol * E < std::fabs(D)) {
        aug_blk_swap(work, u, r2, c);
        kinds[c] = augpivot::one;
        return 0;
      }
      // The same growth test as in the search above, for column c and its partner r2. Column c is
      // already in place, so only r2 has to move.
      if (std::fabs(t * D - wv * wv) >
          tol * std::max(std::fabs(v * wv) + std::fabs(t * E), std::fabs(v * D) + std::fabs(E * wv))) {
        aug_blk_swap(work, u, r2, c + 1);
        kinds[c] = augpivot::two;
        kinds[c + 1] = augpivot::second;
        return 0;
      }
    }
    if (s.sparent[u] >= s.nsuper) {
      // Cannot happen (rows below a supernode belong to its ancestors); a
      // zero pivot keeps the factor well defined.
      kinds[c] = augpivot::zero;
      return 0;
    }
    // The last pivot column comes to position c and is tried next, while the rejected one sits
    // where delay_last expects it.
    aug_blk_swap(work, u, c, w - 1);
    if (delay_last(work, u, state) != 0) return VNTERR_NO_MEMORY;
  }
  return 0;
}

int aug_blk_factor_block(vntenv *env, const vntlp *lp, augwork *work, int32_t u, int32_t *pos, int withq, double tol) {
  augsymb &s = work->symb;
  const int32_t sz = s.snodesize[u], w0 = s.snodewidth[u];
  const int32_t n = aug_view(lp).n;
  s.snodekinds[u] = static_cast<augpivot *>(mem_alloc(size_t(std::max(w0, 1)) * sizeof(augpivot)));
  if (!s.snodekinds[u]) return VNTERR_NO_MEMORY;
  augpivot *kinds = s.snodekinds[u];
  for (int32_t c = 0; c < w0; ++c) kinds[c] = augpivot::unset;
  double *B = s.snodeblock[u];
  int32_t *rows = s.snoderows[u];
  uint64_t ticks = 0;
  // All pivot columns are assembled before the first pivot is chosen, because swaps make pos
  // stale. The block already holds the updates of the descendants, and the difference from
  // `before` isolates the share of K itself on the diagonal.
  for (int32_t c = 0; c < w0; ++c) {
    double *col = B + size_t(c) * sz;
    const double before = col[c];
    aug_assemble_column(lp, work, rows[c], pos, col, withq, 1);
    add_by_sign(work, rows[c], col[c] - before);
    ticks += uint64_t(sz);
  }
  int32_t c = 0;
  while (c < s.snodewidth[u]) {
    if (aug_blk_choose_pivot(work, n, u, c, tol) != 0) return VNTERR_NO_MEMORY;
    const int32_t w = s.snodewidth[u];
    if (c >= w) break;  // the rest was delayed
    double *colc = B + size_t(c) * sz;
    const augpivot kind = kinds[c];
    if (kind == augpivot::two) {
      double *colc1 = colc + sz;
      const double d11 = colc[c], d21 = colc[c + 1], d22 = colc1[c + 1];
      const double det = d11 * d22 - d21 * d21;
      for (int32_t r = 0; r < c; ++r) colc[r] = 0.0;
      // Clears up to and including row c, so d21 remains only in the first column of the pair.
      for (int32_t r = 0; r <= c; ++r) colc1[r] = 0.0;
      for (int32_t k = c + 2; k < w; ++k) {
        const double g = colc[k], h = colc1[k];
        // (al, be) is minus the inverse of the pair times (g, h). Unlike a 1x1 column, the two
        // columns are left undivided, so they hold L times D; the descendant updates and the
        // solves depend on that.
        const double al = -(d22 * g - d21 * h) / det, be = -(d11 * h - d21 * g) / det;
        add_by_sign(work, rows[k], g * al + h * be);
        double *colk = B + size_t(k) * sz;
        for (int32_t r = c + 2; r < sz; ++r) colk[r] += colc[r] * al + colc1[r] * be;
      }
      ticks += uint64_t(w - c) * uint64_t(sz);
      c += 2;
    } else if (kind == augpivot::one && colc[c] != 0.0) {
      const double d = colc[c];
      for (int32_t r = 0; r < c; ++r) colc[r] = 0.0;
      // From here on the column holds multipliers and only colc[c] holds the pivot. With d = -2 an
      // entry 4 becomes -2, M is -4, and the diagonal of that row grows by 8, which is -(4 * 4) /
      // -2.
      for (int32_t r = c + 1; r < sz; ++r) colc[r] /= d;
      // Only the pivot columns of this supernode are updated now. Columns of ancestors collect
      // their share later, when aug_blk_factor visits this supernode as a descendant.
      for (int32_t k = c + 1; k < w; ++k) {
        const double lk = colc[k];
        if (lk == 0.0) continue;
        const double M = -d * lk;
        add_by_sign(work, rows[k], M * lk);
        double *colk = B + size_t(k) * sz;
        for (int32_t r = c + 1; r < sz; ++r) colk[r] += M * colc[r];
      }
      ticks += uint64_t(w - c) * uint64_t(sz);
      ++c;
    } else {
      // A zero pivot (or a chosen 1x1 whose diagonal is exactly 0).
      for (int32_t r = 0; r < sz; ++r) colc[r] = 0.0;
      kinds[c] = augpivot::zero;
      ++c;
    }
  }
  // Uses the final width, so delayed rows stay open.
  for (int32_t t = 0; t < s.snodewidth[u]; ++t) work->rowstate[rows[t]] = ROW_DONE;
  env_charge(env, ticks + 1);
  return 0;
}

void aug_free_factor(augwork *work) {
  aug_indef_release(work, nullptr);
  augsymb &s = work->symb;
  if (s.snodeblock)
    for (int32_t u = 0; u < s.nsuper; ++u) mem_free(&s.snodeblock[u]);
  if (s.snodekinds)
    for (int32_t u = 0; u < s.nsuper; ++u) mem_free(&s.snodekinds[u]);
}

int aug_blk_factor(vntenv *env, const vntlp *lp, augwork *work, int withq) {
  aug_free_factor(work);
  augsymb &s = work->symb;
  const int32_t N = s.ntotal, ns = s.nsuper;
  const size_t nv = size_t(std::max(N, 1));
  int32_t *pos = static_cast<int32_t *>(mem_alloc(nv * sizeof(int32_t)));
  int32_t *queue = static_cast<int32_t *>(mem_alloc(size_t(std::max(ns, 1)) * sizeof(int32_t)));
  work->rowstate = static_cast<int32_t *>(mem_alloc(nv * sizeof(int32_t)));
  work->ldlscratch = static_cast<double *>(mem_alloc(nv * sizeof(double)));
  int status = (pos && queue && work->rowstate && work->ldlscratch) ? 0 : VNTERR_NO_MEMORY;
  const double tol = work->pivtol;
  int32_t *state = work->rowstate;
  uint64_t ticks = 0;
  if (status == 0)
    for (int32_t r = 0; r < N; ++r) {
      pos[r] = -1;
      state[r] = ROW_OPEN;
    }
  for (int32_t u = 0; u < ns && status == 0; ++u) {
    // Size and width are read only now, after the children have been factored and may have delayed
    // rows into u.
    const int32_t szu = s.snodesize[u], wu = s.snodewidth[u];
    // Blocks of more than INT32_MAX entries are reported as out of memory: 50000 rows by 50000
    // pivots would be 2.5e9 entries.
    if (int64_t(szu) * int64_t(wu) > INT32_MAX) {
      status = VNTERR_NO_MEMORY;
      break;
    }
    const int32_t *rows = s.snoderows[u];
    for (int32_t t = 0; t < szu; ++t) pos[rows[t]] = t;
    for (int32_t t = 0; t < wu; ++t) {
      state[rows[t]] = ROW_TARGET;
      work->posdiag[rows[t]] = 0.0;
      work->negdiag[rows[t]] = 0.0;
    }
    // Zeroed because updates are added into it. The minimum of one entry covers a supernode whose
    // pivots were all delayed, so that a null pointer can only mean failure.
    s.snodeblock[u] = static_cast<double *>(
        mem_calloc(size_t(std::max<int64_t>(int64_t(szu) * wu, 1)), sizeof(double)));
    if (!s.snodeblock[u]) {
      status = VNTERR_NO_MEMORY;
      break;
    }
    double *Bu = s.snodeblock[u];
    // The descendants that update u: children holding a row of u's pivots,
    // and theirs in turn.
    int32_t qh = 0, qt = 0;
    // A breadth-first walk down the tree with u itself as the first entry, which the update loop
    // skips. A child without a target row is not entered, so its whole subtree is left out.
    queue[qt++] = u;
    while (qh < qt) {
      const int32_t x = queue[qh++];
      for (int32_t ch = s.sfirstchild[x]; ch != -1; ch = s.snextsibling[ch]) {
        const int32_t *cr = s.snoderows[ch];
        bool hit = false;
        for (int32_t t = 0; t < s.snodesize[ch] && !hit; ++t) hit = state[cr[t]] == ROW_TARGET;
        ticks += uint64_t(s.snodesize[ch]);
        if (hit) queue[qt++] = ch;
      }
    }
    for (int32_t qi = 1; qi < qt; ++qi) {
      const int32_t b = queue[qi];
      const int32_t szb = s.snodesize[b], wb = s.snodewidth[b];
      const int32_t *rb = s.snoderows[b];
      const double *Bb = s.snodeblock[b];
      const augpivot *kb = s.snodekinds[b];
      for (int32_t cb = 0; cb < wb; ++cb) {
        if (kb[cb] == augpivot::one) {
          const double *l = Bb + size_t(cb) * szb;
          const double d = l[cb];
          // Starts at the reduced width, so rows that b delayed count as rows below and receive
          // its updates.
          for (int32_t jj = wb; jj < szb; ++jj) {
            const int32_t j = rb[jj];
            if (state[j] != ROW_TARGET || l[jj] == 0.0) continue;
            const double M = -d * l[jj];
            add_by_sign(work, j, l[jj] * M);
            double *tcol = Bu + size_t(pos[j]) * szu;
            for (int32_t ii = wb; ii < szb; ++ii) {
              const int32_t i = rb[ii];
              // Skips rows that are already eliminated and rows that are not part of u.
              if (state[i] == ROW_DONE || pos[i] < 0) continue;
              tcol[pos[i]] += l[ii] * M;
            }
            ticks += uint64_t(szb - wb);
          }
        } else if (kb[cb] == augpivot::two) {
          const double *p = Bb + size_t(cb) * szb, *q = p + szb;
          const double d11 = p[cb], d21 = p[cb + 1], d22 = q[cb + 1];
          const double det = d11 * d22 - d21 * d21;
          for (int32_t jj = wb; jj < szb; ++jj) {
            const int32_t j = rb[jj];
            if (state[j] != ROW_TARGET || (p[jj] == 0.0 && q[jj] == 0.0)) continue;
            // The columns of a pair hold L times D, so the entries of row j are taken through the
            // inverse of the pair before they multiply the columns.
            const double al = -(d22 * p[jj] - d21 * q[jj]) / det, be = -(d11 * q[jj] - d21 * p[jj]) / det;
            add_by_sign(work, j, p[jj] * al + q[jj] * be);
            double *tcol = Bu + size_t(pos[j]) * szu;
            for (int32_t ii = wb; ii < szb; ++ii) {
              const int32_t i = rb[ii];
              if (state[i] == ROW_DONE || pos[i] < 0) continue;
              tcol[pos[i]] += p[ii] * al + q[ii] * be;
            }
            ticks += uint64_t(szb - wb);
          }
        }
      }
    }
    status = aug_blk_factor_block(env, lp, work, u, pos, withq, tol);
    // The structure list may have grown by delays from u's children only
    // before u was processed; u's own rows are the ones mapped above.
    rows = s.snoderows[u];
    for (int32_t t = 0; t < szu; ++t) pos[rows[t]] = -1;
  }
  mem_free(&pos);
  mem_free(&queue);
  mem_free(&work->rowstate);
  mem_free(&work->ldlscratch);
  env_charge(env, ticks + uint64_t(N));
  return status;
}

void aug_blk_forward(const augwork *work, double *v) {
  const augsymb &s = work->symb;
  for (int32_t u = 0; u < s.nsuper; ++u) {
    const int32_t sz = s.snodesize[u], w = s.snodewidth[u];
    const int32_t *rows = s.snoderows[u];
    const double *B = s.snodeblock[u];
    const augpivot *k = s.snodekinds[u];
    // Supernodes go in ascending order, so the updates from descendants have reached an entry
    // before its own pivot uses it.
    for (int32_t c = 0; c < w;) {
      const double *col = B + size_t(c) * sz;
      if (k[c] == augpivot::one) {
        const double x = v[rows[c]];
        if (x != 0.0)
          for (int32_t r = c + 1; r < sz; ++r) v[rows[r]] -= col[r] * x;
        ++c;
      } else if (k[c] == augpivot::two) {
        const double *q = col + sz;
        const double d11 = col[c], d21 = col[c + 1], d22 = q[c + 1], det = d11 * d22 - d21 * d21;
        // The pair is solved first because its columns hold L times D: multiplying them by the
        // solved values gives the plain L times y that has to be subtracted.
        pair_solve(d11, d21, d22, det, v, rows[c], rows[c + 1]);
        const double a = v[rows[c]], b = v[rows[c + 1]];
        for (int32_t r = c + 2; r < sz; ++r) v[rows[r]] -= col[r] * a + q[r] * b;
        c += 2;
      } else {
        ++c;
      }
    }
  }
  // Back from D^-1 y to y on the 2x2 pairs.
  pair_multiply(s, v);
}

void aug_blk_diagonal(const augwork *work, double *v) {
  const augsymb &s = work->symb;
  for (int32_t u = 0; u < s.nsuper; ++u) {
    const int32_t sz = s.snodesize[u], w = s.snodewidth[u];
    const int32_t *rows = s.snoderows[u];
    const double *B = s.snodeblock[u];
    const augpivot *k = s.snodekinds[u];
    for (int32_t c = 0; c < w;) {
      const double *col = B + size_t(c) * sz;
      if (k[c] == augpivot::one) {
        v[rows[c]] /= col[c];
        ++c;
      } else if (k[c] == augpivot::two) {
        const double *q = col + sz;
        const double d11 = col[c], d21 = col[c + 1], d22 = q[c + 1], det = d11 * d22 - d21 * d21;
        pair_solve(d11, d21, d22, det, v, rows[c], rows[c + 1]);
        c += 2;
      } else {
        // A zero pivot is not divided by; its component is set to 0.
        v[rows[c]] = 0.0;
        ++c;
      }
    }
  }
}

void aug_blk_backward(const augwork *work, double *v) {
  const augsymb &s = work->symb;
  // Turns the result of the diagonal step back into the undivided values for the pairs, since the
  // sums below also contain D and the whole difference is solved with the pair at once.
  pair_multiply(s, v);
  for (int32_t u = s.nsuper - 1; u >= 0; --u) {
    const int32_t sz = s.snodesize[u], w = s.snodewidth[u];
    const int32_t *rows = s.snoderows[u];
    const double *B = s.snodeblock[u];
    const augpivot *k = s.snodekinds[u];
    for (int32_t c = w - 1; c >= 0;) {
      const double *col = B + size_t(c) * sz;
      if (k[c] == augpivot::one) {
        double sum = 0.0;
        for (int32_t r = c + 1; r < sz; ++r) sum += col[r] * v[rows[r]];
        v[rows[c]] -= sum;
        // Going backwards, a pair is met at its second column, so its first one is at c - 1 and
        // both are finished together.
        --c;
      } else if (k[c] == augpivot::second && c > 0) {
        const int32_t c0 = c - 1;
        const double *p = B + size_t(c0) * sz, *q = p + sz;
        double s0 = 0.0, s1 = 0.0;
        for (int32_t r = c + 1; r < sz; ++r) {
          s0 += p[r] * v[rows[r]];
          s1 += q[r] * v[rows[r]];
        }
        const double d11 = p[c0], d21 = p[c], d22 = q[c], det = d11 * d22 - d21 * d21;
        const double v0 = v[rows[c0]] - s0, v1 = v[rows[c]] - s1;
        v[rows[c0]] = (d22 * v0 - d21 * v1) / det;
        v[rows[c]] = (d11 * v1 - d21 * v0) / det;
        c -= 2;
      } else {
        --c;
      }
    }
  }
}

void aug_blk_inertia(const augwork *work, int32_t *pos, int32_t *neg, int32_t *zero) {
  const augsymb &s = work->symb;
  for (int32_t u = 0; u < s.nsuper; ++u) {
    const int32_t sz = s.snodesize[u], w = s.snodewidth[u];
    const augpivot *k = s.snodekinds[u];
    // Supernodes without recorded pivot kinds are passed over. The counts are only added to, so
    // the caller has to set them to 0 first, as aug_inertia does.
    if (!k) continue;
    for (int32_t c = 0; c < w; ++c) {
      if (k[c] == augpivot::one) {
        if (s.snodeblock[u][size_t(c) * sz + c] > 0.0)
          ++*pos;
        else
          ++*neg;
      } else if (k[c] == augpivot::two) {
        // A pair adds one to each side and its second column adds nothing, so the three counts sum
        // to the number of pivots visited.
        ++*pos;
        ++*neg;
      } else if (k[c] != augpivot::second) {
        ++*zero;
      }
    }
  }
}
