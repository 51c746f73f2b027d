// Clique growth (greedy enlargement by literals that conflict with every
// member), the removal of dominated cliques and clique merging (the
// closure of a literal through the cliques).
#include <algorithm>
#include <bit>
#include <new>
#include <unordered_map>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "base/util_timer.h"
#include "mip/mip_state.h"
#include "mippre/mippre_clique.h"
#include "vanto/vanto.h"

namespace {

constexpr double NO_LIMIT = 1e75;
constexpr uint64_t TIME_READ_TICKS = 10000000;

// Index of a literal in the mark arrays: column for a positive literal,
// n + column for a negative one.
inline int32_t node_of(int32_t lit, int32_t n) { return lit > 0 ? lit - 1 : n + (-lit - 1); }

inline void make_false(int32_t lit, double *lb, double *ub) {
  if (lit > 0)
    ub[lit - 1] = 0.0;
  else
    lb[-lit - 1] = 1.0;
}

inline double now(const cliquerun *r) { return r->now ? r->now(r->env) : util_time(r->env); }

inline uint64_t ticks_of(const vntenv *env) { return env_clock(env) ? env_clock(env)->count : 0; }

// The list of cliques that hold literal lit (read table), and its length.
inline const int32_t *list_of(const cliquetable *r, int32_t lit, int32_t *len) {
  const int32_t s = clq_pol(lit), c = clq_col(lit);
  if (!r->lists[s]) {
    *len = 0;
    return nullptr;
  }
  *len = r->occurs[s][c];
  return r->lists[s][c];
}

int abort_status(vntenv *env) { return env_abort_to_mip_status(env_check_abort(env)); }

}  // namespace

cliquerun mippre_clique_run(vntenv *env, mipstate *s) {
  cliquerun r{};
  r.env = env;
  r.table = static_cast<cliquetable *>(s->cliques);
  r.lb = s->globallb;
  r.ub = s->globalub;
  r.quiet = 0;
  r.mipdisplay = int32_t(param_get_intval(env, VNT_PARAM_MIPDISPLAY));
  r.probetime = param_get_dblval(env, VNT_PARAM_PROBETIME);
  return r;
}

// ---- growth ------------------------------------------------------------------------

int mippre_clique_filter_step(const cliquetable *t, int32_t p, int32_t *len, int32_t *work, int32_t *marks,
                              double *counter, detclock *clock) {
  const cliquetable *r = clq_read(t);
  const int32_t n = r->ncols;
  const int32_t l = *len;
  uint64_t ticks = 2 * uint64_t(l > p ? l - p - 1 : 0);
  for (int32_t q = p + 1; q < l; ++q) marks[node_of(work[q], n)] = 0;
  int32_t nl = 0;
  const int32_t *lst = list_of(r, work[p], &nl);
  for (int32_t e = 0; e < nl; ++e) {
    const int32_t h = lst[e];
    const int32_t sz = r->size[h];
    *counter += sz;
    ticks += 3 + 2 * uint64_t(sz);
    for (int32_t q = 0; q < sz; ++q) {
      int32_t &mk = marks[node_of(r->members[h][q], n)];
      if (mk == 0) mk = 1;
    }
  }
  int32_t keep = p + 1;
  for (int32_t q = p + 1; q < l; ++q) {
    int32_t &mk = marks[node_of(work[q], n)];
    if (mk == 1) work[keep++] = work[q];
    mk = -1;
  }
  *len = keep;
  detclock_charge(clock, ticks);
  return 0;
}

void mippre_fix_outside_equality_clique(const cliquetable *t, double *lb, double *ub, int32_t e, int32_t k,
                                        int32_t *marks, detclock *clock) {
  const cliquetable *r = clq_read(t);
  const int32_t n = r->ncols;
  if (r->size[e] == r->size[k]) return;
  for (int32_t q = 0; q < r->size[e]; ++q) marks[node_of(r->members[e][q], n)] = 1;
  for (int32_t q = 0; q < r->size[k]; ++q) {
    const int32_t lit = r->members[k][q];
    if (marks[node_of(lit, n)] == -1) make_false(lit, lb, ub);
  }
  for (int32_t q = 0; q < r->size[e]; ++q) marks[node_of(r->members[e][q], n)] = -1;
  detclock_charge(clock, 4 * uint64_t(r->size[e]) + 2 * uint64_t(r->size[k]) + 1);
}

