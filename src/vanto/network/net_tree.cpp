// The spanning tree of the network simplex: slack basis, basis check, tree
// building, tree flows, feasibility test, potentials of both phases, ratio
// test and pivot.
#include "network/net_tree.h"

#include <cmath>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "network/net.h"
#include "network/net_record.h"

namespace {

constexpr double SLACK_BOUND = 1e17;  // bounds beyond this count as open for the slack basis
constexpr double DEGENERATE_STEP = 1e-13;
constexpr double UNBOUNDED_STEP = 5e19;
constexpr double FLAG_EPS = 2e-10;       // reach of the bound test of an infeasible tree arc
constexpr double POTENTIAL_DRIFT = 1e6;  // root potential at which the stored potentials are re-based

inline bool is_slack(int32_t treearc) { return treearc < 0; }

// Takes v out of its parent's child list.
void unlink_child(netnode *nodes, int32_t v) {
  netnode &n = nodes[v];
  if (n.prev >= 0)
    nodes[n.prev].next = n.next;
  else if (n.parent >= 0)
    nodes[n.parent].child = n.next;
  if (n.next >= 0) nodes[n.next].prev = n.prev;
  n.next = n.prev = -1;
}

// Makes v the first child of u.
void link_first_child(netnode *nodes, int32_t u, int32_t v) {
  netnode &n = nodes[v];
  n.parent = u;
  n.prev = -1;
  n.next = nodes[u].child;
  if (n.next >= 0) nodes[n.next].prev = v;
  nodes[u].child = v;
}

// Phase-one potential and flag of non-root node v from its parent.
double phase1_pi(const vntnet *net, int32_t v, int32_t *flag) {
  const netnode &n = net->nodes[v];
  const double up = net->rpi[n.parent];
  const double t = n.treeflow;
  const double pen = net->p1pen;
  if (is_slack(n.treearc)) {
    int8_t &dir = net->rslackdir[v];
    if (t != 0) dir = t > 0 ? 1 : -1;
    *flag = t != 0;
    return dir > 0 ? up + pen : up - pen;
  }
  const netarc &a = net->arcs[n.treearc];
  const bool tail = a.tail == v;
  const double f = tail ? t : -t;
  double pi = tail ? a.cost + up : up - a.cost;
  const double dir = tail ? pen : -pen;
  *flag = 0;
  if (f > a.ub + net->feastol) {
    pi += dir;
    *flag = 1;
  } else if (f < a.lb - net->feastol) {
    pi -= dir;
    *flag = 1;
  }
  return pi;
}

// Phase-two potential of non-root node v from its parent.
inline double phase2_pi(const vntnet *net, int32_t v) {
  const netnode &n = net->nodes[v];
  const double up = net->rpi[n.parent];
  if (is_slack(n.treearc)) return up;
  const netarc &a = net->arcs[n.treearc];
  return a.tail == v ? a.cost + up : up - a.cost;
}

// Reduced cost of arc a at the run's potentials.
inline double run_reduced(const vntnet *net, int32_t a) {
  const netarc &x = net->arcs[a];
  return x.cost - net->rpi[x.tail] + net->rpi[x.head];
}

// The node count steps after u along the thread.
inline int32_t thread_walk(const int32_t *thread, int32_t u, int32_t count) {
  for (; count > 0; --count) u = thread[u];
  return u;
}

inline void thread_link(int32_t *thread, int32_t *rthread, int32_t x, int32_t y) {
  thread[x] = y;
  rthread[y] = x;
}

// The preorder after a pivot that re-hangs the subtree of L from q, the end
// of the entering arc in that subtree, under p, the other end (to be called
// on the old links). The stem q = v0, v1, ..., vk = L runs up the old parent
// links. The new preorder of the moved subtree is the old stretch of q, then
// for each stem node vi its old stretch without that of v(i-1): the nodes
// from vi up to the one before v(i-1), and the nodes after the end of
// v(i-1)'s stretch up to the end of vi's (none when both end together).
// Those runs keep their inner links; only their ends are joined, the old
// stretch of L is cut out and the new one goes in after p. The ends of the
// stretches follow: every stem node's is the end of the new stretch; an
// ancestor of L's old parent whose stretch ended with L's now ends before
// it, and one of p whose stretch ended at p ends with the new one. Returns
// the last node of the new stretch; *walked gets the nodes stepped over.
int32_t rethread(vntnet *net, int32_t q, int32_t L, int32_t p, uint64_t *walked) {
  int32_t *th = net->thread, *rth = net->rthread, *last = net->rlast;
  const int32_t n = net->nnodes;
  int32_t *stem = net->scratch, *before = stem + n, *second = stem + 2 * n;
  int32_t k = 0;
  const nettreelink *link = net->rlink;
  for (int32_t v = q;; v = link[v].parent) {
    stem[k] = v;
    before[k] = rth[v];
    second[k] = k > 0 && last[stem[k - 1]] != last[v] ? th[last[stem[k - 1]]] : -1;
    ++k;
    if (v == L) break;
  }
  const int32_t old_last = last[L], out_before = before[k - 1], out_after = th[old_last];
  int32_t tail = last[q];
  for (int32_t i = 1; i < k; ++i) {
    thread_link(th, rth, tail, stem[i]);
    tail = before[i - 1];
    if (second[i] >= 0) {
      thread_link(th, rth, tail, second[i]);
      tail = last[stem[i]];
    }
  }
  thread_link(th, rth, out_before, out_after);
  const int32_t c = th[p];
  thread_link(th, rth, p, q);
  thread_link(th, rth, tail, c);
  uint64_t steps = uint64_t(k);
  for (int32_t i = 0; i < k; ++i) last[stem[i]] = tail;
  for (int32_t u = link[L].parent; u >= 0 && last[u] == old_last; u = link[u].parent, ++steps) last[u] = out_before;
  for (int32_t u = p; u >= 0 && last[u] == p; u = link[u].parent, ++steps) last[u] = tail;
  *walked += steps;
  return tail;
}

// Adds delta to the potentials of the count nodes of the thread from first
// to last. The walk runs from both ends at once, forward along the thread
// and backward along the reverse thread: each step of a walk waits for the
// load of its next node, and the two walks' loads overlap.
inline void shift_stretch(vntnet *net, int32_t first, int32_t last, int32_t count, double delta) {
  double *pi = net->rpi;
  const int32_t *th = net->thread, *rth = net->rthread;
  int32_t a = first, b = last;
  for (int32_t k = count / 2; k > 0; --k) {
    pi[a] += delta;
    pi[b] += delta;
    a = th[a];
    b = rth[b];
  }
  if (count & 1) pi[a] += delta;
}

// The ratio test's record of v from its node record and tree arc (see
// netratio_node).
inline void set_ratio_node(vntnet *net, int32_t v) {
  const netnode &n = net->nodes[v];
  netratio_node &x = net->rratio[v];
  x.flow = n.treeflow;
  x.infeas = n.infeas;
  x.slack = is_slack(n.treearc);
  if (x.slack) {
    x.lo = x.hi = 0.0;
    return;
  }
  const netarc &a = net->arcs[n.treearc];
  x.lo = a.tail == v ? a.lb : -a.ub;
  x.hi = a.tail == v ? a.ub : -a.lb;
}

// The infeasibility flag of v in its node record and its ratio record.
inline void set_infeas(vntnet *net, int32_t v, int32_t flag) {
  net->nodes[v].infeas = flag;
  net->rratio[v].infeas = flag;
}

// Residual of the tree arc of v when the flow of the cycle moves by a
// positive amount that makes treeflow(v) grow (gaining) or shrink.
double residual(const vntnet *net, int32_t v, bool gaining) {
  const netratio_node &x = net->rratio[v];
  const double t = x.flow;
  if (x.slack) {
    if (net->status == NET_PHASE1 && (net->rslackdir[v] > 0) == gaining) return INFINITY;
    return gaining ? -t : t;
  }
  // Within its bounds the arc blocks at the bound it moves toward; outside
  // them (flagged, phase one) at the bound it moves away from.
  const bool flagged = x.infeas != 0;
  if (gaining) return (flagged ? x.lo : x.hi) - t;
  return t - (flagged ? x.hi : x.lo);
}

}  // namespace

