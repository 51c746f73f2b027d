// Flow path separator: paths of flow-conservation rows (entries +-1 on
// continuous or general-integer flow columns) linked by a flow column that
// leaves one row and enters the next. From the demands of the path's nodes
// it builds the path inequality
//   sum over kept inflows x_a - sum d_a y_a - sum over kept outflows x_o
//     <= sum over kept inflows without a switching binary of d_a,
// where y_a is the binary that switches inflow a off and d_a the demand of
// the path from the node a enters to the path's end.
#include <cmath>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "cuts/cut_part.h"
#include "cuts/cut_sepcore.h"
#include "cuts/cut_ws.h"

namespace {

constexpr int32_t C_FLOW = 0, C_FIXED = 5, C_EXCLUDED = 10;
constexpr int32_t C_IN = 1, C_OUT = -1, C_INTERNAL = 2, C_BACK = -3, C_BACKOUT = -2, C_ATUB = 3;
constexpr int32_t R_FLOW = 0, R_EXCLUDED = 10, R_PATH = 9, R_CAND = 11;

}  // namespace

struct cutflowpath {
  const sepworkspace *ws;
  const int32_t *sw;
  detclock *clock;
  int32_t n, m;
  std::vector<int32_t> ccls, rcls, inpos;
  // Column-wise index of the model rows (structural entries only).
  std::vector<int64_t> cbeg;
  std::vector<int32_t> crow;
  std::vector<double> cval;
  // Inflows (arc, node, binary value) and outflows (arc, node).
  std::vector<int32_t> inarc, innode, outarc, outnode;
  std::vector<double> inbin;
  std::vector<int32_t> path, cands;
  std::vector<double> dsum;  // dsum[k]: demand of the first k nodes
};

namespace {

double xval(const cutflowpath *f, int32_t j) { return f->ws->x[j]; }

// Score of row r as the next node of a path of D nodes (1: unusable).
int node_score(cutflowpath *f, int32_t r, int32_t D, double *score) {
  const sepworkspace *ws = f->ws;
  double o = ws->rhs[r];
  for (int64_t p = ws->rbeg[r]; p < ws->rend[r]; ++p) {
    int32_t j = ws->rind[p];
    if (j < f->n && f->ccls[size_t(j)] == C_FIXED) o -= ws->rval[p] * xval(f, j);
  }
  const double T = o + f->dsum[size_t(D)];
  double s = 0.0;
  std::vector<int32_t> marked;
  bool unusable = false;
  for (int64_t p = ws->rbeg[r]; p < ws->rend[r] && !unusable; ++p) {
    int32_t j = ws->rind[p];
    if (j >= f->n || f->ccls[size_t(j)] == C_FIXED) continue;
    int32_t c = f->ccls[size_t(j)];
    double a = ws->rval[p], x = xval(f, j);
    if (c < -1 || c > 1) {
      unusable = true;
    } else if (c == C_OUT) {
      if (a < -1e-10)
        unusable = true;
      else
        s += x;
    } else if (c == C_IN) {
      if (a > 1e-10) {
        unusable = true;
      } else {
        int32_t q = f->inpos[size_t(j)];
        if (q >= 0) {
          f->inpos[size_t(j)] = -q - 2;
          marked.push_back(j);
          s += (T - f->dsum[size_t(f->innode[size_t(q)])]) * f->inbin[size_t(q)] - x;
        }
        s -= x;
      }
    } else if (a > 1e-10) {
      int32_t y = f->sw ? f->sw[j] : -1;
      double cc = y >= 0 ? x - o * xval(f, y) : x - o;
      if (cc > 1e-10) s += cc;
    } else {
      s -= x;
    }
  }
  detclock_charge(f->clock, uint64_t(2 * (ws->rend[r] - ws->rbeg[r]) + 1));
  if (unusable) {
    for (int32_t j : marked) f->inpos[size_t(j)] = -f->inpos[size_t(j)] - 2;
    return 1;
  }
  for (size_t q = 0; q < f->inarc.size(); ++q) {
    int32_t a = f->inarc[q];
    if (f->inpos[size_t(a)] == -1) continue;  // dropped from the list
    double diff = T - f->dsum[size_t(f->innode[q])];
    double xp = xval(f, a), yp = f->inbin[q];
    if (f->inpos[size_t(a)] < -1 || xp - yp * diff <= 1e-10) {
      f->inpos[size_t(a)] = int32_t(q);
      s += -xp + yp * (diff - o);
    } else {
      s -= yp * o;
    }
  }
  detclock_charge(f->clock, uint64_t(f->inarc.size() + 1));
  *score = s;
  return 0;
}

// Puts every class and position touched by a path back to its classified
// value.
void restore(cutflowpath *f) {
  const sepworkspace *ws = f->ws;
  for (int32_t r : f->path) {
    for (int64_t p = ws->rbeg[r]; p < ws->rend[r]; ++p) {
      int32_t j = ws->rind[p];
      if (j < f->n && f->ccls[size_t(j)] < C_FIXED) f->ccls[size_t(j)] = C_FLOW;
      if (j < f->n) f->inpos[size_t(j)] = -1;
    }
    f->rcls[size_t(r)] = R_FLOW;
  }
  f->path.clear();
  f->inarc.clear();
  f->innode.clear();
  f->inbin.clear();
  f->outarc.clear();
  f->outnode.clear();
}

}  // namespace

