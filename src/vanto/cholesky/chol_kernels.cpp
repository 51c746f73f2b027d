// Dense block kernels of the numeric factorization: the scattered product
// update of a panel's rectangle, its triangular solve, the triangle update
// of a diagonal block, each by short own loops for small blocks, by BLAS
// (dgemm, dtrsm) or by the own 28-wide kernels for large ones.
#include <emmintrin.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/util_detclock.h"
#include "cholesky/chol_numeric.h"

namespace {

constexpr int CblasColMajor = 102, CblasNoTrans = 111, CblasTrans = 112, CblasLower = 122, CblasUnit = 132,
              CblasLeft = 141;

// OpenBLAS is opened when the first factorization sets up its engine, not
// linked: the library starts a pool of threads as soon as it is loaded, which
// a program (or a Python import) that never factors should not pay for. Its
// threaded build is the one used, since the engine calls it from its own
// worker threads at once (the single-threaded build shares one work buffer
// between callers); it is held to the calling thread. Without it the own
// kernels do the work.
using dgemm_fn = void (*)(int order, int transa, int transb, int m, int n, int k, double alpha, const double *a,
                          int lda, const double *b, int ldb, double beta, double *c, int ldc);
using dtrsm_fn = void (*)(int order, int side, int uplo, int transa, int diag, int m, int n, double alpha,
                          const double *a, int lda, double *b, int ldb);
std::atomic<dgemm_fn> g_dgemm{nullptr};
std::atomic<dtrsm_fn> g_dtrsm{nullptr};
std::once_flag g_blas_once;

// The library's start-up reads its thread count from the environment and
// starts that many threads, which spin for a while before they sleep: on a
// 15-core machine about 0.35 CPU seconds per process, although the engine
// never uses them (it calls at one thread). Unless the program chose a count
// itself, the variable says 1 while the library loads, and is removed again.
void *blas_load(const char *name) {
  constexpr const char *var = "OPENBLAS_NUM_THREADS";
  const bool own = std::getenv(var) == nullptr && setenv(var, "1", 0) == 0;
  void *h = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (own) unsetenv(var);
  return h;
}

void blas_open() {
  void *h = nullptr;
  for (const char *name : {VANTO_OPENBLAS_PATH, "libopenblas.so.0"}) {
    if (*name && (h = blas_load(name)) != nullptr) break;
  }
  if (!h) return;
  auto set_threads = reinterpret_cast<void (*)(int)>(dlsym(h, "openblas_set_num_threads"));
  auto gemm = reinterpret_cast<dgemm_fn>(dlsym(h, "cblas_dgemm"));
  auto trsm = reinterpret_cast<dtrsm_fn>(dlsym(h, "cblas_dtrsm"));
  if (!set_threads || !gemm || !trsm) {
    dlclose(h);
    return;
  }
  set_threads(1);
  g_dtrsm.store(trsm, std::memory_order_release);
  g_dgemm.store(gemm, std::memory_order_release);
}

bool blas_available() {
  std::call_once(g_blas_once, blas_open);
  return g_dgemm.load(std::memory_order_acquire) != nullptr;
}

void cblas_dgemm(int order, int transa, int transb, int m, int n, int k, double alpha, const double *a, int lda,
                 const double *b, int ldb, double beta, double *c, int ldc) {
  g_dgemm.load(std::memory_order_acquire)(order, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

void cblas_dtrsm(int order, int side, int uplo, int transa, int diag, int m, int n, double alpha, const double *a,
                 int lda, double *b, int ldb) {
  g_dtrsm.load(std::memory_order_acquire)(order, side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb);
}

inline double dot(const double *x, const double *y, int32_t k) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int32_t l = 0;
  for (; l + 4 <= k; l += 4) {
    s0 += x[l] * y[l];
    s1 += x[l + 1] * y[l + 1];
    s2 += x[l + 2] * y[l + 2];
    s3 += x[l + 3] * y[l + 3];
  }
  for (; l < k; ++l) s0 += x[l] * y[l];
  return (s0 + s1) + (s2 + s3);
}

// Whether a product of n by k and k by c goes to BLAS: its dgemm beats the
// own loops from a few thousand multiplications on, even for short sides
// (the own 28-wide kernels serve only when BLAS is absent).
bool blas_pays(int kflags, int32_t n, int32_t c, int32_t k) {
  return (kflags & CHOL_KF_BLAS) && n >= 4 && c >= 4 && k >= 4 && uint64_t(n) * uint64_t(c) * uint64_t(k) >= 4096;
}

bool contiguous(const int32_t *v, int32_t count) { return count <= 0 || v[count - 1] - v[0] == count - 1; }

// Adds a c-wide buffer of rows into T at the row offsets and column positions.
void scatter_add(int32_t rows, int32_t c, const double *buf, double *T, int32_t w, const int32_t *rowoff,
                 const int32_t *colpos) {
  for (int32_t r = 0; r < rows; ++r) {
    double *t = T + int64_t(w) * rowoff[r];
    const double *b = buf + int64_t(c) * r;
    for (int32_t i = 0; i < c; ++i) t[colpos[i]] += b[i];
  }
}

// Own loops of the rectangle update: two target rows by two columns.
void rect_small(int32_t n, int32_t c, int32_t k, const double *S, const double *W, double *T, int32_t a, int32_t w,
                const int32_t *rowoff, const int32_t *colpos) {
  int32_t r = 0;
  for (; r + 2 <= n; r += 2) {
    const double *s0 = S + int64_t(k) * r, *s1 = s0 + k;
    double *t0 = T + int64_t(w) * rowoff[r], *t1 = T + int64_t(w) * rowoff[r + 1];
    int32_t i = 0;
    for (; i + 2 <= c; i += 2) {
      const double *w0 = W + int64_t(a) * i, *w1 = w0 + a;
      double a00 = 0, a01 = 0, a10 = 0, a11 = 0;
      for (int32_t l = 0; l < k; ++l) {
        a00 += s0[l] * w0[l];
        a01 += s0[l] * w1[l];
        a10 += s1[l] * w0[l];
        a11 += s1[l] * w1[l];
      }
      t0[colpos[i]] += a00;
      t0[colpos[i + 1]] += a01;
      t1[colpos[i]] += a10;
      t1[colpos[i + 1]] += a11;
    }
    for (; i < c; ++i) {
      const double *w0 = W + int64_t(a) * i;
      t0[colpos[i]] += dot(s0, w0, k);
      t1[colpos[i]] += dot(s1, w0, k);
    }
  }
  for (; r < n; ++r) {
    const double *s0 = S + int64_t(k) * r;
    double *t0 = T + int64_t(w) * rowoff[r];
    for (int32_t i = 0; i < c; ++i) t0[colpos[i]] += dot(s0, W + int64_t(a) * i, k);
  }
}

void blas_gemm(int32_t rows, int32_t c, int32_t k, const double *S, const double *W, int32_t a, double *C,
               int32_t ldc) {
  cblas_dgemm(CblasColMajor, CblasTrans, CblasNoTrans, c, rows, k, 1.0, W, a, S, k, 1.0, C, ldc);
}

// Adds the lower part of a strip of b triangle rows from row j (each row of
// buf holds the sums with the first cols rows) into the packed triangle P at
// the positions pos.
void add_strip(int32_t j, int32_t b, int32_t cols, const double *blockbuf, double *P, const int32_t *pos) {
  for (int32_t l = 0; l < b; ++l) {
    const int32_t r = j + l;
    const double *buf = blockbuf + int64_t(cols) * l;
    double *prow = P + int64_t(pos[r]) * (pos[r] + 1) / 2;
    if (pos[r] == r) {
      for (int32_t s = 0; s <= r; ++s) prow[s] += buf[s];
    } else {
      for (int32_t s = 0; s <= r; ++s) prow[pos[s]] += buf[s];
    }
  }
}

}  // namespace

int chol_kernels_available() { return 1; }

int chol_kernel_flags(int chol_kernels) {
  const int blas = blas_available() ? CHOL_KF_BLAS : 0;
  if (chol_kernels == 0) return (chol_kernels_available() ? CHOL_KF_PAIR : 0) | blas;
  if (chol_kernels > 0) return chol_kernels & 3 & (blas | ~CHOL_KF_BLAS);
  return 0;
}

void chol_kernel28(int32_t b, int32_t c, int32_t kb, const double *A, const double *B, double *C, int32_t sa,
                   int32_t sb, int32_t sc) {
  int32_t s = 0;
  for (; s + 2 <= c; s += 2) {
    const double *b0 = B + int64_t(sb) * s, *b1 = b0 + sb;
    int32_t r = 0;
    for (; r + 2 <= b; r += 2) {
      const double *a0 = A + int64_t(sa) * r, *a1 = a0 + sa;
      double x00 = 0, x01 = 0, x10 = 0, x11 = 0;
      for (int32_t l = 0; l < kb; ++l) {
        x00 += a0[l] * b0[l];
        x01 += a0[l] * b1[l];
        x10 += a1[l] * b0[l];
        x11 += a1[l] * b1[l];
      }
      C[int64_t(sc) * r + s] += x00;
      C[int64_t(sc) * r + s + 1] += x01;
      C[int64_t(sc) * (r + 1) + s] += x10;
      C[int64_t(sc) * (r + 1) + s + 1] += x11;
    }
    if (r < b) {
      const double *a0 = A + int64_t(sa) * r;
      C[int64_t(sc) * r + s] += dot(a0, b0, kb);
      C[int64_t(sc) * r + s + 1] += dot(a0, b1, kb);
    }
  }
  if (s < c) {
    const double *b0 = B + int64_t(sb) * s;
    for (int32_t r = 0; r < b; ++r) C[int64_t(sc) * r + s] += dot(A + int64_t(sa) * r, b0, kb);
  }
}

// The same sums with two-wide vector arithmetic over pairs of inner entries;
// kb and the strides even.
void chol_kernel28_pair(int32_t b, int32_t c, int32_t kb, const double *A, const double *B, double *C, int32_t sa,
                        int32_t sb, int32_t sc) {
  auto hsum = [](__m128d v) {
    double x[2];
    _mm_storeu_pd(x, v);
    return x[0] + x[1];
  };
  int32_t s = 0;
  for (; s + 2 <= c; s += 2) {
    const double *b0 = B + int64_t(sb) * s, *b1 = b0 + sb;
    int32_t r = 0;
    for (; r + 2 <= b; r += 2) {
      const double *a0 = A + int64_t(sa) * r, *a1 = a0 + sa;
      __m128d x00 = _mm_setzero_pd(), x01 = x00, x10 = x00, x11 = x00;
      for (int32_t l = 0; l < kb; l += 2) {
        const __m128d va0 = _mm_loadu_pd(a0 + l), va1 = _mm_loadu_pd(a1 + l);
        const __m128d vb0 = _mm_loadu_pd(b0 + l), vb1 = _mm_loadu_pd(b1 + l);
        x00 = _mm_add_pd(x00, _mm_mul_pd(va0, vb0));
        x01 = _mm_add_pd(x01, _mm_mul_pd(va0, vb1));
        x10 = _mm_add_pd(x10, _mm_mul_pd(va1, vb0));
        x11 = _mm_add_pd(x11, _mm_mul_pd(va1, vb1));
      }
      C[int64_t(sc) * r + s] += hsum(x00);
      C[int64_t(sc) * r + s + 1] += hsum(x01);
      C[int64_t(sc) * (r + 1) + s] += hsum(x10);
      C[int64_t(sc) * (r + 1) + s + 1] += hsum(x11);
    }
    if (r < b) {
      const double *a0 = A + int64_t(sa) * r;
      C[int64_t(sc) * r + s] += dot(a0, b0, kb);
      C[int64_t(sc) * r + s + 1] += dot(a0, b1, kb);
    }
  }
  if (s < c) {
    const double *b0 = B + int64_t(sb) * s;
    for (int32_t r = 0; r < b; ++r) C[int64_t(sc) * r + s] += dot(A + int64_t(sa) * r, b0, kb);
  }
}

int chol_gemm28(int32_t n, int32_t c, int32_t k, const double *S, const double *W, double *T, int32_t a, int32_t w,
                const int32_t *rowoff, const int32_t *colpos, double *scratch, double *blockbuf, bool pairok) {
  int used = 0;
  const bool colscont = contiguous(colpos, c);
  for (int32_t r0 = 0; r0 < n; r0 += 28) {
    const int32_t b = std::min<int32_t>(28, n - r0);
    const double *Sc = S + int64_t(k) * r0;
    const bool direct = colscont && contiguous(rowoff + r0, b);
    double *C;
    int32_t sc;
    if (direct) {
      C = T + int64_t(w) * rowoff[r0] + colpos[0];
      sc = w;
    } else {
      C = blockbuf;
      sc = c;
      std::memset(blockbuf, 0, sizeof(double) * size_t(b) * size_t(c));
    }
    if (k <= 28) {
      chol_kernel28(b, c, k, Sc, W, C, k, a, sc);
      used |= CHOL_USED_SCALAR;
    } else {
      for (int32_t l0 = 0; l0 < k; l0 += 28) {
        const int32_t kb = std::min<int32_t>(28, k - l0);
        for (int32_t r = 0; r < b; ++r) std::memcpy(scratch + kb * r, Sc + int64_t(k) * r + l0, sizeof(double) * kb);
        if (pairok && kb % 2 == 0 && a % 2 == 0) {
          chol_kernel28_pair(b, c, kb, scratch, W + l0, C, kb, a, sc);
          used |= CHOL_USED_PAIR;
        } else {
          chol_kernel28(b, c, kb, scratch, W + l0, C, kb, a, sc);
          used |= CHOL_USED_SCALAR;
        }
      }
    }
    if (!direct) scatter_add(b, c, blockbuf, T, w, rowoff + r0, colpos);
  }
  return used;
}

int chol_update_rect(int32_t n, int32_t c, int32_t k, const double *S, const double *W, double *T, int32_t a, int32_t w,
                     const int32_t *rowoff, const int32_t *colpos, double *scratch, double *blockbuf, int kflags,
                     detclock *clock) {
  if (n <= 0 || c <= 0 || k <= 0) return 0;
  const uint64_t ops = uint64_t(n) * uint64_t(c) * uint64_t(k);
  if (k == 1) {
    for (int32_t r = 0; r < n; ++r) {
      double *t = T + int64_t(w) * rowoff[r];
      for (int32_t i = 0; i < c; ++i) t[colpos[i]] += S[r] * W[int64_t(a) * i];
    }
  } else if (k == 2) {
    for (int32_t r = 0; r < n; ++r) {
      double *t = T + int64_t(w) * rowoff[r];
      const double s0 = S[2 * r], s1 = S[2 * r + 1];
      for (int32_t i = 0; i < c; ++i) t[colpos[i]] += s0 * W[int64_t(a) * i] + s1 * W[int64_t(a) * i + 1];
    }
  } else if ((k < 28 || c < 28) && !blas_pays(kflags, n, c, k)) {
    rect_small(n, c, k, S, W, T, a, w, rowoff, colpos);
  } else if (kflags & CHOL_KF_BLAS) {
    const bool colscont = contiguous(colpos, c);
    if (colscont && contiguous(rowoff, n)) {
      blas_gemm(n, c, k, S, W, a, T + int64_t(w) * rowoff[0] + colpos[0], w);
    } else {
      // Rows in chunks that fill the block buffer (at least 28): fewer,
      // larger BLAS calls for the scattered targets.
      const int32_t chunk = std::max<int32_t>(28, CHOL_BLOCKBUF / c);
      for (int32_t r0 = 0; r0 < n; r0 += chunk) {
        const int32_t b = std::min<int32_t>(chunk, n - r0);
        const double *Sc = S + int64_t(k) * r0;
        if (colscont && contiguous(rowoff + r0, b)) {
          blas_gemm(b, c, k, Sc, W, a, T + int64_t(w) * rowoff[r0] + colpos[0], w);
        } else {
          std::memset(blockbuf, 0, sizeof(double) * size_t(b) * size_t(c));
          blas_gemm(b, c, k, Sc, W, a, blockbuf, c);
          scatter_add(b, c, blockbuf, T, w, rowoff + r0, colpos);
        }
      }
    }
    detclock_charge(clock, ops * 4 / 5);
    return 0;
  } else {
    const int used = chol_gemm28(n, c, k, S, W, T, a, w, rowoff, colpos, scratch, blockbuf,
                                 (kflags & CHOL_KF_PAIR) != 0);
    detclock_charge(clock, ops * 4 / 5);
    return used;
  }
  detclock_charge(clock, ops);
  return 0;
}

void chol_solve_rect(int32_t n, int32_t w, double *X, const double *P, const double *dinv, double *scratch, int kflags,
                     detclock *clock) {
  if (n <= 0 || w <= 0) return;
  if (w == 1) {
    for (int32_t r = 0; r < n; ++r) X[r] *= dinv[0];
    detclock_charge(clock, uint64_t(n));
    return;
  }
  if (w == 2) {
    const double l10 = P[1];
    for (int32_t r = 0; r < n; ++r) {
      double *x = X + 2 * r;
      x[1] = (x[1] - x[0] * l10) * dinv[1];
      x[0] *= dinv[0];
    }
    detclock_charge(clock, 3 * uint64_t(n));
    return;
  }
  const uint64_t ops = uint64_t(n) * uint64_t(w) * uint64_t(w) / 2;
  if (kflags & CHOL_KF_BLAS) {
    // The strict lower part as a column-major unit lower triangle.
    std::memset(scratch, 0, sizeof(double) * size_t(w) * size_t(w));
    for (int32_t r = 1; r < w; ++r)
      for (int32_t c = 0; c < r; ++c) scratch[int64_t(c) * w + r] = P[int64_t(r) * (r + 1) / 2 + c];
    cblas_dtrsm(CblasColMajor, CblasLeft, CblasLower, CblasNoTrans, CblasUnit, w, n, 1.0, scratch, w, X, w);
    for (int32_t r = 0; r < n; ++r) {
      double *x = X + int64_t(w) * r;
      for (int32_t c = 0; c < w; ++c) x[c] *= dinv[c];
    }
    detclock_charge(clock, ops / 2);
    return;
  }
  // Own loops, two rows at a time: the unscaled solution goes to scratch.
  double *u0 = scratch, *u1 = scratch + w;
  int32_t r = 0;
  for (; r + 2 <= n; r += 2) {
    double *x0 = X + int64_t(w) * r, *x1 = x0 + w;
    for (int32_t c = 0; c < w; ++c) {
      const double *l = P + int64_t(c) * (c + 1) / 2;
      double a0 = x0[c], a1 = x1[c];
      for (int32_t q = 0; q < c; ++q) {
        a0 -= u0[q] * l[q];
        a1 -= u1[q] * l[q];
      }
      u0[c] = a0;
      u1[c] = a1;
      x0[c] = a0 * dinv[c];
      x1[c] = a1 * dinv[c];
    }
  }
  if (r < n) {
    double *x0 = X + int64_t(w) * r;
    for (int32_t c = 0; c < w; ++c) {
      const double *l = P + int64_t(c) * (c + 1) / 2;
      double a0 = x0[c];
      for (int32_t q = 0; q < c; ++q) a0 -= u0[q] * l[q];
      u0[c] = a0;
      x0[c] = a0 * dinv[c];
    }
  }
  detclock_charge(clock, ops);
}

void chol_kernel28_tri(int32_t c, int32_t k, const double *S, const double *W, double *P, int32_t a, const int32_t *pos,
                       double *scratch, double *blockbuf, bool pairok, detclock *clock) {
  for (int32_t j = 0; j < c; j += 28) {
    const int32_t b = std::min<int32_t>(28, c - j);
    const int32_t cols = j + b;  // W rows up to the block's end
    std::memset(blockbuf, 0, sizeof(double) * size_t(b) * size_t(cols));
    for (int32_t l0 = 0; l0 < k; l0 += 28) {
      const int32_t kb = std::min<int32_t>(28, k - l0);
      for (int32_t r = 0; r < b; ++r) std::memcpy(scratch + kb * r, S + int64_t(k) * (j + r) + l0, sizeof(double) * kb);
      if (pairok && kb % 2 == 0 && a % 2 == 0)
        chol_kernel28_pair(b, cols, kb, scratch, W + l0, blockbuf, kb, a, cols);
      else
        chol_kernel28(b, cols, kb, scratch, W + l0, blockbuf, kb, a, cols);
    }
    add_strip(j, b, cols, blockbuf, P, pos);
  }
  detclock_charge(clock, uint64_t(c) * uint64_t(c) * uint64_t(k) * 2 / 5);
}

void chol_update_diag_block(int32_t c, int32_t k, const double *S, const double *W, int32_t a, double *T,
                            const int32_t *pos, double *scratch, double *blockbuf, int kflags, detclock *clock) {
  if (c <= 0 || k <= 0) return;
  if (blas_pays(kflags, c, c, k)) {
    // Strips of 28 rows, each the product with the W rows up to the strip's
    // end by one dgemm (a quarter more work than the triangle, at the
    // library's speed), then added into the triangle.
    for (int32_t j = 0; j < c; j += 28) {
      const int32_t b = std::min<int32_t>(28, c - j);
      const int32_t cols = j + b;
      std::memset(blockbuf, 0, sizeof(double) * size_t(b) * size_t(cols));
      blas_gemm(b, cols, k, S + int64_t(k) * j, W, a, blockbuf, cols);
      add_strip(j, b, cols, blockbuf, T, pos);
    }
    detclock_charge(clock, uint64_t(c) * uint64_t(c) * uint64_t(k) * 2 / 5);
    return;
  }
  if (k >= 56) {
    chol_kernel28_tri(c, k, S, W, T, a, pos, scratch, blockbuf, (kflags & CHOL_KF_PAIR) != 0, clock);
    return;
  }
  for (int32_t i = 0; i < c; ++i) {
    const double *si = S + int64_t(k) * i;
    double *trow = T + int64_t(pos[i]) * (pos[i] + 1) / 2;
    if (k == 1) {
      for (int32_t j = 0; j <= i; ++j) trow[pos[j]] += si[0] * W[int64_t(a) * j];
    } else if (k == 2) {
      for (int32_t j = 0; j <= i; ++j) trow[pos[j]] += si[0] * W[int64_t(a) * j] + si[1] * W[int64_t(a) * j + 1];
    } else {
      for (int32_t j = 0; j <= i; ++j) trow[pos[j]] += dot(si, W + int64_t(a) * j, k);
    }
  }
  detclock_charge(clock, uint64_t(c) * uint64_t(c) * uint64_t(k) / 8 + uint64_t(c));
}
