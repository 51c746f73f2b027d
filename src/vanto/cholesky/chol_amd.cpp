// Approximate minimum degree / minimum fill ordering on a quotient graph.
//
// Every vertex is a variable (not yet eliminated) or an element (an
// eliminated pivot standing for the clique it formed). A variable's list
// holds first its adjacent elements, then its adjacent variables; an
// element's list holds the variables of its pattern. Variables with equal
// lists are merged into supervariables, elements whose pattern lies inside
// a new element are absorbed, and variables whose only neighbour is the new
// element are eliminated with the pivot (mass elimination). Degrees are
// approximate external degrees. Every vertex carries a constraint level:
// all vertices of a lower level are eliminated before any of a higher one.
#include <algorithm>
#include <cstring>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "cholesky/chol_order.h"

namespace {

constexpr int32_t W_GONE = -2;     // absorbed element, dense vertex, merged variable
constexpr int32_t W_ELEMENT = -1;  // an element
constexpr int32_t NO_OUTSIDE = -1;

struct amd {
  vntenv *env = nullptr;
  detclock *clock = nullptr;
  int mode = 0;
  int32_t n = 0;
  int32_t *len = nullptr;    // list length (the graph's count array)
  int32_t **list = nullptr;  // the graph's lists
  int32_t *level = nullptr;
  // Work arrays.
  int32_t *cap = nullptr;   // allocated length of each list
  int32_t *elen = nullptr;  // elements at the front of a variable's list
  int32_t *weight = nullptr;
  int32_t *degree = nullptr;
  int32_t *score = nullptr;
  int32_t *outside = nullptr;  // outside count of an element during a step
  int32_t *head = nullptr;     // n + 1 bucket heads
  int32_t *next = nullptr;
  int32_t *prev = nullptr;
  int32_t *chain = nullptr;  // next member of the same supervariable
  int32_t *tail = nullptr;   // last member of a supervariable's chain
  int32_t *pos = nullptr;
  int32_t *pattern = nullptr;
  int32_t *mark = nullptr;
  int32_t *hhead = nullptr;  // hash buckets of the supervariable search
  int32_t *hnext = nullptr;
  int32_t *touched = nullptr;  // elements given an outside count this step
  int32_t bound = 0;           // no non-empty bucket below this key
  int32_t counter = 0;         // eliminated columns
  int64_t colsum = 0;
  int64_t cost = 0;
  bool saturated = false;
  uint64_t work = 0;
};

void add_count(amd &a, int64_t c) {
  if (a.saturated) return;
  const int64_t sq_limit = 3037000499;  // floor(sqrt(2^63 - 1))
  if (c > sq_limit || a.colsum > INT64_MAX - c || a.cost > INT64_MAX - c * c) {
    a.saturated = true;
    a.colsum = a.cost = INT64_MAX;
    return;
  }
  a.colsum += c;
  a.cost += c * c;
}

void bucket_insert(amd &a, int32_t v) {
  const int32_t key = std::min(a.score[v], a.n);
  a.prev[v] = -1;
  a.next[v] = a.head[key];
  if (a.head[key] >= 0) a.prev[a.head[key]] = v;
  a.head[key] = v;
  if (key < a.bound) a.bound = key;
}

void bucket_remove(amd &a, int32_t v) {
  const int32_t key = std::min(a.score[v], a.n);
  if (a.prev[v] >= 0)
    a.next[a.prev[v]] = a.next[v];
  else
    a.head[key] = a.next[v];
  if (a.next[v] >= 0) a.prev[a.next[v]] = a.prev[v];
  a.next[v] = a.prev[v] = -1;
}

void free_list(amd &a, int32_t v) {
  mem_free(&a.list[v]);
  a.len[v] = 0;
  a.cap[v] = 0;
  a.elen[v] = 0;
}

int32_t initial_score(int mode, int64_t d) {
  if (mode == 0) return int32_t(d);
  if (d >= 45000) return CHOL_SCORE_CAP;
  return int32_t(d * (d - 1) / 2);
}

// The pivot: the head of the smallest non-empty bucket below n, else the
// first vertex of the top bucket with the smallest score (smallest degree
// when every score there is the cap).
int32_t find_pivot(amd &a) {
  while (a.bound < a.n && a.head[a.bound] < 0) a.bound++;
  if (a.bound < a.n) return a.head[a.bound];
  int32_t best = -1;
  bool allcap = true;
  for (int32_t v = a.head[a.n]; v >= 0; v = a.next[v]) {
    a.work++;
    if (a.score[v] != CHOL_SCORE_CAP) allcap = false;
    if (best < 0 || a.score[v] < a.score[best]) best = v;
  }
  if (allcap) {
    best = -1;
    for (int32_t v = a.head[a.n]; v >= 0; v = a.next[v])
      if (best < 0 || a.degree[v] < a.degree[best]) best = v;
  }
  return best;
}

// Positions for the members of v's supervariable, in chain order.
void place_chain(amd &a, int32_t v) {
  for (int32_t u = v; u >= 0; u = a.chain[u]) a.pos[u] = a.counter++;
}

// Eliminates one pivot. Returns 0 or 1001.
int eliminate(amd &a, int32_t J) {
  const int32_t p = find_pivot(a);
  if (p < 0) return VNTERR_NO_MEMORY;  // the buckets ran dry before the level was done
  bucket_remove(a, p);
  const int32_t pw = a.weight[p];
  place_chain(a, p);

  // Form the new element: the union of the pivot's elements and variables.
  int32_t np = 0;
  int64_t L = 0;
  a.weight[p] = W_ELEMENT;
  const int32_t *pl = a.list[p];
  for (int32_t t = 0; t < a.elen[p]; ++t) {
    const int32_t e = pl[t];
    if (a.weight[e] != W_ELEMENT) continue;  // absorbed already
    for (int32_t s = 0; s < a.len[e]; ++s) {
      const int32_t v = a.list[e][s];
      if (a.weight[v] > 0) {
        a.pattern[np++] = v;
        L += a.weight[v];
        a.weight[v] = -a.weight[v];
      }
    }
    a.work += uint64_t(a.len[e]);
    free_list(a, e);
    a.weight[e] = W_GONE;
  }
  for (int32_t t = a.elen[p]; t < a.len[p]; ++t) {
    const int32_t v = pl[t];
    if (a.weight[v] > 0) {
      a.pattern[np++] = v;
      L += a.weight[v];
      a.weight[v] = -a.weight[v];
    }
  }
  a.work += uint64_t(a.len[p]);
  a.degree[p] = int32_t(L);
  for (int64_t c = L + pw; c > L; --c) add_count(a, c);
  for (int32_t t = 0; t < np; ++t)
    if (a.level[a.pattern[t]] == J) bucket_remove(a, a.pattern[t]);

  // Outside counts of the elements met, and aggressive absorption.
  int32_t ntouched = 0;
  for (int32_t t = 0; t < np; ++t) {
    const int32_t i = a.pattern[t];
    const int32_t pi = -a.weight[i];
    for (int32_t s = 0; s < a.elen[i]; ++s) {
      const int32_t e = a.list[i][s];
      if (a.weight[e] != W_ELEMENT || e == p) continue;
      if (a.outside[e] == NO_OUTSIDE) {
        a.outside[e] = a.degree[e] - pi;
        a.touched[ntouched++] = e;
      } else if (a.outside[e] > 0) {
        a.outside[e] -= pi;
        if (a.outside[e] <= 0) {
          a.outside[e] = 0;
          free_list(a, e);
          a.weight[e] = W_GONE;
        }
      }
    }
    a.work += uint64_t(a.elen[i]);
  }

  // Degree update and mass elimination.
  int64_t s_mass = 0;
  const int32_t k = a.counter;
  for (int32_t t = 0; t < np; ++t) {
    const int32_t i = a.pattern[t];
    if (a.len[i] == 0) continue;
    const int32_t pi = -a.weight[i];
    const int64_t bnd = std::min<int64_t>(L + a.degree[i] - pi, int64_t(a.n) - k);
    int32_t *li = a.list[i];
    int32_t ne = 0, nl = 0;
    int64_t deg = L - pi;
    for (int32_t s = 0; s < a.elen[i]; ++s) {
      const int32_t e = li[s];
      if (a.weight[e] == W_ELEMENT && e != p && a.outside[e] > 0) {
        li[nl++] = e;
        deg += a.outside[e];
      }
    }
    ne = nl;
    for (int32_t s = a.elen[i]; s < a.len[i]; ++s) {
      const int32_t v = li[s];
      if (a.weight[v] > 0) {
        li[nl++] = v;
        deg += a.weight[v];
      }
    }
    a.work += uint64_t(a.len[i]);
    if (nl > 0 || a.level[i] != a.level[p]) {
      // The new element goes first; the first element moves behind the
      // elements and the first variable to the end.
      if (nl + 1 > a.cap[i]) {
        int32_t *grown = static_cast<int32_t *>(mem_realloc(li, size_t(nl + 1) * sizeof(int32_t)));
        if (!grown) return VNTERR_NO_MEMORY;
        a.list[i] = li = grown;
        a.cap[i] = nl + 1;
      }
      if (ne < nl) li[nl] = li[ne];
      if (ne > 0) li[ne] = li[0];
      li[0] = p;
      a.len[i] = nl + 1;
      a.elen[i] = ne + 1;
      a.degree[i] = int32_t(std::min(deg, bnd));
    } else {
      place_chain(a, i);
      for (int64_t c = L - s_mass; c > L - s_mass - pi; --c) add_count(a, c);
      s_mass += pi;
      free_list(a, i);
      a.weight[i] = 0;
    }
  }
  for (int32_t t = 0; t < np; ++t) {
    const int32_t i = a.pattern[t];
    if (a.weight[i] < 0) a.weight[i] = -a.weight[i];
  }
  for (int32_t t = 0; t < ntouched; ++t) a.outside[a.touched[t]] = NO_OUTSIDE;

  // Supervariables: variables with equal lists and levels merge.
  const int32_t H = int32_t(std::min<int64_t>(4 * int64_t(np), a.n));
  if (H > 0) {
    for (int32_t h = 0; h < H; ++h) a.hhead[h] = -1;
    for (int32_t t = 0; t < np; ++t) {
      const int32_t i = a.pattern[t];
      if (a.len[i] == 0) continue;
      uint64_t key = 0;
      for (int32_t s = 0; s < a.len[i]; ++s) key += uint64_t(a.list[i][s]);
      key %= uint64_t(H);
      for (int32_t s = 0; s < a.len[i]; ++s) a.mark[a.list[i][s]] = i;
      a.work += uint64_t(a.len[i]);
      int32_t match = -1;
      for (int32_t c = a.hhead[key]; c >= 0 && match < 0; c = a.hnext[c]) {
        if (a.len[c] != a.len[i] || a.level[c] != a.level[i]) continue;
        bool same = true;
        for (int32_t s = 0; s < a.len[c] && same; ++s) same = a.mark[a.list[c][s]] == i;
        a.work += uint64_t(a.len[c]);
        if (same) match = c;
      }
      for (int32_t s = 0; s < a.len[i]; ++s) a.mark[a.list[i][s]] = -1;
      if (match >= 0) {
        a.chain[a.tail[match]] = i;
        a.tail[match] = a.tail[i];
        a.weight[match] += a.weight[i];
        a.degree[match] -= a.weight[i];
        free_list(a, i);
        a.weight[i] = W_GONE;
      } else {
        a.hnext[i] = a.hhead[key];
        a.hhead[key] = i;
      }
    }
  }

  // Rescore the remaining pattern and make it the element's list.
  int32_t nk = 0;
  int64_t S = 0;
  for (int32_t t = 0; t < np; ++t) {
    const int32_t i = a.pattern[t];
    if (a.len[i] == 0) continue;
    a.pattern[nk++] = i;
    S += a.weight[i];
  }
  for (int32_t t = 0; t < nk; ++t) {
    const int32_t i = a.pattern[t];
    const int64_t d = a.degree[i];
    if (a.mode == 0) {
      a.score[i] = int32_t(d);
    } else if (d >= 45000) {
      a.score[i] = CHOL_SCORE_CAP;
    } else {
      const int64_t c = S - a.weight[i];
      a.score[i] = int32_t((d * (d - 1) - c * (c - 1)) / 2);
    }
    if (a.level[i] == J) bucket_insert(a, i);
  }
  if (nk > a.cap[p]) {
    int32_t *grown = static_cast<int32_t *>(mem_realloc(a.list[p], size_t(nk) * sizeof(int32_t)));
    if (!grown) return VNTERR_NO_MEMORY;
    a.list[p] = grown;
    a.cap[p] = nk;
  }
  if (nk > 0) std::memcpy(a.list[p], a.pattern, size_t(nk) * sizeof(int32_t));
  a.len[p] = nk;
  a.elen[p] = 0;
  a.degree[p] = int32_t(S);
  a.work += uint64_t(np) * 2;
  return 0;
}

}  // namespace

