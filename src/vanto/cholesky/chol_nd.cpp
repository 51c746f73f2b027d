// Nested dissection ordering: the ordering driver, connected components,
// and the multilevel vertex separator.
//
// The dissection only decides which vertices are separator vertices: every
// vertex that lies in a separator at any depth gets constraint level 1, the
// others level 0, and the constrained minimum-fill ordering eliminates all
// non-separator vertices first. A separator is found on a hierarchy of
// coarsened graphs (random heavy-free matchings), starting with every
// coarsest vertex in the separator and refining level by level with
// Fiduccia-Mattheyses passes that move separator vertices to a side and
// pull that vertex's neighbours on the other side into the separator.
#include "cholesky/chol_nd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "cholesky/chol_order.h"

// The floor of 100 governs up to n = 3231. From n = 3232 on n / 32 takes over, so n = 6400 gives
// 200. A graph with fewer than 100 vertices is therefore never dissected.
int32_t chol_nd_stop_size(int32_t n) { return std::max<int32_t>(100, n / 32); }

// The ratio rewards a light separator between two heavy sides: weights 10, 10 and 4 give 4 / 100 =
// 0.04. With sides 10 and 60 the imbalance is 6 and the penalty of 6e10 outweighs the ratio, yet
// stays far below the 1e74 of an empty side, so a lopsided split still beats none.
double chol_nd_objective(int64_t w0, int64_t w1, int64_t s) {
  if (w0 <= 0 || w1 <= 0) return 1e74;
  const double a = double(w0), b = double(w1);
  double v = double(s) / (a * b);
  const double r = std::max(a / b, b / a);
  if (r > 5.0) v += 1e10 * r;
  return v;
}

// A breadth-first search uses buf as its queue, so when it ends buf holds the components one
// behind the other. The caller's slot arrays must have room for one entry per component; the first
// component reuses the slot of the part itself.
void chol_split_components(vntenv *env, int32_t *start, int32_t *size, int32_t *ncomp, const int32_t *count,
                           int32_t *const *list, int32_t *perm, int32_t *mark, int32_t *buf) {
  const int32_t s0 = start[0], P = size[0];
  int32_t *part = perm + s0;
  // The mark means "in this part and not yet reached". Edges to vertices outside the part are thus
  // ignored, and clearing it on queueing lets a vertex enter buf once and leaves mark zero at the
  // end.
  for (int32_t i = 0; i < P; ++i) mark[part[i]] = 1;
  uint64_t ticks = uint64_t(P);
  int32_t k = 0, got = 0;
  std::vector<int32_t> sizes;
  for (int32_t i = 0; i < P; ++i) {
    const int32_t r = part[i];
    if (!mark[r]) continue;
    mark[r] = 0;
    const int32_t first = got;
    buf[got++] = r;
    for (int32_t h = first; h < got; ++h) {
      const int32_t v = buf[h];
      for (int32_t e = 0; e < count[v]; ++e) {
        const int32_t u = list[v][e];
        if (mark[u]) {
          mark[u] = 0;
          buf[got++] = u;
        }
      }
      ticks += uint64_t(count[v]);
    }
    sizes.push_back(got - first);
    ++k;
  }
  *ncomp = k;
  // A connected part keeps its present order, and the breadth-first order in buf is dropped. An
  // empty part yields k = 0 and also leaves its slot untouched.
  if (k >= 2) {
    std::memcpy(part, buf, size_t(P) * sizeof(int32_t));
    int32_t at = s0;
    for (int32_t c = 0; c < k; ++c) {
      start[c] = at;
      size[c] = sizes[size_t(c)];
      at += sizes[size_t(c)];
    }
  }
  env_charge(env, ticks);
}

// ---- refinement workspace ----

