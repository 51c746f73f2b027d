// Local rows of the search: the table of the solver state and the node
// LP's share of them.
#include "mip/mip_localrows.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "base/env.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_data.h"
#include "mip/mip_node.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

namespace {

using rowptr = std::shared_ptr<const miplocalrow>;
using rowset = std::vector<rowptr>;

// What one node LP holds: the LP rows of its local rows (and of the same
// rows in its node-QCP problem), with the rows themselves.
struct lpshare {
  int64_t node = -1;
  rowset rows;                 // in LP order
  std::vector<int32_t> lprows;
  std::vector<int64_t> lplen;  // entries each LP row received
  std::vector<int32_t> qrows;
};

struct localtable {
  std::mutex mu;
  std::unordered_map<int64_t, std::shared_ptr<const rowset>> full;  // rows of open nodes
  std::unordered_map<int64_t, rowset> extra;                         // own rows of prepared children
  std::unordered_map<const vntlp *, lpshare> bylp;
  int64_t made = 0;
};

std::mutex g_create;

mipstate *state_of(const vntlp *lp) { return lp && lp->mip ? lp->mip->state : nullptr; }

localtable *table_of(const vntlp *lp) {
  const mipstate *s = state_of(lp);
  return s ? static_cast<localtable *>(s->localrows) : nullptr;
}

localtable *table_make(mipstate *s) {
  if (!s) return nullptr;
  std::lock_guard<std::mutex> g(g_create);
  if (!s->localrows) s->localrows = new (std::nothrow) localtable;
  return static_cast<localtable *>(s->localrows);
}

double activity(const miplocalrow &r, const double *x) {
  double a = 0;
  for (size_t k = 0; k < r.ind.size(); ++k) a += r.val[k] * x[r.ind[k]];
  return a;
}

// Appends one row to the node LP and its node-QCP problem.
int add_to_lp(vntenv *env, vntlp *nodelp, const miplocalrow &r, int64_t number, lpshare &sh) {
  vntlp *q = nodelp->nodeqcp ? nodelp->nodeqcp->problem : nullptr;
  if (int st = VNTunscaleprob(env, nodelp)) return st;
  if (q)
    if (int st = VNTunscaleprob(env, q)) return st;
  if (int st = prob_complete(env, nodelp)) return st;
  char name[32];
  std::snprintf(name, sizeof name, "j%lld", static_cast<long long>(number));
  const char *names[1] = {name};
  const int64_t beg = 0;
  const int32_t row = nodelp->lpdata->nrows;
  int st = prob_addrows(env, nodelp, 0, 1, int64_t(r.ind.size()), &r.rhs, &r.sense, &beg, r.ind.data(), r.val.data(),
                        nullptr, prob_has_rownames(nodelp) ? names : nullptr);
  if (!st) st = prob_complete(env, nodelp);
  if (st) return st;
  int64_t nz = 0, rb = 0, surplus = 0;
  prob_get_rows(env, nodelp, &nz, &rb, nullptr, nullptr, 0, &surplus, row, row);
  sh.lprows.push_back(row);
  sh.lplen.push_back(-surplus);
  if (q) {
    if ((st = prob_complete(env, q))) return st;
    const int32_t qrow = q->lpdata->nrows;
    st = prob_addrows(env, q, 0, 1, int64_t(r.ind.size()), &r.rhs, &r.sense, &beg, r.ind.data(), r.val.data(),
                      nullptr, prob_has_rownames(q) ? names : nullptr);
    if (!st) st = prob_complete(env, q);
    if (st) return st;
    sh.qrows.push_back(qrow);
  }
  return 0;
}

// Deletes the LP rows of the share's rows. A row is only deleted while it
// still looks like the local row put there (sense and length): an LP built
// anew since (a resumed search) keeps its rows.
int delete_rows(vntenv *env, vntlp *p, const std::vector<int32_t> &lprows, const std::vector<int64_t> &lens,
                const rowset &rows) {
  if (!p || lprows.empty()) return 0;
  if (int st = prob_complete(env, p)) return st;
  const int32_t m = p->lpdata->nrows;
  std::vector<int32_t> del(size_t(m > 0 ? m : 1), 0);
  bool any = false;
  for (size_t k = 0; k < lprows.size() && k < rows.size() && k < lens.size(); ++k) {
    const int32_t r = lprows[k];
    if (r < 0 || r >= m || p->lpdata->sense[r] != rows[k]->sense) continue;
    int64_t nz = 0, beg = 0, surplus = 0;
    prob_get_rows(env, p, &nz, &beg, nullptr, nullptr, 0, &surplus, r, r);
    if (-surplus != lens[k]) continue;
    del[size_t(r)] = 1;
    any = true;
  }
  return any ? prob_delsetrows(env, p, del.data()) : 0;
}

// The local rows leave the node LP (global rows keep their order).
int unload(vntenv *env, vntlp *nodelp, lpshare &sh) {
  int st = delete_rows(env, nodelp, sh.lprows, sh.lplen, sh.rows);
  // The node-QCP problem's rows are deleted by position only.
  if (!st && nodelp->nodeqcp) {
    std::vector<int64_t> qlen;
    vntlp *q = nodelp->nodeqcp->problem;
    for (int32_t r : sh.qrows) {
      int64_t nz = 0, rb = 0, surplus = 0;
      if (r >= 0 && q && r < q->lpdata->nrows) prob_get_rows(env, q, &nz, &rb, nullptr, nullptr, 0, &surplus, r, r);
      qlen.push_back(-surplus);
    }
    st = delete_rows(env, q, sh.qrows, qlen, sh.rows);
  }
  sh.rows.clear();
  sh.lprows.clear();
  sh.lplen.clear();
  sh.qrows.clear();
  sh.node = -1;
  return st;
}

}  // namespace