int32_t net_preorder_next(const vntnet *net, int32_t v, int32_t top) {
  const netnode *nodes = net->nodes;
  if (nodes[v].child >= 0) return nodes[v].child;
  while (v != top) {
    if (nodes[v].next >= 0) return nodes[v].next;
    v = nodes[v].parent;
  }
  return -1;
}

namespace {
// The pricing copy of arc a, oriented by its sign so that cost - pi(tail) +
// pi(head) of the copy is the arc's violation: the arc itself at its lower
// bound and when free, reversed with the cost negated at its upper bound, a
// loop of cost 0 when basic or fixed.
void set_price_arc(vntnet *net, int32_t j) {
  const netarc &a = net->arcs[j];
  switch (net->rsign[j]) {
    case -1: net->rprice[j] = {-a.cost, a.head, a.tail}; break;
    case 0: net->rprice[j] = {0.0, a.tail, a.tail}; break;
    default: net->rprice[j] = {a.cost, a.tail, a.head}; break;
  }
}

void release_copies(vntnet *net) {
  mem_free(&net->rpi);
  mem_free(&net->rratio);
  mem_free(&net->rcycle);
  mem_free(&net->thread);
  mem_free(&net->rthread);
  mem_free(&net->rlast);
  mem_free(&net->rlink);
  mem_free(&net->scratch);
  mem_free(&net->rslackdir);
  mem_free(&net->rprice);
  mem_free(&net->rsign);
}
}  // namespace

