// Root dominance lists between integer columns and their use on down
// branches.
#include "mippre/mippre_dominance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mip/mip_node.h"
#include "mippre/mippre_struct.h"
#include "problem/prob_lp.h"

namespace {

// How row r (sense, coefficient aj of j, ak of k) compares the two columns:
// true when k asks at least as much of the row as j.
bool asks_at_least(char sense, double aj, double ak) {
  // The tolerance scales with j's own coefficient, so it is zero in a row j does not touch. With
  // aj = 0 an 'E' row then fails, an 'L' row needs ak > 0 and a 'G' row needs ak < 0. A sense
  // other than these three gives false, which rules the pair out.
  const double e = 1e-8 * std::fabs(aj);
  if (sense == 'E') return std::fabs(aj - ak) < e;
  if (sense == 'L') return aj < ak + e;
  if (sense == 'G') return ak - e < aj;
  return false;
}

// One zeroed block holds the header, then the n list pointers, then the n lengths. The pointers
// come first so that they stay aligned behind the header. The zero fill matters: a null pointer is
// how readers recognise a column without a list.
dominancelists *alloc_lists(int32_t n) {
  const size_t bytes = sizeof(dominancelists) + sizeof(int32_t) * size_t(n) + sizeof(int32_t *) * size_t(n) + 8;
  void *block = mem_calloc(1, bytes);
  if (!block) return nullptr;
  auto *dl = static_cast<dominancelists *>(block);
  dl->count = n;
  auto *base = reinterpret_cast<char *>(dl + 1);
  dl->lists = reinterpret_cast<int32_t **>(base);
  dl->listlen = reinterpret_cast<int32_t *>(base + sizeof(int32_t *) * size_t(n));
  return dl;
}

}  // namespace

// Only the lists are freed one by one; the pointer and length arrays go with the header's block.
// The count is therefore read for the clock charge before that block is released.
void mippre_free_dominance(dominancelists **slot, detclock *clock) {
  if (!slot || !*slot) return;
  dominancelists *dl = *slot;
  for (int32_t j = 0; j < dl->count; ++j) mem_free(&dl->lists[j]);
  detclock_charge(clock, uint64_t(dl->count) + 1);
  mem_free(slot);
}

