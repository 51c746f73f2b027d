// One pivot of the nucleus elimination, and the compactions of the row
// file and the column file.
#include <algorithm>
#include <cmath>

#include "base/util_scatter.h"
#include "factor/lu_kernel.h"

template <class V, class P>
void lu_compress_row_file(P *row_start, const int *row_count, int *idx, P *rowend, V *val, detclock *clock) {
  const P E = *rowend;
  P i = 0, k = 0;
  while (i < E) {
    int id = idx[i];
    if (id < 0) {
      ++i;
      continue;
    }
    idx[k++] = id;
    const P from = i + 1;
    row_start[id] = k;
    // Entries only move down (k < from): a forward copy is safe.
    const int cnt = row_count[id];
    if (k != from) {
      std::copy(idx + from, idx + from + cnt, idx + k);
      std::copy(val + from, val + from + cnt, val + k);
    }
    k += cnt;
    i = from + cnt;
  }
  // Slots between the new and the old end are free now.
  for (P j = k; j < E; ++j) idx[j] = -1;
  *rowend = k;
  detclock_charge(clock, uint64_t(i) + 4 * uint64_t(k) + 1);
}

template <class P> void lu_compress_col_file(P *colstart, const int *colcount, int *file, P *colend, detclock *clock) {
  const P E = *colend;
  P i = 0, k = 0;
  uint64_t ticks = 0;
  while (i < E) {
    int id = file[i];
    if (id < 0) {
      ++i;
      continue;
    }
    file[k++] = id;
    const P from = i + 1;
    colstart[id] = k;
    const int cnt = colcount[id];
    if (k != from) std::copy(file + from, file + from + cnt, file + k);
    k += cnt;
    ticks += 2 * uint64_t(cnt) + 1;
    i = from + cnt;
  }
  for (P j = k; j < E; ++j) file[j] = -1;
  *colend = k;
  detclock_charge(clock, ticks + 2 * uint64_t(i) + 1);
}

namespace {

// Grows the column file to at least `need` slots past its end (new slots free).
template <class V, class P> bool grow_colfile(lu_kernel<V, P> *k, P minimum, double *growth) {
  using T = lu_traits<V, P>;
  double g = std::trunc(1.3 * double(k->colcap));
  P x = g >= T::pos_max_d - 1 ? P(T::pos_max - 1) : P(g);
  x = std::max(x, minimum);
  int *nf = lu_alloc<int>(int64_t(x) + 1);
  if (!nf) return false;
  std::copy(k->colfile, k->colfile + k->colend, nf);
  for (P i = k->colend; i <= x; ++i) nf[i] = -1;
  mem_free(&k->colfile);
  k->colfile = nf;
  *growth *= double(x) / (double(k->colcap) + 1.0);
  k->colcap = x;
  return true;
}

// Adds row r to column j of the column file. A column that outgrows its
// slots moves to the end of the file, so that in a nucleus that fills, the
// file runs out of room again and again: every compaction also grows the
// file by 1.3, and the growth record sizes the next factorizations, which
// then find the room they need without a compaction (pilot87's dual ran
// ten compactions of each file per factorization, 4.7 % of its solve).
// After a memory failure (files_compressed) a file grows only when the
// compaction left less than a fifth of it free.
template <class V, class P> int colfile_add(lu_kernel<V, P> *k, int j, int r, double *growth, uint64_t *ticks) {
  P cs = k->colstart[j];
  const int cnt = k->pcount[j];
  if (cs + cnt == k->colend) {
    if (k->colcap - k->colend <= 0) {
      lu_compress_col_file(k->colstart, k->pcount, k->colfile, &k->colend, k->clock);
      if (!k->f->files_compressed || 0.2 * double(k->colcap) > double(k->colcap - k->colend - 1))
        grow_colfile(k, P(k->colend + 1), growth);
      if (k->colcap - k->colend <= 0) return LU_NO_MEMORY;
      cs = k->colstart[j];
    }
    k->colfile[cs + cnt] = r;
    ++k->colend;
    return 0;
  }
  if (k->colfile[cs + cnt] == -1) {
    k->colfile[cs + cnt] = r;
    return 0;
  }
  if (k->colcap - k->colend - cnt < 3) {
    lu_compress_col_file(k->colstart, k->pcount, k->colfile, &k->colend, k->clock);
    if (!k->f->files_compressed || 0.2 * double(k->colcap) > double(k->colcap - cnt - k->colend - 3))
      grow_colfile(k, P(k->colend + cnt + 3), growth);
    if (k->colcap - k->colend - cnt < 3) return LU_NO_MEMORY;
    cs = k->colstart[j];
  }
  int *cf = k->colfile;
  cf[cs - 1] = -1;
  P w = k->colend;
  cf[w++] = j;
  std::copy(cf + cs, cf + cs + cnt, cf + w);
  std::fill(cf + cs, cf + cs + cnt, -1);
  w += cnt;
  cf[w++] = r;
  cf[w] = -1;
  k->colstart[j] = k->colend + 1;
  k->colend += cnt + 3;
  *ticks += 3 * uint64_t(cnt) + 1;
  return 0;
}

// Removes row r from column j of the column file.
template <class V, class P> void colfile_drop(lu_kernel<V, P> *k, int j, int r, uint64_t *ticks) {
  const P cs = k->colstart[j];
  const int cnt = k->pcount[j];
  const P at = find_present_int(k->colfile, cs, P(cs + cnt), r);
  *ticks += uint64_t(at - cs + 1);
  k->colfile[at] = k->colfile[cs + cnt - 1];
  k->colfile[cs + cnt - 1] = -1;
  --k->pcount[j];
}

}  // namespace

