// Chained set-partitioning rows and their branching.
#include "mip/mip_partition.h"

#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_node.h"
#include "mip/mip_state.h"
#include "mip/mip_threadcopy.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"

// The chained rows: per column its row (-1 none), per row the start of its
// path in cols (rowbeg[i] == rowbeg[i + 1] for a row without one).
struct mippartition {
  // Length of colrow; lookups test the column index against it.
  int32_t ncols = 0;
  int32_t *colrow = nullptr;
  int64_t *rowbeg = nullptr;
  // The paths of the chained rows one after another, in row order.
  int32_t *cols = nullptr;
};

namespace {

constexpr int32_t kMinMembers = 10;

// The record lives in the state's partition-row slot, so that thread copies
// of the state read the one record of the root.
const mippartition *record(const mipstate *s) {
  return static_cast<const mippartition *>(mip_shared_object(s, MIP_SLOT_PARTITIONROWS));
}

// Also takes a half-built record, since the zeroed allocation leaves the missing arrays null.
void free_record(mippartition **p) {
  if (!*p) return;
  mem_free(&(*p)->colrow);
  mem_free(&(*p)->rowbeg);
  mem_free(&(*p)->cols);
  mem_free(p);
}

void release_partition_record(void *obj, detclock *) {
  auto *p = static_cast<mippartition *>(obj);
  free_record(&p);
}

}  // namespace

// Turns the column-wise matrix into row member lists, marks the rows whose entries qualify, then
// links the members of each such row through the other rows they share and walks the links. A row
// is recorded when one walk covers all its members. An earlier record is released first.
int mipbr_find_partition_chains(vntenv *env, const vntlp *lp, mipstate *s) {
  mipbr_partition_free(s);
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  if (!d->ctype || n <= 0 || m <= 0) return 0;
  uint64_t work = 4 * uint64_t(m) + 1;
  // The rows' members over the column-wise matrix (each row's columns in
  // column order); a row qualifies with sense 'E', right-hand side 1, at
  // least 10 entries, each a binary column with coefficient 1.
  std::vector<int64_t> beg(size_t(m) + 1, 0);
  // Counts are stored one place further on, so that the running sum in the next loop turns them
  // into row starts.
  for (int32_t j = 0; j < n; ++j)
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) ++beg[size_t(d->matind[p]) + 1];
  for (int32_t i = 0; i < m; ++i) beg[size_t(i) + 1] += beg[size_t(i)];
  std::vector<int32_t> members(static_cast<size_t>(beg[size_t(m)]));
  std::vector<char> ok(size_t(m), 1);
  {
    // A moving copy of the row starts, because beg is still needed. Columns are visited in
    // increasing order, which is what puts each member list in column order.
    std::vector<int64_t> fill(beg.begin(), beg.end() - 1);
    for (int32_t j = 0; j < n; ++j)
      for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
        const int32_t i = d->matind[p];
        members[size_t(fill[size_t(i)]++)] = j;
        // The coefficient is compared with 1 in unscaled terms, so both scale factors are divided
        // out.
        const double a = d->rowscale || d->colscale ? d->matval[p] / ((d->rowscale ? d->rowscale[i] : 1.0) *
                                                                      (d->colscale ? d->colscale[j] : 1.0))
                                                    : d->matval[p];
        if (d->ctype[j] != 'B' || std::fabs(a - 1.0) > 1e-10) ok[size_t(i)] = 0;
        work += 2;
      }
  }
  auto *rec = static_cast<mippartition *>(mem_calloc(1, sizeof(mippartition)));
  if (!rec) return VNTERR_NO_MEMORY;
  rec->ncols = n;
  rec->colrow = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(n)));
  rec->rowbeg = static_cast<int64_t *>(mem_calloc(size_t(m) + 1, sizeof(int64_t)));
  // One place per matrix entry is enough: a row is written at most once and with no more columns
  // than it has entries.
  rec->cols = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(members.size() > 0 ? members.size() : 1)));
  if (!rec->colrow || !rec->rowbeg || !rec->cols) {
    free_record(&rec);
    return VNTERR_NO_MEMORY;
  }
  for (int32_t j = 0; j < n; ++j) rec->colrow[j] = -1;
  // Per other row: the member that met it first (-1 none, -2 full).
  std::vector<int32_t> rowmark(size_t(m), -1), nb1(size_t(n), -1), nb2(size_t(n), -1), walk, touched;
  std::vector<char> seen(size_t(n), 0);
  int64_t used = 0;
  bool any = false;
  for (int32_t r = 0; r < m; ++r) {
    // Set before any of the exits below, so a row that is skipped ends up with an empty range.
    rec->rowbeg[r] = used;
    const int64_t b = beg[size_t(r)], e = beg[size_t(r) + 1];
    const double rhs = d->rowscale ? d->rhs[r] / d->rowscale[r] : d->rhs[r];
    if (!ok[size_t(r)] || d->sense[r] != 'E' || e - b < kMinMembers || std::fabs(rhs - 1.0) >= 1e-10) continue;
    // Only the slots of this row's members are reset, which keeps the cost tied to the row length
    // instead of the column count.
    for (int64_t k = b; k < e; ++k) nb1[size_t(members[size_t(k)])] = nb2[size_t(members[size_t(k)])] = -1;
    bool rejected = false;
    // c takes o as a neighbour; a third neighbour rejects the row.
    auto link = [&](int32_t c, int32_t o) {
      // Meeting the same neighbour again through another row changes nothing; only a third
      // distinct one breaks the path.
      int32_t &f = nb1[size_t(c)], &g = nb2[size_t(c)];
      if (f < 0)
        f = o;
      else if (f != o && g < 0)
        g = o;
      else if (f != o && g != o)
        rejected = true;
    };
    for (int64_t k = b; k < e && !rejected; ++k) {
      const int32_t c = members[size_t(k)];
      for (int64_t p = d->matbeg[c]; p < d->matbeg[c] + d->matcnt[c] && !rejected; ++p) {
        const int32_t i = d->matind[p];
        ++work;
        if (i == r) continue;
        int32_t &mk = rowmark[size_t(i)];
        if (mk == -1) {
          mk = c;
          touched.push_back(i);
        } else if (mk == -2) {
          rejected = true;  // a third member in that row
        } else if (mk != c) {
          // mk is a reference into rowmark, so the first member must be saved before the mark is
          // set to full.
          const int32_t o = mk;
          mk = -2;
          link(c, o);
          link(o, c);
        }
      }
    }
    // Done before the rejection test, since the marks must be back at -1 for the next row in
    // either case.
    for (int32_t i : touched) rowmark[size_t(i)] = -1;
    touched.clear();
    if (rejected) continue;
    // The walk from the last member with exactly one neighbour.
    int32_t start = -1;
    // An end of a path has exactly one neighbour. If the links form only closed rings, or there
    // are none, no start is found and the row is skipped.
    for (int64_t k = b; k < e; ++k) {
      const int32_t c = members[size_t(k)];
      if (nb1[size_t(c)] >= 0 && nb2[size_t(c)] < 0) start = c;
    }
    if (start < 0) continue;
    walk.clear();
    int32_t prev = -1, cur = start;
    const int64_t len = e - b;
    while (cur >= 0 && int64_t(walk.size()) < len && !seen[size_t(cur)]) {
      walk.push_back(cur);
      seen[size_t(cur)] = 1;
      // Steps to the neighbour it did not come from. On links 9-2-7 starting at 9, column 2 leads
      // on to 7; there the only neighbour is the previous column, the empty second slot gives -1
      // and the walk ends.
      const int32_t next = nb1[size_t(cur)] != prev ? nb1[size_t(cur)] : nb2[size_t(cur)];
      prev = cur;
      cur = next;
    }
    for (int32_t c : walk) seen[size_t(c)] = 0;
    // A shorter walk means that the members fall into several unconnected pieces.
    if (int64_t(walk.size()) != len) continue;
    for (int32_t c : walk) {
      rec->cols[used++] = c;
      // A later row overwrites the mark of a shared column, but the column stays in the path of
      // the earlier row too.
      rec->colrow[c] = r;
    }
    any = true;
  }
  rec->rowbeg[m] = used;
  env_charge(env, 2 * work);
  // Not installed while copies still read an earlier record (they keep it).
  if (!any || !mip_shared_set(s, MIP_SLOT_PARTITIONROWS, rec, release_partition_record, nullptr)) free_record(&rec);
  return 0;
}

