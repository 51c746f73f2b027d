// Local rows of the search: the table of the solver state and the node
// LP's share of them.
#include "mip/mip_localrows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_data.h"
#include "mip/mip_localcuts.h"
#include "mip/mip_node.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "vanto/vanto.h"

namespace {

// What one node LP holds: the local-cut list of the node loaded on it (the
// store positions of its rows, in LP order) with the LP rows they occupy
// (and the rows of the same cuts in its node-QCP problem).
struct lpshare {
  std::vector<int32_t> positions;
  std::vector<int32_t> lprows;
  std::vector<int64_t> lplen;  // entries each LP row received
  std::vector<int32_t> qrows;
};

// The local rows of a search. Rows are kept once, in a store whose
// positions the local-cut lists of the nodes name; a thread copy of the
// search shares the store of the state it was copied from, so a node keeps
// its rows whichever worker takes it up. Each position counts the names it
// has; one with none is dropped and reused. The lock is re-entered: lists
// made and freed under it count their names through it.
struct localtable {
  std::recursive_mutex mu;
  std::atomic<int32_t> refs{1};  // states sharing the store, and lists and holds on it
  // Whether a row was ever stored. Until then no node has a list, no node
  // LP holds a row and no child has rows waiting, so the calls of the node
  // loop have nothing to do and leave without the lock, which the workers
  // of a parallel search would otherwise meet at for every node. A worker
  // that stores a row sets it before anything of its own names the row.
  std::atomic<bool> stored{false};
  std::vector<miplocalrow> store;
  std::vector<int32_t> names;   // per position: the names it has
  std::vector<int32_t> unused;  // dropped positions, for the next rows
  int32_t live = 0;
  std::unordered_map<int64_t, std::vector<int32_t>> extra;  // own rows of prepared children
  // Lists of the children a node LP's worker is making, by node number.
  std::unordered_map<const vntlp *, std::unordered_map<int64_t, std::vector<int32_t>>> pending;
  std::unordered_map<const vntlp *, lpshare> bylp;
};

std::mutex g_create;
using guard = std::lock_guard<std::recursive_mutex>;

mipstate *state_of(const vntlp *lp) { return lp && lp->mip ? lp->mip->state : nullptr; }

localtable *table_of(const mipstate *s) { return s ? static_cast<localtable *>(s->localrows) : nullptr; }
localtable *table_of(const vntlp *lp) { return table_of(state_of(lp)); }

// The table, or null while it has never stored a row.
localtable *rows_of(localtable *t) { return t && t->stored.load(std::memory_order_acquire) ? t : nullptr; }
localtable *rows_of(const mipstate *s) { return rows_of(table_of(s)); }
localtable *rows_of(const vntlp *lp) { return rows_of(table_of(lp)); }

localtable *table_make(mipstate *s) {
  if (!s) return nullptr;
  std::lock_guard<std::mutex> g(g_create);
  if (!s->localrows) s->localrows = mip_localrows_store_new();
  return static_cast<localtable *>(s->localrows);
}

double activity(const miplocalrow &r, const double *x) {
  double a = 0;
  for (size_t k = 0; k < r.ind.size(); ++k) a += r.val[k] * x[r.ind[k]];
  return a;
}

// Under the lock.
int32_t store_row(localtable *t, const miplocalrow &row) {
  t->stored.store(true, std::memory_order_release);
  ++t->live;
  if (!t->unused.empty()) {
    const int32_t p = t->unused.back();
    t->unused.pop_back();
    t->store[size_t(p)] = row;
    return p;
  }
  t->store.push_back(row);
  t->names.push_back(0);
  return int32_t(t->store.size() - 1);
}

bool named(const localtable *t, int32_t p) { return p >= 0 && size_t(p) < t->names.size() && t->names[size_t(p)] > 0; }

void hold_locked(localtable *t, const int32_t *pos, size_t n, int32_t times = 1) {
  for (size_t k = 0; k < n; ++k)
    if (pos[k] >= 0 && size_t(pos[k]) < t->names.size()) t->names[size_t(pos[k])] += times;
}

void let_go_locked(localtable *t, const int32_t *pos, size_t n, int32_t times = 1) {
  for (size_t k = 0; k < n; ++k) {
    const int32_t p = pos[k];
    if (!named(t, p)) continue;
    int32_t &c = t->names[size_t(p)];
    c = c > times ? c - times : 0;
    if (c == 0) {
      t->store[size_t(p)] = miplocalrow{};
      t->unused.push_back(p);
      --t->live;
    }
  }
}

void hold_locked(localtable *t, const std::vector<int32_t> &v) { hold_locked(t, v.data(), v.size()); }
void let_go_locked(localtable *t, const std::vector<int32_t> &v) { let_go_locked(t, v.data(), v.size()); }

const localcutlist *list_of(const mipnode *node) {
  return node && node->ext ? static_cast<const localcutlist *>(node->ext->localcuts) : nullptr;
}

// Appends the row at a position to the node LP and its node-QCP problem;
// the node LP names it from now on. Under the lock.
int add_to_lp(vntenv *env, localtable *t, vntlp *nodelp, int32_t position, lpshare &sh) {
  const miplocalrow &r = t->store[size_t(position)];
  vntlp *q = nodelp->nodeqcp ? nodelp->nodeqcp->problem : nullptr;
  if (int st = VNTunscaleprob(env, nodelp)) return st;
  if (q)
    if (int st = VNTunscaleprob(env, q)) return st;
  if (int st = prob_complete(env, nodelp)) return st;
  char name[32];
  std::snprintf(name, sizeof name, "j%lld", static_cast<long long>(position) + 1);
  const char *names[1] = {name};
  const int64_t beg = 0;
  const int32_t row = nodelp->lpdata->nrows;
  int st = prob_addrows(env, nodelp, 0, 1, int64_t(r.ind.size()), &r.rhs, &r.sense, &beg, r.ind.data(), r.val.data(),
                        nullptr, prob_has_rownames(nodelp) ? names : nullptr);
  if (!st) st = prob_complete(env, nodelp);
  if (st) return st;
  int64_t nz = 0, rb = 0, surplus = 0;
  prob_get_rows(env, nodelp, &nz, &rb, nullptr, nullptr, 0, &surplus, row, row);
  if (q) {
    if ((st = prob_complete(env, q))) return st;
    const int32_t qrow = q->lpdata->nrows;
    st = prob_addrows(env, q, 0, 1, int64_t(r.ind.size()), &r.rhs, &r.sense, &beg, r.ind.data(), r.val.data(), nullptr,
                      prob_has_rownames(q) ? names : nullptr);
    if (!st) st = prob_complete(env, q);
    if (st) return st;
    sh.qrows.push_back(qrow);
  }
  sh.positions.push_back(position);
  hold_locked(t, &position, 1);
  sh.lprows.push_back(row);
  sh.lplen.push_back(-surplus);
  return 0;
}

// Deletes the LP rows of the share's entries from k on. A row is only
// deleted while it still looks like the local row put there (sense and
// length): an LP built anew since (a resumed search) keeps its rows.
int delete_rows(vntenv *env, vntlp *p, const std::vector<int32_t> &lprows, const std::vector<int64_t> &lens,
                const std::vector<int32_t> &positions, const localtable *t, size_t k) {
  if (!p || lprows.size() <= k) return 0;
  if (int st = prob_complete(env, p)) return st;
  const int32_t m = p->lpdata->nrows;
  std::vector<int32_t> del(size_t(m > 0 ? m : 1), 0);
  bool any = false;
  for (size_t i = k; i < lprows.size() && i < positions.size() && i < lens.size(); ++i) {
    const int32_t r = lprows[i];
    const miplocalrow &row = t->store[size_t(positions[i])];
    if (r < 0 || r >= m || p->lpdata->sense[r] != row.sense) continue;
    int64_t nz = 0, beg = 0, surplus = 0;
    prob_get_rows(env, p, &nz, &beg, nullptr, nullptr, 0, &surplus, r, r);
    if (-surplus != lens[i]) continue;
    del[size_t(r)] = 1;
    any = true;
  }
  return any ? prob_delsetrows(env, p, del.data()) : 0;
}

// The share's rows from entry k on leave the node LP (the other rows keep
// their order; the share's earlier rows lie before them and keep their
// indices).
int unload_from(vntenv *env, vntlp *nodelp, lpshare &sh, localtable *t, size_t k) {
  int st = delete_rows(env, nodelp, sh.lprows, sh.lplen, sh.positions, t, k);
  // The node-QCP problem's rows are checked against their own lengths.
  if (!st && nodelp->nodeqcp && sh.qrows.size() > k) {
    std::vector<int64_t> qlen;
    vntlp *q = nodelp->nodeqcp->problem;
    for (int32_t r : sh.qrows) {
      int64_t nz = 0, rb = 0, surplus = 0;
      if (r >= 0 && q && r < q->lpdata->nrows) prob_get_rows(env, q, &nz, &rb, nullptr, nullptr, 0, &surplus, r, r);
      qlen.push_back(-surplus);
    }
    st = delete_rows(env, q, sh.qrows, qlen, sh.positions, t, k);
  }
  if (sh.positions.size() > k) let_go_locked(t, sh.positions.data() + k, sh.positions.size() - k);
  sh.positions.resize(std::min(k, sh.positions.size()));
  sh.lprows.resize(std::min(k, sh.lprows.size()));
  sh.lplen.resize(std::min(k, sh.lplen.size()));
  sh.qrows.resize(std::min(k, sh.qrows.size()));
  return st;
}

// Appends a position to the node's own local-cut list (made when absent).
int list_append(mipnode *node, void *table, int32_t position, int32_t row) {
  if (!node) return 0;
  if (!node->ext && mip_nodeext_new(&node->ext)) return VNTERR_NO_MEMORY;
  auto *l = static_cast<localcutlist *>(node->ext->localcuts);
  if (!l) {
    if (int st = mip_localcuts_create(4, table, &l)) return st;
    node->ext->localcuts = l;
  }
  return mip_localcuts_add(l, position, row);
}

}  // namespace

