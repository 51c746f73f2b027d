// Out-of-core factor storage and factorization: the working storage, the
// temporary directory and files, reading and writing pieces of the two
// address spaces, windows of panels for the solves, and the left-looking
// factorization by runs of panels that fit in the working storage.
#include "cholesky/chol_ooc.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_tempdir.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_numeric.h"

namespace {

std::atomic<int64_t> g_fail_at[3] = {0, 0, 0};
std::atomic<int64_t> g_block_size{0};

// True when the armed fault of this kind is due now.
bool injected(int what) {
  int64_t k = g_fail_at[what].load(std::memory_order_relaxed);
  if (k <= 0) return false;
  if (k == 1) {
    g_fail_at[what].store(0, std::memory_order_relaxed);
    return true;
  }
  g_fail_at[what].store(k - 1, std::memory_order_relaxed);
  return false;
}

void file_name(const cholooc *o, int64_t i, char *buf, size_t size) {
  std::snprintf(buf, size, "%s/vnttmp%lld", o->dir, static_cast<long long>(i));
}

inline int64_t value_count(int64_t k, int64_t m) { return k * m - k * (k - 1) / 2; }
// Offset of row position a inside a panel of k columns.
inline int64_t row_offset(int64_t a, int64_t k) { return a < k ? a * (a + 1) / 2 : (a - k) * k + k * (k + 1) / 2; }

// One piece inside one file: seek, then read or write exactly c doubles.
bool piece(FILE *fp, int64_t off, int64_t c, double *rd, const double *wr) {
  if (!fp) return false;
  if (injected(rd ? 1 : 2)) return false;
  if (std::fseek(fp, long(off * 8), SEEK_SET) != 0) return false;
  const size_t got = rd ? std::fread(rd, sizeof(double), size_t(c), fp) : std::fwrite(wr, sizeof(double), size_t(c), fp);
  return got == size_t(c);
}

}  // namespace

void chol_ooc_test_fail(int what, int64_t k) {
  if (what >= 0 && what < 3) g_fail_at[what].store(k, std::memory_order_relaxed);
}
void chol_ooc_test_block_size(int64_t doubles) { g_block_size.store(doubles, std::memory_order_relaxed); }

int bar_ooc_state_reset(cholooc *o) {
  char dir[sizeof o->dir];
  std::memcpy(dir, o->dir, sizeof dir);
  std::memset(o, 0, sizeof *o);
  std::memcpy(o->dir, dir, sizeof dir);
  o->block_size = CHOL_OOC_BLOCK;
  o->window_first = o->window_end = -1;
  return 0;
}

int chol_ooc_read(cholooc *o, int space, int64_t pos, int64_t count, double *buf, detclock *clock) {
  const int64_t B = o->block_size;
  const int64_t base = space == 0 ? 0 : o->nfactor_files, nfiles = space == 0 ? o->nfactor_files : o->nupdate_files;
  const int64_t limit = space == 0 ? o->factor_size : o->update_size;
  // Only positions that exist in the space are read: a short file is a
  // failed read, never a read past what was written.
  if (pos < 0 || count < 0 || pos > limit || count > limit - pos) return 1802;
  int64_t f = pos / B, off = pos % B, left = count;
  while (left > 0) {
    if (f >= nfiles) return 1802;
    const int64_t c = std::min(left, B - off);
    if (!piece(o->files[base + f], off, c, buf, nullptr)) return 1802;
    buf += c;
    left -= c;
    ++f;
    off = 0;
  }
  detclock_charge(clock, uint64_t(count) / 8 + 1);
  return 0;
}

int chol_ooc_write(cholooc *o, int space, int64_t pos, int64_t count, const double *data, detclock *clock) {
  const int64_t B = o->block_size;
  const int64_t base = space == 0 ? 0 : o->nfactor_files, nfiles = space == 0 ? o->nfactor_files : o->nupdate_files;
  int64_t f = pos / B, off = pos % B, left = count;
  if (pos < 0 || count < 0) return 1803;
  while (left > 0) {
    if (f >= nfiles) return 1803;
    const int64_t c = std::min(left, B - off);
    if (!piece(o->files[base + f], off, c, nullptr, data)) return 1803;
    data += c;
    left -= c;
    ++f;
    off = 0;
  }
  detclock_charge(clock, uint64_t(count) / 8 + 1);
  return 0;
}

void chol_ooc_remove_files(cholooc *o, detclock *clock) {
  if (!o) return;
  const int64_t total = o->nfactor_files + o->nupdate_files;
  if (o->files)
    for (int64_t i = 0; i < total; ++i)
      if (o->files[i]) {
        std::fclose(o->files[i]);
        o->files[i] = nullptr;
      }
  if (o->dir[0]) {
    char name[600];
    for (int64_t i = 0; i < total; ++i) {
      file_name(o, i, name, sizeof name);
      util_unlink(name);
    }
    util_rmdir(o->dir);
    o->dir[0] = '\0';
  }
  detclock_charge(clock, uint64_t(total) + 1);
}