template <class V, class P>
int lu_eliminate_pivot(lu_kernel<V, P> *k, int r0, int c0, V invpiv, int F, V *dense, lu_pivot_row<V, P> *prow,
                       int64_t *net_fill, double *cgrowth, double *rgrowth) {
  using T = lu_traits<V, P>;
  const double tol = T::drop_tol;
  lufactor<V, P> *f = k->f;
  int *mark = k->colmark;
  uint64_t ticks = 2 * uint64_t(k->pcount[c0]) + 1;
  // 1. The pivot column leaves the column file.
  int nl = 0;
  {
    const P cs = k->colstart[c0];
    k->colfile[cs - 1] = -1;
    for (P i = cs; i < cs + k->pcount[c0]; ++i) {
      if (k->colfile[i] != r0) k->work2[nl++] = k->colfile[i];
      k->colfile[i] = -1;
    }
  }
  bool compacted = false;
  auto remark = [&]() {
    for (P i = prow->start; i < prow->end; ++i) mark[f->rowfile_index[i]] = 1;
    ticks += 2 * uint64_t(prow->length) + 1;
  };
  for (int w = 0; w < nl; ++w) {
    const int r = k->work2[w];
    int *idx = f->rowfile_index;
    V *val = f->rowfile_value;
    P n = f->row_count[r];
    P L = f->row_start[r];
    int fl = prow->length;
    const P kpos = find_present_int(idx, L, P(L + n), c0);
    ticks += uint64_t(kpos - L + 1);
    // b. Largest-entry tracking.
    int mode;
    double N, A = 0;
    P K = -1;
    if (kpos == L || mark[idx[L]]) {
      mode = kpos == L ? 1 : 2;
      N = tol;
      A = lu_mag(val[L]) - 1e-10;
    } else {
      mode = 3;
      K = L;
      N = lu_mag(val[L]) + 1e-10;
    }
    // c. L entry.
    const V lr = -(val[kpos]) * invpiv;
    f->l_index[k->lowmark] = r;
    f->l_value[k->lowmark] = lr;
    --k->lowmark;
    // d. The pivot-column entry leaves the row.
    idx[kpos] = idx[L + n - 1];
    val[kpos] = val[L + n - 1];
    idx[L + n - 1] = -1;
    --n;
    // e. Update scan.
    int drops = 0;
    P wpos = 0;
    P pos = L;
    ticks += 1;
    // Each entry scanned costs 5 ticks in the first loop and 4 in the
    // second; the counts are charged from the positions reached.
    for (; pos < L + n && fl > 0; ++pos) {
      const int j = idx[pos];
      if (!mark[j]) continue;
      val[pos] += dense[j] * lr;
      mark[j] = 0;
      --fl;
      const double x = lu_mag(val[pos]);
      if (x > N) {
        N = x;
        K = pos;
      } else if (x < tol) {
        colfile_drop(k, j, r, &ticks);
        drops = 1;
        wpos = pos;
        ++pos;
        break;
      }
    }
    ticks += 5 * uint64_t(pos - L);
    if (drops) {
      const P from = pos;
      for (; pos < L + n && fl > 0; ++pos) {
        const int j = idx[pos];
        if (mark[j]) {
          val[pos] += dense[j] * lr;
          mark[j] = 0;
          --fl;
          if (lu_mag(val[pos]) < tol) {
            colfile_drop(k, j, r, &ticks);
            ++drops;
            continue;
          }
        }
        idx[wpos] = j;
        val[wpos] = val[pos];
        ++wpos;
      }
      ticks += 4 * uint64_t(pos - from);
      // Every entry of the pivot row is met: the rest of the row only
      // moves down over the dropped slots.
      const P rest = L + n - pos;
      std::copy(idx + pos, idx + L + n, idx + wpos);
      std::copy(val + pos, val + L + n, val + wpos);
      ticks += 4 * uint64_t(rest);
      wpos += rest;
      for (P i = wpos; i < L + n; ++i) idx[i] = -1;
      n -= drops;
    }
    // f.
    if (N > 1e60) {
      detclock_charge(k->clock, ticks);
      return LU_PIVOTS_UNEQUAL;
    }
    // g.
    f->elimination_work += double(n);
    k->active += fl - drops;
    *net_fill += fl - drops;
    // h.
    if (n == 0 && fl == 0) {
      idx[L - 1] = -1;
      f->row_count[r] = 0;
      remark();
      continue;
    }
    if (fl == 0) {
      remark();
    } else {
      // j. Room for two or more fill-ins: the row moves to the end.
      if (fl >= 2) {
        if (f->lcol_start[F] - n - fl - k->rowend <= 0) {
          for (P i = L + n; i < L + f->row_count[r]; ++i) idx[i] = 0;
          lu_compress_row_file(f->row_start, f->row_count, idx, &k->rowend, val, k->clock);
          L = f->row_start[r];
          for (P i = L + n; i < L + f->row_count[r]; ++i) idx[i] = -1;
          prow->length = f->row_count[r0];
          prow->start = f->row_start[r0];
          prow->end = prow->start + prow->length;
          compacted = true;
          // A compaction grows the file as well (see colfile_add).
          const P short_by = P(k->rowend + n + fl - f->lcol_start[F] + 1);
          if (!f->files_compressed || 0.2 * double(f->rowfile_capacity) > -double(short_by)) {
            lu_grow_rowfile(&f->rowfile_capacity, &k->lowmark, F, &f->rowfile_index, &f->rowfile_value, &f->l_index,
                            &f->l_value, f->lcol_start, f->files_compressed ? short_by : std::max(short_by, P(1)),
                            rgrowth, k->clock);
            f->rowfile_room = f->rowfile_capacity;
          }
          idx = f->rowfile_index;
          val = f->rowfile_value;
          if (f->lcol_start[F] - n - fl - k->rowend <= 0) {
            detclock_charge(k->clock, ticks);
            return LU_NO_MEMORY;
          }
        }
        const P nl0 = k->rowend + 1;
        idx[k->rowend] = r;
        idx[L - 1] = -1;
        // The row's old slots lie below the row-file end: no overlap.
        std::copy(idx + L, idx + L + n, idx + nl0);
        std::copy(val + L, val + L + n, val + nl0);
        std::fill(idx + L, idx + L + n, -1);
        if (!drops && K >= 0) K = K - L + nl0;
        L = nl0;
        k->rowend += n + fl + 1;
        ticks += 5 * uint64_t(n) + 1;
      }
      // k. Fill loop over the pivot row.
      for (P i = prow->start; i < prow->end; ++i) {
        const int j = idx[i];
        if (!mark[j]) {
          mark[j] = 1;
          continue;
        }
        const V v = dense[j] * lr;
        const double x = lu_mag(v);
        if (x < tol) {
          --k->active;
          --*net_fill;
          if (fl >= 2) --k->rowend;
          continue;
        }
        idx[L + n] = j;
        val[L + n] = v;
        int st = colfile_add(k, j, r, cgrowth, &ticks);
        if (st) {
          detclock_charge(k->clock, ticks);
          return st;
        }
        ++k->pcount[j];
        if (!drops && x > N) {
          K = L + n;
          N = x;
        }
        ++n;
      }
      ticks += 16 * uint64_t(prow->length) + 1;
    }
    // l. Largest entry first.
    if (n == 0) {
      idx[L - 1] = -1;
      f->row_count[r] = 0;
      continue;
    }
    auto full_scan = [&]() {
      // The running largest magnitude stays in a register: comparing with
      // val[b] reloaded would chain every step on the previous one.
      P b = L;
      double best = lu_mag(val[L]);
      for (P i = L + 1; i < L + n; ++i) {
        const double x = lu_mag(val[i]);
        if (x > best) {
          best = x;
          b = i;
        }
      }
      ticks += uint64_t(n);
      return b;
    };
    if (drops || compacted) {
      K = full_scan();
    } else if (mode == 3 || (K >= 0 && N > A)) {
      // K stands.
    } else if (K >= 0) {
      for (P i = L; i < L + n; ++i)
        if (!mark[idx[i]] && lu_mag(val[i]) > N) {
          N = lu_mag(val[i]);
          K = i;
        }
      ticks += 3 * uint64_t(n) + 1;
    } else {
      K = full_scan();
    }
    if (K != L) {
      std::swap(idx[K], idx[L]);
      std::swap(val[K], val[L]);
    }
    // m.
    f->row_start[r] = L;
    f->row_count[r] = int(n);
  }
  detclock_charge(k->clock, ticks + 32 * uint64_t(nl) + 1);
  return 0;
}

#define LU_ELIM_INST(V, P)                                                                                         \
  template void lu_compress_row_file<V, P>(P *, const int *, int *, P *, V *, detclock *);                         \
  template int lu_eliminate_pivot<V, P>(lu_kernel<V, P> *, int, int, V, int, V *, lu_pivot_row<V, P> *, int64_t *, \
                                        double *, double *);
LU_FOR_EACH_VARIANT(LU_ELIM_INST)
template void lu_compress_col_file<int64_t>(int64_t *, const int *, int *, int64_t *, detclock *);
template void lu_compress_col_file<int32_t>(int32_t *, const int *, int *, int32_t *, detclock *);
