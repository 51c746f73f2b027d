// Update of a supernode by one factored descendant: the rows of the
// descendant that fall into the target, an optional compaction of those
// rows chosen by a cost model, the product L D L' with the dense kernels and
// its scatter into the lower triangle of the target's block.
#include <cstring>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "indef/indef_blas.h"
#include "indef/indef_numeric.h"
#include "indef/indef_snode.h"

namespace {

inline void book_diag(double d, int32_t c, double *pospart, double *negpart) {
  // The update subtracts d from the diagonal entry: a non-negative d is a
  // negative contribution.
  if (d >= 0)
    negpart[c] -= d;
  else
    pospart[c] -= d;
}

// a * b in 64 bits, or false.
inline bool mul64(int64_t a, int64_t b, int64_t *out) { return !__builtin_mul_overflow(a, b, out); }

// Copies the rows of V (leading dimension ldv, ncols columns) whose target
// is not -1 into the compact buffer (leading dimension count) and compacts
// the targets alike. Returns the number kept.
int32_t compact_rows(const double *V, int32_t ldv, int32_t nrows, int32_t ncols, int32_t *tgt, double *out,
                     int32_t kept) {
  int32_t k = 0;
  for (int32_t r = 0; r < nrows; ++r) {
    if (tgt[r] < 0) continue;
    for (int32_t c = 0; c < ncols; ++c) out[int64_t(c) * kept + k] = V[int64_t(c) * ldv + r];
    tgt[k++] = tgt[r];
  }
  return k;
}

}  // namespace

int indef_update_strategy(int32_t M, int32_t R, int32_t mc, int32_t mr) {
  if (mc + mr == 0) return 1;
  const double m = M, r = R, c = mc, q = mr;
  const double cost[4] = {m * r, r * (2 * m - 2 * c), m * (2 * r - 2 * q), (m - c) * (m + 2 * r - c - 2 * q)};
  int best = 0;
  for (int k = 1; k < 4; ++k)
    if (cost[k] < cost[best]) best = k;
  return best + 1;
}

