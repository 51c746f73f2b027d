#include "indef/indef_solver.h"

#include <cstring>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "indef/indef_spmat.h"

int indef_solver_create(indefsolver **handle, vntenv *env, int32_t N, int32_t nsuper, const int32_t *widths,
                        const int32_t *rowcounts, int32_t qflag, int32_t nthreads) {
  *handle = nullptr;
  if (N < 0 || nsuper < 0 || nthreads < 1) return 1003;
  int64_t sum = 0;
  for (int32_t s = 0; s < nsuper; ++s) {
    if (widths[s] < 0 || rowcounts[s] < widths[s]) return 1003;
    sum += widths[s];
  }
  if (sum != N) return 1003;
  auto *sv = static_cast<indefsolver *>(mem_calloc(1, sizeof(indefsolver)));
  if (!sv) return 1001;
  sv->env = env;
  sv->N = N;
  sv->nsuper = nsuper;
  sv->nthreads = nthreads;
  sv->qflag = qflag;
  sv->tau = 1e-6;
  sv->mu = 1.0;
  const uint64_t n = uint64_t(N), t = uint64_t(nthreads);
  uint64_t total = 0;
  if (!mem_sum_sizes(&total, {{sizeof(double), n},  // rowsum
                              {sizeof(int32_t), n}, // col2snode
                              {sizeof(int32_t), n}, // perm
                              {sizeof(int32_t), n}, // fact2solver
                              {sizeof(int32_t), n}, // solver2fact
                              {sizeof(double), n},  // constdiag
                              {sizeof(double), n},  // kdiag
                              {sizeof(double), n},  // pospart
                              {sizeof(double), n},  // negpart
                              {sizeof(indefset *), t},
                              {sizeof(indefset *), t},
                              {sizeof(indefsnode *), uint64_t(nsuper)}})) {
    mem_free(&sv);
    return 1001;
  }
  sv->base = mem_calloc(size_t(total), 1);
  if (!sv->base) {
    mem_free(&sv);
    return 1001;
  }
  char *at = static_cast<char *>(sv->base);
  auto carve = [&at](uint64_t bytes) {
    char *r = at;
    at += (bytes + 15) / 16 * 16;
    return r;
  };
  sv->rowsum = reinterpret_cast<double *>(carve(8 * n));
  sv->col2snode = reinterpret_cast<int32_t *>(carve(4 * n));
  sv->perm = reinterpret_cast<int32_t *>(carve(4 * n));
  sv->fact2solver = reinterpret_cast<int32_t *>(carve(4 * n));
  sv->solver2fact = reinterpret_cast<int32_t *>(carve(4 * n));
  sv->constdiag = reinterpret_cast<double *>(carve(8 * n));
  sv->kdiag = reinterpret_cast<double *>(carve(8 * n));
  sv->pospart = reinterpret_cast<double *>(carve(8 * n));
  sv->negpart = reinterpret_cast<double *>(carve(8 * n));
  sv->sets1 = reinterpret_cast<indefset **>(carve(sizeof(indefset *) * t));
  sv->sets2 = reinterpret_cast<indefset **>(carve(sizeof(indefset *) * t));
  sv->snodes = reinterpret_cast<indefsnode **>(carve(sizeof(indefsnode *) * uint64_t(nsuper)));
  int st = indef_data_create(&sv->data, N);
  int32_t pos = 0;
  for (int32_t s = 0; st == 0 && s < nsuper; ++s) {
    st = indef_snode_create(&sv->snodes[s], widths[s], rowcounts[s], s, nthreads);
    if (st) break;
    indefsnode *sn = sv->snodes[s];
    sn->first = pos;
    sn->parent = -1;
    sn->flags = 0;
    for (int32_t k = 0; k < widths[s]; ++k, ++pos) {
      sn->cols[k] = pos;
      sv->col2snode[pos] = s;
      sv->fact2solver[pos] = pos;
      sv->solver2fact[pos] = pos;
      sv->perm[pos] = pos;
    }
  }
  for (int32_t k = 0; st == 0 && k < nthreads; ++k) {
    st = indefset_create(&sv->sets1[k], N);
    if (!st && nthreads > 1) st = indefset_create(&sv->sets2[k], N);
  }
  if (st) {
    indef_solver_free(&sv, nullptr);
    return st;
  }
  *handle = sv;
  return 0;
}

void indef_solver_free(indefsolver **handle, detclock *clock) {
  if (!handle || !*handle) return;
  indefsolver *sv = *handle;
  if (sv->base) {
    for (int32_t s = 0; s < sv->nsuper; ++s) indef_snode_free(&sv->snodes[s], clock);
    for (int32_t k = 0; k < sv->nthreads; ++k) {
      indefset_free(&sv->sets1[k]);
      indefset_free(&sv->sets2[k]);
    }
  }
  indef_data_free(&sv->data);
  mem_free(&sv->base);
  mem_free(handle);
  detclock_charge(clock, uint64_t(sv ? 1 : 0) + 1);
}

int indef_solver_load_structure(indefsolver *solver, const indefsymbolic *sym) {
  if (sym->N != solver->N || sym->nsuper != solver->nsuper) return 1003;
  for (int32_t s = 0; s < sym->nsuper; ++s) {
    indefsnode *sn = solver->snodes[s];
    if (sym->first[s] != sn->first || sym->first[s + 1] - sym->first[s] != sn->width ||
        sym->rowbeg[s + 1] - sym->rowbeg[s] != int64_t(sn->nrows - sn->width))
      return 1003;
  }
  for (int32_t p = 0; p < sym->N; ++p) solver->perm[p] = sym->perm[p];
  for (int32_t s = 0; s < sym->nsuper; ++s) {
    indefsnode *sn = solver->snodes[s];
    const int32_t *r = sym->rowind + sym->rowbeg[s];
    for (int32_t l = 0; l < sn->nrows - sn->width; ++l) {
      // rows lie beyond the supernode's own positions, ascending
      if (r[l] < sn->first + sn->width || r[l] >= solver->N || (l > 0 && r[l] <= r[l - 1])) return 1003;
      sn->offrows[l] = r[l];
    }
  }
  return 0;
}
