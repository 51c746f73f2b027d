// Run statistics of a MIP search and the per-problem list of runs.
#include "mip/mip_stats.h"

#include <cmath>
#include <cstring>

#include "base/mem.h"
#include "mip/mip_data.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"

namespace {

// Equals 1 - 1/512, so a new run's growth estimate gives each node event a weight of 1/512 until
// mip_stats_set_smoothing chooses another factor.
constexpr double k_start_smoothing = 0.998046875;

// Fields 3 to 27 at their start values.
void init_fields(mipstats *s, int32_t cols, int32_t rows) {
  // A value of 1e75 in `first` means that no LP result has been recorded yet; the recording
  // functions, the root values and the summary all test for it. `lastbound` starts at -1e75 so
  // that any real bound wins the comparison in mip_stats_merge.
  s->ncols = cols;
  s->nrows = rows;
  s->rootsolves = s->nodecount = s->open = s->openrefresh = 0;
  s->cuttime = s->roottime = 0.0;
  s->first = 1e75;
  s->lastrootobj = 1e75;
  s->lastrootits = s->firstits = 0;
  s->rootcuts = s->treeflag = 0;
  s->lastits = 0;
  s->lastbound = -1e75;
  s->incobj = 1e75;
  s->lastopen = s->mostopen = 0;
  s->incumbents = s->incumbents2 = 0;
  s->growth = s->growthstart = 0.0;
  s->growthdecay = 1.0;
  s->smoothing = k_start_smoothing;
}

// Gives a zeroed record with a working lock, or leaves *out null and returns the error. The run
// fields still have to be filled, by init_fields or by a copy from a parent.
int make(vntenv *env, mipstats **out) {
  *out = nullptr;
  auto *s = static_cast<mipstats *>(mem_calloc(1, sizeof(mipstats)));
  if (!s) return VNTERR_NO_MEMORY;
  if (int st = thr_lock_init(env, &s->lock)) {
    mem_free(&s);
    return st;
  }
  *out = s;
  return 0;
}

// Holds the record's lock for the enclosing scope, so early returns release it too, and a returned
// field is read before the release.
struct guard {
  explicit guard(mipstats *s) : s(s) { thr_lock_acquire(&s->lock); }
  ~guard() { thr_lock_release(&s->lock); }
  mipstats *s;
};

}  // namespace

int mip_stats_list_create(mipstatslist **list, int32_t n) {
  *list = nullptr;
  auto *l = static_cast<mipstatslist *>(mem_calloc(1, sizeof(mipstatslist)));
  if (!l) return VNTERR_NO_MEMORY;
  if (n > 0) {
    l->recs = static_cast<mipstats **>(mem_calloc(size_t(n), sizeof(mipstats *)));
    if (!l->recs) {
      mem_free(&l);
      return VNTERR_NO_MEMORY;
    }
  }
  // With n of 0 or less the list has no array and a capacity of 0, which makes the first
  // mip_stats_new_run grow it.
  l->capacity = n > 0 ? n : 0;
  *list = l;
  return 0;
}

int mip_stats_new_run(vntenv *env, vntlp *lp, mipstate *state, int32_t cols, int32_t rows) {
  // The link to the previous run is cut first, so a failure below leaves the state without
  // statistics rather than counting into the earlier run's record.
  if (state) state->stats = nullptr;
  mipstatslist *l = lp->mipstatslist;
  if (!l) {
    if (int st = mip_stats_list_create(&lp->mipstatslist, 8)) return st;
    l = lp->mipstatslist;
  }
  if (l->count >= l->capacity) {
    // The capacity goes to a multiple of 8 above the count: a full list of 8 gives 9 / 8 * 8 + 8 =
    // 16. Only the pointer array may move; the records stay where they are, so links to them
    // remain valid.
    const int64_t cap = int64_t(l->count + 1) / 8 * 8 + 8;
    if (cap > INT32_MAX) return VNTERR_NO_MEMORY;
    void *p = mem_realloc(l->recs, size_t(cap) * sizeof(mipstats *));
    if (!p) return VNTERR_NO_MEMORY;
    l->recs = static_cast<mipstats **>(p);
    l->capacity = int32_t(cap);
  }
  mipstats *s;
  if (int st = make(env, &s)) return st;
  init_fields(s, cols, rows);
  l->recs[l->count++] = s;
  if (state) state->stats = s;
  return 0;
}

