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

// Test seams (chol_ooc_test_fail, chol_ooc_test_block_size), process-wide
// because tests arm a fault from a callback in the middle of a
// factorization, below any record they could reach; zero in every other
// run, where they change nothing.
std::atomic<int64_t> g_fail_at[3] = {0, 0, 0};
std::atomic<int64_t> g_block_size{0};

// True when the armed fault of this kind is due now.
bool injected(int what) {
  // The stored number counts down by one per call of this kind, so k = 3 lets two operations pass,
  // fails the third and leaves the fault disarmed. Zero or a negative value lets everything
  // through.
  int64_t k = g_fail_at[what].load(std::memory_order_relaxed);
  if (k <= 0) return false;
  if (k == 1) {
    g_fail_at[what].store(0, std::memory_order_relaxed);
    return true;
  }
  g_fail_at[what].store(k - 1, std::memory_order_relaxed);
  return false;
}

// The name depends on dir and the index alone, so chol_ooc_remove_files can rebuild it for
// deletion without a stored list of names.
void file_name(const cholooc *o, int64_t i, char *buf, size_t size) {
  std::snprintf(buf, size, "%s/vnttmp%lld", o->dir, static_cast<long long>(i));
}

// Doubles in a panel of k columns and m >= k rows, stored by rows without the part above the
// diagonal. For k = 3, m = 5 the rows take 1 + 2 + 3 + 3 + 3 = 12, and the formula gives 15 - 3;
// row position 4 then starts at (4 - 3) * 3 + 6 = 9.
inline int64_t value_count(int64_t k, int64_t m) { return k * m - k * (k - 1) / 2; }
// Offset of row position a inside a panel of k columns.
inline int64_t row_offset(int64_t a, int64_t k) { return a < k ? a * (a + 1) / 2 : (a - k) * k + k * (k + 1) / 2; }

// One piece inside one file: seek, then read or write exactly c doubles.
bool piece(FILE *fp, int64_t off, int64_t c, double *rd, const double *wr) {
  if (!fp) return false;
  if (injected(rd ? 1 : 2)) return false;
  // off counts doubles while fseek wants bytes. The files are opened "w+b", and C requires a
  // positioning call between a write and a following read on such a stream, so the seek is needed
  // even where the position already matches.
  if (std::fseek(fp, long(off * 8), SEEK_SET) != 0) return false;
  const size_t got = rd ? std::fread(rd, sizeof(double), size_t(c), fp)
                        : std::fwrite(wr, sizeof(double), size_t(c), fp);
  return got == size_t(c);
}

}  // namespace

void chol_ooc_test_fail(int what, int64_t k) {
  if (what >= 0 && what < 3) g_fail_at[what].store(k, std::memory_order_relaxed);
}
// The value is picked up by the next chol_ooc_setup; a store that is already set up keeps its file
// size.
void chol_ooc_test_block_size(int64_t doubles) { g_block_size.store(doubles, std::memory_order_relaxed); }