void chol_ooc_release(cholooc *o, detclock *clock) {
  if (!o) return;
  const int64_t total = o->nfactor_files + o->nupdate_files;
  if (o->files) {
    for (int64_t i = 0; i < total; ++i)
      if (o->files[i]) std::fclose(o->files[i]);
    mem_free(&o->files);
  }
  mem_free(&o->status);
  mem_free(&o->workstore);
  mem_free(&o->update_offset);
  mem_free(&o->subtree_size);
  o->panel_buffer = nullptr;
  o->window_first = o->window_end = -1;
  detclock_charge(clock, 1);
}

int chol_ooc_setup(vntenv *env, cholengine *e, cholooc *o) {
  cholfactor *F = e->factor;
  const int32_t n = F->dim;
  detclock *clock = env_clock(env);
  // A store set up before (an earlier structure) starts over.
  chol_ooc_remove_files(o, clock);
  chol_ooc_release(o, clock);
  bar_ooc_state_reset(o);
  o->dir[0] = '\0';
  o->factor_size = F->lnnz;
  e->oocstore = o;
  const int64_t maxpanel = std::max<int64_t>(e->maxpanel, 1);
  double W = env->gen->WORKMEM * 131072.0;
  if (2.0 * double(maxpanel) > W) {
    W = 2.0 * double(maxpanel);
    if (env->bar->BARDISPLAY != 0)
      msg_print(env->warnch, "WARNING: not enough working storage allocated, increasing to %.2fMB\n",
                W / 131072.0);
  }
  if (!(W < 9223372036854775808.0) || W > double(SIZE_MAX / 8)) return 1001;
  o->workstore_size = int64_t(W);
  o->capacity = o->workstore_size - maxpanel;
  const size_t nn = size_t(std::max(n, 1));
  o->status = static_cast<int32_t *>(mem_alloc(nn * sizeof(int32_t)));
  o->workstore = static_cast<double *>(mem_alloc(size_t(o->workstore_size) * sizeof(double)));
  o->update_offset = static_cast<int64_t *>(mem_calloc(nn, sizeof(int64_t)));
  o->subtree_size = static_cast<int64_t *>(mem_calloc(nn + 1, sizeof(int64_t)));
  if (!o->status || !o->workstore || !o->update_offset || !o->subtree_size) return 1001;
  o->panel_buffer = o->workstore + o->capacity;
  // Partition: every panel is factored left-looking, in runs of panels
  // that fit in the capacity, reading its sources from the factor file.
  // Nothing goes to the update space.
  for (int32_t j = 0; j < n; ++j) o->status[j] = 2;
  o->update_size = 0;
  detclock_charge(clock, uint64_t(n));
  int st = util_make_temp_dir(env, nullptr, "vnt", o->dir, sizeof o->dir);
  if (st != 0) {
    // Already reported (negative): the caller passes it on unprinted.
    o->dir[0] = '\0';
    return st;
  }
  if (env->bar->BARDISPLAY > 0) {
    msg_print(env->resch, "Creating directory %s for Barrier out-of-core files\n", o->dir);
    msg_print(env->resch, "Writing %.0fMB factor matrix and %.0fMB update matrix\n", double(o->factor_size) / 131072.0,
              double(o->update_size) / 131072.0);
  }
  if (env->bar->BARDISPLAY >= 2)
    msg_print(env->resch, "Out-of-core factorization with %.0fMB of working storage\n", W / 131072.0);
  const int64_t test = g_block_size.load(std::memory_order_relaxed);
  o->block_size = std::max(maxpanel, test > 0 ? test : o->block_size);
  o->nfactor_files = (o->factor_size + o->block_size - 1) / o->block_size;
  o->nupdate_files = (o->update_size + o->block_size - 1) / o->block_size;
  const int64_t total = o->nfactor_files + o->nupdate_files;
  if (total > 0) {
    o->files = static_cast<FILE **>(mem_calloc(size_t(total), sizeof(FILE *)));
    if (!o->files) return 1001;
    char name[600];
    for (int64_t i = 0; i < total; ++i) {
      file_name(o, i, name, sizeof name);
      // The directory is private (0700) and fresh: the name cannot exist.
      o->files[i] = injected(0) ? nullptr : std::fopen(name, "w+b");
      if (!o->files[i]) {
        msg_print(env->errch, "Trouble opening temporary file %s\n", name);
        return -1801;
      }
    }
  }
  return 0;
}