void mip_stats_list_free(vntlp *lp) {
  if (!lp || !lp->mipstatslist) return;
  // The state only borrows its record, so its link has to go before the records are freed.
  if (lp->mip && lp->mip->state) lp->mip->state->stats = nullptr;
  mipstatslist *l = lp->mipstatslist;
  for (int32_t i = 0; i < l->count; ++i) mip_stats_free(&l->recs[i]);
  mem_free(&l->recs);
  mem_free(&lp->mipstatslist);
}

// A null parent is no error: the child is then null as well, and the recording functions ignore
// null records.
int mip_stats_create_child(vntenv *env, mipstats *parent, mipstats **out) {
  *out = nullptr;
  if (!parent) return 0;
  mipstats *s;
  if (int st = make(env, &s)) return st;
  // Fields 3 to 27 follow the lock in declaration order.
  const size_t off = offsetof(mipstats, ncols);
  // The copy starts behind the lock, because the child needs the lock that make has just
  // initialized for it.
  std::memcpy(reinterpret_cast<char *>(s) + off, reinterpret_cast<const char *>(parent) + off, sizeof(mipstats) - off);
  // These baselines are set after the block copy, which would overwrite them. They mark where the
  // child starts, so that delta and merge can tell its own events from the inherited ones.
  s->openrefresh = parent->open;
  s->growthstart = parent->growth;
  s->growthdecay = 1.0;
  s->parent = parent;
  *out = s;
  return 0;
}

void mip_stats_free(mipstats **sp) {
  if (!sp || !*sp) return;
  thr_lock_destroy(&(*sp)->lock);
  mem_free(sp);
}

void mip_stats_root_lp(mipstats *s, int64_t its, int32_t cuts, double obj) {
  if (!s) return;
  guard g(s);
  s->rootsolves++;
  if (s->first == 1e75) {
    s->first = obj;
    s->firstits = its;
  }
  s->lastrootobj = obj;
  s->lastrootits = its;
  s->lastits = its;
  s->rootcuts += cuts;
}

void mip_stats_node(mipstats *s, int64_t its, int64_t nodes, int64_t open, double bound) {
  if (!s) return;
  guard g(s);
  s->nodecount = nodes;
  // A run whose first recorded result comes from a node still gets a first value here; without one
  // the summary would skip the run.
  if (s->first == 1e75) {
    s->first = bound;
    s->firstits = its;
  }
  if (open > 0) s->treeflag = 1;
  s->lastbound = bound;
  if (open > s->mostopen) s->mostopen = open;
  s->lastits = its;
  s->lastopen = open;
}

void mip_stats_incumbent(mipstats *s, int64_t its, int64_t, double obj) {
  if (!s) return;
  guard g(s);
  s->incobj = obj;
  s->lastits = its;
  s->incumbents++;
  s->incumbents2++;
}

void mip_stats_set_time(mipstats *s, int which, double seconds) {
  if (!s) return;
  if (which == 0) s->roottime = seconds;
  if (which == 1) s->cuttime = seconds;
}

void mip_stats_node_created(mipstats *s, const void *node, mip_nodeevent kind) {
  if (!s || !node) return;
  guard g(s);
  s->open++;
  // A requeued node goes out of the open count and back in, but it is no new node, so the growth
  // estimate leaves it out. Each counted creation pulls the estimate towards 1, and each counted
  // removal towards -1. growthdecay collects the product of the factors used, which
  // mip_stats_delta needs.
  if (kind != MIPNODE_REQUEUED) {
    s->growth = s->growth * s->smoothing + (1.0 - s->smoothing);
    s->growthdecay *= s->smoothing;
  }
}

