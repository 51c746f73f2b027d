// MCF cut separation: node clustering and cut-sets of single nodes and
// cluster unions, aggregated into rows for the generator dispatch.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_hash.h"
#include "base/util_timer.h"
#include "cuts/cut_dispatch.h"
#include "cuts/cut_mcf.h"
#include "cuts/cut_part.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_select.h"
#include "cuts/cut_ws.h"
#include "mip/mip_state.h"
#include "problem/prob_query.h"
#include "simplex/spx_heap.h"
#include "vanto/vanto.h"

namespace {

constexpr int MCF_TYPE = 10;

// Negative work counts as zero, and the added 1 makes every call move the clock.
inline void charge(detclock *c, int64_t w) { detclock_charge(c, uint64_t(w > 0 ? w : 0) + 1); }

// The values of the row slacks follow the n structural values in x, so row r is found at n + r.
inline double slack_of(const sepworkspace *ws, int32_t r) { return ws->x[ws->n + r]; }

// Network orientation of the flow row of commodity k at node v.
inline double orient(const mcfnetwork *net, int32_t v, int32_t k) {
  const double s = net->nodeflowscales[v][k];
  // The stored scale leaves inversion out, so it is applied here. Summing these multiples puts all
  // flow rows of a commodity in the same direction.
  return net->nodeflowinverted[v][k] ? -s : s;
}

int32_t uf_find(int32_t *parent, int32_t v) {
  while (parent[v] != v) {
    // Path halving: each visited node is linked to its grandparent, which shortens later searches
    // without changing any root.
    parent[v] = parent[parent[v]];
    v = parent[v];
  }
  return v;
}

}  // namespace

// ---- clustering ---------------------------------------------------------------
int32_t cut_mcf_arc_pair_hash(const mcfnetwork *net, int32_t arc, int32_t nbuckets) {
  const int32_t s = net->arcsource[arc], t = net->arctarget[arc];
  const uint32_t hi = uint32_t(std::max(s, t)), lo = uint32_t(std::min(s, t));
  return int32_t((hi + lo * 65536u) % uint32_t(nbuckets));
}

// Has to ignore direction just like the hash, or parallel and opposite arcs would not be found as
// one pair.
bool cut_mcf_arc_pair_equal(const mcfnetwork *net, int32_t a, int32_t b) {
  const int32_t sa = net->arcsource[a], ta = net->arctarget[a], sb = net->arcsource[b], tb = net->arctarget[b];
  return std::min(sa, ta) == std::min(sb, tb) && std::max(sa, ta) == std::max(sb, tb);
}

namespace {

int32_t pair_hash(void *ctx, const void *key, int32_t nbuckets) {
  // The keys are arc numbers, not node pairs; the network passed as context supplies the ends.
  return cut_mcf_arc_pair_hash(static_cast<const mcfnetwork *>(ctx), static_cast<const hash_key *>(key)->ival,
                               nbuckets);
}
int pair_equal(void *ctx, const void *a, const void *b) {
  return cut_mcf_arc_pair_equal(static_cast<const mcfnetwork *>(ctx), static_cast<const hash_key *>(a)->ival,
                                static_cast<const hash_key *>(b)->ival);
}

}  // namespace

void cut_mcf_partition_free(mcfpartition **p) { mem_free(p); }