int net_run_begin(vntnet *net, detclock *clock) {
  if (net->rpi) return 0;
  const int32_t n = net->nnodes;
  const size_t cells = size_t(n > 0 ? n : 1);
  net->rpi = static_cast<double *>(mem_alloc(cells * sizeof(double)));
  net->rratio = static_cast<netratio_node *>(mem_alloc(cells * sizeof(netratio_node)));
  net->rcycle = static_cast<int32_t *>(mem_alloc(2 * cells * sizeof(int32_t)));
  net->thread = static_cast<int32_t *>(mem_alloc(cells * sizeof(int32_t)));
  net->rthread = static_cast<int32_t *>(mem_alloc(cells * sizeof(int32_t)));
  net->rlast = static_cast<int32_t *>(mem_alloc(cells * sizeof(int32_t)));
  net->rlink = static_cast<nettreelink *>(mem_alloc(cells * sizeof(nettreelink)));
  net->scratch = static_cast<int32_t *>(mem_alloc(3 * cells * sizeof(int32_t)));
  net->rslackdir = static_cast<int8_t *>(mem_alloc(cells));
  const size_t arcs = size_t(net->narcs > 0 ? net->narcs : 1);
  net->rprice = static_cast<netprice_arc *>(mem_alloc(arcs * sizeof(netprice_arc)));
  net->rsign = static_cast<int8_t *>(mem_alloc(arcs));
  if (!net->rpi || !net->rratio || !net->rcycle || !net->thread || !net->rthread || !net->rlast || !net->rlink ||
      !net->scratch || !net->rslackdir || !net->rprice || !net->rsign) {
    release_copies(net);
    return VNTERR_NO_MEMORY;
  }
  net->rfree = 0;
  for (int32_t j = 0; j < net->narcs; ++j) {
    net->rsign[j] = net_pricing_sign(net->arcs[j].stat);
    net->rfree += net->rsign[j] == 2;
    set_price_arc(net, j);
  }
  for (int32_t v = 0; v < n; ++v) {
    net->rpi[v] = net->nodes[v].pi;
    net->rlink[v] = {net->nodes[v].parent, net->nodes[v].ndesc};
    net->rslackdir[v] = net->nodes[v].treeflow < 0 ? -1 : 1;
    set_ratio_node(net, v);
  }
  if (n > 0 && net->root >= 0) {
    const int32_t root = net->root;
    int32_t prev = root;
    for (int32_t v = net_preorder_next(net, root, root); v >= 0; v = net_preorder_next(net, v, root)) {
      net->thread[prev] = v;
      net->rthread[v] = prev;
      prev = v;
    }
    net->thread[prev] = root;
    net->rthread[root] = prev;
    // The end of each stretch: the node descendant count steps after the
    // first, found from the preorder positions.
    int32_t *order = net->scratch;
    int32_t v = root;
    for (int32_t i = 0; i < n; ++i, v = net->thread[v]) {
      order[i] = v;
      net->scratch[n + v] = i;
    }
    for (v = 0; v < n; ++v) net->rlast[v] = order[net->scratch[n + v] + net->nodes[v].ndesc];
  }
  detclock_charge(clock, 4 * uint64_t(n) + 2 * uint64_t(net->narcs) + 1);
  return 0;
}

void net_run_arc_status(vntnet *net, int32_t a) {
  if (!net->rsign) return;
  const int8_t s = net_pricing_sign(net->arcs[a].stat);
  net->rfree += int32_t(s == 2) - int32_t(net->rsign[a] == 2);
  net->rsign[a] = s;
  set_price_arc(net, a);
}

void net_run_costs(vntnet *net) {
  if (!net->rprice) return;
  for (int32_t j = 0; j < net->narcs; ++j) set_price_arc(net, j);
}

void net_run_clear_infeas(vntnet *net, int32_t v) {
  if (net->rratio)
    set_infeas(net, v, 0);
  else
    net->nodes[v].infeas = 0;
}

void net_run_sync(vntnet *net) {
  if (!net->rpi) return;
  for (int32_t v = 0; v < net->nnodes; ++v) {
    net->nodes[v].pi = net->rpi[v];
    net->nodes[v].ndesc = net->rlink[v].ndesc;
  }
}

void net_run_end(vntnet *net) {
  net_run_sync(net);
  release_copies(net);
}

double net_arc_flow(const vntnet *net, int32_t a) {
  const netarc &x = net->arcs[a];
  switch (x.stat) {
    case NET_AT_LOWER: return x.lb;
    case NET_AT_UPPER:
    case NET_FIXED: return x.ub;
    case NET_FREE_ZERO: return 0.0;
    default: break;
  }
  // Basic: the tree arc of its tail or of its head.
  if (net->nodes[x.tail].treearc == a) return net->nodes[x.tail].treeflow;
  return -net->nodes[x.head].treeflow;
}

double net_reduced_cost(const vntnet *net, int32_t a) {
  const netarc &x = net->arcs[a];
  return x.cost - net->nodes[x.tail].pi + net->nodes[x.head].pi;
}

void net_slack_basis(vntnet *net) {
  for (int32_t v = 0; v < net->nnodes; ++v) net->nodes[v].slackstat = NET_ARC_BASIC;
  net->root = net->nnodes > 0 ? 0 : -1;
  net->status = NET_BASIS;
  const double tol = net->feastol;
  for (int32_t j = 0; j < net->narcs; ++j) {
    netarc &a = net->arcs[j];
    if (tol > std::fabs(a.lb - a.ub))
      a.stat = NET_FIXED;
    else if (a.lb > -SLACK_BOUND && (a.cost >= 0 || a.ub > SLACK_BOUND))
      a.stat = NET_AT_LOWER;
    else if (a.ub < SLACK_BOUND && (a.cost <= 0 || a.lb < -SLACK_BOUND))
      a.stat = NET_AT_UPPER;
    else
      a.stat = NET_FREE_ZERO;
  }
}