int chol_nd_refine_alloc(ndrefine *ws, int32_t nvert, int64_t f) {
  *ws = ndrefine{};
  ws->f = f;
  ws->cap = nvert;
  const size_t nv = size_t(std::max(nvert, 1));
  bool ok = true;
  for (int s = 0; s < 2; ++s) {
    // A cost is the weight pulled in minus the vertex's own weight. With positive weights summing
    // to at most f it lies in -f .. f-1, so cost + f indexes 2f heads.
    ws->head[s] = static_cast<int32_t *>(mem_alloc(size_t(2 * std::max<int64_t>(f, 1)) * sizeof(int32_t)));
    ws->cost[s] = static_cast<int32_t *>(mem_alloc(nv * sizeof(int32_t)));
    ws->next[s] = static_cast<int32_t *>(mem_alloc(nv * sizeof(int32_t)));
    ws->prev[s] = static_cast<int32_t *>(mem_alloc(nv * sizeof(int32_t)));
    ws->inbucket[s] = static_cast<char *>(mem_calloc(nv, 1));
    ok = ok && ws->head[s] && ws->cost[s] && ws->next[s] && ws->prev[s] && ws->inbucket[s];
    if (ws->head[s]) std::fill(ws->head[s], ws->head[s] + 2 * std::max<int64_t>(f, 1), -1);
    // The value 2f is one past the last bucket and means that the side has none filled.
    ws->low[s] = 2 * f;
  }
  ws->moved = static_cast<char *>(mem_calloc(nv, 1));
  ws->movelog = static_cast<int32_t *>(mem_alloc(nv * sizeof(int32_t)));
  ws->moveside = static_cast<int32_t *>(mem_alloc(nv * sizeof(int32_t)));
  ws->pulledend = static_cast<int32_t *>(mem_alloc(nv * sizeof(int32_t)));
  ws->pulled = static_cast<int32_t *>(mem_alloc(nv * sizeof(int32_t)));
  ws->pulledside = static_cast<int32_t *>(mem_alloc(nv * sizeof(int32_t)));
  ok = ok && ws->moved && ws->movelog && ws->moveside && ws->pulledend && ws->pulled && ws->pulledside;
  // A partly built workspace is released here, so callers free it only after a successful return.
  if (!ok) {
    chol_nd_refine_free(ws);
    return VNTERR_NO_MEMORY;
  }
  return 0;
}

void chol_nd_refine_free(ndrefine *ws) {
  for (int s = 0; s < 2; ++s) {
    mem_free(&ws->head[s]);
    mem_free(&ws->cost[s]);
    mem_free(&ws->next[s]);
    mem_free(&ws->prev[s]);
    mem_free(&ws->inbucket[s]);
  }
  mem_free(&ws->moved);
  mem_free(&ws->movelog);
  mem_free(&ws->moveside);
  mem_free(&ws->pulledend);
  mem_free(&ws->pulled);
  mem_free(&ws->pulledside);
}

namespace {

// Puts v at the front of its list, so among equal costs the vertex put last is tried first. With f
// = 100 a cost of -1 lands in bucket 99. The cost must not change while v is linked, because
// bucket_take finds the bucket from it again.
void bucket_put(ndrefine *ws, int s, int32_t v) {
  const int64_t key = int64_t(ws->cost[s][v]) + ws->f;
  ws->prev[s][v] = -1;
  ws->next[s][v] = ws->head[s][key];
  if (ws->head[s][key] >= 0) ws->prev[s][ws->head[s][key]] = v;
  ws->head[s][key] = v;
  ws->inbucket[s][v] = 1;
  if (key < ws->low[s]) ws->low[s] = key;
}

// Does nothing for a vertex that is not linked, so callers need not check. The low mark stays
// where it is even when the bucket empties; bucket_lowest moves it up later.
void bucket_take(ndrefine *ws, int s, int32_t v) {
  if (!ws->inbucket[s][v]) return;
  const int64_t key = int64_t(ws->cost[s][v]) + ws->f;
  if (ws->prev[s][v] >= 0) {
    ws->next[s][ws->prev[s][v]] = ws->next[s][v];
  } else {
    ws->head[s][key] = ws->next[s][v];
  }
  if (ws->next[s][v] >= 0) ws->prev[s][ws->next[s][v]] = ws->prev[s][v];
  ws->inbucket[s][v] = 0;
}

// Lowest non-empty bucket of side s, -1 when there is none.
int32_t bucket_lowest(ndrefine *ws, int s) {
  // The low mark only climbs here and drops in bucket_put, so empty buckets are skipped once
  // rather than searched again on each call.
  const int64_t top = 2 * ws->f;
  while (ws->low[s] < top && ws->head[s][ws->low[s]] < 0) ++ws->low[s];
  return ws->low[s] < top ? ws->head[s][ws->low[s]] : -1;
}

}  // namespace