// Contracts arcs in the order of a score until nclusters groups are left, then numbers the groups.
// Arcs with little slack and large duals score low, and since the heap key is the negated score
// they get the high keys. The caller frees *out with cut_mcf_partition_free; it stays null on
// failure.
int cut_mcf_cluster_nodes(const sepworkspace *ws, const double *duals, const mcfnetwork *net, mcfpartition **out,
                          int32_t nclusters, detclock *clock) {
  *out = nullptr;
  const int32_t N = net->nnodes, A = net->narcs;
  // Five is the limit because clusterbegin is written up to index 5, one entry more than there are
  // clusters.
  if (nclusters < 1 || nclusters > 5 || N <= 0) return VNTERR_BAD_ARGUMENT;
  uint64_t total = 0;
  if (!mem_sum_sizes(&total, {{sizeof(mcfpartition), 1},
                              {sizeof(int32_t), uint64_t(N)},
                              {sizeof(int32_t), uint64_t(N)},
                              {sizeof(int32_t), uint64_t(N)}}))
    return VNTERR_NO_MEMORY;
  auto *block = static_cast<char *>(mem_calloc(1, size_t(total)));
  if (!block) return VNTERR_NO_MEMORY;
  auto *p = reinterpret_cast<mcfpartition *>(block);
  char *q = block + ((sizeof(mcfpartition) + 15) & ~size_t(15));
  const size_t step = (sizeof(int32_t) * size_t(N) + 15) & ~size_t(15);
  p->parent = reinterpret_cast<int32_t *>(q);
  p->nodecluster = reinterpret_cast<int32_t *>(q + step);
  p->clusternodes = reinterpret_cast<int32_t *>(q + 2 * step);
  for (int32_t v = 0; v < N; ++v) p->parent[v] = v;
  int st = 0;
  hashtable *ht = util_hash_create(const_cast<mcfnetwork *>(net), pair_hash, pair_equal, A > 0 ? A : 1, 0, &st);
  keyheap32 *heap = nullptr;
  // Keeps the addresses of the two pointers, not their values, so the heap that is created further
  // down is released too, whichever return is taken.
  struct guard {
    hashtable **ht;
    keyheap32 **heap;
    ~guard() {
      util_hash_free(ht);
      spx_keyheap_free(heap);
    }
  } g{&ht, &heap};
  if (st || !ht) {
    mem_free(&p);
    return st ? st : VNTERR_NO_MEMORY;
  }
  std::vector<double> score;
  std::vector<int32_t> reps;
  std::vector<uint8_t> supply;
  try {
    score.assign(size_t(A > 0 ? A : 1), 1e75);
    supply.assign(size_t(N), 0);
  } catch (...) {
    mem_free(&p);
    return VNTERR_NO_MEMORY;
  }
  for (int32_t e = 0; e < A; ++e) {
    const int32_t r = net->arccaprow[e];
    double sc = 1e20;
    if (r >= 0) {
      const double big = net->arcmaxcoef[e] > 0 ? net->arcmaxcoef[e] : 1.0;
      double L = std::fabs(net->arccapscale[e]) / big;
      if (!(L > 0)) L = 1.0;
      // Scaled slack minus scaled dual. With slack 3, dual 2, scale 0.5 and largest coefficient 1,
      // L is 0.5 and the score is 1.5 - 4 = -2.5. Arcs without a capacity row keep 1e20.
      sc = std::max(slack_of(ws, r), 0.0) * L - std::fabs(duals[r]) / L;
    }
    // The table maps a node pair to a position in reps. The first arc of a pair represents it, and
    // the lowest score among its parallel arcs counts, so one tight arc is enough to mark the
    // pair.
    const int32_t idx = util_hash_find_int(ht, e);
    if (idx < 0) {
      score[size_t(e)] = sc;
      if ((st = util_hash_insert_int(ht, e, int32_t(reps.size())))) {
        mem_free(&p);
        return st;
      }
      reps.push_back(e);
    } else {
      double &rs = score[size_t(reps[size_t(idx)])];
      rs = std::min(rs, sc);
    }
  }
  // Starting at -1 and 1 keeps the shifts below away from zero even when all scores are small.
  // Both bounds must be final before any score is shifted.
  double f = -1.0, gg = 1.0;
  for (int32_t e : reps) {
    f = std::min(f, score[size_t(e)]);
    gg = std::max(gg, score[size_t(e)]);
  }
  for (int32_t v = 0; v < N; ++v)
    for (int32_t k = 0; k < net->ncommodities && !supply[size_t(v)]; ++k) {
      const int32_t r = net->nodeflowrows[v][k];
      // A node counts as supply if at least one of its flow rows has a nonzero right-hand side,
      // whatever the sign.
      if (r >= 0 && std::fabs(ws->rhs[r]) > 1e-10) supply[size_t(v)] = 1;
    }
  auto is_supply = [&](int32_t v) { return v >= 0 && supply[size_t(v)]; };
  for (int32_t e : reps) {
    double &K = score[size_t(e)];
    const bool sup = is_supply(net->arcsource[e]) || is_supply(net->arctarget[e]);
    if (sup) {
      // Splits the scores into bands. Pairs at a supply node with a score of at most 0 drop below
      // all others: with f = -3, a score of -2 becomes -14. Nonnegative scores away from supply
      // nodes rise above all others in the same way.
      if (K <= 0) K += 4 * f;
    } else if (K >= 0) {
      K += 4 * gg;
    }
  }
  heap = spx_keyheap_create(A > 0 ? A : 1, &st);
  if (st || !heap) {
    mem_free(&p);
    return st ? st : VNTERR_NO_MEMORY;
  }
  for (int32_t e : reps)
    if ((st = spx_keyheap_insert(heap, e, -score[size_t(e)]))) {
      mem_free(&p);
      return st;
    }
  int32_t groups = N;
  while (heap->size > 0 && groups > nclusters) {
    const int32_t e = heap->heap[0];
    spx_keyheap_remove(heap, e, 1e75);
    const int32_t s = net->arcsource[e], t = net->arctarget[e];
    // An arc that leaves the network has no second node to merge with.
    if (s < 0 || t < 0) continue;
    const int32_t rs = uf_find(p->parent, s), rt = uf_find(p->parent, t);
    if (rs == rt) continue;
    // The smaller number always becomes the root. The fallback loop and the numbering below both
    // depend on this.
    if (rs < rt)
      p->parent[rt] = rs;
    else
      p->parent[rs] = rt;
    --groups;
  }
  // The arcs may run out first when the network has several separate pieces. The remaining groups
  // are then joined to the group of node 0, whose root is 0 because no smaller number exists.
  for (int32_t v = 1; v < N && groups > nclusters; ++v) {
    const int32_t r = uf_find(p->parent, v);
    if (r != 0) {
      p->parent[r] = 0;
      --groups;
    }
  }
  int32_t nc = 0;
  for (int32_t v = 0; v < N; ++v) {
    const int32_t r = uf_find(p->parent, v);
    // The root is the smallest member of its group, so it has its number before any other member
    // asks for it. Roots 0, 0, 2, 0, 2 give clusters 0, 0, 1, 0, 1.
    p->nodecluster[v] = r == v ? nc++ : p->nodecluster[r];
  }
  p->nclusters = nc;
  for (int32_t c = 0; c <= 5; ++c) p->clusterbegin[c] = 0;
  for (int32_t v = 0; v < N; ++v) ++p->clusterbegin[p->nodecluster[v] + 1];
  // Running sums turn sizes into offsets. For the clusters 0, 0, 1, 0, 1 the offsets are 0, 3, 5,
  // and clusternodes becomes 0, 1, 3, 2, 4.
  for (int32_t c = 0; c < nc; ++c) p->clusterbegin[c + 1] += p->clusterbegin[c];
  int32_t fillpos[6];
  for (int32_t c = 0; c < nc; ++c) fillpos[c] = p->clusterbegin[c];
  for (int32_t v = 0; v < N; ++v) p->clusternodes[fillpos[p->nodecluster[v]]++] = v;
  charge(clock, 6 * int64_t(A) + 6 * int64_t(N) + int64_t(N) * net->ncommodities);
  *out = p;
  return 0;
}