namespace {
// A distance and its node, the entries of the start's heap.
struct dist_entry {
  double dist;
  int32_t node;
};

// Binary min-heap of distances (ties by node, so that the order is fixed).
inline bool heap_less(const dist_entry &a, const dist_entry &b) {
  return a.dist < b.dist || (a.dist == b.dist && a.node < b.node);
}

void heap_push(dist_entry *h, int64_t *n, dist_entry e) {
  int64_t i = (*n)++;
  while (i > 0) {
    const int64_t up = (i - 1) / 2;
    if (!heap_less(e, h[up])) break;
    h[i] = h[up];
    i = up;
  }
  h[i] = e;
}

dist_entry heap_pop(dist_entry *h, int64_t *n) {
  const dist_entry top = h[0], e = h[--*n];
  int64_t i = 0;
  for (;;) {
    int64_t c = 2 * i + 1;
    if (c >= *n) break;
    if (c + 1 < *n && heap_less(h[c + 1], h[c])) ++c;
    if (!heap_less(h[c], e)) break;
    h[i] = h[c];
    i = c;
  }
  if (*n > 0) h[i] = e;
  return top;
}
}  // namespace

int net_start_basis(vntnet *net, detclock *clock) {
  net_slack_basis(net);
  net->pathstart = 0;
  const int32_t nn = net->nnodes, m = net->narcs;
  if (nn < 3 || m == 0) return 0;
  netnode *nodes = net->nodes;
  // Imbalances at the nonbasic flows (kept in the tree flows, which the
  // run recomputes).
  for (int32_t v = 0; v < nn; ++v) nodes[v].treeflow = nodes[v].supply;
  for (int32_t j = 0; j < m; ++j) {
    const netarc &a = net->arcs[j];
    const double x = a.stat == NET_AT_LOWER ? a.lb : (a.stat == NET_AT_UPPER || a.stat == NET_FIXED) ? a.ub : 0.0;
    nodes[a.head].treeflow += x;
    nodes[a.tail].treeflow -= x;
  }
  const double tol = net->feastol;
  int32_t sink = -1, ndem = 0;
  for (int32_t v = 0; v < nn; ++v)
    if (nodes[v].treeflow < -tol) {
      ++ndem;
      sink = v;
    }
  // Arcs that carry nothing at their bound and cost nothing negative: tree
  // arcs at zero flow whose potentials are path lengths.
  auto usable = [](const netarc &a) { return a.stat == NET_AT_LOWER && a.lb == 0 && a.cost >= 0 && a.tail != a.head; };
  if (ndem != 1) return 0;
  for (int32_t j = 0; j < m; ++j)
    if (net->arcs[j].stat == NET_AT_LOWER && net->arcs[j].cost < 0) return 0;
  int_buffer beg(int64_t(nn) + 1), in(m);
  dist_entry *heap = static_cast<dist_entry *>(mem_alloc((size_t(m) + 1) * sizeof(dist_entry)));
  double *dist = static_cast<double *>(mem_alloc(size_t(nn) * sizeof(double)));
  struct release {
    dist_entry **h;
    double **d;
    ~release() {
      mem_free(h);
      mem_free(d);
    }
  } freed{&heap, &dist};
  if (!beg.p || !in.p || !heap || !dist) return VNTERR_NO_MEMORY;
  for (int32_t v = 0; v <= nn; ++v) beg.p[v] = 0;
  for (int32_t j = 0; j < m; ++j)
    if (usable(net->arcs[j])) ++beg.p[net->arcs[j].head + 1];
  for (int32_t v = 0; v < nn; ++v) beg.p[v + 1] += beg.p[v];
  for (int32_t j = 0; j < m; ++j)
    if (usable(net->arcs[j])) in.p[beg.p[net->arcs[j].head]++] = j;
  for (int32_t v = nn; v > 0; --v) beg.p[v] = beg.p[v - 1];
  beg.p[0] = 0;
  // Shortest paths into the demand node, which becomes the root, through
  // the balanced nodes: each node reached hangs on the first arc of its
  // path, at zero flow (its subtree holds balanced nodes only), so that the
  // potentials start as the path lengths, which price every usable arc
  // nonnegative, and only the supplies' slacks must leave.
  for (int32_t v = 0; v < nn; ++v) {
    dist[v] = INFINITY;
    nodes[v].ndesc = -1;  // the arc a node hangs on while it is reached
  }
  int64_t hn = 0;
  uint64_t work = 3 * uint64_t(nn) + 3 * uint64_t(m) + 1;
  dist[sink] = 0;
  heap_push(heap, &hn, {0.0, sink});
  while (hn > 0) {
    const dist_entry e = heap_pop(heap, &hn);
    const int32_t w = e.node;
    if (e.dist > dist[w]) continue;
    work += uint64_t(beg.p[w + 1] - beg.p[w]) + 1;
    for (int32_t k = beg.p[w]; k < beg.p[w + 1]; ++k) {
      const netarc &a = net->arcs[in.p[k]];
      const int32_t x = a.tail;
      const double d = e.dist + a.cost;
      if (x == sink || std::fabs(nodes[x].treeflow) > tol || !(d < dist[x])) continue;
      dist[x] = d;
      nodes[x].ndesc = in.p[k];
      heap_push(heap, &hn, {d, x});
    }
  }
  int32_t hung = 0;
  for (int32_t v = 0; v < nn; ++v) {
    if (v == sink || nodes[v].ndesc < 0) continue;
    nodes[v].slackstat = NET_FIXED;
    net->arcs[nodes[v].ndesc].stat = NET_ARC_BASIC;
    ++hung;
  }
  if (hung > 0) {
    net->root = sink;
    net->pathstart = 1;
  }
  detclock_charge(clock, work);
  return 0;
}