// The labelling must have no edge between sides 0 and 1, and the bucket heads must be empty on
// entry. The pass goes on moving vertices when the objective gets worse, which lets it climb out
// of a local minimum; the logs of moves and pulled vertices then allow a return to the best point.
// No vertex moves twice or is pulled twice in a pass, so logs of nv entries suffice.
double chol_nd_fm_pass(vntenv *env, int32_t nv, int64_t f, int32_t *const *list, const int32_t *count,
                       const int32_t *weight, int32_t *label, ndrefine *ws, int64_t weights[3], uint64_t *seed) {
  int64_t W[3] = {0, 0, 0};
  uint64_t ticks = 0;
  ws->nmoves = 0;
  ws->low[0] = ws->low[1] = 2 * f;
  if (nv <= 0) {
    weights[0] = weights[1] = weights[2] = 0;
    return 1e74;
  }
  // A random starting vertex changes the order in which vertices enter the buckets, and so how
  // ties between equal costs fall. The draw can equal nv, which the modulo below turns into a
  // start at 0.
  const int32_t x = int32_t(util_rand15(seed) % (nv + 1));
  for (int32_t k = 0; k < nv; ++k) {
    const int32_t v = (x + k) % nv;
    ws->moved[v] = 0;
    ws->inbucket[0][v] = ws->inbucket[1][v] = 0;
    W[label[v]] += weight[v];
    if (label[v] == 2) {
      // The neighbours' weights by side, summed in two registers without a
      // branch (an indexed sum in memory waits on the store of the step
      // before).
      int64_t N0 = 0, N1 = 0;
      const int32_t *const adj = list[v];
      for (int32_t e = 0; e < count[v]; ++e) {
        const int32_t l = label[adj[e]];
        const int64_t w = weight[adj[e]];
        N0 += w * int64_t(l == 0);
        N1 += w * int64_t(l == 1);
      }
      ticks += uint64_t(count[v]);
      // Moving v to side 0 pulls its side 1 neighbours into the separator and takes v out, so the
      // separator grows by N1 - weight[v]. A vertex of weight 1 with three unit neighbours on side
      // 1 costs 2; one with none costs -1.
      ws->cost[0][v] = int32_t(N1 - weight[v]);
      ws->cost[1][v] = int32_t(N0 - weight[v]);
      bucket_put(ws, 0, v);
      bucket_put(ws, 1, v);
    } else {
      ws->cost[0][v] = ws->cost[1][v] = 0;
    }
  }
  // The starting labelling counts as the first best, so the result is never worse than what came
  // in.
  double best = chol_nd_objective(W[0], W[1], W[2]);
  int64_t bestW[3] = {W[0], W[1], W[2]};
  int32_t bestmoves = 0, npulled = 0, sincebest = 0;
  for (;;) {
    int32_t cand[2] = {bucket_lowest(ws, 0), bucket_lowest(ws, 1)};
    if (cand[0] < 0 && cand[1] < 0) break;
    // 1e75 lies above every value a real candidate can get, so a side without a candidate loses to
    // one that has one.
    double value[2] = {1e75, 1e75};
    for (int s = 0; s < 2; ++s) {
      if (cand[s] < 0) continue;
      const int64_t c = ws->cost[s][cand[s]], w = weight[cand[s]];
      int64_t nw[2];
      nw[s] = W[s] + w;
      // The pulled weight is c + w, since c already has w subtracted. From weights 10, 12 and 5,
      // moving w = 1 to side 0 at c = 2 gives 11, 9 and 7; the total stays 27.
      nw[1 - s] = W[1 - s] - c - w;
      value[s] = (nw[0] == 0 || nw[1] == 0) ? 1e74 : chol_nd_objective(nw[0], nw[1], W[2] + c);
    }
    // Equal values go to side 1.
    const int s = value[0] < value[1] ? 0 : 1, o = 1 - s;
    const int32_t v = cand[s];
    const int64_t c = ws->cost[s][v], w = weight[v];
    const int32_t m = ws->nmoves++;
    ws->movelog[m] = v;
    ws->moveside[m] = s;
    for (int32_t e = 0; e < count[v]; ++e) {
      const int32_t u = list[v][e];
      if (label[u] == o) {
        ws->pulled[npulled] = u;
        ws->pulledside[npulled++] = o;
        // The label -1 sets vertices pulled by this move apart from older separator vertices. The
        // loop below must compute costs from scratch for the former and only adjust them for the
        // latter.
        label[u] = -1;
      }
    }
    ws->pulledend[m] = npulled;
    bucket_take(ws, 0, v);
    bucket_take(ws, 1, v);
    // The lock keeps v from being chosen again in this pass, which bounds the number of moves by
    // nv.
    ws->cost[0][v] = ws->cost[1][v] = ND_LOCKED;
    ws->moved[v] = 1;
    W[2] += c;
    W[s] += w;
    W[o] -= c + w;
    label[v] = s;
    ticks += uint64_t(count[v]);
    for (int32_t e = 0; e < count[v]; ++e) {
      const int32_t u = list[v][e];
      if (label[u] == s) continue;
      if (label[u] == 2) {
        // Next to side s now: u can no longer go to the other side.
        if (ws->cost[o][u] != ND_LOCKED) {
          // Moving u to side o would pull v back, and v has already moved. The cost towards side s
          // stays right, because it counts only neighbours on side o and v was not one of them.
          bucket_take(ws, o, u);
          ws->cost[o][u] = ND_LOCKED;
        }
      } else if (label[u] == -1) {
        // u has just left side o because of v on side s, so going back is barred for the rest of
        // the pass.
        ws->cost[o][u] = ND_LOCKED;
        int64_t No = 0;
        bool lock = false;
        for (int32_t q = 0; q < count[u]; ++q) {
          const int32_t z = list[u][q];
          if (label[z] == o) {
            No += weight[z];
            // Sending u to side s would pull z, a vertex that has already moved, so that direction
            // is locked as well.
            if (ws->moved[z]) lock = true;
          }
        }
        ws->cost[s][u] = lock ? ND_LOCKED : int32_t(No - weight[u]);
        for (int32_t q = 0; q < count[u]; ++q) {
          const int32_t z = list[u][q];
          // u no longer lies on side o, so older separator vertices next to it become cheaper to
          // move to side s by its weight. Neighbours pulled by the same move still carry -1 and
          // are skipped: their own sums already leave u out.
          if (label[z] == 2 && ws->cost[s][z] != ND_LOCKED) {
            // The vertex must be unlinked before its cost changes, as the old cost tells which
            // list it is in.
            bucket_take(ws, s, z);
            ws->cost[s][z] -= weight[u];
            bucket_put(ws, s, z);
          }
        }
        ticks += uint64_t(count[u]) * 2;
        if (!lock) bucket_put(ws, s, u);
      }
    }
    // Only now do the pulled vertices become ordinary separator vertices. This move's stretch of
    // the log starts where that of the move before ended.
    for (int32_t p = m > 0 ? ws->pulledend[m - 1] : 0; p < npulled; ++p) label[ws->pulled[p]] = 2;
    ++sincebest;
    if (value[s] < best) {
      best = value[s];
      bestmoves = ws->nmoves;
      bestW[0] = W[0];
      bestW[1] = W[1];
      bestW[2] = W[2];
      sincebest = 0;
    }
    // The early stop needs a best value below 1.0, which no empty or badly unbalanced side can
    // give. Without one the pass runs until both sides are out of candidates.
    if (sincebest > 200 && best < 1.0) break;
  }
  // Clear the buckets and undo the moves after the best, newest first.
  for (int s = 0; s < 2; ++s) {
    // The loop can stop with vertices still linked, and the next pass expects empty heads, which
    // are otherwise filled only at allocation.
    for (int32_t k = 0; k < nv; ++k) ws->inbucket[s][k] = 0;
    std::fill(ws->head[s], ws->head[s] + 2 * std::max<int64_t>(f, 1), -1);
  }
  // With 8 moves and the best after 5, moves 7, 6 and 5 are undone. Newest first matters: a vertex
  // pulled by one move and moved by a later one must be back at label 2 before it returns to its
  // old side.
  for (int32_t m = ws->nmoves - 1; m >= bestmoves; --m) {
    label[ws->movelog[m]] = 2;
    for (int32_t p = m > 0 ? ws->pulledend[m - 1] : 0; p < ws->pulledend[m]; ++p)
      if (label[ws->pulled[p]] == 2) label[ws->pulled[p]] = ws->pulledside[p];
  }
  ticks += uint64_t(nv) * 2;
  env_charge(env, ticks);
  weights[0] = bestW[0];
  weights[1] = bestW[1];
  weights[2] = bestW[2];
  return best;
}