int mip_localrows_add_current(vntenv *env, vntlp *lp, vntlp *nodelp, const miplocalrow &row) {
  localtable *t = table_make(state_of(lp));
  if (!t || !nodelp) return 1001;
  std::lock_guard<std::mutex> g(t->mu);
  rowptr r = std::make_shared<const miplocalrow>(row);
  lpshare &sh = t->bylp[nodelp];
  // The first local row of the search finds the node LP without a share.
  const mipsearchctx *ctx = lp->mip ? lp->mip->searchctx : nullptr;
  if (sh.rows.empty() && ctx && ctx->current_node) sh.node = ctx->current_node->seqnum;
  if (int st = add_to_lp(env, nodelp, *r, ++t->made, sh)) return st;
  sh.rows.push_back(r);
  return 0;
}

int32_t mip_child_cuts_to_bounds(const char *ctype, std::vector<miplocalrow> *rows,
                                 std::vector<std::tuple<int32_t, char, double>> *bounds) {
  int32_t count = 0;
  size_t kept = 0;
  for (size_t k = 0; k < rows->size(); ++k) {
    miplocalrow &r = (*rows)[k];
    bool converted = false;
    if (r.ind.size() == 1 && ctype && std::fabs(r.val[0]) >= 1e-10) {
      const int32_t j = r.ind[0];
      const double a = r.val[0];
      char sense = r.sense;
      if (a < 0 && sense != 'E') sense = sense == 'L' ? 'G' : 'L';
      const double q = r.rhs / a, f = std::floor(q + 1e-10);
      if ((ctype[j] == 'B' || ctype[j] == 'I') && q - f <= 1e-10) {
        if (sense == 'L' || sense == 'E') bounds->emplace_back(j, 'U', f);
        if (sense == 'G' || sense == 'E') bounds->emplace_back(j, 'L', f);
        converted = true;
        ++count;
      }
    }
    if (!converted) {
      if (kept != k) (*rows)[kept] = std::move(r);
      ++kept;
    }
  }
  rows->resize(kept);
  return count;
}

int mip_localrows_add_child(vntlp *lp, int64_t seqnum, const miplocalrow &row) {
  return mip_localrows_add_child(state_of(lp), seqnum, row);
}

int mip_localrows_add_child(mipstate *state, int64_t seqnum, const miplocalrow &row) {
  localtable *t = table_make(state);
  if (!t) return 1001;
  std::lock_guard<std::mutex> g(t->mu);
  t->extra[seqnum].push_back(std::make_shared<const miplocalrow>(row));
  ++t->made;
  return 0;
}