int mip_node_add_local_cuts(vntenv *env, vntlp *lp, vntlp *nodelp, const miplocalrow *rows, int32_t n) {
  if (n <= 0) return 0;
  localtable *t = table_make(state_of(lp));
  if (!t || !nodelp) return VNTERR_NO_MEMORY;
  guard g(t->mu);
  lpshare &sh = t->bylp[nodelp];
  mipnode *node = lp->mip && lp->mip->searchctx ? lp->mip->searchctx->current_node : nullptr;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t pos = store_row(t, rows[k]);
    if (int st = add_to_lp(env, t, nodelp, pos, sh)) return st;
    if (int st = list_append(node, t, pos, sh.lprows.back())) return st;
  }
  return 0;
}

int32_t mip_child_cuts_to_bounds(const char *ctype, std::vector<miplocalrow> *rows,
                                 std::vector<std::tuple<int32_t, char, double>> *bounds) {
  int32_t count = 0;
  size_t kept = 0;
  for (size_t k = 0; k < rows->size(); ++k) {
    miplocalrow &r = (*rows)[k];
    bool converted = false;
    if (r.ind.size() == 1 && ctype && std::fabs(r.val[0]) >= 1e-10) {
      const int32_t j = r.ind[0];
      const double a = r.val[0];
      char sense = r.sense;
      if (a < 0 && sense != 'E') sense = sense == 'L' ? 'G' : 'L';
      const double q = r.rhs / a, f = std::floor(q + 1e-10);
      if ((ctype[j] == 'B' || ctype[j] == 'I') && q - f <= 1e-10) {
        if (sense == 'L' || sense == 'E') bounds->emplace_back(j, 'U', f);
        if (sense == 'G' || sense == 'E') bounds->emplace_back(j, 'L', f);
        converted = true;
        ++count;
      }
    }
    if (!converted) {
      if (kept != k) (*rows)[kept] = std::move(r);
      ++kept;
    }
  }
  rows->resize(kept);
  return count;
}