namespace {

constexpr int ND_MAX_LEVELS = 50;
constexpr int32_t ND_COARSEST = 50;

// One level of the hierarchy. Level 0 of the whole graph borrows the input
// lists; every other level owns one block of adjacency (store).
struct ndlevel {
  int32_t n = 0;
  // Sum of the list lengths, so an edge listed at both ends counts twice.
  int64_t adj = 0;
  int32_t *count = nullptr;
  int32_t **list = nullptr;
  int32_t *weight = nullptr;
  int32_t *label = nullptr;
  int32_t *coarse = nullptr;   // vertex on the next coarser level
  int32_t *finebeg = nullptr;  // n + 1 starts into fine
  int32_t *fine = nullptr;     // vertices on the next finer level
  int32_t *store = nullptr;
  // Set when count and weight belong to the caller; the list and label arrays are the level's own
  // even then.
  bool borrowed = false;
};

// Also takes a level whose construction stopped halfway, which is how chol_nd_separator cleans up
// after a failed allocation.
void level_free(ndlevel *L) {
  if (!L->borrowed) {
    mem_free(&L->count);
    mem_free(&L->weight);
  }
  mem_free(&L->list);
  mem_free(&L->store);
  mem_free(&L->label);
  mem_free(&L->coarse);
  mem_free(&L->finebeg);
  mem_free(&L->fine);
}

// adj is an upper bound for the entries in store. On false the arrays already obtained stay
// attached to the level for level_free.
bool level_alloc(ndlevel *L, int32_t n, int64_t adj) {
  const size_t nv = size_t(std::max(n, 1));
  L->n = n;
  L->count = static_cast<int32_t *>(mem_alloc(nv * sizeof(int32_t)));
  L->weight = static_cast<int32_t *>(mem_alloc(nv * sizeof(int32_t)));
  L->list = static_cast<int32_t **>(mem_alloc(nv * sizeof(int32_t *)));
  L->label = static_cast<int32_t *>(mem_alloc(nv * sizeof(int32_t)));
  L->store = static_cast<int32_t *>(mem_alloc(size_t(std::max<int64_t>(adj, 1)) * sizeof(int32_t)));
  return L->count && L->weight && L->list && L->label && L->store;
}

// Builds level `to` from level `from` by a random matching. false on memory.
bool coarsen(vntenv *env, ndlevel *from, ndlevel *to, int32_t *mark, uint64_t *seed) {
  const int32_t n = from->n;
  from->coarse = static_cast<int32_t *>(mem_alloc(size_t(std::max(n, 1)) * sizeof(int32_t)));
  int32_t *partner = static_cast<int32_t *>(mem_alloc(size_t(std::max(n, 1)) * sizeof(int32_t)));
  if (!from->coarse || !partner) {
    mem_free(&partner);
    return false;
  }
  uint64_t ticks = 0;
  int32_t cn = 0;
  for (int32_t v = 0; v < n; ++v) from->coarse[v] = -1;
  for (int32_t v = 0; v < n; ++v) {
    if (from->coarse[v] >= 0) continue;
    const int32_t cnt = from->count[v];
    // Taking the modulo by cnt + 1 avoids a division by zero for an isolated vertex. With cnt = 4
    // the draws 0 to 4 are mapped to 0, 1, 2, 3, 0.
    int32_t st = int32_t(util_rand15(seed) % (cnt + 1));
    if (st == cnt) st = 0;
    int32_t match = -1;
    for (int32_t k = 0; k < cnt; ++k) {
      const int32_t u = from->list[v][(st + k) % cnt];
      ++ticks;
      if (u != v && from->coarse[u] < 0) {
        match = u;
        break;
      }
    }
    // Without a free neighbour v forms a coarse vertex alone, recorded as partner -1.
    partner[cn] = match;
    from->coarse[v] = cn;
    if (match >= 0) from->coarse[match] = cn;
    ++cn;
  }
  // Each coarse entry stems from a different entry of the finer lists, so the finer level's total
  // is enough room.
  bool ok = level_alloc(to, cn, from->adj);
  to->finebeg = static_cast<int32_t *>(mem_alloc((size_t(cn) + 1) * sizeof(int32_t)));
  to->fine = static_cast<int32_t *>(mem_alloc(size_t(std::max(n, 1)) * sizeof(int32_t)));
  ok = ok && to->finebeg && to->fine;
  if (ok) {
    // Coarse vertex C lists its finer vertices: the visiting vertex first.
    int32_t at = 0;
    // Coarse numbers were given out in rising order of the visiting vertex, and a partner always
    // has a higher number than its visitor. One sweep over v therefore meets the visitors in the
    // order C = 0, 1, 2 and so on.
    for (int32_t v = 0, C = 0; v < n && C < cn; ++v) {
      if (from->coarse[v] != C) continue;
      to->finebeg[C] = at;
      to->fine[at++] = v;
      if (partner[C] >= 0) to->fine[at++] = partner[C];
      ++C;
    }
    to->finebeg[cn] = at;
    // mark[D] == C will mean that D is already in the list of C. As 0 is a valid coarse number,
    // the stamps start at -1, and they go back to 0 afterwards because the caller needs the array
    // zero.
    for (int32_t C = 0; C < cn; ++C) mark[C] = -1;
    int64_t e = 0;
    for (int32_t C = 0; C < cn; ++C) {
      to->list[C] = to->store + e;
      int32_t c = 0, w = 0;
      for (int32_t q = to->finebeg[C]; q < to->finebeg[C + 1]; ++q) {
        const int32_t v = to->fine[q];
        // Weights add up, so the total f is the same on every level and one bucket workspace
        // serves them all.
        w += from->weight[v];
        for (int32_t k = 0; k < from->count[v]; ++k) {
          const int32_t D = from->coarse[from->list[v][k]];
          // Drops the edge inside the matched pair and keeps parallel edges once: if 3 and 7 are
          // matched and both touch 5, the coarse vertex of 5 is listed a single time.
          if (D != C && mark[D] != C) {
            mark[D] = C;
            to->store[e + c++] = D;
          }
        }
        ticks += uint64_t(from->count[v]);
      }
      to->count[C] = c;
      to->weight[C] = w;
      e += c;
    }
    to->adj = e;
    for (int32_t C = 0; C < cn; ++C) mark[C] = 0;
  }
  mem_free(&partner);
  env_charge(env, ticks);
  return ok;
}

// Runs up to five passes per level from level hi down to lo, handing the
// labels down between levels. Returns the objective of the last pass.
double chol_nd_refine_levels(vntenv *env, ndlevel *lev, int64_t f, int lo, int hi, int64_t weights[3], ndrefine *ws,
                             uint64_t *seed) {
  double obj = 1e74;
  for (int i = hi; i >= lo; --i) {
    ndlevel &L = lev[i];
    // No objective is negative, so the first pass never counts as a repeat. Later passes end the
    // level once one returns the same value as the pass before.
    double prevobj = -1;
    for (int p = 0; p < 5; ++p) {
      obj = chol_nd_fm_pass(env, L.n, f, L.list, L.count, L.weight, L.label, ws, weights, seed);
      if (obj == prevobj) break;
      prevobj = obj;
    }
    if (i > lo) {
      ndlevel &F = lev[i - 1];
      // Handing labels down keeps the separator valid: an edge between a 0 and a 1 on the finer
      // level would need one between their coarse vertices too.
      for (int32_t v = 0; v < F.n; ++v) F.label[v] = L.label[F.coarse[v]];
      env_charge(env, uint64_t(F.n));
    }
  }
  return obj;
}

// Gives more restarts to a heavy separator in a sparse, balanced graph. For f = 1000, weights 400,
// 400, 200 and E = 10000 the formula is 0.64 * 8e6 / 10000 / 500 = 1.024, so one restart; with
// 450, 450, 100 it is 0.162, so none. The cap is 10.
int32_t restart_count(const int64_t W[3], int64_t f, int64_t E) {
  if (f <= 0 || E <= 0) return 0;
  const double s = double(W[2]);
  const double g = 4.0 * double(W[0]) * double(W[1]) / (double(f) * double(f)) * s * s * s / double(E) / 500.0;
  return int32_t(std::min(10.0, std::floor(g)));
}

}  // namespace