int cut_flowpath_create(cutflowpath **out, const sepworkspace *ws, const int32_t *switchmap) {
  *out = nullptr;
  if (!ws || !ws->rbeg) return VNTERR_NULL_POINTER;
  auto *f = new (std::nothrow) cutflowpath;
  if (!f) return VNTERR_NO_MEMORY;
  f->ws = ws;
  f->sw = switchmap;
  f->clock = nullptr;
  f->n = ws->n;
  f->m = ws->nmodel < ws->m ? ws->nmodel : ws->m;
  const int32_t n = f->n, m = f->m;
  f->ccls.assign(size_t(n), C_FLOW);
  f->inpos.assign(size_t(n), -1);
  for (int32_t j = 0; j < n; ++j) {
    if (ws->ub[j] - ws->lb[j] < 1e-10)
      f->ccls[size_t(j)] = C_FIXED;
    else if (ws->ctype[j] == 'B' || ws->lb[j] < -1e-10)
      f->ccls[size_t(j)] = C_EXCLUDED;
  }
  f->rcls.assign(size_t(m), R_FLOW);
  f->cbeg.assign(size_t(n) + 1, 0);
  for (int32_t i = 0; i < m; ++i) {
    bool ok = ws->sense[i] != 'G' && ws->sense[i] != 'R';
    for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p) {
      int32_t j = ws->rind[p];
      if (j >= n) continue;
      ++f->cbeg[size_t(j) + 1];
      int32_t c = f->ccls[size_t(j)];
      double a = std::fabs(ws->rval[p]);
      if (c == C_EXCLUDED || (c == C_FLOW && (a < 0.9999999999 || a > 1.0000000001))) ok = false;
    }
    f->rcls[size_t(i)] = ok ? R_FLOW : R_EXCLUDED;
  }
  for (int32_t j = 0; j < n; ++j) f->cbeg[size_t(j) + 1] += f->cbeg[size_t(j)];
  f->crow.resize(size_t(f->cbeg[size_t(n)]) + 1);
  f->cval.resize(size_t(f->cbeg[size_t(n)]) + 1);
  std::vector<int64_t> fill(f->cbeg.begin(), f->cbeg.end() - 1);
  for (int32_t i = 0; i < m; ++i)
    for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p) {
      int32_t j = ws->rind[p];
      if (j >= n) continue;
      int64_t q = fill[size_t(j)]++;
      f->crow[size_t(q)] = i;
      f->cval[size_t(q)] = ws->rval[p];
    }
  f->dsum.assign(size_t(m) + 2, 0.0);
  *out = f;
  return 0;
}

void cut_flowpath_free(cutflowpath **pp) {
  if (!pp) return;
  delete *pp;
  *pp = nullptr;
}