int net_check_basis(vntnet *net, detclock *clock) {
  int32_t r = net->status == NET_NO_BASIS ? -1 : net->root;
  if (r >= net->nnodes) r = -1;
  int64_t count = 0;
  for (int32_t v = 0; v < net->nnodes; ++v) {
    netnode &n = net->nodes[v];
    if (n.slackstat == NET_ARC_BASIC) {
      ++count;
      if (r < 0) {
        r = v;
        n.slackstat = NET_FIXED;
      }
    } else {
      n.slackstat = NET_FIXED;
      if (v == r) ++count;
    }
  }
  for (int32_t j = 0; j < net->narcs; ++j) {
    netarc &a = net->arcs[j];
    if (a.stat == NET_ARC_BASIC) {
      ++count;
      continue;
    }
    const bool inf_l = a.lb <= -NET_TREE_INF, inf_u = a.ub >= NET_TREE_INF;
    if (a.lb == a.ub) {
      a.stat = NET_FIXED;
    } else if (a.stat == NET_FREE_ZERO) {
      if (!inf_u)
        a.stat = (!inf_l && a.cost >= 0) ? NET_AT_LOWER : NET_AT_UPPER;
      else if (!inf_l)
        a.stat = NET_AT_LOWER;
    } else if (a.stat == NET_AT_UPPER) {
      if (inf_u) a.stat = inf_l ? NET_FREE_ZERO : NET_AT_LOWER;
    } else if (a.stat == NET_AT_LOWER) {
      if (inf_l) a.stat = inf_u ? NET_FREE_ZERO : NET_AT_UPPER;
    } else if (!inf_u) {
      a.stat = (!inf_l && a.cost >= 0) ? NET_AT_LOWER : NET_AT_UPPER;
    } else {
      a.stat = inf_l ? NET_FREE_ZERO : NET_AT_LOWER;
    }
  }
  detclock_charge(clock, uint64_t(net->nnodes) + uint64_t(net->narcs) + 1);
  if (r < 0 || count != net->nnodes) {
    net->status = NET_NO_BASIS;
    return VNTERR_NO_BASIS;
  }
  net->root = r;
  return 0;
}

int net_build_tree(vntenv *env, vntnet *net) {
  if (net->status == NET_NO_BASIS) return VNTERR_BAD_STATUS;
  const int32_t nn = net->nnodes;
  if (nn == 0) return 0;
  detclock *clock = env_clock(env);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int32_t root = net->root;
    netnode *nodes = net->nodes;
    // Adjacency lists of the basic entries (compressed rows): node and arc.
    int_buffer beg(int64_t(nn) + 1), pos(nn), stack(nn);
    int64_t nedges = 0;
    for (int32_t v = 0; v < nn; ++v)
      if (v != root && nodes[v].slackstat == NET_ARC_BASIC) ++nedges;
    for (int32_t j = 0; j < net->narcs; ++j)
      if (net->arcs[j].stat == NET_ARC_BASIC) ++nedges;
    int_buffer nbr(2 * nedges), via(2 * nedges);
    if (!beg.p || !pos.p || !stack.p || !nbr.p || !via.p) return VNTERR_NO_MEMORY;
    for (int32_t v = 0; v <= nn; ++v) beg.p[v] = 0;
    auto count_edge = [&](int32_t u, int32_t w) {
      ++beg.p[u + 1];
      ++beg.p[w + 1];
    };
    for (int32_t v = 0; v < nn; ++v)
      if (v != root && nodes[v].slackstat == NET_ARC_BASIC) count_edge(v, root);
    for (int32_t j = 0; j < net->narcs; ++j)
      if (net->arcs[j].stat == NET_ARC_BASIC) count_edge(net->arcs[j].tail, net->arcs[j].head);
    for (int32_t v = 0; v < nn; ++v) beg.p[v + 1] += beg.p[v];
    for (int32_t v = 0; v < nn; ++v) pos.p[v] = beg.p[v];
    auto add_edge = [&](int32_t u, int32_t w, int32_t a) {
      nbr.p[pos.p[u]] = w;
      via.p[pos.p[u]++] = a;
      nbr.p[pos.p[w]] = u;
      via.p[pos.p[w]++] = a;
    };
    for (int32_t v = 0; v < nn; ++v)
      if (v != root && nodes[v].slackstat == NET_ARC_BASIC) add_edge(v, root, ~v);
    for (int32_t j = 0; j < net->narcs; ++j)
      if (net->arcs[j].stat == NET_ARC_BASIC) add_edge(net->arcs[j].tail, net->arcs[j].head, j);
    for (int32_t v = 0; v < nn; ++v) {
      nodes[v].ndesc = -1;
      pos.p[v] = beg.p[v];
    }
    // Depth-first search from the root with an explicit stack.
    netnode &r = nodes[root];
    r.parent = r.child = r.next = r.prev = -1;
    r.ndesc = 0;
    r.treearc = ~root;
    r.treeflow = 0.0;
    int32_t top = 0, reached = 1;
    stack.p[top++] = root;
    while (top > 0) {
      const int32_t v = stack.p[top - 1];
      if (pos.p[v] < beg.p[v + 1]) {
        const int32_t k = pos.p[v]++;
        const int32_t w = nbr.p[k];
        if (nodes[w].ndesc != -1) continue;
        nodes[w].child = -1;
        nodes[w].ndesc = 0;
        nodes[w].treearc = via.p[k];
        link_first_child(nodes, v, w);
        ++nodes[v].ndesc;
        ++reached;
        stack.p[top++] = w;
      } else {
        --top;
        if (nodes[v].parent >= 0 && v != root) nodes[nodes[v].parent].ndesc += nodes[v].ndesc;
      }
    }
    detclock_charge(clock, 2 * uint64_t(nn) + uint64_t(net->narcs) + 2 * uint64_t(nedges) + 1);
    if (reached == nn) return 0;
    // The basic arcs hold a cycle: start from the slack basis instead.
    net_slack_basis(net);
  }
  return 0;
}