int mippre_build_dominance(vntenv *env, const vntlp *lp, mipstate *s) {
  mipstructure *ms = mippre_structure(s);
  if (!ms) return 0;
  // With shareowner set the old lists are not freed here, only the pointer to them is dropped.
  if (!ms->shareowner) mippre_free_dominance(&ms->dominance, env_clock(env));
  ms->dominance = nullptr;
  ms->ndominance = 0;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  if (n < 2 || !d->ctype || !s->rwbeg) return 0;
  detclock *clock = env_clock(env);
  dominancelists *dl = alloc_lists(n);
  std::vector<int32_t> buf, mark;
  std::vector<double> dj, dk;
  try {
    buf.resize(size_t(n));
    mark.assign(size_t(n), 0);
    dj.assign(size_t(m), 0.0);
    dk.assign(size_t(m), 0.0);
  } catch (...) {
    mippre_free_dominance(&dl, clock);
    return VNTERR_NO_MEMORY;
  }
  // This test can wait until after the buffers because the free routine used in the handler
  // accepts a slot holding null.
  if (!dl) return VNTERR_NO_MEMORY;
  uint64_t work = 2 * uint64_t(n) + 2 * uint64_t(m) + 2;
  const int64_t nnz = s->rwnnz;
  const double L = double(nnz) + double(n) * std::log2(double(n));
  // Effort is capped by W, apart from the clock's work count. With n = 1024 and nnz = 5000, L is
  // 5000 + 10240 = 15240, so the search stops past 152400 if no list was found, and past 762000
  // once one was. The test runs between columns, so one column may overshoot.
  const double limit1 = std::max(1000.0, 10.0 * L), limit2 = 5.0 * limit1;
  double W = 0;
  bool filled = false;
  const double sigma = d->objsen < 0 ? -1.0 : 1.0;
  const char *ct = d->ctype;
  auto rowlen = [&](int32_t r) { return int32_t(s->rwend[r] - s->rwbeg[r]); };
  int st = 0;
  for (int32_t j = 0; j < n && !st; ++j) {
    if (ct[j] == 'C') continue;
    if (W > (filled ? limit2 : limit1)) break;
    const int64_t cb = d->matbeg[j], ce = cb + d->matcnt[j];
    // Pivot row: the shortest row that can order j against the others.
    int32_t key = 2100000000, pivot = -1;
    double apiv = 0;
    for (int64_t p = cb; p < ce; ++p) {
      const int32_t r = d->matind[p];
      const double a = d->matval[p];
      const char sn = d->sense[r];
      int32_t k;
      // In these rows a dominated column must have a nonzero coefficient too, so scanning the
      // pivot row finds every candidate. Equality rows filter harder and count at half length: one
      // with 40 entries (key 20) beats an 'L' row with 25.
      if (sn == 'E')
        k = rowlen(r) / 2;
      else if ((sn == 'L' && a > 0.0) || (sn == 'G' && a < 0.0))
        k = rowlen(r);
      else
        continue;
      if (k < key) {
        key = k;
        pivot = r;
        apiv = a;
      }
    }
    work += 3 * uint64_t(ce - cb);
    // No row forces dominated columns to appear in it, so the shortest row serves. Columns outside
    // it are not tried, which can lose dominances but cannot create false ones, since each
    // candidate is still compared in full.
    if (pivot < 0) {
      for (int64_t p = cb; p < ce; ++p) {
        const int32_t r = d->matind[p];
        if (rowlen(r) < key) {
          key = rowlen(r);
          pivot = r;
          apiv = d->matval[p];
        }
      }
      work += 3 * uint64_t(ce - cb);
    }
    // The limit is on the key, so an equality pivot may have up to 1001 entries.
    if (pivot < 0 || key > 500) continue;
    const char psense = d->sense[pivot];
    const int64_t pb = s->rwbeg[pivot], pe = s->rwend[pivot];
    W += double(pe - pb);
    int32_t h = 0;
    for (int64_t p = pb; p < pe; ++p) {
      const int32_t k = s->rwind[p];
      const double ak = s->rwval[p];
      const double e = 1e-8 * std::fabs(apiv);
      bool cand = false;
      if (psense == 'E')
        cand = std::fabs(apiv - ak) < e;
      else if (psense == 'L')
        cand = apiv < ak + e;
      else if (psense == 'G')
        cand = apiv > ak - e;
      if (cand) {
        mark[size_t(k)] = 1;
        ++h;
      }
    }
    // Filter rows narrow the candidates while there are many.
    int32_t level = 1;
    // A candidate absent from such a row has coefficient zero there and fails, so walking the
    // row's entries is enough. Survivors move up to the next level while the others keep a lower
    // mark and drop out. Filtering ends once five or fewer remain, as the full comparison is then
    // cheap.
    for (int64_t p = cb; p < ce && h > 5; ++p) {
      const int32_t r = d->matind[p];
      if (r == pivot) continue;
      const double bj = d->matval[p];
      const char sn = d->sense[r];
      if (!(sn == 'E' || (sn == 'L' && bj > 0.0) || (sn == 'G' && bj < 0.0))) continue;
      const double e = 1e-8 * std::fabs(bj);
      int32_t promoted = 0;
      for (int64_t q = s->rwbeg[r]; q < s->rwend[r]; ++q) {
        const int32_t k = s->rwind[q];
        if (mark[size_t(k)] != level) continue;
        const double ak = s->rwval[q];
        bool keep;
        if (sn == 'E')
          keep = std::fabs(bj - ak) < e;
        else if (sn == 'L')
          keep = bj < ak + e;
        else
          keep = bj > ak - e;
        if (keep) {
          ++mark[size_t(k)];
          ++promoted;
        }
      }
      work += 2 * uint64_t(rowlen(r));
      W += rowlen(r);
      h = promoted;
      ++level;
    }
    // Compare every surviving candidate with j over the rows of both.
    for (int64_t p = cb; p < ce; ++p) dj[size_t(d->matind[p])] = d->matval[p];
    work += 2 * uint64_t(ce - cb);
    int32_t len = 0;
    // The sign turns a maximisation into a minimisation, so a smaller cj is better in both cases.
    const double cj = sigma * d->obj[j];
    for (int64_t p = pb; p < pe; ++p) {
      const int32_t k = s->rwind[p];
      if (mark[size_t(k)] != level || k == j || ct[k] == 'C') continue;
      const double ck = sigma * d->obj[k];
      // The margin keeps columns of equal cost from dominating each other. For costs 3 (j) and 4
      // (k), 4 - 0.00005 > 3 passes; with k at 3.00003 the left side is about 2.99999 and the pair
      // is rejected.
      if (!(ck - (std::fabs(d->obj[k]) + 1.0) * 1e-5 > cj)) continue;
      const int64_t kb = d->matbeg[k], ke = kb + d->matcnt[k];
      for (int64_t q = kb; q < ke; ++q) dk[size_t(d->matind[q])] = d->matval[q];
      bool dom = true;
      // Rows outside both columns have two zeros and need no test, so k's rows followed by j's
      // cover everything. Shared rows are tested twice with the same result.
      for (int64_t q = kb; q < ke && dom; ++q) {
        const int32_t r = d->matind[q];
        dom = asks_at_least(d->sense[r], dj[size_t(r)], dk[size_t(r)]);
      }
      for (int64_t q = cb; q < ce && dom; ++q) {
        const int32_t r = d->matind[q];
        dom = asks_at_least(d->sense[r], dj[size_t(r)], dk[size_t(r)]);
      }
      // Only the entries k wrote are cleared, so dk is all zero again for the next candidate
      // without a pass over all m rows.
      for (int64_t q = kb; q < ke; ++q) dk[size_t(d->matind[q])] = 0.0;
      work += 3 * uint64_t(ke - kb + ce - cb);
      W += double(ke - kb);
      if (dom) buf[size_t(len++)] = k;
    }
    for (int64_t p = cb; p < ce; ++p) dj[size_t(d->matind[p])] = 0.0;
    // All marks were set from the pivot row, so clearing its columns resets the array for the next
    // j.
    for (int64_t p = pb; p < pe; ++p) mark[size_t(s->rwind[p])] = 0;
    if (len > 0) {
      auto *list = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(len)));
      if (!list) {
        st = VNTERR_NO_MEMORY;
        break;
      }
      std::memcpy(list, buf.data(), sizeof(int32_t) * size_t(len));
      dl->lists[j] = list;
      dl->listlen[j] = len;
      ++ms->ndominance;
      filled = true;
      work += 2 * uint64_t(len);
    }
    work += 3;
  }
  detclock_charge(clock, work);
  // After a failed allocation the lists already built are discarded as well, so a partial result
  // is not installed.
  if (st || !filled) {
    mippre_free_dominance(&dl, clock);
    ms->ndominance = 0;
    return st;
  }
  ms->dominance = dl;
  return 0;
}