int mip_localrows_add_child(vntlp *lp, int64_t seqnum, const miplocalrow &row) {
  return mip_localrows_add_child(state_of(lp), seqnum, row);
}

int mip_localrows_add_child(mipstate *state, int64_t seqnum, const miplocalrow &row) {
  localtable *t = table_make(state);
  if (!t) return VNTERR_NO_MEMORY;
  guard g(t->mu);
  const int32_t p = store_row(t, row);
  hold_locked(t, &p, 1);
  t->extra[seqnum].push_back(p);
  return 0;
}

std::vector<miplocalrow> mip_localrows_child_rows(const vntlp *lp, int64_t seqnum) {
  std::vector<miplocalrow> out;
  localtable *t = table_of(lp);
  if (!t) return out;
  guard g(t->mu);
  auto it = t->extra.find(seqnum);
  if (it != t->extra.end())
    for (int32_t p : it->second) out.push_back(t->store[size_t(p)]);
  return out;
}

int mip_localrows_swap(vntenv *env, mipstate *state, vntlp *nodelp, const mipnode *node, int mode) {
  localtable *t = table_of(state);
  if (!t || !nodelp || (!rows_of(t) && mip_localcuts_count(list_of(node)) == 0)) return 0;
  guard g(t->mu);
  const localcutlist *l = list_of(node);
  const int32_t b = mip_localcuts_count(l);
  // A list names rows of its own store only.
  if (b > 0 && l->part != t) return VNTERR_INDEX_RANGE;
  auto it = t->bylp.find(nodelp);
  if (it == t->bylp.end() && b == 0) return 0;
  lpshare &sh = it != t->bylp.end() ? it->second : t->bylp[nodelp];
  // The rows the two lists share in order stay in the LP.
  size_t k = 0;
  while (k < sh.positions.size() && k < size_t(b) && sh.positions[k] == l->positions[k]) ++k;
  detclock_charge(env_clock(env), uint64_t(k) + 1);
  if (int st = unload_from(env, nodelp, sh, t, k)) return st;
  // After an unpack the basis holds each cut's status at the row it had
  // when the node was packed (its recorded row): the status moves to the
  // row the cut receives now, and the recorded row starts basic.
  lpbasis *basis = mode == 2 && nodelp->basis && nodelp->basis->rstat ? nodelp->basis : nullptr;
  std::vector<int32_t> saved;
  if (basis)
    for (int32_t i = int32_t(k); i < b; ++i) {
      const int32_t r = l->rows ? l->rows[i] : -1;
      saved.push_back(r >= 0 && r < node->packedrows ? basis->rstat[r] : -1);
    }
  if (mode >= 1)
    for (int32_t i = int32_t(k); i < b; ++i) {
      const int32_t pos = l->positions[i];
      // A list names only rows it holds: anything else is a fault.
      if (!named(t, pos)) return VNTERR_INDEX_RANGE;
      if (int st = add_to_lp(env, t, nodelp, pos, sh)) return st;
    }
  if (basis && nodelp->basis == basis) {
    const int32_t m = nodelp->lpdata->nrows;
    for (int32_t i = int32_t(k); i < b; ++i)
      if (const int32_t r = l->rows[i]; saved[size_t(i - int32_t(k))] >= 0 && r < m && r != sh.lprows[size_t(i)])
        basis->rstat[r] = VNT_BASIC;
    for (int32_t i = int32_t(k); i < b; ++i)
      if (const int32_t r = l->rows[i]; saved[size_t(i - int32_t(k))] >= 0 && r != sh.lprows[size_t(i)])
        basis->rstat[sh.lprows[size_t(i)]] = saved[size_t(i - int32_t(k))];
    detclock_charge(env_clock(env), 2 * uint64_t(b - int32_t(k)) + 1);
  }
  if (sh.positions.empty()) t->bylp.erase(nodelp);
  return 0;
}

