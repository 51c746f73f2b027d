// The three pricing rules of the network simplex.
#include "network/net_pricing.h"

#include <climits>
#include <cmath>
#include <utility>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "network/net_record.h"
#include "network/net_tree.h"

namespace {

// Group size by arc count: g for every count below the bound.
struct group_row {
  int64_t below;
  int32_t g;
};
constexpr group_row GROUP_SIZES[] = {{1000, 15}, {10000, 25}, {100000, 50}, {INT64_MAX, 100}};

inline double reduced(const vntnet *net, const netarc &a) { return a.cost - net->rpi[a.tail] + net->rpi[a.head]; }

void set_groups(netpricer *p, vntnet *net, double tol) {
  p->gsize = net_pricing_group_size(net->narcs);
  p->ngroups = net_pricing_group_count(net->narcs);
  p->tol = tol;
  p->cursor = 0;
  p->len = 0;
}

void set_tolerance(netpricer *p, double tol) { p->tol = tol; }

// ---- rule 1 ----
int partial_init(netpricer *p, vntnet *net, double tol) {
  set_groups(p, net, tol);
  return 0;
}

void partial_finish(netpricer *) {}

// Offers arc a to the choice of the best violation: both directions of a
// free arc, the one direction of an arc at a bound, nothing for basic and
// fixed arcs.
template <class Offer> inline void offer_arc(const vntnet *net, int32_t a, Offer &offer) {
  const netarc &x = net->arcs[a];
  switch (x.stat) {
    case NET_AT_LOWER: offer(a, reduced(net, x)); break;
    case NET_AT_UPPER: offer(a, -reduced(net, x)); break;
    case NET_FREE_ZERO: {
      const double d = reduced(net, x);
      offer(a, d);
      offer(a, -d);
      break;
    }
    default: break;
  }
}

// The best arc so far: an arc replaces the chosen one only when better by
// more than the tie margin, so that the first of equal arcs stays.
struct best_arc {
  double tol;
  double best;
  int32_t chosen = -1;
  explicit best_arc(double t) : tol(t), best(-t) {}
  void operator()(int32_t a, double v) {
    if (v < -tol && v < best - NET_TIE_EPS) {
      best = v;
      chosen = a;
    }
  }
};

int32_t partial_price(netpricer *p, vntnet *net, double *value, detclock *clock) {
  const int32_t n = net->narcs, s = p->ngroups;
  best_arc offer(p->tol);
  int32_t k = p->cursor;
  const int32_t start = k;
  uint64_t work = 0;
  do {
    for (int32_t a = k; a < n; a += s) {
      offer_arc(net, a, offer);
      ++work;
    }
    ++work;
    k = k + 1 < s ? k + 1 : 0;
  } while (offer.chosen < 0 && k != start);
  p->cursor = k;
  detclock_charge(clock, work);
  if (offer.chosen >= 0) *value = offer.best;
  return offer.chosen;
}

// ---- automatic: block pricing ----
// The arcs are scanned in their order from the cursor, in blocks of about
// the square root of their count; the best arc of the first block that has
// an eligible one enters, and the next call goes on after that block. The
// scan reads consecutive arcs, and the block grows with the network, so
// that the choice stays good where a pivot's tree update is expensive.
constexpr int32_t MIN_BLOCK = 10;

// Violation of arc a in the block pricing's copies: the reduced cost of the
// oriented copy, 0 for basic and fixed arcs, a free arc's better side. With
// Free false the network holds no free arc at zero and the sign is not read.
template <bool Free> inline double block_violation(const vntnet *net, int32_t a) {
  const netprice_arc &x = net->rprice[a];
  const double d = x.cost - net->rpi[x.tail] + net->rpi[x.head];
  if constexpr (Free) return net->rsign[a] == 2 ? -std::fabs(d) : d;
  return d;
}

// The start from the slack basis: arcs that block pricing offers before its
// first scan, each entering while it is still eligible, so that the demand
// is met by real arcs in a few pivots of short cycles. With one supply and
// one demand node, the arcs of a breadth-first search backwards from the
// demand node over arcs at their lower bound that can carry the whole
// supply; otherwise the cheapest such arc into each demand node. Nothing
// when the tree is not the slack basis (a resumed run).
int block_start(netpricer *p, vntnet *net) {
  const int32_t nn = net->nnodes, m = net->narcs, root = net->root;
  if (net->status != NET_PHASE1 || root < 0 || m == 0) return 0;
  int32_t nsup = 0, ndem = 0, src = -1, dst = -1;
  double total = 0;
  for (int32_t v = 0; v < nn; ++v) {
    if (v == root) continue;
    const netnode &x = net->nodes[v];
    if (x.treearc >= 0) return 0;
    if (x.treeflow > 0) {
      ++nsup;
      src = v;
      total += x.treeflow;
    } else if (x.treeflow < 0) {
      ++ndem;
      dst = v;
    }
  }
  if (ndem == 0) return 0;
  p->list = static_cast<int32_t *>(mem_alloc(size_t(nn) * sizeof(int32_t)));
  if (!p->list) return VNTERR_NO_MEMORY;
  auto usable = [net](int32_t a, double need) {
    const netarc &x = net->arcs[a];
    return x.stat == NET_AT_LOWER && x.ub - x.lb >= need;
  };
  int32_t len = 0;
  if (nsup == 1 && ndem == 1) {
    int_buffer beg(int64_t(nn) + 1), in(m), queue(nn);
    if (!beg.p || !in.p || !queue.p) return VNTERR_NO_MEMORY;
    for (int32_t v = 0; v <= nn; ++v) beg.p[v] = 0;
    for (int32_t a = 0; a < m; ++a) ++beg.p[net->arcs[a].head + 1];
    for (int32_t v = 0; v < nn; ++v) beg.p[v + 1] += beg.p[v];
    for (int32_t a = 0; a < m; ++a) in.p[beg.p[net->arcs[a].head]++] = a;
    for (int32_t v = nn; v > 0; --v) beg.p[v] = beg.p[v - 1];
    beg.p[0] = 0;
    int_buffer reached(nn);
    if (!reached.p) return VNTERR_NO_MEMORY;
    for (int32_t v = 0; v < nn; ++v) reached.p[v] = 0;
    int32_t head = 0, tail = 0;
    queue.p[tail++] = dst;
    reached.p[dst] = 1;
    while (head < tail) {
      const int32_t v = queue.p[head++];
      if (v == src) break;
      for (int32_t k = beg.p[v]; k < beg.p[v + 1]; ++k) {
        const int32_t a = in.p[k], u = net->arcs[a].tail;
        if (reached.p[u] || !usable(a, total)) continue;
        reached.p[u] = 1;
        queue.p[tail++] = u;
        p->list[len++] = a;
      }
    }
  } else {
    int_buffer cheapest(nn);
    if (!cheapest.p) return VNTERR_NO_MEMORY;
    for (int32_t v = 0; v < nn; ++v) cheapest.p[v] = -1;
    for (int32_t a = 0; a < m; ++a) {
      const netarc &x = net->arcs[a];
      if (x.head == root || net->nodes[x.head].treeflow >= 0 || !usable(a, 0)) continue;
      int32_t &c = cheapest.p[x.head];
      if (c < 0 || x.cost < net->arcs[c].cost) c = a;
    }
    for (int32_t v = 0; v < nn; ++v)
      if (cheapest.p[v] >= 0) p->list[len++] = cheapest.p[v];
  }
  p->len = len;
  return 0;
}

// The block size over the square root of the arc count. A larger block
// finds a better arc and saves pivots, at the price of a longer scan per
// pivot; what it saves grows with the arcs per node: a third of the arcs per
// node, between 1 and 4 (random networks of 10 arcs per node 3.3, wide
// transportation problems 4, assignment problems of 5 arcs per node 1.7).
// From the shortest-path start the potentials are near the optimum and the
// pivots are cheap ones found close by: blocks of 0.4 times the root.
double block_factor(const vntnet *net) {
  if (net->pathstart) return 0.4;
  const double per_node = double(net->narcs) / double(net->nnodes > 0 ? net->nnodes : 1);
  return std::fmin(4.0, std::fmax(1.0, per_node / 3.0));
}

int block_init(netpricer *p, vntnet *net, double tol) {
  set_groups(p, net, tol);
  const int32_t b = int32_t(std::ceil(block_factor(net) * std::sqrt(double(net->narcs))));
  p->gsize = b > MIN_BLOCK ? b : MIN_BLOCK;
  p->keep = 0;
  mem_free(&p->list);
  return block_start(p, net);
}

// The best arc so far of the block scan: an arc replaces the chosen one
// only when better by the tie margin (bar).
struct block_best {
  double best;
  double bar;
  int32_t chosen;
  void offer(int32_t a, double v) {
    if (v < bar) {
      best = v;
      bar = v - NET_TIE_EPS;
      chosen = a;
    }
  }
};

// Offers the arcs lo .. hi - 1 in their order. Four at a time: their
// violations are independent loads, and one test of the four against the
// bar (which rarely passes) replaces four branches; the four are then
// offered one by one, so that the choice is that of the plain loop.
template <bool Free> void block_range(const vntnet *net, int32_t lo, int32_t hi, block_best *b) {
  int32_t a = lo;
  for (; a + 4 <= hi; a += 4) {
    const double v0 = block_violation<Free>(net, a), v1 = block_violation<Free>(net, a + 1),
                 v2 = block_violation<Free>(net, a + 2), v3 = block_violation<Free>(net, a + 3);
    const double bar = b->bar;
    if ((v0 < bar) | (v1 < bar) | (v2 < bar) | (v3 < bar)) {
      b->offer(a, v0);
      b->offer(a + 1, v1);
      b->offer(a + 2, v2);
      b->offer(a + 3, v3);
    }
  }
  for (; a < hi; ++a) b->offer(a, block_violation<Free>(net, a));
}

// The scan of block_price from arc *cursor: returns the chosen arc or -1,
// with its violation in *best_out, the next cursor in *cursor and the arcs
// scanned in *scanned.
template <bool Free>
int32_t block_scan(const netpricer *p, const vntnet *net, int32_t *cursor, int32_t *scanned, double *best_out) {
  const int32_t n = net->narcs, block = p->gsize;
  // The violation is 0 for basic and fixed arcs, so that the scan needs no
  // test of the status.
  block_best b{-p->tol, -p->tol - NET_TIE_EPS, -1};
  int32_t a = *cursor, done = 0;
  while (done < n) {
    const int32_t len = block < n - done ? block : n - done;
    // The block runs from a, on from arc 0 when it passes the last arc.
    const int32_t first = len < n - a ? len : n - a;
    block_range<Free>(net, a, a + first, &b);
    if (first < len) block_range<Free>(net, 0, len - first, &b);
    a = first < len ? len - first : (a + len == n ? 0 : a + len);
    done += len;
    if (b.chosen >= 0) break;
  }
  *cursor = a;
  *scanned = done;
  *best_out = b.best;
  return b.chosen;
}

int32_t block_price(netpricer *p, vntnet *net, double *value, detclock *clock) {
  while (p->keep < p->len) {
    const int32_t a = p->list[p->keep++];
    const double v = block_violation<true>(net, a);
    if (v < -p->tol) {
      detclock_charge(clock, uint64_t(p->keep));
      *value = v;
      return a;
    }
  }
  int32_t a = p->cursor < net->narcs ? p->cursor : 0, scanned = 0;
  double best = 0;
  const int32_t chosen = net->rfree > 0 ? block_scan<true>(p, net, &a, &scanned, &best)
                                        : block_scan<false>(p, net, &a, &scanned, &best);
  p->cursor = a;
  detclock_charge(clock, uint64_t(scanned) + 1);
  if (chosen >= 0) *value = best;
  return chosen;
}

// ---- rule 2 ----
int multi_init(netpricer *p, vntnet *net, double tol) {
  set_groups(p, net, tol);
  p->cap = 2 * p->gsize;
  p->list = static_cast<int32_t *>(mem_alloc(size_t(p->cap) * sizeof(int32_t)));
  return p->list ? 0 : VNTERR_NO_MEMORY;
}

void multi_finish(netpricer *p) { mem_free(&p->list); }

int32_t multi_price(netpricer *p, vntnet *net, double *value, detclock *clock) {
  const int32_t n = net->narcs, s = p->ngroups, cap = p->cap;
  const double tol = p->tol;
  double best = -tol;
  int32_t chosen = -1;
  uint64_t work = 1;
  int32_t kept = 0;
  for (int32_t i = 0; i < p->len; ++i) {
    const int32_t a = p->list[i];
    const double v = net_arc_violation(net, a);
    if (v < -tol) {
      p->list[kept++] = a;
      if (v < best) {
        best = v;
        chosen = a;
      }
    }
  }
  work += 2 * uint64_t(p->len);
  bool full = kept >= cap;
  int32_t pos = full ? 0 : kept;
  int32_t k = p->cursor;
  const int32_t start = k;
  do {
    for (int32_t a = k; a < n; a += s) {
      const double v = net_arc_violation(net, a);
      work += 2;
      if (v < -tol) {
        p->list[pos++] = a;
        if (pos == cap) {
          pos = 0;
          full = true;
        }
        if (v < best) {
          best = v;
          chosen = a;
        }
      }
    }
    ++work;
    k = k + 1 < s ? k + 1 : 0;
  } while (chosen < 0 && k != start);
  p->cursor = k;
  p->len = full ? cap : (kept > pos ? kept : pos);
  detclock_charge(clock, work);
  *value = best;
  return chosen;
}

// ---- rule 3 ----
int sorted_init(netpricer *p, vntnet *net, double tol) {
  set_groups(p, net, tol);
  p->keep = p->gsize;
  p->cap = p->gsize + net->narcs / p->ngroups + 1;
  p->cands = static_cast<net_cand *>(mem_alloc(size_t(p->cap) * sizeof(net_cand)));
  return p->cands ? 0 : VNTERR_NO_MEMORY;
}

void sorted_finish(netpricer *p) { mem_free(&p->cands); }

int32_t sorted_price(netpricer *p, vntnet *net, double *value, detclock *clock) {
  const int32_t n = net->narcs, s = p->ngroups;
  const double tol = p->tol;
  double best = -tol;
  int32_t chosen = -1;
  uint64_t work = 1;
  int32_t len = 0;
  for (int32_t i = 0; i < p->len; ++i) {
    const int32_t a = p->cands[i].arc;
    const double v = net_arc_violation(net, a);
    if (v < -tol) {
      p->cands[len++] = {a, v};
      if (v < best) {
        best = v;
        chosen = a;
      }
    }
  }
  work += 2 * uint64_t(p->len);
  if (len > p->keep) {
    net_pricing_select(p->cands, len, p->keep);
    work += 2 * uint64_t(len) + 1;
    len = p->keep;
  }
  int32_t k = p->cursor;
  const int32_t start = k;
  do {
    for (int32_t a = k; a < n; a += s) {
      const double v = net_arc_violation(net, a);
      work += 2;
      if (v < -tol && len < p->cap) {
        p->cands[len++] = {a, v};
        if (v < best) {
          best = v;
          chosen = a;
        }
      }
    }
    ++work;
    k = k + 1 < s ? k + 1 : 0;
  } while (chosen < 0 && k != start);
  p->cursor = k;
  p->len = len;
  detclock_charge(clock, work);
  *value = best;
  return chosen;
}

netpricer *make(int rule, int *status) {
  auto *p = static_cast<netpricer *>(mem_calloc(1, sizeof(netpricer)));
  if (!p) {
    if (status) *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  p->rule = rule;
  p->set_tolerance = set_tolerance;
  switch (rule) {
    case 0:
      p->init = block_init;
      p->price = block_price;
      p->finish = multi_finish;
      break;
    case 1:
      p->init = partial_init;
      p->price = partial_price;
      p->finish = partial_finish;
      break;
    case 2:
      p->init = multi_init;
      p->price = multi_price;
      p->finish = multi_finish;
      break;
    default:
      p->rule = 3;
      p->init = sorted_init;
      p->price = sorted_price;
      p->finish = sorted_finish;
      break;
  }
  if (status) *status = 0;
  return p;
}

}  // namespace

int32_t net_pricing_group_size(int64_t narcs) {
  for (const group_row &r : GROUP_SIZES)
    if (narcs < r.below) return r.g;
  return GROUP_SIZES[3].g;
}

int32_t net_pricing_group_count(int64_t narcs) {
  const int32_t g = net_pricing_group_size(narcs);
  return narcs < g ? 1 : int32_t(narcs / g);
}

double net_arc_violation(const vntnet *net, int32_t a) {
  const netarc &x = net->arcs[a];
  switch (x.stat) {
    case NET_AT_LOWER: return reduced(net, x);
    case NET_AT_UPPER: return -reduced(net, x);
    case NET_FREE_ZERO: {
      const double d = reduced(net, x);
      return d <= -NET_TIE_EPS ? d : -d;
    }
    default: return 1.0;
  }
}

netpricer *net_pricer_partial_create(int *status) { return make(1, status); }
netpricer *net_pricer_multi_create(int *status) { return make(2, status); }
netpricer *net_pricer_sorted_create(int *status) { return make(3, status); }

netpricer *net_pricer_create(int rule, int *status) {
  switch (rule) {
    case 1: return net_pricer_partial_create(status);
    case 2: return net_pricer_multi_create(status);
    case 3: return net_pricer_sorted_create(status);
    default: return make(0, status);
  }
}

void net_pricer_free(netpricer **pp) {
  if (!pp || !*pp) return;
  (*pp)->finish(*pp);
  mem_free(pp);
}

void net_pricing_select(net_cand *c, int32_t n, int32_t k) {
  // Hoare partition around the value of the middle entry, repeated on the
  // part that holds position k.
  int32_t lo = 0, hi = n - 1;
  while (lo < hi) {
    const double pivot = c[lo + (hi - lo) / 2].viol;
    int32_t i = lo, j = hi;
    while (i <= j) {
      while (c[i].viol < pivot) ++i;
      while (c[j].viol > pivot) --j;
      if (i <= j) {
        std::swap(c[i], c[j]);
        ++i;
        --j;
      }
    }
    if (k <= j)
      hi = j;
    else if (k >= i)
      lo = i;
    else
      break;
  }
}