void cut_flowpath_from_row(cutflowpath *f, int32_t t, double thr, int32_t maxlen, int32_t minlen, int32_t *len,
                           double *rhs, int32_t *ind, double *val) {
  *len = 0;
  *rhs = 0.0;
  const sepworkspace *ws = f->ws;
  const double tol = std::fabs(thr);
  if (t < 0 || t >= f->m || f->rcls[size_t(t)] != R_FLOW) return;
  f->dsum[0] = 0.0;
  double v = 0.0;
  if (node_score(f, t, 0, &v)) return;
  int32_t B = t, D = 0;
  for (;;) {
    // a. The node joins the path.
    f->path.push_back(B);
    f->rcls[size_t(B)] = R_PATH;
    // b. Its demand and its arcs.
    double H = ws->rhs[B];
    const size_t firstnew = f->inarc.size();
    for (int64_t p = ws->rbeg[B]; p < ws->rend[B]; ++p) {
      int32_t j = ws->rind[p];
      if (j >= f->n) continue;
      int32_t &c = f->ccls[size_t(j)];
      double a = ws->rval[p];
      if (c == C_FIXED) {
        H -= a * xval(f, j);
      } else if (c == C_OUT) {
        c = C_INTERNAL;
      } else if (c == C_IN) {
        c = C_BACK;
        f->inpos[size_t(j)] = -1;
      } else if (c == C_FLOW) {
        if (a > 1e-10) {
          c = C_IN;
          int32_t y = f->sw ? f->sw[j] : -1;
          f->inpos[size_t(j)] = int32_t(f->inarc.size());
          f->inarc.push_back(j);
          f->innode.push_back(D);
          f->inbin.push_back(y >= 0 ? xval(f, y) : 1.0);
        } else {
          c = C_OUT;
          f->outarc.push_back(j);
          f->outnode.push_back(D);
        }
      }
    }
    // c. Running demand.
    const double J = std::fmax(0.0, H);
    f->dsum[size_t(D) + 1] = f->dsum[size_t(D)] + J;
    // d. Inflows that can still carry more than the demand behind them.
    size_t keep = 0;
    for (size_t q = 0; q < f->inarc.size(); ++q) {
      int32_t a = f->inarc[q];
      bool stays;
      if (q < firstnew && f->inpos[size_t(a)] < 0)
        stays = false;  // lost its position in step b
      else
        stays = xval(f, a) > (f->dsum[size_t(D) + 1] - f->dsum[size_t(f->innode[q])]) * f->inbin[q] + 1e-10;
      if (!stays) {
        f->inpos[size_t(a)] = -1;
        continue;
      }
      f->inarc[keep] = a;
      f->innode[keep] = f->innode[q];
      f->inbin[keep] = f->inbin[q];
      f->inpos[size_t(a)] = int32_t(keep++);
    }
    f->inarc.resize(keep);
    f->innode.resize(keep);
    f->inbin.resize(keep);
    // e. Inflows of earlier nodes that leave this one are outflows now.
    for (int64_t p = ws->rbeg[B]; p < ws->rend[B]; ++p) {
      int32_t j = ws->rind[p];
      if (j < f->n && f->ccls[size_t(j)] == C_BACK) {
        f->ccls[size_t(j)] = C_BACKOUT;
        f->outarc.push_back(j);
        f->outnode.push_back(D);
      }
    }
    detclock_charge(f->clock, uint64_t(3 * (ws->rend[B] - ws->rbeg[B]) + f->inarc.size() + 1));
    // f. Complete?
    ++D;
    if (v > tol || D >= maxlen) break;
    // g. The next node among the rows the outflows of this one enter.
    f->cands.clear();
    for (int64_t p = ws->rbeg[B]; p < ws->rend[B]; ++p) {
      int32_t j = ws->rind[p];
      if (j >= f->n || f->ccls[size_t(j)] != C_OUT || xval(f, j) <= 1e-5) continue;
      for (int64_t q = f->cbeg[size_t(j)]; q < f->cbeg[size_t(j) + 1]; ++q) {
        int32_t r = f->crow[size_t(q)];
        if (f->cval[size_t(q)] > 1e-10 && f->rcls[size_t(r)] == R_FLOW) {
          f->rcls[size_t(r)] = R_CAND;
          f->cands.push_back(r);
        }
      }
    }
    for (int32_t r : f->cands) f->rcls[size_t(r)] = R_FLOW;
    int32_t best = -1;
    double bestscore = 0.0;
    for (int32_t r : f->cands) {
      double sc = 0;
      if (node_score(f, r, D, &sc)) continue;
      if (sc > bestscore) {
        bestscore = sc;
        best = r;
      }
    }
    if (best < 0) break;
    v += bestscore;
    B = best;
  }
  for (int32_t a : f->inarc) f->inpos[size_t(a)] = -1;
  if (D < minlen) {
    restore(f);
    return;
  }
  // Outflows: replaced by their upper bound when the binaries of the
  // inflows before them cannot carry them, else kept in the cut. Each is
  // decided once, at its node.
  double S = 0.0;
  std::vector<char> kept(f->outarc.size(), 0);
  for (size_t q = 0; q < f->outarc.size(); ++q) {
    int32_t o = f->outarc[q], k = f->outnode[q];
    if (f->ccls[size_t(o)] >= 0) continue;
    double Y = 0.0;
    for (size_t a = 0; a < f->inarc.size(); ++a)
      if (f->innode[a] <= k) Y += f->inbin[a];
    if (ws->ub[o] < 1e20 && xval(f, o) > ws->ub[o] * Y) {
      f->ccls[size_t(o)] = C_ATUB;
    } else {
      kept[q] = 1;
      S -= xval(f, o);
    }
  }
  // Demands from the end.
  std::vector<double> dk(size_t(D) + 1, 0.0);
  for (int32_t k = D - 1; k >= 0; --k) {
    int32_t r = f->path[size_t(k)];
    double dem = ws->rhs[r];
    for (int64_t p = ws->rbeg[r]; p < ws->rend[r]; ++p) {
      int32_t j = ws->rind[p];
      if (j >= f->n) continue;
      int32_t c = f->ccls[size_t(j)];
      if (c == C_FIXED || (c == C_ATUB && ws->rval[p] < -1e-10)) dem -= ws->rval[p] * ws->ub[j];
    }
    dk[size_t(k)] = dk[size_t(k) + 1] + std::fmax(0.0, dem);
  }
  // Inflows that exceed their demand.
  std::vector<char> inkept(f->inarc.size(), 0);
  for (size_t a = 0; a < f->inarc.size(); ++a) {
    double e = xval(f, f->inarc[a]) - dk[size_t(f->innode[a])] * f->inbin[a];
    if (e > 1e-10) {
      inkept[a] = 1;
      S += e;
    }
  }
  // The cut.
  int32_t L = 0;
  double rh = 0.0;
  if (S >= tol) {
    for (size_t a = 0; a < f->inarc.size(); ++a) {
      if (!inkept[a]) continue;
      int32_t arc = f->inarc[a];
      double d = dk[size_t(f->innode[a])];
      ind[L] = arc;
      val[L++] = 1.0;
      int32_t y = f->sw ? f->sw[arc] : -1;
      if (y < 0) {
        rh += d;
      } else if (d > 1e-10) {
        int32_t at = -1;
        for (int32_t k = 0; k < L; ++k)
          if (ind[k] == y) at = k;
        if (at < 0) {
          ind[L] = y;
          val[L++] = -d;
        } else if (-d < val[at]) {
          val[at] = -d;
        }
      }
    }
    for (size_t q = 0; q < f->outarc.size(); ++q)
      if (kept[q]) {
        ind[L] = f->outarc[q];
        val[L++] = -1.0;
      }
  }
  // The classification as it was, for the next start row.
  restore(f);
  if (S < tol || L == 0) return;
  double act = 0.0;
  for (int32_t k = 0; k < L; ++k) act += val[k] * xval(f, ind[k]);
  double V = act - rh;
  if (!cut_flowpath_accept(V, L, thr)) return;
  *len = L;
  *rhs = rh;
}

int cut_flowpath_separate(const cutflowpathargs &a, int32_t maxcuts, int64_t maxnz, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  if (maxcuts < 1 || maxnz < 1 || !a.switchmap || !a.ws) return 0;
  cutflowpath *f = nullptr;
  if (int st = cut_flowpath_create(&f, a.ws, a.switchmap)) return st;
  f->clock = env_clock(a.env);
  std::vector<int32_t> ind(size_t(a.ws->n) + 1);
  std::vector<double> val(size_t(a.ws->n) + 1);
  int st = 0;
  for (int32_t i = 0; i < f->m && *added < maxcuts && *addednz < maxnz && !st; ++i) {
    int32_t len = 0;
    double rhs = 0;
    cut_flowpath_from_row(f, i, -0.1, 10, 2, &len, &rhs, ind.data(), val.data());
    if (len <= 0) continue;
    int notstored = 1;
    st = cut_pool_part_add(a.part, 6, 1, len, 'L', rhs, ind.data(), val.data(), &notstored, nullptr, f->clock);
    if (!st && !notstored) {
      ++*added;
      *addednz += len;
    }
  }
  cut_flowpath_free(&f);
  return st;
}