int32_t mipbr_partition_row_of(const mipstate *s, int32_t j) {
  const mippartition *p = record(s);
  return p && j >= 0 && j < p->ncols ? p->colrow[j] : -1;
}

// The returned pointer leads into the record and is valid only as long as that record lives. Only
// negative rows are filtered, so any other row must be an index of the problem the record was
// built from.
int mipbr_partition_path(const mipstate *s, int32_t row, const int32_t **cols, int32_t *len) {
  const mippartition *p = record(s);
  *cols = nullptr;
  *len = 0;
  if (!p || row < 0) return 0;
  *cols = p->cols + p->rowbeg[row];
  *len = int32_t(p->rowbeg[row + 1] - p->rowbeg[row]);
  return *len;
}

// The row's columns sum to 1, so the single 1 lies in one half of the path or the other, and each
// child rules out one half. With 5 free columns the first 3 are zeroed in the up child and the
// last 2 in the down child.
int mipbr_partition_row_children(vntenv *env, const vntlp *nodelp, const mipstate *s, mipchild *down, int64_t downnum,
                                 mipchild *up, double z, double x, int64_t upnum, int32_t row, int32_t col) {
  mip_child_set(down, 'L', col, -1, downnum, x, z, 0.0);
  mip_child_set(up, 'R', col, -1, upnum, x, z, 0.0);
  for (mipchild *c : {down, up}) {
    int st = 0;
    // A child may bring a bound-change list from earlier use; it is reused and emptied instead of
    // replaced.
    if (!c->bdchg && !(c->bdchg = mip_bdchg_new(&st))) return st ? st : VNTERR_NO_MEMORY;
    mip_bdchg_clear(c->bdchg);
  }
  const int32_t *path = nullptr;
  int32_t len = 0;
  mipbr_partition_path(s, row, &path, &len);
  const lpdata *d = nodelp->lpdata;
  auto is_free = [&](int32_t j) { return qry_unscale_ub(d, j) - qry_unscale_lb(d, j) > 1e-10; };
  int32_t k = 0;
  // The free columns are counted before any is assigned, because the split point depends on their
  // number.
  for (int32_t t = 0; t < len; ++t) k += is_free(path[t]);
  detclock *clock = env_clock(env);
  const int32_t half = (k + 1) / 2;
  int32_t f = 0;
  for (int32_t t = 0; t < len; ++t) {
    if (!is_free(path[t])) continue;
    // f advances on free columns only, so columns already fixed at the node do not shift the
    // middle.
    mipchild *c = f++ < half ? up : down;
    if (int st = mip_bdchg_add(c->bdchg, path[t], 'U', 'B', clock, 0.0)) return st;
  }
  env_charge(env, 3 * uint64_t(len) + 1);
  return 0;
}

void mipbr_partition_free(mipstate *s) { mip_shared_release(s, MIP_SLOT_PARTITIONROWS, nullptr); }