int mippre_grow_clique(cliquetable *t, double *lb, double *ub, int32_t k, int32_t *work, int32_t *marks, int32_t *hits,
                       int32_t *touched, int32_t *grown, double *counter, detclock *clock) {
  cliquetable *r = clq_read(t);
  const int32_t n = r->ncols;
  const int32_t s = r->size[k];
  if (s < 2 || s > 99) return 0;
  uint64_t ticks = 1;
  const int32_t *mk = r->members[k];
  for (int32_t q = 0; q < s; ++q) {
    work[q] = mk[q];
    marks[node_of(mk[q], n)] = 1;
  }
  // Candidates: the union of the cliques of the first literal.
  int32_t len = s;
  int32_t nl = 0;
  const int32_t *lst = list_of(r, mk[0], &nl);
  for (int32_t e = 0; e < nl; ++e) {
    const int32_t h = lst[e];
    const int32_t sz = r->size[h];
    *counter += sz;
    for (int32_t q = 0; q < sz; ++q) {
      const int32_t lit = r->members[h][q];
      int32_t &m = marks[node_of(lit, n)];
      if (m == -1) {
        work[len++] = lit;
        m = 1;
      }
    }
    ticks += 2 * uint64_t(sz);
  }
  for (int32_t q = 0; q < len; ++q) marks[node_of(work[q], n)] = -1;
  int32_t keep = s;
  for (int32_t q = s; q < len; ++q) {
    const int32_t c = clq_col(work[q]);
    if (lb[c] != ub[c]) work[keep++] = work[q];
  }
  ticks += 2 * uint64_t(len) + 3 * uint64_t(len - s);
  len = keep;
  // Greedy selection: the members filter the candidates, then each
  // accepted candidate filters the ones after it.
  int32_t p = 1;
  while (len > s && p < len) {
    mippre_clique_filter_step(t, p, &len, work, marks, counter, clock);
    ++p;
  }
  // The loop ends at p == len, or with every candidate filtered away.
  const int32_t f = std::max(p, s);
  detclock_charge(clock, ticks);
  if (f <= s) return 0;
  *grown = 1;
  if (r->tag[k] == CLQ_TAG_EQUALITY) {
    // One member is true and every candidate conflicts with all of them.
    for (int32_t q = s; q < f; ++q) make_false(work[q], lb, ub);
    return 0;
  }
  if (r != t) return 0;
  for (int32_t q = s; q < f; ++q)
    if (int st = mippre_append_to_clique(t, k, work[q])) return st;
  // Cliques now contained in k.
  int32_t ntouched = 0;
  uint64_t cticks = 0;
  bool removed_k = false;
  for (int32_t q = 0; q < t->size[k] && !removed_k; ++q) {
    const int32_t lit = t->members[k][q];
    int32_t cnt = 0;
    const int32_t *l2 = list_of(t, lit, &cnt);
    for (int32_t e = 0; e < cnt; ++e) {
      const int32_t h = l2[e];
      cticks += 4;
      const int32_t hs = t->size[h];
      if (hs == 0 || hs > t->size[k] || h == k) continue;
      if (hits[h]++ == 0) touched[ntouched++] = h;
      if (hits[h] < hs) continue;
      if (t->tag[h] == CLQ_TAG_EQUALITY) {
        mippre_fix_outside_equality_clique(t, lb, ub, h, k, marks, clock);
        mippre_delete_clique(t, k);
        removed_k = true;
        break;
      }
      mippre_delete_clique(t, h);
    }
  }
  for (int32_t q = 0; q < ntouched; ++q) hits[touched[q]] = 0;
  detclock_charge(clock, cticks + uint64_t(ntouched));
  return 0;
}

namespace {

struct growth_work {
  std::vector<int32_t> list, marks, hits, touched;
  bool make(int32_t n, int32_t m) {
    try {
      list.resize(2 * size_t(n) + 1);
      marks.assign(2 * size_t(n) + 1, -1);
      hits.assign(size_t(m) + 1, 0);
      touched.resize(size_t(m) + 1);
    } catch (const std::bad_alloc &) {
      return false;
    }
    return true;
  }
};

inline bool growth_stops(double counter, double limit, int32_t grown) {
  return (counter > limit && !grown) || counter > 5.0 * limit;
}

}  // namespace

int mippre_grow_cliques_presolve(cliquetable *t, double *lb, double *ub, int32_t *grown, detclock *clock,
                                 double worklimit) {
  *grown = 0;
  const cliquetable *r = clq_read(t);
  if (r->nclq == 0) return 0;
  growth_work w;
  if (!w.make(r->ncols, r->nclq)) return VNTERR_NO_MEMORY;
  detclock_charge(clock, 2 * uint64_t(r->ncols) + uint64_t(r->nclq) / 2 + 2);
  double counter = 0.0;
  const int32_t m = r->nclq;
  for (int32_t k = 0; k < m; ++k) {
    if (growth_stops(counter, worklimit, *grown)) break;
    if (int st = mippre_grow_clique(t, lb, ub, k, w.list.data(), w.marks.data(), w.hits.data(), w.touched.data(), grown,
                                    &counter, clock))
      return st;
  }
  detclock_charge(clock, uint64_t(m));
  return 0;
}