// The pointers are zeroed without being freed or closed, so chol_ooc_release has to come first on
// a store that owns anything.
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
  // Both spaces share one handle array: the factor files come first, and the update files start at
  // index nfactor_files.
  const int64_t base = space == 0 ? 0 : o->nfactor_files, nfiles = space == 0 ? o->nfactor_files : o->nupdate_files;
  const int64_t limit = space == 0 ? o->factor_size : o->update_size;
  // Only positions that exist in the space are read: a short file is a
  // failed read, never a read past what was written.
  if (pos < 0 || count < 0 || pos > limit || count > limit - pos) return VNTERR_WORK_FILE_READ;
  // A range may cross file boundaries. With B = 100, pos = 250 and count = 120 the first piece is
  // 50 doubles from offset 50 of file 2, the second 70 doubles from the start of file 3. If a
  // later piece fails, buf already holds the earlier ones.
  int64_t f = pos / B, off = pos % B, left = count;
  while (left > 0) {
    if (f >= nfiles) return VNTERR_WORK_FILE_READ;
    const int64_t c = std::min(left, B - off);
    if (!piece(o->files[base + f], off, c, buf, nullptr)) return VNTERR_WORK_FILE_READ;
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
  // The range is cut into pieces as in chol_ooc_read. A failure leaves the pieces before it
  // written, so the range must then be taken as undefined.
  int64_t f = pos / B, off = pos % B, left = count;
  if (pos < 0 || count < 0) return VNTERR_WORK_FILE_WRITE;
  while (left > 0) {
    if (f >= nfiles) return VNTERR_WORK_FILE_WRITE;
    const int64_t c = std::min(left, B - off);
    if (!piece(o->files[base + f], off, c, nullptr, data)) return VNTERR_WORK_FILE_WRITE;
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
        // Clearing the handle keeps a following chol_ooc_release from closing the same file twice.
        o->files[i] = nullptr;
      }
  // Names are unlinked for the full count, including files that were never opened because set-up
  // stopped early; the result of the unlink is ignored. The directory goes last because it must be
  // empty to be removed.
  if (o->dir[0]) {
    char name[600];
    for (int64_t i = 0; i < total; ++i) {
      file_name(o, i, name, sizeof name);
      util_unlink(name);
    }
    util_rmdir(o->dir);
    // An empty name marks the directory as gone, so a second call deletes nothing.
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
  // dir and the two file counts keep their values here; chol_ooc_remove_files builds the file
  // names from them.
  mem_free(&o->status);
  mem_free(&o->workstore);
  mem_free(&o->update_offset);
  mem_free(&o->subtree_size);
  o->panel_buffer = nullptr;
  o->window_first = o->window_end = -1;
  detclock_charge(clock, 1);
}

// The old state is torn down before it is reset, which means the store's handles, counts and
// directory name are read on entry: even a store never set up before must arrive zeroed or reset,
// not uninitialized.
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
  // WORKMEM is in megabytes, and one megabyte is 131072 doubles of 8 bytes.
  double W = env->gen->WORKMEM * 131072.0;
  // W must cover one panel in the capacity and another in the panel buffer. With maxpanel = 1000
  // and W = 1500, W grows to 2000 and the capacity becomes 1000, so any single panel still fits in
  // a run.
  if (2.0 * double(maxpanel) > W) {
    W = 2.0 * double(maxpanel);
    if (env->bar->BARDISPLAY != 0)
      msg_print(env->warnch, "WARNING: not enough working storage allocated, increasing to %.2fMB\n", W / 131072.0);
  }
  // This has to precede the conversion to int64_t, which is undefined for a double out of range.
  // The negated comparison also turns away a NaN.
  if (!(W < 9223372036854775808.0) || W > double(SIZE_MAX / 8)) return VNTERR_NO_MEMORY;
  o->workstore_size = int64_t(W);
  o->capacity = o->workstore_size - maxpanel;
  const size_t nn = size_t(std::max(n, 1));
  o->status = static_cast<int32_t *>(mem_alloc(nn * sizeof(int32_t)));
  o->workstore = static_cast<double *>(mem_alloc(size_t(o->workstore_size) * sizeof(double)));
  o->update_offset = static_cast<int64_t *>(mem_calloc(nn, sizeof(int64_t)));
  o->subtree_size = static_cast<int64_t *>(mem_calloc(nn + 1, sizeof(int64_t)));
  if (!o->status || !o->workstore || !o->update_offset || !o->subtree_size) return VNTERR_NO_MEMORY;
  // The buffer is the last maxpanel doubles of the working storage. Panels being factored stay
  // below capacity and never touch it, but a solve window may use all W doubles and overwrite it.
  o->panel_buffer = o->workstore + o->capacity;
  if (int pst = chol_ooc_partition(e, o->capacity, clock); pst != 0) return pst;
  // The update matrices of the roots of the fitting subtrees.
  o->update_size = 0;
  for (int32_t s = 0; s < n; s = F->panelmap[s] + 1) {
    if (o->status[s] != 1) continue;
    // r counts the root's rows below its diagonal block, and the update matrix is their packed
    // lower triangle: r = 4 takes 10 doubles. The blocks written by chol_ooc_factor_subtree add up
    // to this same size.
    const int64_t r = F->collen[s] - (F->panelmap[s] - s + 1);
    const int64_t sz = r * (r + 1) / 2;
    if (r > 4294967296LL || o->update_size > INT64_MAX - sz) return VNTERR_OVERFLOW;
    o->update_size += sz;
  }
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
  // A file holds at least the largest panel, so reading or writing one panel touches two files at
  // most.
  o->block_size = std::max(maxpanel, test > 0 ? test : o->block_size);
  // Rounds up: 250 doubles in files of 100 give 349 / 100 = 3 files, the last one partly used. An
  // empty space gets no file.
  o->nfactor_files = (o->factor_size + o->block_size - 1) / o->block_size;
  o->nupdate_files = (o->update_size + o->block_size - 1) / o->block_size;
  const int64_t total = o->nfactor_files + o->nupdate_files;
  if (total > 0) {
    // Zeroed handles let the clean-up tell opened files from those not reached when an open fails
    // midway.
    o->files = static_cast<FILE **>(mem_calloc(size_t(total), sizeof(FILE *)));
    if (!o->files) return VNTERR_NO_MEMORY;
    char name[600];
    for (int64_t i = 0; i < total; ++i) {
      file_name(o, i, name, sizeof name);
      // The directory is private (0700) and fresh: the name cannot exist.
      o->files[i] = injected(0) ? nullptr : std::fopen(name, "w+b");
      if (!o->files[i]) {
        msg_print(env->errch, "Trouble opening temporary file %s\n", name);
        // Negated because the message has just been printed, so the caller does not report it
        // again.
        return -VNTERR_WORK_FILE_OPEN;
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
  // A hit is served in place whatever the mode. Panels in the window keep the spacing of the
  // factor space, so the difference of their panelbeg values is the offset in workstore.
  if (o->window_first >= 0 && s >= o->window_first && s < o->window_end)
    return o->workstore + (F->panelbeg[s] - F->panelbeg[o->window_first]) + row_offset(a, k);
  const int64_t W = o->workstore_size;
  uint64_t scanned = 0;
  // The window stays as it is, and the part read goes to the panel buffer. The returned pointer is
  // good until the next use of that buffer.
  if (mode == 0) {
    const int64_t from = F->panelbeg[s] + row_offset(a, k);
    const int64_t to = F->panelbeg[s] + value_count(k, F->collen[s]);
    *status = chol_ooc_read(o, 0, from, to - from, o->panel_buffer, clock);
    return *status ? nullptr : o->panel_buffer;
  }
  if (mode == 1) {
    int32_t end = s;
    int64_t tot = 0;
    // The window takes whole panels from s on while they fit in W. Panel s itself always fits,
    // since W is at least twice the largest panel.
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
      // l is the last column of the preceding panel and g its first, so the window grows backwards
      // by whole panels.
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
    // The failed read may have overwritten part of workstore. Without this a later call would take
    // the new bounds for a loaded window and return bad values.
    o->window_first = o->window_end = -1;
    return nullptr;
  }
  return o->workstore + (F->panelbeg[s] - b0);
}

namespace {

// panelmap holds the last column at a panel's first column and the first column at its others. For
// a panel of columns 4 to 6, column 4 gives min(4, 6) = 4 and column 5 gives min(5, 4) = 4.
// snodemap is read the same way for supernodes.
inline int32_t first_of_panel(const cholfactor *F, int32_t j) { return std::min(j, F->panelmap[j]); }
inline int32_t first_of_snode(const cholfactor *F, int32_t j) { return std::min(j, F->snodemap[j]); }

// Parent of panel s in the panel tree: the next panel of its supernode, or
// the first panel of the supernode holding its first row below the
// diagonal block, or n.
int32_t panel_parent(const cholfactor *F, int32_t s) {
  // The result is always greater than s, which lets chol_ooc_partition sum over subtrees in one
  // ascending pass. With a supernode 4 to 9 cut into panels 4 to 6 and 7 to 9, the parent of 4 is
  // 7; a panel without rows below its diagonal block is a root and gets n.
  const int32_t n = F->dim, l = F->panelmap[s];
  const int32_t sn = first_of_snode(F, s);
  if (l < F->snodemap[sn]) return l + 1;
  const int32_t k = l - s + 1;
  if (F->collen[s] <= k) return n;
  return first_of_snode(F, F->rowlist[s][k]);
}

}  // namespace

int chol_ooc_partition(cholengine *e, int64_t C, detclock *clock) {
  cholfactor *F = e->factor;
  cholooc *o = e->oocstore;
  const int32_t n = F->dim;
  const size_t nn = size_t(n) + 1;
  int32_t *parent = static_cast<int32_t *>(mem_alloc(nn * sizeof(int32_t)));
  int32_t *chunk = static_cast<int32_t *>(mem_alloc(nn * sizeof(int32_t)));
  double *cost = static_cast<double *>(mem_calloc(nn, sizeof(double)));
  if (!parent || !chunk || !cost) {
    mem_free(&parent);
    mem_free(&chunk);
    mem_free(&cost);
    return VNTERR_NO_MEMORY;
  }
  // The sizes live in the store but do not last: chol_ooc_factor_run reuses this array as its
  // marker.
  int64_t *size = o->subtree_size;
  uint64_t ticks = 0;
  for (int32_t j = 0; j < n; ++j) o->status[j] = -1;
  std::fill(size, size + n + 1, 0);
  for (int32_t s = 0; s < n; s = F->panelmap[s] + 1) parent[s] = panel_parent(F, s);
  // When s is reached its children have already added their sizes, so size[s] is final before it
  // goes to the parent. Entry n collects all the roots and ends as the size of the whole factor.
  for (int32_t s = 0; s < n; s = F->panelmap[s] + 1) {
    size[s] += value_count(F->panelmap[s] - s + 1, F->collen[s]);
    size[parent[s]] += size[s];
  }
  // With C = 100, two children of sizes 60 and 50 under a parent of total size 130 get status 1,
  // the parent 2, and everything below the children 0. If the whole factor fits, size[n] <= C and
  // all panels get 0, with no status-1 root at all.
  for (int32_t s = 0; s < n; s = F->panelmap[s] + 1) o->status[s] = size[s] > C ? 2 : size[parent[s]] > C ? 1 : 0;
  // Chunks: consecutive panels while their values fit in C.
  {
    // The chunks stand in for the runs of the factorization, whose exact bounds depend on the
    // statuses still being decided here.
    int32_t id = 0;
    int64_t tot = 0;
    for (int32_t s = 0; s < n; s = F->panelmap[s] + 1) {
      const int64_t c = value_count(F->panelmap[s] - s + 1, F->collen[s]);
      if (s > 0 && tot + c > C) {
        ++id;
        tot = 0;
      }
      tot += c;
      for (int32_t j = s; j <= F->panelmap[s]; ++j) chunk[j] = id;
    }
  }
  // Rows below the diagonal block grouped by chunk: the groups outside the
  // panel's own chunk, and their cost of 10000 plus rows times columns.
  auto groups = [&](int32_t s, double *c) {
    // The count returned includes groups in the panel's own chunk, while the cost leaves them out.
    // With k = 3, s in chunk 5 and rows below in chunks 5, 5, 7, the count is 2 and the cost 10000
    // + 1 * 3 = 10003.
    const int32_t k = F->panelmap[s] - s + 1, m = F->collen[s];
    const int32_t *rows = F->rowlist[s];
    int32_t G = 0;
    for (int32_t h = k; h < m;) {
      const int32_t ch = chunk[rows[h]];
      int32_t h2 = h;
      while (h2 < m && chunk[rows[h2]] == ch) ++h2;
      ++G;
      if (c && ch != chunk[s]) *c += 10000.0 + double(h2 - h) * double(k);
      h = h2;
    }
    ticks += uint64_t(m);
    return G;
  };
  for (int32_t s = 0; s < n; s = F->panelmap[s] + 1)
    if (o->status[s] != 2) groups(s, &cost[s]);
  // Costs move up the tree in the same ascending order as the sizes, so a subtree root ends with
  // the sum over its whole subtree.
  for (int32_t s = 0; s < n; s = F->panelmap[s] + 1)
    if (parent[s] < n) cost[parent[s]] += cost[s];
  // A fitting subtree whose root sends little to the rest is cheaper
  // factored left-looking than through an update matrix.
  for (int32_t s = 0; s < n;) {
    if (o->status[s] == 2) {
      s = F->panelmap[s] + 1;
      continue;
    }
    int32_t t = s;
    while (t < n && o->status[t] == 0) t = F->panelmap[t] + 1;
    // Running off the end on status 0 means the whole factor fits, so there is no update matrix to
    // weigh.
    if (t >= n) break;
    const double r = double(F->collen[t] - (F->panelmap[t] - t + 1));
    const double G = groups(t, nullptr);
    // With r = 10 and G = 1 the bound is (110 + 10000) * 1.1 + 100 = 11221, so a subtree cost of
    // 10050 turns all its panels to status 2. The subtree is taken to be the consecutive panels s
    // to t.
    if (cost[t] < (r * (r + 1) + 10000.0 * G) * 1.1 + 100.0)
      for (int32_t j = s; j <= F->panelmap[t]; j = F->panelmap[j] + 1) o->status[j] = 2;
    s = F->panelmap[t] + 1;
  }
  // Every column carries its panel's status.
  for (int32_t s = 0; s < n; s = F->panelmap[s] + 1)
    for (int32_t j = s + 1; j <= F->panelmap[s]; ++j) o->status[j] = o->status[s];
  mem_free(&parent);
  mem_free(&chunk);
  mem_free(&cost);
  detclock_charge(clock, ticks + 4 * uint64_t(n));
  return 0;
}

namespace {

// The pivots of panel f (values at T), as the in-memory step takes them.
void ooc_pivots(cholengine *e, int32_t f, double *T, detclock *clock) {
  cholfactor *F = e->factor;
  cholblock *b = &e->blocks[0];
  const cholrequest *req = e->request;
  const int32_t w = F->panelmap[f] - f + 1, m = F->collen[f];
  const int32_t *rows = F->rowlist[f];
  // rows[m - 1] is the panel's largest row, so the test asks whether the panel reaches blockfirst
  // or beyond. A regularized request never raises, even when CHOL_NO_REGULARIZE sends it to the
  // plain routine.
  const bool raise = !req->regularized && req->blockfirst < F->dim && rows[m - 1] >= req->blockfirst;
  const barparams *bp = e->env ? e->env->bar : nullptr;
  const bool reg = req->regularized && !(bp && bp->CHOL_NO_REGULARIZE == 1);
  cholpivstats ps{1e75, 0, 0};
  double *dinv = b->dwork, *work = b->dwork + w;
  if (reg)
    chol_factor_panel_reg(m, w, T, F->diag + f, dinv, work, raise, bp ? bp->CHOL_PIVOT_SHIFT : 0.0, e->kflags, &ps,
                          clock);
  else
    chol_factor_panel(m, w, T, F->diag + f, dinv, work, raise, 0.0, e->kflags, &ps, clock);
  // These totals accumulate over the panels and are not reset in this file; starting values must
  // be in place before the factorization.
  F->minpivot = std::min(F->minpivot, ps.minpivot);
  F->nnegpiv += ps.nneg;
  F->nzeropiv += ps.nzero;
}

// Builds, updates and factors panel f whose values are at T; sources in
// the window are used in place, the others read into the panel buffer.
int ooc_panel(cholengine *e, int32_t f, double *T, detclock *clock) {
  cholfactor *F = e->factor;
  cholblock *b = &e->blocks[0];
  const cholrequest *req = e->request;
  const int32_t l = F->panelmap[f], w = l - f + 1, m = F->collen[f];
  const int32_t *rows = F->rowlist[f];
  // Maps a row index to its position in panel f. Entries of other rows keep old values, which is
  // harmless as long as a source's rows from p on all occur in f.
  for (int32_t k = 0; k < m; ++k) b->scattermap[rows[k]] = k;
  std::memset(T, 0, sizeof(double) * size_t(value_count(w, m)));
  chol_build_panel(req, f, m, w, rows, F->diagref + f, F->diag + f, T, b->dwork, clock);
  for (int64_t s_e = F->srcbeg[f]; s_e < F->srcbeg[f + 1]; ++s_e) {
    const int32_t s = F->srcpanel[s_e], p = F->srcpos[s_e];
    const int32_t ws = F->panelmap[s] - s + 1, ms = F->collen[s];
    const int32_t *rs = F->rowlist[s];
    // Rows p to q - 1 of the source fall on the columns of f; they select the columns to update,
    // and the rows from p on are the ones affected.
    int32_t q = p + 1;
    while (q < ms && rs[q] <= l) ++q;
    int st = 0;
    const double *S = chol_ooc_locate_panel(e, s, p, 0, &st, clock);
    if (!S) return st;
    chol_update_panel(ms, ws, rs, S, w, T, F->diag + s, p, q, b->scattermap, b->iwork, b->dwork, b->blockbuf, e->kflags,
                      clock);
  }
  ooc_pivots(e, f, T, clock);
  return 0;
}

}  // namespace

int chol_ooc_factor_subtree(cholengine *e, int32_t a, int32_t b, int64_t *updpos, detclock *clock) {
  cholfactor *F = e->factor;
  cholooc *o = e->oocstore;
  cholblock *blk = &e->blocks[0];
  // The window is declared before its panels are computed. That works because a panel asks only
  // for sources to its left, which are finished by then.
  o->window_first = a;
  o->window_end = b;
  const int64_t base = F->panelbeg[a];
  int st = 0;
  for (int32_t s = a; s < b; s = F->panelmap[s] + 1) {
    if ((st = env_check_abort(e->env)) != 0) return st;
    double *T = o->workstore + (F->panelbeg[s] - base);
    if ((st = ooc_panel(e, s, T, clock)) != 0) return st;
    st = chol_ooc_write(o, 0, F->panelbeg[s], value_count(F->panelmap[s] - s + 1, F->collen[s]), T, clock);
    if (st != 0) return st;
  }
  // The update matrix of the root: per group of its rows below the
  // diagonal block that one panel owns, a block laid out like a panel.
  const int32_t t = first_of_panel(F, b - 1);
  const int32_t kt = F->panelmap[t] - t + 1, mt = F->collen[t], r = mt - kt;
  const int32_t *rt = F->rowlist[t] + kt;
  o->update_offset[t] = *updpos;
  // Only a status-1 root has a remainder of the factor to update; when the whole factor fits, the
  // work ends here.
  if (o->status[t] != 1) return 0;
  for (int32_t c = 0; c < r;) {
    const int32_t L = first_of_panel(F, rt[c]), Ll = F->panelmap[L];
    int32_t g = 0;
    while (c + g < r && rt[c + g] <= Ll) ++g;
    // Positions count from c, because the block for this group starts at row c of the root's rows.
    for (int32_t i = c; i < r; ++i) blk->scattermap[rt[i]] = i - c;
    // With r = 4 split into groups of 2 and 2, the blocks take 7 and 3 doubles, together the 10 of
    // the packed triangle.
    const int64_t size = value_count(g, r - c);
    double *B = o->panel_buffer;
    std::memset(B, 0, sizeof(double) * size_t(size));
    for (int64_t s_e = F->srcbeg[L]; s_e < F->srcbeg[L + 1]; ++s_e) {
      const int32_t u = F->srcpanel[s_e], p = F->srcpos[s_e];
      // Sources outside the subtree reach L by themselves later. Skipping them also protects B:
      // sources inside are found in the window, while any other would be read into the panel
      // buffer, where B is being summed.
      if (u < a || u >= b) continue;
      const int32_t wu = F->panelmap[u] - u + 1, mu = F->collen[u];
      const int32_t *ru = F->rowlist[u];
      int32_t q = p + 1;
      while (q < mu && ru[q] <= Ll) ++q;
      const double *S = chol_ooc_locate_panel(e, u, p, 0, &st, clock);
      if (!S) return st;
      chol_update_panel(mu, wu, ru, S, g, B, F->diag + u, p, q, blk->scattermap, blk->iwork, blk->dwork, blk->blockbuf,
                        e->kflags, clock);
    }
    if ((st = chol_ooc_write(o, 1, *updpos, size, B, clock)) != 0) return st;
    *updpos += size;
    c += g;
  }
  return 0;
}

int chol_ooc_factor_run(cholengine *e, int32_t a, int32_t b, detclock *clock) {
  cholfactor *F = e->factor;
  cholooc *o = e->oocstore;
  cholblock *blk = &e->blocks[0];
  const cholrequest *req = e->request;
  const int32_t n = F->dim;
  // marker[t] == a means source t has already been applied in this run. The fill destroys the
  // subtree sizes of the partition.
  int64_t *marker = o->subtree_size;
  std::fill(marker, marker + n + 1, -1);
  o->window_first = a;
  o->window_end = b;
  const int64_t base = F->panelbeg[a];
  auto values_of = [&](int32_t s) { return o->workstore + (F->panelbeg[s] - base); };
  // All panels of the run are built first, because a source is applied to all its targets at once
  // and may reach panels far ahead of ob; building one later would erase those updates.
  for (int32_t s = a; s < b; s = F->panelmap[s] + 1) {
    const int32_t w = F->panelmap[s] - s + 1, m = F->collen[s];
    double *T = values_of(s);
    std::memset(T, 0, sizeof(double) * size_t(value_count(w, m)));
    chol_build_panel(req, s, m, w, F->rowlist[s], F->diagref + s, F->diag + s, T, blk->dwork, clock);
  }
  int st = 0;
  for (int32_t ob = a; ob < b; ob = F->panelmap[ob] + 1) {
    if ((st = env_check_abort(e->env)) != 0) return st;
    for (int64_t s_e = F->srcbeg[ob]; s_e < F->srcbeg[ob + 1]; ++s_e) {
      const int32_t t = F->srcpanel[s_e], p = F->srcpos[s_e];
      // A status-0 panel is skipped since its effect is contained in the update matrix of its
      // subtree's root.
      if (o->status[t] == 0 || marker[t] == a) continue;
      // ob is the first target of t in this run, so the pass below from p covers all its later
      // targets too. A source inside the run comes up only after its own pivots are done.
      marker[t] = a;
      const int32_t kt = F->panelmap[t] - t + 1, mt = F->collen[t];
      const int32_t *rt = F->rowlist[t];
      const double *S = nullptr;
      if (o->status[t] == 2) {
        S = chol_ooc_locate_panel(e, t, p, 0, &st, clock);
        if (!S) return st;
      }
      const int32_t r = mt - kt;
      // t's rows from p on inside the run, one group per owning panel.
      for (int32_t h = p; h < mt && rt[h] < b;) {
        const int32_t L = first_of_panel(F, rt[h]), Ll = F->panelmap[L];
        int32_t h2 = h;
        while (h2 < mt && rt[h2] <= Ll) ++h2;
        const int32_t kL = Ll - L + 1, mL = F->collen[L];
        const int32_t *rL = F->rowlist[L];
        for (int32_t i = 0; i < mL; ++i) blk->scattermap[rL[i]] = i;
        double *TL = values_of(L);
        if (o->status[t] == 2) {
          // S starts at row p, and each row below the diagonal block takes kt doubles, so row h
          // lies (h - p) * kt further on.
          chol_update_panel(mt, kt, rt, S + int64_t(h - p) * kt, kL, TL, F->diag + t, h, h2, blk->scattermap,
                            blk->iwork, blk->dwork, blk->blockbuf, e->kflags, clock);
        } else {
          const int32_t c = h - kt, g = h2 - h;
          const int64_t size = value_count(g, r - c);
          // Skips the c packed rows' worth of columns written for earlier groups: c = 2 and r = 4
          // give 8 - 1 = 7, the size of the first block in a 2 and 2 split. Both sides cut the
          // groups by owning panel, so the blocks match.
          const int64_t at = o->update_offset[t] + int64_t(c) * r - int64_t(c) * (c - 1) / 2;
          if ((st = chol_ooc_read(o, 1, at, size, o->panel_buffer, clock)) != 0) return st;
          chol_add_packed_update(g, r - c, rt + h, o->panel_buffer, kL, TL, blk->scattermap, clock);
        }
        h = h2;
      }
    }
    // No source of ob is outstanding now. The factored values also stay in the window, where later
    // panels of the run use them in place.
    double *T = values_of(ob);
    ooc_pivots(e, ob, T, clock);
    st = chol_ooc_write(o, 0, F->panelbeg[ob], value_count(F->panelmap[ob] - ob + 1, F->collen[ob]), T, clock);
    if (st != 0) return st;
  }
  return 0;
}

int chol_ooc_factor(cholengine *e, detclock *clock) {
  cholfactor *F = e->factor;
  cholooc *o = e->oocstore;
  const int32_t n = F->dim;
  // The working storage may still hold a solve window of the previous factor, which must not be
  // found again.
  o->window_first = o->window_end = -1;
  int64_t updpos = 0;
  int st = 0;
  for (int32_t a = 0; a < n && st == 0;) {
    int32_t b = a;
    if (o->status[a] == 2) {
      // A run: status-2 panels while their values fit in the capacity.
      int64_t tot = 0;
      while (b < n && o->status[b] == 2) {
        const int64_t c = value_count(F->panelmap[b] - b + 1, F->collen[b]);
        // The test b > a always admits the first panel, so a run is never empty and the outer loop
        // advances.
        if (b > a && tot + c > o->capacity) break;
        tot += c;
        b = F->panelmap[b] + 1;
      }
      st = chol_ooc_factor_run(e, a, b, clock);
    } else {
      // A fitting subtree: up to and including the next status-1 panel.
      while (b < n && o->status[b] == 0) b = F->panelmap[b] + 1;
      // Takes in the status-1 root itself; b is already n when the whole factor fits.
      if (b < n) b = F->panelmap[b] + 1;
      st = chol_ooc_factor_subtree(e, a, b, &updpos, clock);
    }
    a = b;
  }
  // Later solves must load their own windows from the files, also after a failure that left the
  // working storage half done.
  o->window_first = o->window_end = -1;
  return st;
}