void net_tree_flows(vntnet *net, detclock *clock) {
  netnode *nodes = net->nodes;
  const int32_t nn = net->nnodes;
  for (int32_t v = 0; v < nn; ++v) {
    nodes[v].treeflow = nodes[v].supply;
    nodes[v].infeas = 0;
  }
  for (int32_t j = 0; j < net->narcs; ++j) {
    const netarc &a = net->arcs[j];
    double x;
    if (a.stat == NET_AT_LOWER)
      x = a.lb;
    else if (a.stat == NET_AT_UPPER || a.stat == NET_FIXED)
      x = a.ub;
    else
      continue;
    nodes[a.head].treeflow += x;
    nodes[a.tail].treeflow -= x;
  }
  if (nn > 0 && net->root >= 0) {
    // Post-order from the root: each node adds its flow to its parent's.
    const int32_t root = net->root;
    int32_t v = root;
    while (nodes[v].child >= 0) v = nodes[v].child;
    while (v != root) {
      const int32_t p = nodes[v].parent;
      nodes[p].treeflow += nodes[v].treeflow;
      if (nodes[v].next >= 0) {
        v = nodes[v].next;
        while (nodes[v].child >= 0) v = nodes[v].child;
      } else {
        v = p;
      }
    }
  }
  detclock_charge(clock, 2 * uint64_t(nn) + uint64_t(net->narcs) + 1);
}

void net_check_feasible(vntnet *net, detclock *clock) {
  if (!(net->status >= NET_PHASE1 && net->status <= NET_P2_TICKLIM)) return;
  net->status = NET_PHASE2;
  const double tol = net->feastol;
  int32_t v = 0;
  for (; v < net->nnodes; ++v) {
    if (v == net->root) continue;
    const netnode &n = net->nodes[v];
    if (is_slack(n.treearc)) {
      if (std::fabs(n.treeflow) >= tol) break;
      continue;
    }
    const netarc &a = net->arcs[n.treearc];
    const double f = a.tail == v ? n.treeflow : -n.treeflow;
    if (f < a.lb - tol || f > a.ub + tol) break;
  }
  if (v < net->nnodes) net->status = NET_PHASE1;
  detclock_charge(clock, uint64_t(v) + 1);
}

void net_phase2_duals(vntnet *net, detclock *clock) {
  if (net->root < 0) return;
  const int32_t root = net->root;
  const int32_t *th = net->thread;
  net->rpi[root] = 0.0;
  int32_t v = th[root];
  for (int32_t k = 1; k < net->nnodes; ++k, v = th[v]) net->rpi[v] = phase2_pi(net, v);
  detclock_charge(clock, uint64_t(net->nnodes) + 1);
}

void net_phase1_duals(vntnet *net, int32_t sub, detclock *clock) {
  if (net->root < 0) return;
  const int32_t root = net->root;
  const int32_t top = sub < 0 ? root : sub;
  const int32_t *th = net->thread;
  uint64_t visited = 0;
  if (top == root) {
    net->ninfeas = 0;
    net->rpi[root] = 0.0;
    set_infeas(net, root, 0);
    int32_t v = th[root];
    for (int32_t k = 1; k < net->nnodes; ++k, v = th[v]) {
      int32_t flag = 0;
      net->rpi[v] = phase1_pi(net, v, &flag);
      set_infeas(net, v, flag);
      net->ninfeas += flag;
      ++visited;
    }
  } else if (is_slack(net->nodes[top].treearc)) {
    // A slack's potential does not depend on its flag (its direction stays):
    // only the flag changes.
    int32_t flag = 0;
    phase1_pi(net, top, &flag);
    net->ninfeas += flag - net->nodes[top].infeas;
    set_infeas(net, top, flag);
    ++visited;
  } else {
    int32_t v = top;
    for (int32_t k = 0; k <= net->rlink[top].ndesc; ++k, v = th[v]) {
      int32_t flag = 0;
      net->rpi[v] = phase1_pi(net, v, &flag);
      net->ninfeas += flag - net->nodes[v].infeas;
      set_infeas(net, v, flag);
      ++visited;
    }
  }
  detclock_charge(clock, visited + 1);
}