// ---- separation -----------------------------------------------------------------
namespace {

// Shared by all networks of one separation call. The destructor releases the cut part and the
// aggregate row, so the early returns of cut_sep_mcf need no cleanup of their own.
struct mcfsepdata {
  vntenv *env;
  mipstate *state;
  sepworkspace *ws;
  cutpoolpart *part = nullptr;
  int32_t thread;
  std::vector<double> duals;
  cutrow *aggregate = nullptr;
  ~mcfsepdata() {
    cut_pool_part_free(&part);
    cut_row_free(&aggregate);
  }
};

// Non-continuous rounding function of the capacity-row share test.
double share_F(double y, double f, bool continuous) {
  // A continuous coefficient contributes only when negative: with f = 0.4, y = -0.3 gives -0.5 and
  // y = 0.3 gives 0. The caller must keep f below 1.
  if (continuous) return std::min(y, 0.0) / (1 - f);
  const double fl = std::floor(y);
  // Mixed integer rounding of an integer column's coefficient: y = 2.7 with f = 0.4 gives 2 + 0.3
  // / 0.6 = 2.5, while y = 2.3 gives 2.
  return fl + std::max(0.0, y - fl - f) / (1 - f);
}

double frac(double v) { return v - std::floor(v); }

// Clears row and adds every listed model row whose multiplier exceeds
// 1e-10 in magnitude, times that multiplier.
void load_aggregation(const sepworkspace *ws, const double *mult, const std::vector<int32_t> &rows, cutrow *row,
                      detclock *clock) {
  cut_row_clear(row, clock);
  for (int32_t r : rows)
    if (std::fabs(mult[r]) > 1e-10) cut_row_add_ws_row(row, ws, r, clock, mult[r]);
}

// Tries cut-sets of one network: single nodes if part is null, else unions of clusters. For each
// it adds up tight capacity and flow rows and passes the sum to the cut generators. counter rises
// with the cuts found; a reached limit ends the search with status 0.
int separate_network(mcfsepdata &sd, const mcfnetwork *net, const mcfpartition *part, uint64_t ticklimit,
                     int32_t cutlimit, int32_t *counter) {
  vntenv *env = sd.env;
  sepworkspace *ws = sd.ws;
  detclock *clock = env_clock(env);
  const int32_t n = ws->n, N = net->nnodes, K = net->ncommodities, NA = net->narcs;
  const double eprhs = env->gen->EPRHS;
  const int level = sd.state ? sd.state->cutsw[CUTSW_MCF] : 0;
  const uint32_t bits = (param_get_intval(env, PRM_CUT_GENERATORS) >= 2 || level != 0) ? 107u : 8u;
  // Cut-sets with more crossing arcs than a tenth of the columns plus 100 are skipped; for 2000
  // columns the bound is 300.
  const int64_t Alim = int64_t(std::floor(0.1 * n + 100));
  const bool directed = net->modeltype != 2;
  // Row multipliers, zero between cut-sets. The list used names the rows to reset, which avoids
  // clearing the whole array each time.
  std::vector<double> mult(size_t(ws->nmodel), 0.0), P(size_t(K), 0.0), acap(size_t(K), 0.0);
  std::vector<int32_t> used, cutarcs;
  std::vector<uint8_t> inset(size_t(N), 0);
  std::vector<int32_t> grp;
  const int32_t nsets = part ? (int32_t(1) << part->nclusters) - 1 : N;
  int64_t work = 0;
  // With a partition X is a bit mask over clusters, so X = 5 takes clusters 0 and 2, and five
  // clusters give 31 masks. Without one X is simply the node.
  for (int32_t X = part ? 1 : 0; X < (part ? nsets + 1 : N); ++X) {
    if (*counter >= cutlimit || clock->count > ticklimit) break;
    int32_t setsize = 0;
    if (part) {
      for (int32_t v = 0; v < N; ++v) {
        inset[size_t(v)] = (X >> part->nodecluster[v]) & 1;
        setsize += inset[size_t(v)];
      }
      // Connected on both sides: groups of clusters joined by arcs that lie
      // wholly inside or wholly outside the set.
      const int32_t C = part->nclusters;
      grp.resize(size_t(C));
      for (int32_t c = 0; c < C; ++c) grp[size_t(c)] = c;
      int32_t ngroups = C;
      for (int32_t e = 0; e < NA && ngroups > 2; ++e) {
        const int32_t s = net->arcsource[e], t = net->arctarget[e];
        // Only arcs with both ends on the same side may join clusters, so a group never spans the
        // set and its complement.
        if (s < 0 || t < 0 || inset[size_t(s)] != inset[size_t(t)]) continue;
        const int32_t a = uf_find(grp.data(), part->nodecluster[s]), b = uf_find(grp.data(), part->nodecluster[t]);
        if (a == b) continue;
        grp[size_t(std::max(a, b))] = std::min(a, b);
        --ngroups;
      }
      work += NA + N;
      // For a proper subset two groups are the minimum, one on each side. More than two mean that
      // the set or its complement falls apart.
      if (ngroups != 2) continue;
      // A single node, or all nodes but one, repeats a cut-set that the run without a partition
      // has already covered.
      if (setsize == 1 || setsize == N - 1) continue;
    } else {
      std::fill(inset.begin(), inset.end(), 0);
      inset[size_t(X)] = 1;
      setsize = 1;
    }
    // The second pass swaps the sides of a directed network, since the arcs entering the set and
    // those entering its complement give different rows.
    for (int pass = 0; pass < (directed ? 2 : 1); ++pass) {
      if (int st = env_abort_to_mip_status(env_check_abort(env))) return st;
      if (clock->count > ticklimit) return 0;
      auto onside = [&](int32_t v) { return v >= 0 && (inset[size_t(v)] != 0) == (pass == 0); };
      if (!part) {
        int64_t deg = int64_t(net->inarcs[X]) + net->outarcs[X];
        // In the second pass the side is every node but X, so arcs with an end outside the network
        // can cross as well. The sum may count an arc twice, but it is never below the number of
        // crossing arcs.
        if (pass == 1) deg += int64_t(net->inarcs[-1]) + net->outarcs[-1];
        if (deg > Alim) continue;
      }
      bool any = false;
      for (int32_t k = 0; k < K; ++k) {
        double s = 0.0;
        for (int32_t v = 0; v < N; ++v) {
          const int32_t r = net->nodeflowrows[v][k];
          if (r >= 0 && onside(v)) s += orient(net, v, k) * ws->rhs[r];
        }
        P[size_t(k)] = s;
        // A directed side is only of use with a negative total, the case that is paired with
        // entering arcs below. An undirected one needs just a nonzero total.
        if (directed ? s < -1e-10 : std::fabs(s) > 1e-10) any = true;
      }
      work += int64_t(N) * K;
      if (!any) continue;
      // Arcs crossing the set.
      int64_t c = 0;
      cutarcs.clear();
      for (int32_t e = 0; e < NA; ++e) {
        const bool si = onside(net->arcsource[e]), ti = onside(net->arctarget[e]);
        if (si == ti) continue;
        // Counted before the filters, so the size test below sees all crossing arcs and not just
        // the tight ones.
        ++c;
        if (directed && !(ti && !si)) continue;
        const int32_t r = net->arccaprow[e];
        if (r < 0) continue;
        const double sl = slack_of(ws, r);
        // Arcs to the outside must be tight within the tolerance. Inner arcs may have slack up to
        // a tenth of their largest coefficient: slack 3 with coefficient 50 gives 0.06 and stays.
        if (net->arcsource[e] < 0 || net->arctarget[e] < 0) {
          if (sl > eprhs) continue;
        } else if (sl / (net->arcmaxcoef[e] > 0 ? net->arcmaxcoef[e] : 1.0) > 0.1) {
          continue;
        }
        cutarcs.push_back(e);
      }
      work += NA;
      if (c > Alim || cutarcs.empty()) continue;
      std::fill(acap.begin(), acap.end(), 0.0);
      used.clear();
      for (int32_t e : cutarcs) {
        const int32_t r = net->arccaprow[e];
        // Several arcs may share one capacity row; the zero test enters it in used only once, so
        // it is also added only once.
        if (mult[size_t(r)] == 0.0) used.push_back(r);
        mult[size_t(r)] = net->arccapscale[e];
        for (int64_t p = ws->rbeg[r]; p < ws->rend[r]; ++p) {
          const int32_t j = ws->rind[p];
          if (j >= n || net->colcommodity[j] < 0) continue;
          // The scaled size of the commodity's capacity coefficient. The flow rows get it as their
          // weight, so that the flow columns can cancel in the sum.
          acap[size_t(net->colcommodity[j])] = std::fabs(net->arccapscale[e] * ws->rval[p]);
        }
        work += ws->rend[r] - ws->rbeg[r];
      }
      bool taken = false;
      for (int32_t k = 0; k < K; ++k) {
        if (acap[size_t(k)] == 0.0) continue;
        bool other;
        if (directed) {
          if (!(P[size_t(k)] < -1e-10)) continue;
          other = false;
        } else {
          if (!(std::fabs(P[size_t(k)]) >= 1e-10)) continue;
          // Undirected networks take the flow rows from the side with the negative total: a
          // positive P selects the nodes off the side, a negative one those on it.
          other = P[size_t(k)] > 0;
        }
        for (int32_t v = 0; v < N; ++v) {
          const int32_t r = net->nodeflowrows[v][k];
          if (r < 0 || onside(v) == other) continue;
          // A row with slack would weaken the sum by that slack, so only tight flow rows are used.
          if (!(slack_of(ws, r) < eprhs)) continue;
          if (mult[size_t(r)] == 0.0) used.push_back(r);
          mult[size_t(r)] = acap[size_t(k)] * orient(net, v, k);
          taken = true;
        }
      }
      work += int64_t(N) * K;
      if (taken) {
        load_aggregation(ws, mult.data(), used, sd.aggregate, clock);
        // The generator call reports cuts through counter, so comparing it with this value tells
        // whether one was found.
        const int32_t before = *counter;
        double delta = 0.0;
        int st = cut_kit_best_cut_to_part(env, sd.state, ws, sd.part, sd.aggregate, 0, 0.5, CUT_KIT_TOL_DEFAULT, ws->x,
                                          ws->lb, ws->ub, ws->dj, ws->cstat, bits, MCF_TYPE, nullptr, &delta, nullptr,
                                          counter, nullptr);
        if (st) return st;
        if (*counter == before) {
          // Drop the capacity rows whose share would be violated and try
          // once more.
          cutrow *agg = sd.aggregate;
          if (!(delta > 0)) {
            delta = 0.0;
            for (int32_t q = 0; q < agg->len; ++q) {
              const int32_t j = agg->index[q];
              if (ws->ctype[j] == 'C') continue;
              const double a = std::fabs(agg->value[q]);
              if (!(a > 1e-10)) continue;
              // Tests the coefficient as a divisor. With right-hand side 7, the coefficient 4
              // gives 1.75 and the fraction 0.75 is accepted, while 7 gives a fraction of 0 and is
              // refused. The largest accepted one wins.
              const double fr = frac(agg->rhs / a);
              if (fr >= 0.05 && fr <= 0.999) delta = std::max(delta, a);
            }
          }
          if (delta > 0) {
            const double f = frac(agg->rhs / delta);
            // This range also keeps 1 - f positive for share_F.
            if (f >= 0.05 && f <= 0.999) {
              double removed = 0.0;
              for (int32_t e : cutarcs) {
                const int32_t r = net->arccaprow[e];
                const double m = mult[size_t(r)];
                if (m == 0.0) continue;
                const double t = m / delta;
                // dv estimates the violation gained by dropping the row. Take the row x - 20y <= 0
                // with x a flow column, y integer, m = 1, delta = 20 and f = 0.5, which gives dv =
                // y - 0.1x. At x = 10, y = 0.5 it is -0.5 and the row stays; at x = 0, y = 0.05 it
                // is 0.05 and the row goes.
                double dv = t * ws->rhs[r];
                for (int64_t p = ws->rbeg[r]; p < ws->rend[r]; ++p) {
                  const int32_t j = ws->rind[p];
                  if (j >= n) continue;
                  const bool cont = ws->ctype[j] == 'C';
                  const double a = ws->rval[p];
                  if (net->colcommodity[j] < 0)
                    dv -= share_F(t * a, f, cont) * ws->x[j];
                  else
                    dv += share_F(-t * a, f, cont) * ws->x[j];
                }
                work += ws->rend[r] - ws->rbeg[r];
                if (dv > 1e-10) {
                  cut_row_add_ws_row(agg, ws, r, clock, -m);
                  // Marks the row as removed. Another cut arc with the same capacity row then
                  // skips it instead of subtracting it a second time.
                  mult[size_t(r)] = 0.0;
                  removed += dv;
                }
              }
              // Without a removed row the aggregate is unchanged, and a second call would only
              // repeat the first.
              if (removed > 0) {
                st = cut_kit_best_cut_to_part(env, sd.state, ws, sd.part, agg, 0, 0.5, CUT_KIT_TOL_DEFAULT, ws->x,
                                              ws->lb, ws->ub, ws->dj, ws->cstat, bits, MCF_TYPE, nullptr, nullptr,
                                              nullptr, counter, nullptr);
                if (st) return st;
              }
            }
          }
        }
      }
      // Restores the all-zero state that the next cut-set relies on when it fills used.
      for (int32_t r : used) mult[size_t(r)] = 0.0;
      used.clear();
    }
  }
  charge(clock, work);
  return 0;
}

}  // namespace