int chol_nd_separator(vntenv *env, int32_t size, int32_t n, const int32_t *count, int32_t *const *list,
                      const int32_t *weight, const int32_t *part, int32_t *labels, int32_t *work, uint64_t *seed) {
  ndlevel lev[ND_MAX_LEVELS];
  int nlev = 0;
  int status = 0;
  ndrefine ws;
  bool wsok = false;
  ndlevel &L0 = lev[0];
  uint64_t ticks = 0;
  // Level 0: the graph itself, or the part's induced subgraph in local
  // numbering (local number = position in the stretch).
  bool identity = size == n;
  for (int32_t i = 0; i < size && identity; ++i) identity = part[i] == i;
  if (identity) {
    // Set before anything is allocated, so that level_free leaves the caller's count and weight
    // alone on the error path as well.
    L0.borrowed = true;
    L0.n = n;
    L0.count = const_cast<int32_t *>(count);
    L0.weight = const_cast<int32_t *>(weight);
    L0.list = static_cast<int32_t **>(mem_alloc(size_t(std::max(n, 1)) * sizeof(int32_t *)));
    L0.label = static_cast<int32_t *>(mem_alloc(size_t(std::max(n, 1)) * sizeof(int32_t)));
    if (!L0.list || !L0.label) status = VNTERR_NO_MEMORY;
    int64_t e = 0;
    for (int32_t v = 0; v < n && status == 0; ++v) {
      L0.list[v] = list[v];
      e += count[v];
    }
    L0.adj = e;
  } else {
    // Stores the local number plus one, so that 0 means outside the part. For part = {7, 3} the
    // entry 3 in the list of 7 reads work = 2 and is stored as local vertex 1.
    for (int32_t i = 0; i < size; ++i) work[part[i]] = i + 1;
    int64_t total = 0;
    for (int32_t i = 0; i < size; ++i)
      for (int32_t k = 0; k < count[part[i]]; ++k) total += work[list[part[i]][k]] > 0;
    if (!level_alloc(&L0, size, total)) status = VNTERR_NO_MEMORY;
    int64_t e = 0;
    for (int32_t i = 0; i < size && status == 0; ++i) {
      const int32_t v = part[i];
      L0.list[i] = L0.store + e;
      int32_t c = 0;
      for (int32_t k = 0; k < count[v]; ++k) {
        const int32_t u = work[list[v][k]];
        if (u > 0) L0.store[e + c++] = u - 1;
      }
      L0.count[i] = c;
      L0.weight[i] = weight[v];
      e += c;
      ticks += uint64_t(count[v]);
    }
    L0.adj = e;
    // coarsen uses the same array for its marks, and the caller relies on it being zero, so it is
    // cleared even when allocation failed.
    for (int32_t i = 0; i < size; ++i) work[part[i]] = 0;
  }
  nlev = 1;
  int64_t f = 0;
  if (status == 0)
    for (int32_t i = 0; i < size; ++i) f += L0.weight[i];
  // Coarsening.
  while (status == 0 && nlev < ND_MAX_LEVELS) {
    ndlevel &from = lev[nlev - 1];
    if (!coarsen(env, &from, &lev[nlev], work, seed)) {
      // Counts the half-built level in, so the cleanup loop at the end frees it too.
      ++nlev;
      status = VNTERR_NO_MEMORY;
      break;
    }
    ++nlev;
    const int32_t cn = lev[nlev - 1].n;
    // Stops below 50 vertices or when matching removed a tenth or less: from 1000 vertices, 900
    // ends the coarsening and 899 lets it go on. The level just built is still used.
    if (cn < ND_COARSEST || double(cn) >= 0.9 * double(from.n)) break;
  }
  const int c = nlev - 1;
  if (status == 0) {
    status = chol_nd_refine_alloc(&ws, size, f);
    wsok = status == 0;
  }
  if (status == 0) {
    // With every vertex in the separator both sides are empty, a valid start from which the first
    // pass grows them.
    for (int32_t v = 0; v < lev[c].n; ++v) lev[c].label[v] = 2;
    int64_t W[3];
    double best = chol_nd_refine_levels(env, lev, f, 0, c, W, &ws, seed);
    std::memcpy(labels, L0.label, size_t(size) * sizeof(int32_t));
    int32_t g = restart_count(W, f, L0.adj);
    const int t = std::min(c, 5);
    if (t > 0)
      for (int32_t k = 0; k < g; ++k) {
        // Carry the best labels up to level t: a coarse vertex takes the
        // label of its highest-numbered finer vertex, 2 when any is 2.
        std::memcpy(L0.label, labels, size_t(size) * sizeof(int32_t));
        for (int i = 1; i <= t; ++i) {
          ndlevel &C = lev[i], &F = lev[i - 1];
          for (int32_t v = 0; v < C.n; ++v) {
            int32_t lab = -1, hi = -1;
            for (int32_t q = C.finebeg[v]; q < C.finebeg[v + 1]; ++q) {
              const int32_t u = C.fine[q];
              // Matched vertices are neighbours, so a pair never holds both 0 and 1. Labels {0, 2}
              // give 2 and {1, 1} give 1, and no coarse edge joins side 0 to side 1.
              if (F.label[u] == 2) lab = 2;
              if (u > hi) {
                hi = u;
                if (lab != 2) lab = F.label[u];
              }
            }
            C.label[v] = lab;
          }
          ticks += uint64_t(F.n);
        }
        int64_t W2[3];
        const double obj = chol_nd_refine_levels(env, lev, f, 0, t, W2, &ws, seed);
        if (obj < best) {
          best = obj;
          std::memcpy(labels, L0.label, size_t(size) * sizeof(int32_t));
          // The new count replaces the limit while k runs on: if an improvement at k = 1 yields g
          // = 1, the loop ends there. It can also extend the loop, to ten tries at most.
          g = restart_count(W2, f, L0.adj);
        }
      }
  }
  if (wsok) chol_nd_refine_free(&ws);
  for (int i = 0; i < nlev; ++i) level_free(&lev[i]);
  env_charge(env, ticks);
  return status;
}