int mip_localrows_load(vntenv *env, vntlp *lp, vntlp *nodelp, const mipnode *node) {
  return mip_localrows_swap(env, state_of(lp), nodelp, node, 1);
}

int mip_localrows_finish(vntlp *lp, const vntlp *nodelp, const mipnode *node, const mipchild *children, int32_t nch) {
  localtable *t = table_of(lp);
  if (!t || (!rows_of(t) && mip_localcuts_count(list_of(node)) == 0)) return 0;
  guard g(t->mu);
  auto &pending = t->pending[nodelp];
  for (const auto &[num, v] : pending) let_go_locked(t, v);
  pending.clear();
  const localcutlist *l = list_of(node);
  const std::vector<int32_t> base(l ? l->positions : nullptr, l ? l->positions + l->count : nullptr);
  for (int32_t k = 0; k < nch; ++k) {
    const int64_t c = children[k].seqnum;
    std::vector<int32_t> s = base;
    hold_locked(t, s);
    // The child's own rows pass with their names from the prepared child.
    if (auto e = t->extra.find(c); e != t->extra.end()) {
      s.insert(s.end(), e->second.begin(), e->second.end());
      t->extra.erase(e);
    }
    let_go_locked(t, pending[c]);
    pending[c] = std::move(s);
  }
  return 0;
}