std::vector<miplocalrow> mip_localrows_child_rows(const vntlp *lp, int64_t seqnum) {
  std::vector<miplocalrow> out;
  localtable *t = table_of(lp);
  if (!t) return out;
  std::lock_guard<std::mutex> g(t->mu);
  auto it = t->extra.find(seqnum);
  if (it != t->extra.end())
    for (const auto &r : it->second) out.push_back(*r);
  return out;
}

int mip_localrows_load(vntenv *env, vntlp *lp, vntlp *nodelp, const mipnode *node) {
  localtable *t = table_of(lp);
  if (!t || !nodelp) return 0;
  std::lock_guard<std::mutex> g(t->mu);
  auto it = t->bylp.find(nodelp);
  if (it != t->bylp.end() && it->second.node == (node ? node->seqnum : -1) && !it->second.lprows.empty() &&
      it->second.node >= 0)
    return 0;  // the node's rows are in place already
  lpshare &sh = t->bylp[nodelp];
  if (int st = unload(env, nodelp, sh)) return st;
  if (!node) return 0;
  sh.node = node->seqnum;
  auto f = t->full.find(node->seqnum);
  if (f == t->full.end() || !f->second) return 0;
  for (const rowptr &r : *f->second) {
    if (int st = add_to_lp(env, nodelp, *r, ++t->made, sh)) return st;
    sh.rows.push_back(r);
  }
  return 0;
}

int mip_localrows_finish(vntenv *env, vntlp *lp, vntlp *nodelp, const mipnode *node, const mipchild *children,
                         int32_t nch) {
  localtable *t = table_of(lp);
  if (!t || !nodelp) return 0;
  std::lock_guard<std::mutex> g(t->mu);
  lpshare &sh = t->bylp[nodelp];
  const int64_t num = node ? node->seqnum : -1;
  const rowset base = sh.node == num ? sh.rows : rowset{};
  if (nch > 0) {
    for (int32_t k = 0; k < nch; ++k) {
      const int64_t c = children[k].seqnum;
      rowset s = base;
      if (auto e = t->extra.find(c); e != t->extra.end()) {
        s.insert(s.end(), e->second.begin(), e->second.end());
        t->extra.erase(e);
      }
      if (s.empty()) t->full.erase(c);
      else t->full[c] = std::make_shared<const rowset>(std::move(s));
    }
    bool reused = false;
    for (int32_t k = 0; k < nch; ++k) reused = reused || children[k].seqnum == num;
    if (!reused) t->full.erase(num);
  } else if (num >= 0 && !base.empty()) {
    t->full[num] = std::make_shared<const rowset>(base);
  }
  return unload(env, nodelp, sh);
}

int32_t mip_localrows_in_lp(const vntlp *lp, const vntlp *nodelp) {
  localtable *t = table_of(lp);
  if (!t) return 0;
  std::lock_guard<std::mutex> g(t->mu);
  auto it = t->bylp.find(nodelp);
  return it == t->bylp.end() ? 0 : int32_t(it->second.rows.size());
}

int32_t mip_localrows_violated_from(const vntlp *lp, const vntlp *nodelp, int32_t k, const double *x, double tol) {
  localtable *t = table_of(lp);
  if (!t || !x) return 0;
  std::lock_guard<std::mutex> g(t->mu);
  auto it = t->bylp.find(nodelp);
  if (it == t->bylp.end()) return 0;
  int32_t n = 0;
  const rowset &rows = it->second.rows;
  for (size_t i = size_t(k > 0 ? k : 0); i < rows.size(); ++i) {
    const double a = activity(*rows[i], x) - rows[i]->rhs;
    if (a > tol || (rows[i]->sense == 'E' && -a > tol)) ++n;
  }
  return n;
}

std::vector<int32_t> mip_localrows_lp_rows(const mipstate *state, const vntlp *nodelp) {
  localtable *t = state ? static_cast<localtable *>(state->localrows) : nullptr;
  if (!t) return {};
  std::lock_guard<std::mutex> g(t->mu);
  auto it = t->bylp.find(nodelp);
  return it == t->bylp.end() ? std::vector<int32_t>{} : it->second.lprows;
}

void mip_localrows_free(mipstate *state) {
  if (!state || !state->localrows) return;
  delete static_cast<localtable *>(state->localrows);
  state->localrows = nullptr;
}