int mippre_grow_cliques(const cliquerun *run, double start, double tlim, double worklimit) {
  cliquetable *t = run->table;
  if (!t) return 0;
  const cliquetable *r = clq_read(t);
  if (r->nclq == 0) return 0;
  vntenv *env = run->env;
  detclock *clock = env_clock(env);
  growth_work w;
  if (!w.make(r->ncols, r->nclq)) return VNTERR_NO_MEMORY;
  detclock_charge(clock, 2 * uint64_t(r->ncols) + uint64_t(r->nclq) / 2 + 2);
  const double begin = now(run);
  double lastmsg = begin, lastcb = begin;
  double counter = 0.0;
  int32_t grown = 0;
  const int32_t m = r->nclq;
  for (int32_t k = 0; k < m; ++k) {
    if (growth_stops(counter, worklimit, grown)) break;
    if (int st = abort_status(env)) return st;
    if (k % 1000 == 0) {
      const double tm = now(run);
      if (run->mipdisplay >= 1 && !run->quiet && tm - lastmsg > 10.0) {
        msg_print(env->resch, "Elapsed time %7.2f sec. for %.0f%% of clique growth\n", tm - begin,
                  100.0 * double(k) / double(m));
        lastmsg = tm;
      }
      if (run->probe && !run->quiet && tm - lastcb > 0.5) {
        lastcb = tm;
        if (run->probe(run->probedata, double(k) / double(m), 0)) return VNTMIP_ABORT_INFEAS;
      }
    }
    if (int st = mippre_grow_clique(t, run->lb, run->ub, k, w.list.data(), w.marks.data(), w.hits.data(),
                                    w.touched.data(), &grown, &counter, clock))
      return st;
  }
  detclock_charge(clock, uint64_t(m));
  if (grown && !t->base) {
    if (int st = mippre_purge_clique_table(t, run->lb, run->ub, clock)) return st;
    return mippre_remove_dominated_cliques(run, start, tlim, worklimit - counter);
  }
  return 0;
}

int mippre_grow_cliques(vntenv *env, vntlp *, mipstate *s, double start, double tlim, double worklimit) {
  const cliquerun r = mippre_clique_run(env, s);
  return mippre_grow_cliques(&r, start, tlim, worklimit);
}

namespace {

// The filter steps of the extension for cuts. A step keeps the candidates
// after position p that share a clique with work[p]. Scanning the members
// of the cliques of work[p] (what mippre_clique_filter_step does) costs the
// sum of their sizes, which on set-partitioning rows of many thousand
// columns is far more than the candidates left; the step then tests each
// candidate instead: through a bit set of its cliques when the table has
// few cliques, or through its list of cliques against the cliques of
// work[p] stamped. Every way keeps the same candidates in the same order,
// and the work counter and the clock are charged what the scan charges, so
// the limits, the clock and the cuts do not depend on the way taken.
struct cutfilter {
  const cliquetable *r;
  int32_t words = 0;            // 64-bit words of a bit set, 0: no bit sets
  std::vector<uint64_t> bits;   // per position of work, `words` words
  std::vector<int32_t> stamp;   // per clique: the last step that marked it
  std::vector<uint64_t> fbits;  // the bit set of work[p]
  int64_t restlists = -1;       // sum of the list lengths after p (-1: unknown)
  bool scanonly = false;        // no memory for bit sets or stamps

  explicit cutfilter(const cliquetable *t) : r(t) {
    if (r->nclq <= 512) words = (r->nclq + 63) / 64;
  }

  int32_t listlen(int32_t lit) const {
    int32_t nl = 0;
    list_of(r, lit, &nl);
    return nl;
  }

  // One step at p over work[0 .. *len); marks as for the scan.
  void step(int32_t p, int32_t *len, int32_t *work, int32_t *marks, double *counter, uint64_t *ticks) {
    const int32_t l = *len;
    const int32_t rest = l > p ? l - p - 1 : 0;
    *ticks += 2 * uint64_t(rest);
    int32_t nl = 0;
    const int32_t *lst = list_of(r, work[p], &nl);
    double scan = 0.0;
    for (int32_t e = 0; e < nl; ++e) {
      const int32_t sz = r->size[lst[e]];
      *counter += sz;
      *ticks += 3 + 2 * uint64_t(sz);
      scan += sz;
    }
    if (restlists < 0 && bits.empty()) {
      restlists = 0;
      for (int32_t q = p + 1; q < l; ++q) restlists += listlen(work[q]);
    }
    // Bit sets once they pay for themselves against the lists (built once,
    // their cost is then a word or a few per candidate).
    const bool usebits = !bits.empty() || (words && double(rest) * words <= double(restlists));
    const double cost = usebits ? double(rest) * words + (bits.empty() ? double(restlists) : 0.0)
                                : double(restlists) + (stamp.empty() ? double(r->nclq) : 0.0);
    if (scanonly || scan <= cost) {
      scan_step(p, len, work, marks, lst, nl);
      return;
    }
    try {
      if (usebits) {
        if (bits.empty()) make_bits(p, l, work);
      } else if (stamp.empty()) {
        stamp.assign(size_t(r->nclq), -1);
      }
    } catch (const std::bad_alloc &) {
      // Without the memory the scan does the same steps.
      scanonly = true;
      bits = {};
      fbits = {};
      stamp = {};
      scan_step(p, len, work, marks, lst, nl);
      return;
    }
    if (usebits)
      bit_step(p, len, work, lst, nl);
    else
      list_step(p, len, work, lst, nl);
  }

