// Relaxed supernodes: greedy top-down merging of child supernodes into their
// parents, then a postorder renumbering of the supernodal tree.
//
// During the merge a supernode is known by its head (the first column of
// its chain of columns); the head's map entry holds minus the width and its
// count entry minus the count; a merged-away head's map entry points to the
// head it was merged into.
#include <cstring>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "cholesky/chol_symbolic.h"

namespace {

inline int32_t resolve(const int32_t *map, int32_t x) {
  while (map[x] >= 0) x = map[x];
  return x;
}

void fail_cleanup(int32_t N, int32_t **list, int32_t *map) {
  for (int32_t j = 0; j < N; ++j)
    if (map[j] < 0) mem_free(&list[j]);
  for (int32_t j = 0; j < N; ++j) {
    list[j] = nullptr;
    map[j] = 0;
  }
}

}  // namespace

int chol_amalgamate(int32_t N, int32_t **list, int32_t *count, int32_t *map, int32_t *work[5], int32_t *perm,
                    int32_t *iperm, detclock *clock) {
  if (N <= 0) return 0;
  int32_t *chain = work[0];  // parent first, then the next column of the chain
  int32_t *child = work[1];
  int32_t *sibling = work[2];
  int32_t *queue = work[3];
  int32_t *stack = work[4];
  uint64_t ticks = 0;

  // Heads and the supernodal tree.
  for (int32_t j = 0; j < N; ++j) {
    if (map[j] >= j) {
      const int32_t w = map[j] - j + 1;
      map[j] = -w;
      count[j] = -count[j];
    }
    child[j] = sibling[j] = -1;
  }
  int32_t nq = 0;
  for (int32_t h = 0; h < N; ++h) {
    chain[h] = -1;
    if (map[h] >= 0) continue;
    const int32_t w = -map[h], c = -count[h];
    if (c > w) {
      const int32_t r = list[h][w];
      chain[h] = map[r] < 0 ? r : map[r];
    }
  }
  for (int32_t h = 0; h < N; ++h) {
    if (map[h] >= 0 || chain[h] < 0) continue;
    sibling[h] = child[chain[h]];
    child[chain[h]] = h;
  }
  for (int32_t h = N - 1; h >= 0; --h)
    if (map[h] < 0 && chain[h] < 0) queue[nq++] = h;
  const int32_t nroots = nq;
  for (int32_t h = 0; h < N; ++h) {
    if (map[h] >= 0) continue;
    const int32_t w = -map[h];
    for (int32_t t = 0; t < w; ++t) chain[h + t] = t + 1 < w ? h + t + 1 : -1;
  }
  ticks += uint64_t(N) * 4;

  // Merging, one parent at a time from the top of the tree.
  for (int32_t qi = 0; qi < nq; ++qi) {
    int32_t P = queue[qi];
    for (;;) {
      const int32_t wp = -map[P], cp = -count[P];
      int32_t best = -1, bestw = 0, bestprev = -1;
      double bestscore = 0.0;
      for (int32_t c = child[P], prev = -1; c >= 0; prev = c, c = sibling[c]) {
        const int32_t wc = -map[c], cc = -count[c];
        const double b = double(cc) - wc, z = double(cp) - b;
        const double score = 0.5 * wc * z * (2.0 * b + 1.0 + z) - 200.0 - b * (b + 1.0);
        ticks++;
        if (score >= -0.1) continue;
        if (best < 0 || score < bestscore || (score == bestscore && wc > bestw)) {
          best = c;
          bestw = wc;
          bestscore = score;
          bestprev = prev;
        }
      }
      if (best < 0) {
        for (int32_t c = child[P]; c >= 0; c = sibling[c]) queue[nq++] = resolve(map, c);
        break;
      }
      const int32_t C = best, wc = -map[C];
      // Row array: C's columns, then P's whole array.
      int32_t *arr = static_cast<int32_t *>(mem_realloc(list[C], size_t(wc + cp) * sizeof(int32_t)));
      if (!arr) {
        fail_cleanup(N, list, map);
        detclock_charge(clock, ticks);
        return VNTERR_NO_MEMORY;
      }
      std::memcpy(arr + wc, list[P], size_t(cp) * sizeof(int32_t));
      list[C] = arr;
      mem_free(&list[P]);
      ticks += uint64_t(wc + cp);
      // Chain: C's columns, then P's.
      int32_t t = C;
      while (chain[t] >= 0) t = chain[t];
      chain[t] = P;
      // Children: P's list with C replaced by C's own children.
      int32_t after = sibling[C];
      int32_t first = child[C];
      if (first >= 0) {
        int32_t last = first;
        while (sibling[last] >= 0) last = sibling[last];
        sibling[last] = after;
      } else {
        first = after;
      }
      if (bestprev < 0)
        child[C] = first;
      else {
        sibling[bestprev] = first;
        child[C] = child[P];
      }
      child[P] = -1;
      sibling[C] = sibling[P];
      map[C] = -(wc + wp);
      count[C] = -(wc + cp);
      map[P] = C;
      P = C;
    }
  }

  // Postorder: the first root's tree takes the highest numbers, each
  // supernode follows its descendants.
  int32_t ns = 0;
  for (int32_t r = nroots - 1; r >= 0; --r) stack[ns++] = resolve(map, queue[r]);
  int32_t *visit = queue;
  int32_t nv = 0;
  while (ns > 0) {
    const int32_t s = stack[--ns];
    visit[nv++] = s;
    for (int32_t c = child[s]; c >= 0; c = sibling[c]) stack[ns++] = resolve(map, c);
  }
  int32_t *newof = child;
  int32_t *oldof = sibling;
  int32_t free_top = N;
  for (int32_t v = 0; v < nv; ++v) {
    const int32_t s = visit[v];
    int32_t k = free_top + map[s];  // map[s] = -width
    free_top = k;
    for (int32_t j = s; j >= 0; j = chain[j], ++k) {
      newof[j] = k;
      oldof[k] = j;
    }
  }
  ticks += uint64_t(N) * 2;

  // Renumber: arrays, counts, pointers, map, permutation.
  int32_t **newlist = static_cast<int32_t **>(mem_alloc(size_t(N) * sizeof(int32_t *)));
  if (!newlist) {
    fail_cleanup(N, list, map);
    detclock_charge(clock, ticks);
    return VNTERR_NO_MEMORY;
  }
  int32_t *newcount = stack;
  for (int32_t v = 0; v < nv; ++v) {
    const int32_t s = visit[v];
    const int32_t w = -map[s], c = -count[s];
    int32_t *arr = list[s];
    for (int32_t x = 0; x < c; ++x) arr[x] = newof[arr[x]];
    const int32_t f = newof[s];
    for (int32_t t = 0; t < w; ++t) {
      newcount[f + t] = c - t;
      newlist[f + t] = arr + t;
    }
    ticks += uint64_t(c + w);
  }
  for (int32_t v = 0; v < nv; ++v) {
    const int32_t s = visit[v];
    const int32_t w = -map[s];
    chain[newof[s]] = w;  // width at the new first column
  }
  for (int32_t k = 0; k < N;) {
    const int32_t w = chain[k];
    map[k] = k + w - 1;
    for (int32_t t = 1; t < w; ++t) map[k + t] = k;
    k += w;
  }
  for (int32_t k = 0; k < N; ++k) {
    list[k] = newlist[k];
    count[k] = newcount[k];
  }
  mem_free(&newlist);
  for (int32_t k = 0; k < N; ++k) stack[k] = perm[k];
  for (int32_t k = 0; k < N; ++k) {
    perm[k] = stack[oldof[k]];
    iperm[perm[k]] = k;
  }
  ticks += uint64_t(N) * 5;
  detclock_charge(clock, ticks);
  return 0;
}