int mip_localrows_give_children(vntlp *lp, const vntlp *nodelp, mipnode *const *out, int32_t nmade) {
  localtable *t = table_of(lp);
  if (!t) return 0;
  if (!rows_of(t)) {
    // (A table without rows made no lists at mip_localrows_finish.)
    bool lists = false;
    for (int32_t k = 0; k < nmade && !lists; ++k) lists = out[k] && list_of(out[k]);
    if (!lists) return 0;
  }
  guard g(t->mu);
  const auto it = t->bylp.find(nodelp);
  auto &pending = t->pending[nodelp];
  int st = 0;
  for (int32_t k = 0; k < nmade && !st; ++k) {
    mipnode *n = out[k];
    if (!n) continue;
    auto p = pending.find(n->seqnum);
    auto *old = n->ext ? static_cast<localcutlist *>(n->ext->localcuts) : nullptr;
    // A node that is no prepared child (the parent's record after a failed
    // branching) keeps its list.
    if (p == pending.end()) continue;
    if (p->second.empty()) {
      // A child without local rows.
      if (old) {
        mip_localcuts_free(&old);
        n->ext->localcuts = nullptr;
      }
      continue;
    }
    if (!n->ext && mip_nodeext_new(&n->ext)) {
      st = VNTERR_NO_MEMORY;
      break;
    }
    localcutlist *l = nullptr;
    if ((st = mip_localcuts_create(int32_t(p->second.size()), t, &l))) break;
    for (size_t i = 0; i < p->second.size() && !st; ++i) {
      // The LP row the cut occupies now (the children are packed on this LP).
      int32_t row = -1;
      if (it != t->bylp.end() && i < it->second.positions.size() && it->second.positions[i] == p->second[i])
        row = it->second.lprows[i];
      st = mip_localcuts_add(l, p->second[i], row);
    }
    if (st) {
      mip_localcuts_free(&l);
      break;
    }
    mip_localcuts_free(&old);
    n->ext->localcuts = l;
  }
  for (const auto &[num, v] : pending) let_go_locked(t, v);
  t->pending.erase(nodelp);
  return st;
}

int32_t mip_localrows_in_lp(const vntlp *lp, const vntlp *nodelp) { return mip_localrows_in_lp(state_of(lp), nodelp); }

int32_t mip_localrows_in_lp(const mipstate *state, const vntlp *nodelp) {
  localtable *t = rows_of(state);
  if (!t) return 0;
  guard g(t->mu);
  auto it = t->bylp.find(nodelp);
  return it == t->bylp.end() ? 0 : int32_t(it->second.positions.size());
}

int32_t mip_localrows_violated_from(const vntlp *lp, const vntlp *nodelp, int32_t k, const double *x, double tol) {
  localtable *t = rows_of(lp);
  if (!t || !x) return 0;
  guard g(t->mu);
  auto it = t->bylp.find(nodelp);
  if (it == t->bylp.end()) return 0;
  int32_t n = 0;
  const std::vector<int32_t> &pos = it->second.positions;
  for (size_t i = size_t(k > 0 ? k : 0); i < pos.size(); ++i) {
    const miplocalrow &r = t->store[size_t(pos[i])];
    const double a = activity(r, x) - r.rhs;
    if (a > tol || (r.sense == 'E' && -a > tol)) ++n;
  }
  return n;
}

std::vector<int32_t> mip_localrows_lp_rows(const mipstate *state, const vntlp *nodelp) {
  localtable *t = rows_of(state);
  if (!t) return {};
  guard g(t->mu);
  auto it = t->bylp.find(nodelp);
  return it == t->bylp.end() ? std::vector<int32_t>{} : it->second.lprows;
}