  void scan_step(int32_t p, int32_t *len, int32_t *work, int32_t *marks, const int32_t *lst, int32_t nl) {
    const int32_t n = r->ncols;
    const int32_t l = *len;
    for (int32_t q = p + 1; q < l; ++q) marks[node_of(work[q], n)] = 0;
    for (int32_t e = 0; e < nl; ++e) {
      const int32_t h = lst[e];
      const int32_t sz = r->size[h];
      for (int32_t q = 0; q < sz; ++q) {
        int32_t &mk = marks[node_of(r->members[h][q], n)];
        if (mk == 0) mk = 1;
      }
    }
    compact(p, len, work, [&](int32_t q) {
      int32_t &mk = marks[node_of(work[q], n)];
      const bool k = mk == 1;
      mk = -1;
      return k;
    });
  }

  void make_bits(int32_t p, int32_t l, const int32_t *work) {
    bits.assign(size_t(l) * size_t(words), 0);
    fbits.assign(size_t(words), 0);
    for (int32_t q = p + 1; q < l; ++q) {
      int32_t nl = 0;
      const int32_t *lst = list_of(r, work[q], &nl);
      uint64_t *b = &bits[size_t(q) * size_t(words)];
      for (int32_t e = 0; e < nl; ++e)
        if (r->size[lst[e]] > 0) b[lst[e] >> 6] |= uint64_t(1) << (lst[e] & 63);
    }
  }

  void bit_step(int32_t p, int32_t *len, int32_t *work, const int32_t *lst, int32_t nl) {
    std::fill(fbits.begin(), fbits.end(), 0);
    for (int32_t e = 0; e < nl; ++e)
      if (r->size[lst[e]] > 0) fbits[size_t(lst[e] >> 6)] |= uint64_t(1) << (lst[e] & 63);
    const size_t w = size_t(words);
    if (w == 1) {  // the common case of a small table, without the generic loop
      const uint64_t f = fbits[0];
      const int32_t l = *len;
      int32_t keep = p + 1;
      for (int32_t q = p + 1; q < l; ++q) {
        const uint64_t b = bits[size_t(q)];
        if (!(b & f)) continue;
        bits[size_t(keep)] = b;
        work[keep++] = work[q];
      }
      *len = keep;
      return;
    }
    compact(p, len, work, [&](int32_t q) {
      const uint64_t *b = &bits[size_t(q) * w];
      for (size_t k = 0; k < w; ++k)
        if (b[k] & fbits[k]) return true;
      return false;
    });
  }

  void list_step(int32_t p, int32_t *len, int32_t *work, const int32_t *lst, int32_t nl) {
    for (int32_t e = 0; e < nl; ++e)
      if (r->size[lst[e]] > 0) stamp[size_t(lst[e])] = p;
    compact(p, len, work, [&](int32_t q) {
      int32_t ql = 0;
      const int32_t *qs = list_of(r, work[q], &ql);
      for (int32_t e = 0; e < ql; ++e)
        if (stamp[size_t(qs[e])] == p) return true;
      return false;
    });
  }

  // Keeps the candidates after p that `kept` accepts, in order, with their
  // bit sets, or else the sum of their list lengths.
  template <class F> void compact(int32_t p, int32_t *len, int32_t *work, F kept) {
    const int32_t l = *len;
    const size_t w = size_t(words);
    const bool movebits = !bits.empty();
    int32_t keep = p + 1;
    int64_t lists = 0;
    for (int32_t q = p + 1; q < l; ++q) {
      if (!kept(q)) continue;
      if (movebits && keep != q) std::copy(&bits[size_t(q) * w], &bits[size_t(q) * w] + w, &bits[size_t(keep) * w]);
      if (!movebits) lists += listlen(work[q]);
      work[keep++] = work[q];
    }
    restlists = movebits ? -1 : lists - (keep > p + 1 ? listlen(work[p + 1]) : 0);
    *len = keep;
  }
};

// Filter steps over many candidates at once. Past the members given on
// entry, a step keeps the candidates that share a clique with the newest
// member, and the next candidate left becomes a member. With thousands of
// candidates (the members of set-partitioning rows of many thousand
// columns) and a member count up to the addition limit, the steps one by
// one cost candidates times members. Here a clique of a member gets, the
// first time a step needs it, a bit set over the candidates (from its own
// members), and a step is the AND of the candidates still in with the OR
// of the bit sets of the member's cliques: a few words per 64 candidates.
// Once few candidates are left the list is written back and the steps go
// on one by one. The candidates kept, their order and the work counter are
// those of the steps one by one; the clock is charged for the words and
// bit sets this filter touches.
struct widefilter {
  const cliquetable *r;
  std::unordered_map<int32_t, int32_t> slot;  // clique -> its bit set
  std::vector<uint64_t> sets;                 // per bit set, `words` words
  std::vector<uint64_t> alive;                // candidates still in and not yet members
  std::vector<uint64_t> compat;               // scratch of a step
  std::vector<int32_t> order;                 // candidate indices that became members
  int32_t words = 0;