// Moving one unit from a dominated column to col costs less and keeps the rows satisfied, so child
// points with a dominated column above its lower bound can be given up. Changes already appended
// stay in the list if a later append fails.
int mippre_dominance_down_child(vntenv *env, const mipstate *s, const vntlp *nodelp, int32_t col, bdchglist *changes) {
  const mipstructure *ms = mippre_structure(s);
  const dominancelists *dl = ms ? ms->dominance : nullptr;
  if (!dl || col < 0 || col >= dl->count || !dl->lists[col]) return 0;
  const lpdata *d = nodelp->lpdata;
  detclock *clock = env_clock(env);
  const double t = env->mip->EPINT;
  for (int32_t k = 0; k < dl->listlen[col]; ++k) {
    const int32_t c = dl->lists[col][k];
    if (c >= d->ncols) continue;
    // Bounds are divided by the column's scale factor before rounding, as integrality holds only
    // in unscaled terms; infinite bounds skip the division and stay at 1e20 in size.
    const double f = d->colscale ? d->colscale[c] : 1.0;
    const double lb = d->lb[c] <= -1e20 ? -1e20 : d->lb[c] / f;
    const double ub = d->ub[c] >= 1e20 ? 1e20 : d->ub[c] / f;
    // The node's own bounds decide: a column already at (or raised to) its
    // upper bound in this subtree is left alone.
    const double u = std::floor(lb + t), v = std::floor(ub + t);
    // Bounds 0 and 1 give u = 0 and v = 1, so the column is capped at 0; bounds 1 and 1 leave no
    // room and are skipped. The size test also drops columns with an infinite lower bound, which
    // have no value to be fixed at.
    if (!(v > u) || !(std::fabs(u) < 1e6)) continue;
    const char type = d->ctype ? d->ctype[c] : 'I';
    if (int st = mip_bdchg_add(changes, c, 'U', type, clock, u)) return st;
  }
  detclock_charge(clock, 3 * uint64_t(dl->listlen[col]) + 1);
  return 0;
}