void mip_stats_node_removed(mipstats *s, const void *node, mip_nodeevent kind) {
  if (!s || !node) return;
  guard g(s);
  s->open--;
  if (kind != MIPNODE_QUEUE_CUTOFF && kind != MIPNODE_REQUEUED) {
    s->growth = s->growth * s->smoothing - (1.0 - s->smoothing);
    s->growthdecay *= s->smoothing;
  }
}

// Lowers only the open count by n; like a queue cutoff, this leaves the growth estimate alone.
void mip_stats_nodes_pruned(mipstats *s, int64_t n) {
  if (!s) return;
  guard g(s);
  s->open -= n;
}

// Returns 1e75, meaning no estimate, for a null record or while fewer than 5 nodes are counted.
double mip_stats_progress(mipstats *s) {
  if (!s) return 1e75;
  guard g(s);
  return s->nodecount < 5 ? 1e75 : s->growth;
}

int32_t mip_stats_incumbent_count(mipstats *s) {
  if (!s) return 0;
  guard g(s);
  return s->incumbents;
}

void mip_stats_set_smoothing(mipstats *s, int64_t n) {
  if (!s) return;
  guard g(s);
  double f = 0.9999;
  if (n > 0) {
    // After n events an old estimate keeps the weight 0.2^5 = 0.00032. For n = 100 the factor is
    // 0.2^0.05, about 0.923; very large n stop at 0.9999, which also serves for n of 0 or less.
    const double v = std::pow(0.2, 5.0 / double(n));
    if (v < f) f = v;
  }
  s->smoothing = f;
}

void mip_stats_root_values(mipstats *s, int64_t *rootsolves, int32_t *rootcuts, int64_t *lastrootits, double *first,
                           double *lastrootobj) {
  int64_t a = 0, c = 0;
  int32_t b = 0;
  double d = 1e75, e = 1e75;
  if (s) {
    guard g(s);
    if (s->first != 1e75) {
      a = s->rootsolves;
      b = s->rootcuts;
      c = s->lastrootits;
      d = s->first;
      e = s->lastrootobj;
    }
  }
  if (rootsolves) *rootsolves = a;
  if (rootcuts) *rootcuts = b;
  if (lastrootits) *lastrootits = c;
  if (first) *first = d;
  if (lastrootobj) *lastrootobj = e;
}

void mip_stats_node_values(mipstats *s, int64_t *lastits, int64_t *nodes, int64_t *lastopen, int64_t *mostopen,
                           int32_t *incumbents, double *lastbound, double *incobj) {
  int64_t a = 0, b = 0, c = 0, d = 0;
  int32_t e = 0;
  double f = 0, h = 0;
  if (s) {
    guard g(s);
    if (s->nodecount > 0) {
      a = s->lastits, b = s->nodecount, c = s->lastopen, d = s->mostopen;
      e = s->incumbents, f = s->lastbound, h = s->incobj;
    }
  }
  if (lastits) *lastits = a;
  if (nodes) *nodes = b;
  if (lastopen) *lastopen = c;
  if (mostopen) *mostopen = d;
  if (incumbents) *incumbents = e;
  if (lastbound) *lastbound = f;
  if (incobj) *incobj = h;
}

// Turns the child's counters into their increase, ahead of mip_stats_merge, which adds them. The
// subtraction uses m's current counters, so m must still hold the values the child started from:
// with several children, every delta comes before the first merge. The growth estimate, in
// contrast, is folded into m here, child by child.
void mip_stats_delta(mipstats *m, mipstats *c) {
  if (!m) return;
  if (c && c != m) {
    c->rootsolves -= m->rootsolves;
    c->rootcuts -= m->rootcuts;
    c->incumbents -= m->incumbents;
    c->incumbents2 -= m->incumbents2;
    // The child's events after those of the children before it: its start
    // decayed as the main estimate is now, plus what its events added.
    m->growth = m->growth * c->growthdecay + (c->growth - c->growthstart * c->growthdecay);
    // Example with smoothing 0.5: a child starts at 0.2 and creates one node, giving growth 0.6
    // and decay 0.5, so its own part is 0.6 - 0.2 * 0.5 = 0.5. A main estimate of 0.4 becomes 0.4
    // * 0.5 + 0.5 = 0.7, as if the node had been created there. Resetting the baseline keeps these
    // events from being counted again.
    c->growthstart = c->growth;
    c->growthdecay = 1.0;
  }
  m->treeflag = 1;
}