  explicit widefilter(const cliquetable *t) : r(t) {}

  static constexpr int32_t MIN_CANDIDATES = 256;
  static constexpr uint64_t MAX_WORDS = uint64_t(1) << 22;  // 32 MB of bit sets

  // Runs steps from position *p (a member at or past the entry members)
  // while they pay; *p and *len come back as the steps one by one leave
  // them, with work[0 .. *len) the list they leave. marks (-1 on entry for
  // every literal) is -1 again on return. False when nothing was run (too
  // few candidates or no memory): the caller goes on one by one.
  bool run(int32_t *p, int32_t *len, int32_t *work, int32_t *marks, int64_t stop, double *counter, uint64_t *ticks) {
    const int32_t base = *p;
    const int32_t ncand = *len - base - 1;
    const int32_t n = r->ncols;
    if (ncand < MIN_CANDIDATES) return false;
    words = (ncand + 63) / 64;
    try {
      alive.assign(size_t(words), ~uint64_t(0));
      compat.assign(size_t(words), 0);
      order.clear();
    } catch (const std::bad_alloc &) {
      return false;
    }
    if (ncand % 64) alive[size_t(words - 1)] = (uint64_t(1) << (ncand % 64)) - 1;
    // Position of each candidate, by literal.
    for (int32_t i = 0; i < ncand; ++i) marks[node_of(work[base + 1 + i], n)] = i;
    // The positions set here and cleared, and the list written back, at the end.
    *ticks += 3 * uint64_t(ncand) + uint64_t(words);
    int32_t pos = base, l = *len;
    int32_t cur = -1;        // candidate index of the member at pos (-1: work[base])
    int32_t lo = 0;          // first word that can hold a candidate after cur
    int32_t hi = words - 1;  // last word with a candidate in
    while (pos < l && int64_t(pos) < stop) {
      const int32_t m = cur < 0 ? work[base] : work[base + 1 + cur];
      int32_t nl = 0;
      const int32_t *lst = list_of(r, m, &nl);
      const int32_t rest = l - pos - 1;
      while (hi >= lo && alive[size_t(hi)] == 0) --hi;
      const int64_t span = hi >= lo ? int64_t(hi - lo + 1) : 0;
      // One by one from here when that is cheaper than the bit sets.
      if (int64_t(rest) <= span * std::max<int64_t>(nl, 1)) break;
      // The bit sets of the member's cliques, made when first needed.
      bool room = true;
      for (int32_t e = 0; e < nl && room; ++e) {
        const int32_t h = lst[e];
        if (r->size[h] <= 0 || slot.count(h)) continue;
        const size_t at = sets.size();
        if (uint64_t(at / size_t(words) + 1) * uint64_t(words) > MAX_WORDS) {
          room = false;
          break;
        }
        try {
          sets.resize(at + size_t(words), 0);
          slot.emplace(h, int32_t(at / size_t(words)));
        } catch (const std::bad_alloc &) {
          sets.resize(at);
          room = false;
          break;
        }
        uint64_t *bs = &sets[at];
        *ticks += uint64_t(words) + 2 * uint64_t(r->size[h]);
        for (int32_t q = 0; q < r->size[h]; ++q) {
          const int32_t i = marks[node_of(r->members[h][q], n)];
          if (i >= 0) bs[i >> 6] |= uint64_t(1) << (i & 63);
        }
      }
      if (!room) break;
      // A step: the OR of the member's bit sets and the AND with the
      // candidates still in, over the words that can hold one.
      *ticks += 1 + 2 * uint64_t(span);
      for (int32_t e = 0; e < nl; ++e) {
        *counter += r->size[lst[e]];
        *ticks += 2 + uint64_t(span);
      }
      std::fill(compat.begin() + lo, compat.begin() + hi + 1, 0);
      for (int32_t e = 0; e < nl; ++e) {
        const int32_t h = lst[e];
        if (r->size[h] <= 0) continue;
        const uint64_t *bs = &sets[size_t(slot.find(h)->second) * size_t(words)];
        for (int32_t k = lo; k <= hi; ++k) compat[size_t(k)] |= bs[k];
      }
      int64_t left = 0;
      for (int32_t k = lo; k <= hi; ++k) {
        alive[size_t(k)] &= compat[size_t(k)];
        left += std::popcount(alive[size_t(k)]);
      }
      l = pos + 1 + int32_t(left);
      ++pos;
      if (pos < l) {
        while (alive[size_t(lo)] == 0) ++lo;
        cur = lo * 64 + std::countr_zero(alive[size_t(lo)]);
        alive[size_t(lo)] &= alive[size_t(lo)] - 1;
        order.push_back(cur);
      }
    }
    for (int32_t i = 0; i < ncand; ++i) marks[node_of(work[base + 1 + i], n)] = -1;
    // The list the steps one by one would hold: the members taken here,
    // then the candidates still in, in order, after them. Every index read
    // is at or past the position written, so writing forward is safe.
    int32_t at = base + 1;
    const int32_t taken = int32_t(order.size());
    for (int32_t q = 0; q < taken; ++q) work[at++] = work[base + 1 + order[size_t(q)]];
    for (int32_t k = 0; k < words; ++k)
      for (uint64_t bw = alive[size_t(k)]; bw; bw &= bw - 1)
        work[at++] = work[base + 1 + k * 64 + std::countr_zero(bw)];
    *p = pos;
    *len = l;
    return true;
  }
};

}  // namespace