// Finds or reuses the networks of the solver state, separates each of them into a private part,
// and moves the selected cuts to the pool. Missing input or a cap below 1 means success with
// nothing added.
int cut_sep_mcf(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  sepworkspace *ws = c.ws;
  if (!ws || !ws->rbeg || !ws->x || !c.pool || !c.state || cap < 1 || nzcap < 1) return 0;
  vntenv *env = c.env;
  detclock *clock = env_clock(env);
  const int32_t n = ws->n, m = ws->nmodel < ws->m ? ws->nmodel : ws->m;
  if (n > 200000) return 0;
  const mcfnetworklist *list = mip_state_mcf_networks(c.state);
  // An empty list records that detection has already run without result, so it isn't repeated. A
  // null list means it still has to run.
  if (list && list->count == 0) return 0;
  // The small constant avoids a division by zero; with columns but no rows the ratio becomes huge
  // and the call ends here.
  const double ratio = double(n) / (double(m) + 1e-10);
  if (ratio < 0 || ratio > 1000) return 0;
  struct timing {
    vntenv *env;
    double t0;
    // Runs on every return from here on, so detection and failed calls count towards the time,
    // while the quick exits above don't.
    ~timing() { cut_mcf_note_separation(env, util_time(env) - t0); }
  } timer{env, util_time(env)};
  if (!list) {
    if (int st = cut_mcf_detect(env, ws, c.nodelp, c.state, int(param_get_intval(env, VNT_PARAM_MCFCUTS)))) return st;
    // Detection leaves its result in the state's slot, so the list has to be read again.
    list = mip_state_mcf_networks(c.state);
    if (!list || list->count == 0) return 0;
  }
  mcfsepdata sd;
  sd.env = env;
  sd.state = c.state;
  sd.ws = ws;
  sd.thread = c.thread;
  try {
    sd.duals.assign(size_t(m > 0 ? m : 1), 0.0);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  if (cut_pool_part_create(env, 1000, 10000, -2, &sd.part) || cut_row_create(&sd.aggregate, ws->n, ws->m, clock))
    return VNTERR_NO_MEMORY;
  if (c.nodelp && m > 0) {
    const int st = prob_get_solution(env, c.nodelp, nullptr, nullptr, nullptr, sd.duals.data(), nullptr, nullptr, 0,
                                     m - 1, 0, -1);
    if (st == VNTERR_NULL_POINTER || st == VNTERR_NO_SOLN)
      std::fill(sd.duals.begin(), sd.duals.end(), 0.0);
    else if (st)
      return st;
  }
  // An absolute clock value: the present count plus a fixed allowance and a tenth of the LP ticks.
  const uint64_t ticklimit = clock->count + uint64_t(1e8) + uint64_t(0.1 * double(c.state->lpticks));
  // Collects up to twice cap, so that the selection has a choice. The largest cap that is doubled,
  // 1073741823, gives 2147483646 and still fits; larger ones are set to the int32_t maximum.
  const int32_t cutlimit = cap > 1073741823 ? 2147483647 : 2 * cap;
  int32_t counter = 0;
  int st = 0;
  try {
    for (int32_t i = 0; i < list->count && !st; ++i) {
      if (counter >= cutlimit || clock->count > ticklimit) break;
      const mcfnetwork *net = list->networks[i];
      if ((st = separate_network(sd, net, nullptr, ticklimit, cutlimit, &counter))) break;
      if (clock->count > ticklimit) break;
      // Networks of up to three nodes are left to the single-node run, whose sets and complements
      // already cover all their splits.
      if (net->nnodes > 3) {
        mcfpartition *p = nullptr;
        if ((st = cut_mcf_cluster_nodes(ws, sd.duals.data(), net, &p, 5, clock))) break;
        st = separate_network(sd, net, p, ticklimit, cutlimit, &counter);
        cut_mcf_partition_free(&p);
      }
    }
  } catch (const std::bad_alloc &) {
    st = VNTERR_NO_MEMORY;
  }
  if (st) return st;
  if (cut_pool_part_active_count(sd.part) == 0) return 0;
  cutselectlimits lim{0.001, 0.001, 0.1, cap, nzcap, 2100000000};
  // The real limits cap and nzcap apply here, before the cuts are copied from the part into the
  // pool.
  if ((st = cut_pool_part_select(env, sd.part, ws->x, ws->lb, ws->ub, nullptr, &lim, ws->n, clock))) return st;
  return cut_pool_add_from_part(c.pool, c.thread, sd.part, added, addednz, clock);
}