void net_ratio_test(const vntnet *net, int32_t entering, net_ratio *r, detclock *clock) {
  const netarc &e = net->arcs[entering];
  // Orientation: the flow of the entering arc increases (status 0, or a
  // free arc with d < 0) or decreases.
  const double d = run_reduced(net, entering);
  const bool increase = e.stat == NET_AT_LOWER || (e.stat == NET_FREE_ZERO && d < 0);
  r->losing_end = increase ? e.tail : e.head;
  r->gaining_end = increase ? e.head : e.tail;
  r->leaving = -1;
  r->side = 1;
  r->join = -1;
  r->flagged[0] = r->flagged[1] = -1;
  r->ngain = r->nlose = 0;
  r->leaving_pos = -1;
  // A free arc at zero can move to its bound in the priced direction.
  if (e.stat == NET_FREE_ZERO)
    r->step = increase ? e.ub : -e.lb;
  else
    r->step = e.ub - e.lb;
  if (e.tail == e.head) {
    detclock_charge(clock, 1);
    return;
  }
  const double lowlim = net->status == NET_PHASE1 ? -NET_TIE_EPS : -net->feastol;
  int32_t gv = r->gaining_end, lv = r->losing_end;
  const nettreelink *link = net->rlink;
  // The links of both current nodes stay at hand: a step loads only the
  // link of the node it moves to.
  nettreelink gl = link[gv], ll = link[lv];
  int32_t *gain = net->rcycle, *lose = net->rcycle + net->nnodes;
  uint64_t walked = 0;
  while (gv != lv) {
    // The node with fewer descendants cannot be an ancestor of the other.
    const bool move_gain = gl.ndesc < ll.ndesc;
    const int32_t v = move_gain ? gv : lv;
    const int32_t pos = move_gain ? r->ngain++ : r->nlose++;
    (move_gain ? gain : lose)[pos] = v;
    const double t = residual(net, v, move_gain);
    const bool admissible = move_gain ? t >= lowlim : t > lowlim;
    // Ties go to the arc met last on the cycle in the direction of the flow
    // change, starting from the apex: the gaining side (met last), there the
    // arc nearest the apex (found last going up), on the losing side the arc
    // nearest the entering arc (found first). The tree then stays strongly
    // feasible, which keeps runs of degenerate pivots short.
    const bool better = t < r->step - NET_TIE_EPS;
    if (admissible && (better || (move_gain && t <= r->step + NET_TIE_EPS))) {
      if (better) {
        r->step = t;
        r->flagged[0] = r->flagged[1] = -1;
      }
      r->leaving = v;
      r->leaving_pos = pos;
      r->side = move_gain ? -1 : 1;
    }
    if (net->rratio[v].infeas && t >= -FLAG_EPS && t < r->step + FLAG_EPS) r->flagged[move_gain ? 0 : 1] = v;
    if (move_gain) {
      gv = gl.parent;
      gl = link[gv];
    } else {
      lv = ll.parent;
      ll = link[lv];
    }
    ++walked;
  }
  r->join = gv;
  detclock_charge(clock, 2 * walked + 1);
}

void net_pivot(vntnet *net, int32_t entering, const net_ratio *r, double value, detclock *clock) {
  netarc &e = net->arcs[entering];
  netnode *nodes = net->nodes;
  // 1. An arc whose bounds have met is only marked fixed.
  if (e.ub <= e.lb + net->feastol) {
    e.stat = NET_FIXED;
    net_run_arc_status(net, entering);
    detclock_charge(clock, 1);
    return;
  }
  // 2. Flow change on the cycle.
  double step = r->step;
  if (std::fabs(step) < DEGENERATE_STEP) {
    step = 0.0;
  } else if (step > UNBOUNDED_STEP) {
    net->status = NET_UNBOUNDED;
    detclock_charge(clock, 1);
    return;
  }
  uint64_t work = 1;
  nettreelink *link = net->rlink;
  const int32_t *gain = net->rcycle, *lose = net->rcycle + net->nnodes;
  if (step != 0.0 && r->join >= 0) {
    netratio_node *rr = net->rratio;
    for (int32_t i = 0; i < r->nlose; ++i) rr[lose[i]].flow = nodes[lose[i]].treeflow -= step;
    for (int32_t i = 0; i < r->ngain; ++i) rr[gain[i]].flow = nodes[gain[i]].treeflow += step;
    work += uint64_t(r->nlose) + uint64_t(r->ngain);
  }
  const double d = run_reduced(net, entering);
  // 3. A bound flip.
  if (r->leaving < 0) {
    if (e.stat == NET_AT_LOWER)
      e.stat = NET_AT_UPPER;
    else if (e.stat == NET_AT_UPPER)
      e.stat = NET_AT_LOWER;
    else
      e.stat = d < 0 ? NET_AT_UPPER : NET_AT_LOWER;
    net_run_arc_status(net, entering);
    detclock_charge(clock, work);
    return;
  }
  // 4. The leaving arc goes to its status; the entering arc becomes basic.
  const int32_t L = r->leaving;
  const bool phase1 = net->status == NET_PHASE1;
  const int32_t larc = nodes[L].treearc;
  if (is_slack(larc)) {
    nodes[L].slackstat = NET_FIXED;
  } else {
    netarc &la = net->arcs[larc];
    const double f = la.tail == L ? nodes[L].treeflow : -nodes[L].treeflow;
    if (std::fabs(f - la.ub) <= net->feastol)
      la.stat = std::fabs(la.ub - la.lb) <= net->feastol ? NET_FIXED : NET_AT_UPPER;
    else
      la.stat = NET_AT_LOWER;
    net_run_arc_status(net, larc);
  }
  net->ninfeas -= nodes[L].infeas;
  double fe;
  if (e.stat == NET_AT_UPPER)
    fe = e.ub - step;
  else if (e.stat == NET_AT_LOWER)
    fe = e.lb + step;
  else
    fe = d < 0 ? step : -step;
  const int32_t q = r->side > 0 ? r->losing_end : r->gaining_end;  // end on the blocking side
  const int32_t p = r->side > 0 ? r->gaining_end : r->losing_end;
  if (e.head == q && e.tail != q) fe = -fe;
  e.stat = NET_ARC_BASIC;
  net_run_arc_status(net, entering);
  // 5. Re-hanging: the preorder and the descendant counts first, on the
  // old links.
  const int32_t S = link[L].ndesc + 1;
  const int32_t moved_last = rethread(net, q, L, p, &work);
  // The paths of the cycle above L and from p, as listed by the ratio test.
  const int32_t *lpath = r->side > 0 ? lose : gain, *ppath = r->side > 0 ? gain : lose;
  const int32_t nl = r->side > 0 ? r->nlose : r->ngain, np = r->side > 0 ? r->ngain : r->nlose;
  for (int32_t i = r->leaving_pos + 1; i < nl; ++i) link[lpath[i]].ndesc -= S;
  for (int32_t i = 0; i < np; ++i) link[ppath[i]].ndesc += S;
  work += uint64_t(nl - r->leaving_pos - 1) + uint64_t(np);
  // Reverse the path from q up to L.
  int32_t before = p, carc = entering, cflag = 0, cnd = S - 1;
  double cflow = fe;
  int32_t v = q;
  for (;;) {
    const int32_t oparent = nodes[v].parent, oarc = nodes[v].treearc, oflag = nodes[v].infeas;
    const int32_t ond = link[v].ndesc;
    const double oflow = nodes[v].treeflow;
    unlink_child(nodes, v);
    link_first_child(nodes, before, v);
    nodes[v].treearc = carc;
    nodes[v].infeas = cflag;
    nodes[v].treeflow = cflow;
    link[v] = {before, cnd};
    set_ratio_node(net, v);
    ++work;
    if (v == L) break;
    carc = oarc;
    cflag = oflag;
    cflow = -oflow;
    cnd = S - 2 - ond;
    before = v;
    v = oparent;
  }
  // 6. Potentials of the moved subtree: the stretch of S nodes from q.
  double *pi = net->rpi;
  const int32_t *th = net->thread;
  double delta;
  if (phase1) {
    int32_t flag = 0;
    delta = phase1_pi(net, q, &flag) - pi[q];
    net->ninfeas += flag - nodes[q].infeas;
    set_infeas(net, q, flag);
  } else {
    delta = r->side * value;
  }
  if (delta == 0.0) {
    work += uint64_t(S);
  } else if (2 * int64_t(S) <= net->nnodes) {
    shift_stretch(net, q, moved_last, S, delta);
    work += uint64_t(S);
  } else {
    // Only differences of potentials matter (reduced costs): when the moved
    // subtree is the larger part, the rest of the tree moves the other way.
    const int32_t rest = net->nnodes - S;
    shift_stretch(net, th[moved_last], net->rthread[q], rest, -delta);
    work += uint64_t(rest);
    // Keep the stored values near those measured from the root.
    const int32_t root = net->root;
    if (std::fabs(pi[root]) > POTENTIAL_DRIFT) {
      const double shift = pi[root];
      for (int32_t v = 0; v < net->nnodes; ++v) pi[v] -= shift;
      work += uint64_t(net->nnodes);
    }
  }
  detclock_charge(clock, work);
}