// ---- the ordering driver ----

int chol_order_graph(vntenv *env, int32_t n, int32_t *count, int32_t **list, int method, int32_t *level,
                     double starttime, int32_t seed, int32_t *perm, int64_t *colcount, int64_t *ordcost) {
  if (ordcost) *ordcost = 0;
  for (int32_t i = 0; i < n; ++i) perm[i] = i;
  const size_t nv = size_t(std::max(n, 1));
  int32_t *mark = static_cast<int32_t *>(mem_calloc(nv + 1, sizeof(int32_t)));
  int32_t *buf = static_cast<int32_t *>(mem_calloc(nv + 1, sizeof(int32_t)));
  int32_t *weight = static_cast<int32_t *>(mem_alloc(nv * sizeof(int32_t)));
  int32_t *stkstart = static_cast<int32_t *>(mem_alloc((nv + 1) * sizeof(int32_t)));
  int32_t *stksize = static_cast<int32_t *>(mem_alloc((nv + 1) * sizeof(int32_t)));
  int32_t *label = static_cast<int32_t *>(mem_alloc(nv * sizeof(int32_t)));
  int32_t *zwork = method == 3 ? static_cast<int32_t *>(mem_calloc(nv, sizeof(int32_t))) : nullptr;
  int status = (mark && buf && weight && stkstart && stksize && label && (zwork || method != 3)) ? 0 : VNTERR_NO_MEMORY;
  double lastmsg = util_time(env);
  const int32_t stop = chol_nd_stop_size(n);
  if (status == 0) {
    for (int32_t i = 0; i < n; ++i) weight[i] = 1;
  }
  if (status == 0 && method == 3 && n > 0) {
    // One random state runs through all parts, so the same seed and graph repeat the same
    // dissection. The cast by way of uint32_t keeps a negative seed from filling the upper half.
    uint64_t state = uint64_t(uint32_t(seed));
    for (int32_t i = 0; i < n; ++i) level[i] = 0;
    int32_t top = 1, k = 0;
    stkstart[0] = 0;
    stksize[0] = n;
    chol_split_components(env, stkstart, stksize, &k, count, list, perm, mark, buf);
    top = std::max(k, 1);
    const bool display = env && env->bar && env->bar->BARDISPLAY > 0;
    while (top > 0 && status == 0) {
      const int32_t s0 = stkstart[top - 1], P = stksize[top - 1];
      // A small part is dropped from the stack and its vertices keep level 0.
      if (P < stop) {
        --top;
        continue;
      }
      status = chol_nd_separator(env, P, n, count, list, weight, perm + s0, label, zwork, &state);
      if (status != 0) break;
      // Non-separator vertices first (in their order), separator behind.
      int32_t kept = 0, sep = 0;
      for (int32_t i = 0; i < P; ++i) {
        if (label[i] == 2) {
          // mark serves as a buffer for the separator here. Kept vertices can move forward in
          // place because kept never passes i: {4, 9, 2, 6} with labels {0, 2, 1, 0} becomes {4,
          // 2, 6}, then 9.
          mark[sep++] = perm[s0 + i];
        } else {
          perm[s0 + kept++] = perm[s0 + i];
        }
      }
      for (int32_t i = 0; i < sep; ++i) {
        perm[s0 + kept + i] = mark[i];
        level[mark[i]] = 1;
        // chol_split_components needs mark zero on entry.
        mark[i] = 0;
      }
      env_charge(env, uint64_t(P) * 2);
      status = env_check_abort(env);
      if (status != 0) break;
      // A start time of 1e75 or more turns the progress message off.
      if (display && starttime < 1e75) {
        const double now = util_time(env);
        if (now - lastmsg > 15.0) {
          msg_print(env->resch, "Elapsed ordering time = %7.2f sec.\n", now - starttime);
          lastmsg = now;
        }
      }
      if (sep == 0) {
        // No separator (cannot happen on a connected part with both sides
        // held): the part is left whole rather than split again forever.
        --top;
        continue;
      }
      // The part shrinks to what is left without the separator, so each round makes progress. The
      // side labels are not needed further: the split below finds the pieces by connectivity.
      stksize[top - 1] = kept;
      if (kept == 0) {
        --top;
        continue;
      }
      chol_split_components(env, stkstart + top - 1, stksize + top - 1, &k, count, list, perm, mark, buf);
      // The pieces take over the part's slot and those above it. With top = 5 and three pieces,
      // slots 4, 5 and 6 are filled and top becomes 7.
      top += std::max(k, 1) - 1;
    }
  }
  if (status == 0) {
    status = chol_min_degree(env, method == 1 ? 0 : 1, n, count, list, level, starttime, perm, label, colcount, ordcost,
                             &lastmsg);
  }
  mem_free(&mark);
  mem_free(&buf);
  mem_free(&weight);
  mem_free(&stkstart);
  mem_free(&stksize);
  mem_free(&label);
  mem_free(&zwork);
  return status;
}