int mippre_extend_clique_for_cut(vntenv *env, const cliquetable *t, const double *lb, const double *ub, int32_t *work,
                                 int32_t *len, double threshold, int32_t limit, const double *x, const double *weights,
                                 double *keys, int32_t *marks, double *counter, detclock *clock) {
  const cliquetable *r = clq_read(t);
  const int32_t n = r->ncols;
  const int32_t c = *len;
  if (c < 1) return 0;
  uint64_t ticks = 2 * uint64_t(c) + 1;
  for (int32_t q = 0; q < c; ++q) marks[node_of(work[q], n)] = 1;
  int32_t l = c;
  int32_t nl = 0;
  const int32_t *lst = list_of(r, work[0], &nl);
  for (int32_t e = 0; e < nl; ++e) {
    const int32_t h = lst[e];
    const int32_t sz = r->size[h];
    *counter += sz;
    ticks += 2 * uint64_t(sz);
    for (int32_t q = 0; q < sz; ++q) {
      const int32_t lit = r->members[h][q];
      int32_t &m = marks[node_of(lit, n)];
      if (m != -1) continue;
      if (x) {
        const int32_t j = clq_col(lit);
        if (lit > 0 ? !(x[j] > threshold) : !(x[j] < 1.0 - threshold)) continue;
      }
      work[l++] = lit;
      m = 1;
    }
  }
  for (int32_t q = 0; q < l; ++q) marks[node_of(work[q], n)] = -1;
  ticks += 2 * uint64_t(l);
  if (x) {
    double sum = 0.0;
    for (int32_t q = 0; q < l; ++q) {
      const int32_t lit = work[q];
      sum += lit > 0 ? x[lit - 1] : 1.0 - x[-lit - 1];
    }
    if (sum < 1.1 || l < 3) {
      detclock_charge(clock, ticks);
      return 0;
    }
    for (int32_t i = l - 1; i > c; --i) {
      const int32_t pos = c + util_random_int(env) % (i - c + 1);
      std::swap(work[i], work[pos]);
    }
  } else if (weights) {
    for (int32_t q = c; q < l; ++q) keys[q - c] = std::abs(weights[clq_col(work[q])]);
    util_sort_double_with_int(l - c, keys, work + c, clock);
  }
  int32_t keep = c;
  for (int32_t q = c; q < l; ++q) {
    const int32_t j = clq_col(work[q]);
    if (lb[j] != ub[j]) work[keep++] = work[q];
  }
  l = keep;
  const int64_t stop = int64_t(c) + int64_t(limit);
  cutfilter filter(r);
  widefilter wide(r);
  bool widetried = false;
  int32_t p = 1;
  while (l > c && p < l && int64_t(p) < stop) {
    // Past the entry members, many candidates go through the bit sets once.
    if (!widetried && p >= c && l - p - 1 >= widefilter::MIN_CANDIDATES) {
      widetried = true;
      if (wide.run(&p, &l, work, marks, stop, counter, &ticks)) {
        filter = cutfilter(r);  // its bit sets and sums followed the old list
        continue;
      }
    }
    filter.step(p, &l, work, marks, counter, &ticks);
    ++p;
  }
  // Entries past the final position were never accepted.
  *len = std::max(c, p);
  detclock_charge(clock, ticks);
  return 0;
}

// ---- dominated cliques -------------------------------------------------------------