double *chol_ooc_locate_panel(cholengine *e, int32_t s, int32_t a, int mode, int *status, detclock *clock) {
  cholfactor *F = e->factor;
  cholooc *o = e->oocstore;
  const int32_t n = F->dim;
  *status = 0;
  const int64_t k = F->panelmap[s] - s + 1;
  if (o->window_first >= 0 && s >= o->window_first && s < o->window_end)
    return o->workstore + (F->panelbeg[s] - F->panelbeg[o->window_first]) + row_offset(a, k);
  const int64_t W = o->workstore_size;
  uint64_t scanned = 0;
  if (mode == 0) {
    const int64_t from = F->panelbeg[s] + row_offset(a, k);
    const int64_t to = F->panelbeg[s] + value_count(k, F->collen[s]);
    *status = chol_ooc_read(o, 0, from, to - from, o->panel_buffer, clock);
    return *status ? nullptr : o->panel_buffer;
  }
  if (mode == 1) {
    int32_t end = s;
    int64_t tot = 0;
    while (end < n) {
      const int64_t c = value_count(F->panelmap[end] - end + 1, F->collen[end]);
      if (tot + c > W) break;
      tot += c;
      end = F->panelmap[end] + 1;
      ++scanned;
    }
    o->window_first = s;
    o->window_end = end;
  } else if (mode == 2) {
    const int32_t end = F->panelmap[s] + 1;
    int32_t first = s;
    int64_t tot = value_count(k, F->collen[s]);
    while (first > 0) {
      const int32_t l = first - 1, g = std::min(l, F->panelmap[l]);
      const int64_t c = value_count(F->panelmap[g] - g + 1, F->collen[g]);
      if (tot + c > W) break;
      tot += c;
      first = g;
      ++scanned;
    }
    o->window_first = first;
    o->window_end = end;
  } else {
    return nullptr;
  }
  const int64_t b0 = F->panelbeg[o->window_first], b1 = F->panelbeg[o->window_end];
  detclock_charge(clock, scanned);
  *status = chol_ooc_read(o, 0, b0, b1 - b0, o->workstore, clock);
  if (*status) {
    o->window_first = o->window_end = -1;
    return nullptr;
  }
  return o->workstore + (F->panelbeg[s] - b0);
}

namespace {

// Builds, updates and factors panel f whose values are at T; sources in
// the window are used in place, the others read into the panel buffer.
int ooc_panel(cholengine *e, int32_t f, double *T, detclock *clock) {
  cholfactor *F = e->factor;
  cholblock *b = &e->blocks[0];
  const cholrequest *req = e->request;
  const int32_t l = F->panelmap[f], w = l - f + 1, m = F->collen[f];
  const int32_t *rows = F->rowlist[f];
  for (int32_t k = 0; k < m; ++k) b->scattermap[rows[k]] = k;
  std::memset(T, 0, sizeof(double) * size_t(value_count(w, m)));
  chol_build_panel(req, f, m, w, rows, F->diagref + f, F->diag + f, T, b->dwork, clock);
  for (int64_t s_e = F->srcbeg[f]; s_e < F->srcbeg[f + 1]; ++s_e) {
    const int32_t s = F->srcpanel[s_e], p = F->srcpos[s_e];
    const int32_t ws = F->panelmap[s] - s + 1, ms = F->collen[s];
    const int32_t *rs = F->rowlist[s];
    int32_t q = p + 1;
    while (q < ms && rs[q] <= l) ++q;
    int st = 0;
    const double *S = chol_ooc_locate_panel(e, s, p, 0, &st, clock);
    if (!S) return st;
    chol_update_panel(ms, ws, rs, S, w, T, F->diag + s, p, q, b->scattermap, b->iwork, b->dwork, b->blockbuf,
                      e->kflags, clock);
  }
  const bool raise = !req->regularized && req->blockfirst < F->dim && rows[m - 1] >= req->blockfirst;
  const barparams *bp = e->env ? e->env->bar : nullptr;
  const bool reg = req->regularized && !(bp && bp->h3024 == 1);
  cholpivstats ps{1e75, 0, 0};
  double *dinv = b->dwork, *work = b->dwork + w;
  if (reg)
    chol_factor_panel_reg(m, w, T, F->diag + f, dinv, work, raise, bp ? bp->h3031 : 0.0, e->kflags, &ps, clock);
  else
    chol_factor_panel(m, w, T, F->diag + f, dinv, work, raise, 0.0, e->kflags, &ps, clock);
  F->minpivot = std::min(F->minpivot, ps.minpivot);
  F->nnegpiv += ps.nneg;
  F->nzeropiv += ps.nzero;
  return 0;
}

}  // namespace

int chol_ooc_factor(cholengine *e, detclock *clock) {
  cholfactor *F = e->factor;
  cholooc *o = e->oocstore;
  const int32_t n = F->dim;
  o->window_first = o->window_end = -1;
  int st = 0;
  for (int32_t a = 0; a < n && st == 0;) {
    // A run: consecutive panels while their values fit in the capacity.
    int32_t b = a;
    int64_t tot = 0;
    while (b < n) {
      const int64_t c = value_count(F->panelmap[b] - b + 1, F->collen[b]);
      if (b > a && tot + c > o->capacity) break;
      tot += c;
      b = F->panelmap[b] + 1;
    }
    o->window_first = a;
    o->window_end = b;
    const int64_t base = F->panelbeg[a];
    for (int32_t f = a; f < b && st == 0; f = F->panelmap[f] + 1) {
      if ((st = env_check_abort(e->env)) != 0) break;
      double *T = o->workstore + (F->panelbeg[f] - base);
      st = ooc_panel(e, f, T, clock);
      if (st == 0)
        st = chol_ooc_write(o, 0, F->panelbeg[f], value_count(F->panelmap[f] - f + 1, F->collen[f]), T, clock);
    }
    a = b;
  }
  o->window_first = o->window_end = -1;
  return st;
}