void mip_stats_merge(mipstats *m, mipstats *c) {
  if (!m || !c || m == c) return;
  // The open count has its own baseline and is not touched by delta. If two children start at 10
  // and end at 13 and 8, the main count goes from 10 to 13 and then to 11.
  m->open += c->open - c->openrefresh;
  m->rootsolves += c->rootsolves;
  m->rootcuts += c->rootcuts;
  m->incumbents += c->incumbents;
  m->incumbents2 += c->incumbents2;
  if (c->nodecount > m->nodecount) m->nodecount = c->nodecount;
  if (c->lastrootits > m->lastrootits) m->lastrootits = c->lastrootits;
  if (c->lastits > m->lastits) m->lastits = c->lastits;
  if (c->mostopen > m->mostopen) m->mostopen = c->mostopen;
  // Since delta sets the main flag to 1, it survives the merges only if every merged child has its
  // flag set.
  m->treeflag = m->treeflag && c->treeflag;
  if (c->first < m->first) {
    m->first = c->first;
    m->firstits = c->firstits;
  }
  if (c->lastrootobj > m->lastrootobj) m->lastrootobj = c->lastrootobj;
  if (c->incobj < m->incobj) m->incobj = c->incobj;
  // The open count goes with the bound it was recorded with; on equal bounds the child merged
  // later wins.
  if (c->lastbound >= m->lastbound) {
    m->lastbound = c->lastbound;
    m->lastopen = c->lastopen;
  }
}

// Starts the child's next stretch of work from the main values and renews the baselines for open
// nodes and growth. Problem size and times are not passed on.
void mip_stats_refresh(mipstats *m, mipstats *c) {
  if (!m || !c || m == c) return;
  c->rootsolves = m->rootsolves;
  c->nodecount = m->nodecount;
  c->open = m->open;
  c->first = m->first;
  c->lastrootobj = m->lastrootobj;
  c->lastrootits = m->lastrootits;
  c->firstits = m->firstits;
  c->rootcuts = m->rootcuts;
  c->treeflag = m->treeflag;
  c->lastits = m->lastits;
  c->lastbound = m->lastbound;
  c->incobj = m->incobj;
  c->lastopen = m->lastopen;
  c->mostopen = m->mostopen;
  c->incumbents = m->incumbents;
  c->growth = m->growth;
  c->growthstart = m->growth;
  c->growthdecay = 1.0;
  c->smoothing = m->smoothing;
  c->incumbents2 = m->incumbents2;
  c->openrefresh = m->open;
}

void mip_stats_summary(const mipstatslist *l, mipstatssummary *o) {
  *o = mipstatssummary{};
  if (!l) return;
  o->restarts = l->count - 1;
  const mipstats *tree = nullptr;
  for (int32_t i = 0; i < l->count; ++i) {
    const mipstats *s = l->recs[i];
    // A run that recorded no LP result contributes nothing, not even its times.
    if (s->first == 1e75) continue;
    if (i == 0) {
      o->first = s->first;
      o->firstits = s->firstits;
      o->roottime = s->roottime;
      o->ncols = s->ncols;
      o->nrows = s->nrows;
    }
    o->rootsolves += s->rootsolves;
    o->cuttime += s->cuttime;
    // The last run that had a tree supplies the final root values, while root solves and cut time
    // are summed over the runs and the first root values come from run 0 alone.
    if (s->treeflag == 1) tree = s;
  }
  if (tree) {
    o->lastrootobj = tree->lastrootobj;
    o->lastrootits = tree->lastrootits;
  }
}