void mip_localrows_share(mipstate *dst, mipstate *src) {
  if (!dst || !src || dst->localrows) return;
  localtable *t = table_make(src);
  if (!t) return;
  t->refs.fetch_add(1);
  dst->localrows = t;
}

void mip_localrows_free(mipstate *state) {
  if (!state || !state->localrows) return;
  void *t = state->localrows;
  state->localrows = nullptr;
  mip_localrows_store_unref(t);
}

void mip_localrows_drop_children(vntlp *lp, const mipchild *children, int32_t n) {
  mip_localrows_drop_children(state_of(lp), children, n);
}

void mip_localrows_drop_children(mipstate *state, const mipchild *children, int32_t n) {
  localtable *t = table_of(state);
  if (!t || !children) return;
  guard g(t->mu);
  for (int32_t k = 0; k < n; ++k)
    if (auto e = t->extra.find(children[k].seqnum); e != t->extra.end()) {
      let_go_locked(t, e->second);
      t->extra.erase(e);
    }
}

// ---- reference counts --------------------------------------------------------

void *mip_localrows_store_new() { return new (std::nothrow) localtable; }

void mip_localrows_store_ref(void *store) {
  if (store) static_cast<localtable *>(store)->refs.fetch_add(1);
}

void mip_localrows_store_unref(void *store) {
  auto *t = static_cast<localtable *>(store);
  if (t && t->refs.fetch_sub(1) == 1) delete t;
}

void mip_localrows_hold(void *store, const int32_t *positions, int32_t n) {
  auto *t = static_cast<localtable *>(store);
  if (!t || n <= 0) return;
  guard g(t->mu);
  hold_locked(t, positions, size_t(n));
}

void mip_localrows_let_go(void *store, const int32_t *positions, int32_t n) {
  auto *t = static_cast<localtable *>(store);
  if (!t || n <= 0) return;
  guard g(t->mu);
  let_go_locked(t, positions, size_t(n));
}

int32_t mip_localrows_live(const void *store) {
  auto *t = static_cast<localtable *>(const_cast<void *>(store));
  if (!t) return 0;
  guard g(t->mu);
  return t->live;
}

// A block's hold: per store, each position named with the number of times
// the block's lists name it.
struct miplocalhold {
  struct part {
    void *store;
    std::vector<int32_t> positions, times;
  };
  std::vector<part> parts;
};

miplocalhold *mip_localrows_hold_lists(const localcutlist *const *lists, int64_t n, int *status) {
  *status = 0;
  std::vector<std::pair<localtable *, std::vector<int32_t>>> named_by;
  for (int64_t k = 0; k < n; ++k) {
    const localcutlist *l = lists[k];
    if (!l || l->count <= 0 || !l->part) continue;
    auto *t = static_cast<localtable *>(l->part);
    auto it = std::find_if(named_by.begin(), named_by.end(), [&](const auto &e) { return e.first == t; });
    if (it == named_by.end()) it = named_by.insert(named_by.end(), {t, {}});
    it->second.insert(it->second.end(), l->positions, l->positions + l->count);
  }
  if (named_by.empty()) return nullptr;
  auto *h = new (std::nothrow) miplocalhold;
  if (!h) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  for (auto &[t, v] : named_by) {
    std::sort(v.begin(), v.end());
    miplocalhold::part p{t, {}, {}};
    for (size_t i = 0; i < v.size();) {
      size_t j = i;
      while (j < v.size() && v[j] == v[i]) ++j;
      p.positions.push_back(v[i]);
      p.times.push_back(int32_t(j - i));
      i = j;
    }
    mip_localrows_store_ref(t);
    {
      guard g(t->mu);
      for (size_t i = 0; i < p.positions.size(); ++i) hold_locked(t, &p.positions[i], 1, p.times[i]);
    }
    h->parts.push_back(std::move(p));
  }
  return h;
}

void mip_localrows_hold_free(miplocalhold **hold) {
  if (!hold || !*hold) return;
  for (auto &p : (*hold)->parts) {
    auto *t = static_cast<localtable *>(p.store);
    {
      guard g(t->mu);
      for (size_t i = 0; i < p.positions.size(); ++i) let_go_locked(t, &p.positions[i], 1, p.times[i]);
    }
    mip_localrows_store_unref(t);
  }
  delete *hold;
  *hold = nullptr;
}