int indef_apply_update(const indefsnode *s, int32_t N, int32_t wt, int32_t Lt, const int32_t *tcols, int32_t h,
                       int32_t last, double *Bt, int32_t *rowtgt, int32_t *coltgt, const int32_t *colmap,
                       const int32_t *rowmap, double *pospart, double *negpart, int32_t *nstale, detclock *clock) {
  (void)wt;
  const int32_t ws = s->width, Ls = s->nrows, nb = Ls - ws;
  const int32_t *Rs = s->offrows;
  int nf = 0;
  const int32_t p = indef_binsearch(h, Rs, nb, &nf, clock);
  const int32_t R = nb - p;
  const double *V = s->block + ws + p;  // candidate rows, leading dimension Ls
  auto Btat = [Bt, Lt](int32_t r, int32_t c) -> double & { return Bt[int64_t(c) * Lt + r]; };
  uint64_t work = uint64_t(R) + 1;
  if (last == N - 1) {
    // Case A: t owns the last position and has no rows below.
    int32_t m = 0;
    for (int32_t k = 0; k < R; ++k) {
      rowtgt[k] = colmap[Rs[p + k]];
      m += rowtgt[k] < 0;
    }
    if (R == 0 || m == R) {
      ++*nstale;
      detclock_charge(clock, work);
      return 0;
    }
    const int32_t K = R - m;
    int64_t wsz = 0, csz = 0, vsz = 0;
    if (!mul64(K, ws, &wsz) || !mul64(K, K, &csz) || !mul64(m > 0 ? K : 0, ws, &vsz)) return VNTERR_NO_MEMORY;
    int64_t total = 0;
    if (__builtin_add_overflow(wsz, csz, &total) || __builtin_add_overflow(total, vsz, &total)) return VNTERR_NO_MEMORY;
    auto *buf = static_cast<double *>(mem_alloc(sizeof(double) * (size_t(total) + 1)));
    if (!buf) return VNTERR_NO_MEMORY;
    double *W = buf, *C = buf + wsz, *Vc = C + csz;
    const double *Vu = V;
    int32_t ldv = Ls;
    if (m > 0) {
      compact_rows(V, Ls, R, ws, rowtgt, Vc, K);
      Vu = Vc;
      ldv = K;
      work += uint64_t(R) * uint64_t(ws);
    }
    indef_blas_times_d(s->d, K, Vu, ldv, W, clock);
    indef_blas_lower_abt(K, ws, Vu, ldv, W, K, 1.0, 0.0, C, K, clock);
    for (int32_t j = 0; j < K; ++j) {
      const int32_t tc = rowtgt[j];
      const double d = C[int64_t(j) * K + j];
      book_diag(d, tcols[tc], pospart, negpart);
      Btat(tc, tc) -= d;
      for (int32_t k = j + 1; k < K; ++k) {
        const int32_t tr = rowtgt[k];
        // the lower triangle of t: the larger local index is the row
        if (tr >= tc)
          Btat(tr, tc) -= C[int64_t(j) * K + k];
        else
          Btat(tc, tr) -= C[int64_t(j) * K + k];
      }
    }
    work += uint64_t(K) * uint64_t(K + 1) / 2 + 1;
    mem_free(&buf);
    detclock_charge(clock, work);
    return 0;
  }
  // Case B.
  const int32_t M = indef_binsearch(last + 1, Rs + p, R, &nf, clock);
  int32_t mc = 0, mr = 0;
  for (int32_t k = 0; k < R; ++k) {
    const int32_t row = Rs[p + k];
    const int32_t c = colmap[row];
    if (k < M) {
      coltgt[k] = c;
      mc += c < 0;
    }
    rowtgt[k] = c >= 0 ? c : rowmap[row];
    mr += rowtgt[k] < 0;
  }
  if (mc == M) {
    ++*nstale;
    detclock_charge(clock, work);
    return 0;
  }
  const int strat = indef_update_strategy(M, R, mc, mr);
  const bool ccol = strat == 2 || strat == 4, crow = strat == 3 || strat == 4;
  const int32_t Mp = ccol ? M - mc : M, Rp = crow ? R - mr : R;
  int64_t wsz = 0, csz = 0, v1 = 0, v2 = 0, total = 0;
  if (!mul64(Mp, ws, &wsz) || !mul64(Rp, Mp, &csz) || !mul64(ccol ? Mp : 0, ws, &v1) || !mul64(crow ? Rp : 0, ws, &v2))
    return VNTERR_NO_MEMORY;
  if (__builtin_add_overflow(wsz, csz, &total) || __builtin_add_overflow(total, v1, &total) ||
      __builtin_add_overflow(total, v2, &total))
    return VNTERR_NO_MEMORY;
  auto *buf = static_cast<double *>(mem_alloc(sizeof(double) * (size_t(total) + 1)));
  if (!buf) return VNTERR_NO_MEMORY;
  double *W = buf, *C = W + wsz, *VM = C + csz, *VR = VM + v1;
  // Column part.
  const double *Vm = V;
  int32_t ldm = Ls;
  if (ccol) {
    compact_rows(V, Ls, M, ws, coltgt, VM, Mp);
    Vm = VM;
    ldm = Mp;
    work += uint64_t(M) * uint64_t(ws);
  }
  indef_blas_times_d(s->d, Mp, Vm, ldm, W, clock);
  // Row part.
  const double *Vr = V;
  int32_t ldr = Ls;
  if (crow) {
    compact_rows(V, Ls, R, ws, rowtgt, VR, Rp);
    Vr = VR;
    ldr = Rp;
    work += uint64_t(R) * uint64_t(ws);
  }
  indef_blas_abt(Rp, Mp, ws, Vr, ldr, W, Mp, C, Rp, clock);
  for (int32_t j = 0; j < Mp; ++j) {
    const int32_t tc = coltgt[j];
    if (tc < 0) continue;
    const double *cj = C + int64_t(j) * Rp;
    for (int32_t r = 0; r < Rp; ++r) {
      const int32_t tr = rowtgt[r];
      if (tr < 0) continue;
      if (tr == tc) {
        book_diag(cj[r], tcols[tc], pospart, negpart);
        Btat(tc, tc) -= cj[r];
      } else if (tr > tc) {
        Btat(tr, tc) -= cj[r];
      }
    }
  }
  work += uint64_t(Mp) * uint64_t(Rp) + 1;
  mem_free(&buf);
  detclock_charge(clock, work);
  return 0;
}