double net_node_pi(const vntnet *net, int32_t v) {
  return net->nodes[v].pi - (net->root >= 0 ? net->nodes[net->root].pi : 0.0);
}

int net_expand_tail(vntenv *env, vntnet *net) {
  if (net->ntail <= 0) return 0;
  const int64_t total = int64_t(net->nnodes) + net->ntail;
  if (int st = net_reserve(env, net, total, net->arccap)) return st;
  netnode *nodes = net->nodes;
  const bool tree = net_is_solved(net) && net->root >= 0;
  const int32_t held = net->nnodes;
  const int32_t *id = net->nodeid;
  // Held nodes move to their numbers, the last first (numbers are
  // increasing and never below the held index), and their links follow.
  if (id) {
    for (int32_t v = held - 1; v >= 0; --v)
      if (id[v] != v) nodes[id[v]] = nodes[v];
    auto to = [id](int32_t v) { return v < 0 ? v : id[v]; };
    for (int32_t v = 0; v < held; ++v) {
      netnode &n = nodes[id[v]];
      n.parent = to(n.parent);
      n.child = to(n.child);
      n.next = to(n.next);
      n.prev = to(n.prev);
      if (n.treearc < 0) n.treearc = ~id[~n.treearc];
    }
    for (int32_t a = 0; a < net->narcs; ++a) {
      net->arcs[a].head = id[net->arcs[a].head];
      net->arcs[a].tail = id[net->arcs[a].tail];
    }
    if (net->root >= 0) net->root = id[net->root];
  }
  const int32_t root = net->root;
  int32_t next_held = 0;
  const uint64_t moved = id ? uint64_t(net->narcs) + uint64_t(held) : 0;
  for (int64_t k = id ? 0 : held; k < total; ++k) {
    const int32_t v = int32_t(k);
    if (id ? (next_held < held && id[next_held] == v) : v < held) {
      ++next_held;
      continue;
    }
    net_init_node(net, &nodes[v], 0.0);
    if (!tree) continue;
    nodes[v].pi = nodes[root].pi;
    nodes[v].treearc = ~v;
    link_first_child(nodes, root, v);
    ++nodes[root].ndesc;
  }
  mem_free(&net->nodeid);
  net->nnodes = int32_t(total);
  net->ntail = 0;
  detclock_charge(env_clock(env), uint64_t(total) + moved + 1);
  return 0;
}