int mippre_remove_dominated_cliques(const cliquerun *run, double start, double tlim, double worklimit) {
  cliquetable *t = run->table;
  if (!t || t->base || t->nclq == 0) return 0;
  vntenv *env = run->env;
  detclock *clock = env_clock(env);
  if (run->probetime < NO_LIMIT) worklimit = NO_LIMIT;
  const int32_t m = t->nclq, n = t->ncols;
  std::vector<int32_t> hits, touched, marks;
  try {
    hits.assign(size_t(m), 0);
    touched.resize(size_t(m));
    marks.assign(2 * size_t(n) + 1, -1);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  const bool timed = tlim < NO_LIMIT;
  uint64_t lastticks = timed ? ticks_of(env) : 0;
  double counter = 0.0;
  uint64_t ticks = 1;
  bool deleted = false;
  for (int32_t f = 0; f < m && counter < worklimit; ++f) {
    if (timed && ticks_of(env) - lastticks > TIME_READ_TICKS) {
      lastticks = ticks_of(env);
      if (now(run) - start > tlim) break;
    }
    if (int st = abort_status(env)) return st;
    ticks += 3;
    const int32_t fs = t->size[f];
    if (fs == 0) continue;
    int32_t ntouched = 0;
    for (int32_t l = 0; l < fs && t->size[f] > 0; ++l) {
      const int32_t lit = t->members[f][l];
      int32_t nl = 0;
      const int32_t *lst = list_of(t, lit, &nl);
      int32_t seen = 0;
      for (int32_t e = 0; e < nl && t->size[f] > 0; ++e) {
        const int32_t j = lst[e];
        ticks += 2;
        if (t->size[j] < fs || hits[j] != l) continue;
        if (hits[j] == 0) touched[ntouched++] = j;
        ++hits[j];
        ++seen;
        if (hits[j] == fs && j != f) {
          if (t->tag[f] != CLQ_TAG_EQUALITY) {
            mippre_delete_clique(t, f);
            deleted = true;
            break;
          }
          mippre_fix_outside_equality_clique(t, run->lb, run->ub, f, j, marks.data(), clock);
          mippre_delete_clique(t, j);
          deleted = true;
        }
      }
      counter += nl;
      if (seen == 0) break;
    }
    for (int32_t q = 0; q < ntouched; ++q) hits[touched[q]] = 0;
  }
  detclock_charge(clock, ticks);
  if (deleted) return mippre_purge_clique_table(t, run->lb, run->ub, clock);
  return 0;
}

int mippre_remove_dominated_cliques(vntenv *env, mipstate *s, double start, double tlim, double worklimit) {
  const cliquerun r = mippre_clique_run(env, s);
  return mippre_remove_dominated_cliques(&r, start, tlim, worklimit);
}

// ---- merging -----------------------------------------------------------------------
//
// The closure of a start literal a: a literal b true under a makes every
// other literal of b's cliques false, so the complements true, and so on,
// depth first. A clique whose literals all became false takes a as a new
// member; an equality clique made all false is a contradiction. The walk
// keeps its own stack, in the visiting order of the recursive definition,
// so that long implication chains cannot exhaust a thread's stack.

namespace {

struct closure_frame {
  int32_t lit;      // b
  int32_t listpos;  // position in the list of b
  int32_t memberpos;
};

}  // namespace

int mippre_clique_implication_dfs(cliquetable *t, int32_t a, int32_t *contradiction, int32_t *implied, int32_t *cols,
                                  int32_t *ncols, int32_t *hits, int32_t *touched, int32_t *ntouched, double *counter,
                                  detclock *clock) {
  cliquetable *r = clq_read(t);
  *contradiction = 0;
  std::vector<closure_frame> stack;
  uint64_t ticks = 0;
  // Entering b: false when the walk from b ends at once.
  auto enter = [&](int32_t b) -> bool {
    const int32_t c = clq_col(b), v = b > 0 ? 1 : 0;
    if (implied[c] == v) return false;
    if (implied[c] == 1 - v) {
      *contradiction = 1;
      return false;
    }
    implied[c] = v;
    cols[(*ncols)++] = c;
    stack.push_back(closure_frame{b, 0, 0});
    return true;
  };
  try {
    stack.reserve(64);
    enter(a);
    while (!stack.empty() && !*contradiction) {
      closure_frame &fr = stack.back();
      const int32_t b = fr.lit;
      int32_t nl = 0;
      const int32_t *lst = list_of(r, b, &nl);
      bool pushed = false;
      while (fr.listpos < nl) {
        const int32_t h = lst[fr.listpos];
        const int32_t hs = r->size[h];
        if (fr.memberpos == 0) {
          *counter += hs;
          ticks += 2 * uint64_t(hs);
        }
        while (fr.memberpos < r->size[h]) {
          const int32_t m = r->members[h][fr.memberpos++];
          if (m == b || m == 0) continue;
          if (enter(-m)) {
            pushed = true;
            break;
          }
          if (*contradiction) break;
        }
        if (pushed || *contradiction) break;
        ++fr.listpos;
        fr.memberpos = 0;
        // The list may have moved when a was appended to a clique.
        lst = list_of(r, b, &nl);
      }
      if (pushed) continue;
      if (*contradiction) break;
      *counter += nl;
      ticks += 3;
      // Post-order: the cliques of the complement of b lose a literal.
      int32_t cl = 0;
      const int32_t *cls = list_of(r, -b, &cl);
      for (int32_t e = 0; e < cl; ++e) {
        const int32_t h = cls[e];
        ticks += 4;
        if (r->size[h] == 0) continue;
        if (hits[h]++ == 0) touched[(*ntouched)++] = h;
        if (hits[h] != r->size[h]) continue;
        if (r->tag[h] == CLQ_TAG_EQUALITY) {
          *contradiction = 1;
          break;
        }
        if (r == t) {
          if (int st = mippre_append_to_clique(t, h, a)) {
            detclock_charge(clock, ticks);
            return st;
          }
          // Appending to a's list may move the list being walked.
          cls = list_of(r, -b, &cl);
        }
      }
      stack.pop_back();
    }
  } catch (const std::bad_alloc &) {
    detclock_charge(clock, ticks);
    return VNTERR_NO_MEMORY;
  }
  detclock_charge(clock, ticks);
  return 0;
}

int mippre_merge_cliques(const cliquerun *run, double start, double tlim) {
  cliquetable *t = run->table;
  if (!t || t->base || t->nclq == 0 || !t->lists[0]) return 0;
  vntenv *env = run->env;
  detclock *clock = env_clock(env);
  const int32_t n = t->ncols;
  const double worklimit = run->probetime < NO_LIMIT ? NO_LIMIT : 1e6 * double(n);
  const double begin = now(run);
  double lastmsg = begin, lastcb = begin, lasttime = begin;
  int64_t total = 0;
  for (int32_t c = 0; c < n; ++c) total += (t->occurs[0][c] > 0) + (t->occurs[1][c] > 0);
  if (total == 0) return 0;
  std::vector<int32_t> implied, cols, hits, touched;
  try {
    implied.assign(size_t(n), -1);
    cols.resize(size_t(n));
    // Appends never create cliques: nclq stays.
    hits.assign(size_t(t->nclq), 0);
    touched.resize(size_t(t->nclq));
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  uint64_t lastticks = ticks_of(env);
  double counter = 0.0;
  int64_t done = 0;
  for (int32_t k = 0; k < n && counter < worklimit; ++k) {
    if (ticks_of(env) - lastticks > TIME_READ_TICKS) {
      lastticks = ticks_of(env);
      lasttime = now(run);
      if (lasttime - start > tlim) break;
    }
    if (run->probe && !run->quiet && lasttime - lastcb > 0.5) {
      lastcb = lasttime;
      if (run->probe(run->probedata, double(done) / double(total), 3)) return VNTMIP_ABORT_INFEAS;
    }
    if (run->mipdisplay >= 2 && !run->quiet && lasttime - lastmsg > 10.0) {
      msg_print(env->resch, "Elapsed time %7.2f sec. for %.0f%% of clique merging\n", lasttime - begin,
                100.0 * double(done) / double(total));
      lastmsg = lasttime;
    }
    if (int st = abort_status(env)) return st;
    for (int32_t v : {0, 1}) {
      if (t->occurs[v][k] <= 0) continue;
      const int32_t a = clq_lit(k, v);
      int32_t contradiction = 0, nc = 0, nt = 0;
      if (int st = mippre_clique_implication_dfs(t, a, &contradiction, implied.data(), cols.data(), &nc, hits.data(),
                                                 touched.data(), &nt, &counter, clock))
        return st;
      if (contradiction) make_false(a, run->lb, run->ub);
      for (int32_t q = 0; q < nc; ++q) implied[size_t(cols[size_t(q)])] = -1;
      for (int32_t q = 0; q < nt; ++q) hits[size_t(touched[size_t(q)])] = 0;
      detclock_charge(clock, 2 * uint64_t(nc + nt));
      ++done;
    }
  }
  if (int st = mippre_purge_clique_table(t, run->lb, run->ub, clock)) return st;
  if (int st = mippre_remove_dominated_cliques(run, start, tlim, 1e6 * double(n) - counter)) return st;
  const double spent = now(run) - begin;
  if (run->mipdisplay >= 2 && !run->quiet && spent > 10.0)
    msg_print(env->resch, "Clique merging time = %7.2f sec.\n", spent);
  return 0;
}

int mippre_merge_cliques(vntenv *env, vntlp *, mipstate *s, double start, double tlim) {
  const cliquerun r = mippre_clique_run(env, s);
  return mippre_merge_cliques(&r, start, tlim);
}