int chol_min_degree(vntenv *env, int mode, int32_t n, int32_t *count, int32_t **list, int32_t *level, double starttime,
                    int32_t *perm, int32_t *work, int64_t *colcount, int64_t *ordcost, double *lastmsg) {
  amd a;
  a.env = env;
  a.clock = env_clock(env);
  a.mode = mode;
  a.n = n;
  a.len = count;
  a.list = list;
  a.level = level;
  int status = 0;
  int32_t **arrays[] = {&a.cap,   &a.elen, &a.weight,  &a.degree, &a.score, &a.outside, &a.next,   &a.prev,
                        &a.chain, &a.tail, &a.pattern, &a.mark,   &a.hhead, &a.hnext,   &a.touched};
  const size_t bytes = size_t(std::max(n, 1)) * sizeof(int32_t);
  for (int32_t **arr : arrays) {
    *arr = static_cast<int32_t *>(mem_alloc(bytes));
    if (!*arr) status = VNTERR_NO_MEMORY;
  }
  a.head = static_cast<int32_t *>(mem_alloc(bytes + sizeof(int32_t)));
  if (!a.head) status = VNTERR_NO_MEMORY;
  int32_t *ownpos = nullptr;
  if (work) {
    a.pos = work;
  } else {
    a.pos = ownpos = static_cast<int32_t *>(mem_alloc(bytes));
    if (!ownpos) status = VNTERR_NO_MEMORY;
  }

  if (status == 0) {
    const bool display = env && env->bar && env->bar->BARDISPLAY > 0;
    int32_t f = 0;
    int64_t degsum = 0;
    for (int32_t v = 0; v < n; ++v) {
      a.cap[v] = count[v];
      a.elen[v] = 0;
      a.weight[v] = 1;
      a.degree[v] = count[v];
      a.score[v] = initial_score(mode, count[v]);
      a.outside[v] = NO_OUTSIDE;
      a.next[v] = a.prev[v] = a.chain[v] = -1;
      a.tail[v] = v;
      a.pos[v] = -1;
      a.mark[v] = -1;
      f = std::max(f, level[v]);
      degsum += count[v];
    }
    for (int32_t k = 0; k <= n; ++k) a.head[k] = -1;
    a.bound = n;

    // Dense vertices go last, the lowest-numbered one the very last, and
    // leave the graph.
    const int64_t avg = n > 0 ? degsum / n : 0;
    int32_t ndense = 0;
    for (int32_t v = 0; v < n; ++v) {
      if (int64_t(count[v]) > 20 * avg && level[v] == f) {
        level[v] = f + 1;
        free_list(a, v);
        a.weight[v] = W_GONE;
        a.pos[v] = n - 1 - ndense++;
      }
    }
    if (ndense > 0) {
      for (int32_t v = 0; v < n; ++v) {
        int32_t *l = list[v];
        for (int32_t s = 0; s < count[v];) {
          if (a.weight[l[s]] == W_GONE) {
            l[s] = l[--count[v]];
          } else {
            ++s;
          }
        }
        a.work += uint64_t(a.cap[v]);
      }
    }

    int64_t target = 0;
    int32_t lastcount = 0;
    for (int32_t J = 0; J <= f && status == 0; ++J) {
      for (int32_t v = 0; v < n; ++v) {
        if (level[v] == J && a.weight[v] > 0) {
          bucket_insert(a, v);
          target += a.weight[v];
        }
      }
      while (a.counter < target) {
        if (a.counter - lastcount > 1000 && display) {
          const double now = util_time(env);
          if (now - *lastmsg > 15.0 && starttime < 1e75) {
            msg_print(env->resch, "Elapsed ordering time = %7.2f sec.\n", now - starttime);
            *lastmsg = now;
            lastcount = a.counter;
          }
        }
        status = eliminate(a, J);
        detclock_charge(a.clock, a.work);
        a.work = 0;
        if (status == 0) status = env_check_abort(env);
        if (status != 0) break;
      }
    }
    if (status == 0) {
      for (int32_t k = 0; k < n; ++k) perm[k] = -1;
      for (int32_t v = 0; v < n; ++v) perm[a.pos[v]] = v;
    }
  }
  if (colcount) *colcount = a.colsum;
  if (ordcost) *ordcost = a.cost;
  for (int32_t v = 0; v < n; ++v) {
    mem_free(&list[v]);
    count[v] = 0;
  }
  for (int32_t **arr : arrays) mem_free(arr);
  mem_free(&a.head);
  mem_free(&ownpos);
  detclock_charge(a.clock, uint64_t(n));
  return status;
}
