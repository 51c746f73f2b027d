// Singularity repair of the basis between two runs of the kernel.
#include "lu_repair.h"

#include <cmath>

#include "env.h"
#include "mem.h"
#include "msg.h"
#include "param.h"

namespace {
constexpr double LU_INF_BOUND = 1e20;
}  // namespace

void lu_drop_artificials(lu_basis *b) {
  for (int a = 0; a < b->nart; ++a) b->status[b->n + b->nslack + a] = 0;
  b->nart = 0;
}

int lu_add_artificial(lu_basis *b, int r) {
  const int s = b->nslack + b->nart++;
  b->xrow[s] = r;
  b->xcoef[s] = 1.0;
  b->status[b->n + s] = 1;
  return b->n + s;
}

int lu_repair_singular(vntenv *env, lu_basis *b, const int *rdone, const int *pdone, int in_simplex,
                       detclock *clock) {
  const int m = b->m, n = b->n, first_art = b->n + b->nslack;
  const bool display = env && param_get_intval(env, PRM_SIMDISPLAY) != 0;
  // 2. Row table.
  if (m < 0) return 1001;
  int *t = static_cast<int *>(mem_alloc(m > 0 ? size_t(m) * sizeof(int) : 1));
  if (!t) return 1001;
  // 4. Rows of the artificials now basic, then 5. drop them all.
  for (int j = 0; j < m; ++j)
    if (b->head[j] >= first_art) t[j] = b->xrow[b->head[j] - n];
  lu_drop_artificials(b);
  // 6. First pass: keep the pivoted positions, compacted to the front.
  int k = 0;
  for (int j = 0; j < m; ++j) {
    int u = b->head[j];
    if (pdone[j]) {
      if (u >= first_art) u = lu_add_artificial(b, t[j]);
      b->head[k] = u;
      b->x[k] = b->x[j];
      if (b->w) b->w[k] = b->w[j];
      ++k;
    } else if (u < n) {
      // A matrix column leaves: the bound rule picks its status.
      const double lo = b->lb[u], up = b->ub[u], xv = b->x[j];
      const bool lf = lo > -LU_INF_BOUND, uf = up < LU_INF_BOUND;
      int st;
      if (lf && uf) {
        if (in_simplex)
          st = up - xv <= xv - lo ? 2 : 0;
        else
          st = std::fabs(lo) <= std::fabs(up) ? 0 : 2;
      } else if (lf) {
        st = 0;
      } else if (uf) {
        st = 2;
      } else {
        st = 3;
      }
      b->status[u] = st;
    } else if (u < first_art) {
      if (display) msg_print(env->warnch, "Slack removed by singularity.\n");
      b->status[u] = 0;
    }
    // An artificial without pivot is simply dropped.
  }
  // 7. Row table: pivoted rows 1, rows with a slack -(slack + 2), else 0.
  // The encoding keeps slack 0 (a problem without matrix columns) apart
  // from "no slack".
  for (int r = 0; r < m; ++r) t[r] = rdone[r] ? 1 : 0;
  for (int s = 0; s < b->nslack; ++s) {
    const int r = b->xrow[s];
    if (t[r] == 0) t[r] = -(n + s + 2);
  }
  // 8. Second pass: every row without pivot fills the next position.
  for (int r = 0; r < m; ++r) {
    if (t[r] == 1) continue;
    b->x[k] = 0.0;
    if (b->w) b->w[k] = 1.0;
    if (t[r] < 0) {
      const int s = -t[r] - 2;
      b->head[k] = s;
      b->status[s] = 1;
    } else {
      b->head[k] = lu_add_artificial(b, r);
    }
    ++k;
  }
  detclock_charge(clock, 39 * uint64_t(m) + 5);
  mem_free(&t);
  return 0;
}
