// Helpers of the conflict refiner tests: an independent check that a
// reported conflict is infeasible and minimal (built on a clone with the
// public API only), and a dump of a problem's data and of every parameter
// to compare a problem before and after a refinement.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vanto/vanto.h"

namespace conflict_check {

inline size_t sz(long n) { return static_cast<size_t>(n); }

struct conflict {
  int status = -1;
  std::vector<int> rows, rowstat, cols, colstat;
};

inline conflict get_conflict(VNTENVptr env, VNTLPptr lp) {
  conflict c;
  int nr = 0, nc = 0;
  EXPECT_EQ(VNTgetconflict(env, lp, &c.status, nullptr, nullptr, &nr, nullptr, nullptr, &nc), 0);
  c.rows.resize(sz(nr));
  c.rowstat.resize(sz(nr));
  c.cols.resize(sz(nc));
  c.colstat.resize(sz(nc));
  EXPECT_EQ(VNTgetconflict(env, lp, &c.status, c.rows.data(), c.rowstat.data(), &nr, c.cols.data(), c.colstat.data(),
                           &nc),
            0);
  return c;
}

// One element of a conflict: a row (kind 3) or a bound (1 lower, 2 upper).
struct element {
  int kind;
  int index;
};

inline std::vector<element> members(const conflict &c) {
  std::vector<element> e;
  for (size_t k = 0; k < c.rows.size(); ++k)
    if (c.rowstat[k] == VNT_CONFLICT_MEMBER) e.push_back({VNT_CON_LINEAR, c.rows[k]});
  for (size_t k = 0; k < c.cols.size(); ++k) {
    const int s = c.colstat[k];
    if (s == VNT_CONFLICT_MEMBER || s == VNT_CONFLICT_LB) e.push_back({VNT_CON_LOWER_BOUND, c.cols[k]});
    if (s == VNT_CONFLICT_MEMBER || s == VNT_CONFLICT_UB) e.push_back({VNT_CON_UPPER_BOUND, c.cols[k]});
  }
  return e;
}

// The problem of the conflict alone: a clone of lp with zero objective in
// which only the elements of `keep` are enforced (other rows deleted, other
// bounds infinite; a binary column keeps [0, 1], which is its type, not a
// bound group). It is built once and never solved; each check solves a
// clone of it with one element relaxed.
struct subset_problem {
  VNTENVptr env = nullptr;
  VNTLPptr base = nullptr;
  bool mip = false;
  std::vector<element> keep;
  std::vector<int> row_at;               // position of each kept row in base
  std::vector<double> free_lb, free_ub;  // a column's bounds when not enforced

  subset_problem(VNTENVptr e, VNTLPptr lp, const std::vector<element> &k) : env(e), keep(k) {
    int st = 0;
    base = VNTcloneprob(env, lp, &st);
    EXPECT_EQ(st, 0);
    const int n = VNTgetnumcols(env, base), m = VNTgetnumrows(env, base);
    std::vector<int> idx(sz(n));
    std::vector<double> zero(sz(n), 0.0);
    free_lb.assign(sz(n), -VNT_INFBOUND);
    free_ub.assign(sz(n), VNT_INFBOUND);
    std::vector<char> lo(sz(n), 'L'), up(sz(n), 'U');
    for (int j = 0; j < n; ++j) idx[sz(j)] = j;
    std::vector<double> lb(sz(n)), ub(sz(n));
    mip = VNTgetprobtype(env, base) == VNTPROB_MILP;
    if (n > 0) {
      VNTgetlb(env, base, lb.data(), 0, n - 1);
      VNTgetub(env, base, ub.data(), 0, n - 1);
      if (mip) {
        std::vector<char> ctype(sz(n));
        EXPECT_EQ(VNTgetctype(env, base, ctype.data(), 0, n - 1), 0);
        for (int j = 0; j < n; ++j)
          if (ctype[sz(j)] == 'B') {
            free_lb[sz(j)] = 0.0;
            free_ub[sz(j)] = 1.0;
          }
      }
      EXPECT_EQ(VNTchgobj(env, base, n, idx.data(), zero.data()), 0);
      EXPECT_EQ(VNTchgbds(env, base, n, idx.data(), lo.data(), free_lb.data()), 0);
      EXPECT_EQ(VNTchgbds(env, base, n, idx.data(), up.data(), free_ub.data()), 0);
    }
    std::vector<int> del(sz(m), 1);
    for (const element &x : keep) {
      if (x.kind == VNT_CON_LINEAR) del[sz(x.index)] = 0;
      if (x.kind == VNT_CON_LOWER_BOUND) VNTchgbds(env, base, 1, &x.index, "L", &lb[sz(x.index)]);
      if (x.kind == VNT_CON_UPPER_BOUND) VNTchgbds(env, base, 1, &x.index, "U", &ub[sz(x.index)]);
    }
    std::vector<int> at(sz(m), -1);
    for (int i = 0, kept = 0; i < m; ++i)
      if (!del[sz(i)]) at[sz(i)] = kept++;
    for (const element &x : keep) row_at.push_back(x.kind == VNT_CON_LINEAR ? at[sz(x.index)] : -1);
    if (m > 0) {
      EXPECT_EQ(VNTdelsetrows(env, base, del.data()), 0);
    }
  }
  ~subset_problem() { VNTfreeprob(env, &base); }
  subset_problem(const subset_problem &) = delete;
  subset_problem &operator=(const subset_problem &) = delete;

  // Solves a clone of the problem with element `skip` of keep relaxed (-1:
  // none; a MIP by the MIP optimizer) and returns the solution status.
  int solve(int skip) const {
    int st = 0;
    VNTLPptr c = VNTcloneprob(env, base, &st);
    EXPECT_EQ(st, 0);
    if (skip >= 0) {
      const element &x = keep[sz(skip)];
      int rc = 0;
      if (x.kind == VNT_CON_LINEAR) rc = VNTdelrows(env, c, row_at[sz(skip)], row_at[sz(skip)]);
      if (x.kind == VNT_CON_LOWER_BOUND) rc = VNTchgbds(env, c, 1, &x.index, "L", &free_lb[sz(x.index)]);
      if (x.kind == VNT_CON_UPPER_BOUND) rc = VNTchgbds(env, c, 1, &x.index, "U", &free_ub[sz(x.index)]);
      EXPECT_EQ(rc, 0);
    }
    EXPECT_EQ(mip ? VNTmipopt(env, c) : VNTlpopt(env, c), 0);
    const int stat = VNTgetstat(env, c);
    VNTfreeprob(env, &c);
    return stat;
  }
};

inline bool infeasible(int stat) {
  return stat == VNT_STAT_INFEASIBLE || stat == VNT_STAT_INForUNBD || stat == VNTMIP_INFEASIBLE ||
         stat == VNTMIP_INForUNBD;
}
inline bool feasible(int stat) {
  return stat == VNT_STAT_OPTIMAL || stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL;
}

// The conflict alone is infeasible and dropping any one member makes it
// feasible.
inline void expect_minimal(VNTENVptr env, VNTLPptr lp, const conflict &c, const char *what) {
  const std::vector<element> e = members(c);
  ASSERT_FALSE(e.empty()) << what;
  const subset_problem sub(env, lp, e);
  EXPECT_TRUE(infeasible(sub.solve(-1))) << what << ": the conflict alone is not infeasible";
  for (int k = 0; k < int(e.size()); ++k)
    EXPECT_TRUE(feasible(sub.solve(k))) << what << ": still infeasible without element kind " << e[sz(k)].kind
                                        << " index " << e[sz(k)].index;
}

// The problem's data through the public queries, as text.
inline std::string dump_problem(VNTENVptr env, VNTLPptr lp) {
  std::string out;
  char buf[128];
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  std::snprintf(buf, sizeof buf, "type %d sense %d n %d m %d\n", VNTgetprobtype(env, lp), VNTgetobjsen(env, lp), n, m);
  out += buf;
  std::vector<double> obj(sz(n)), lb(sz(n)), ub(sz(n)), rhs(sz(m)), rng(sz(m));
  std::vector<char> sense(sz(m));
  if (n > 0) {
    VNTgetobj(env, lp, obj.data(), 0, n - 1);
    VNTgetlb(env, lp, lb.data(), 0, n - 1);
    VNTgetub(env, lp, ub.data(), 0, n - 1);
  }
  if (m > 0) {
    VNTgetrhs(env, lp, rhs.data(), 0, m - 1);
    VNTgetsense(env, lp, sense.data(), 0, m - 1);
    VNTgetrngval(env, lp, rng.data(), 0, m - 1);
  }
  for (int j = 0; j < n; ++j) {
    std::snprintf(buf, sizeof buf, "c%d %.17g %.17g %.17g\n", j, obj[sz(j)], lb[sz(j)], ub[sz(j)]);
    out += buf;
  }
  for (int i = 0; i < m; ++i) {
    std::snprintf(buf, sizeof buf, "r%d %c %.17g %.17g\n", i, sense[sz(i)], rhs[sz(i)], rng[sz(i)]);
    out += buf;
  }
  if (n > 0) {
    int nz = 0, surplus = 0;
    std::vector<int> beg(sz(n));
    VNTgetcols(env, lp, &nz, beg.data(), nullptr, nullptr, 0, &surplus, 0, n - 1);
    std::vector<int> ind(sz(-surplus) + 1);
    std::vector<double> val(sz(-surplus) + 1);
    VNTgetcols(env, lp, &nz, beg.data(), ind.data(), val.data(), -surplus, &surplus, 0, n - 1);
    for (int k = 0; k < nz; ++k) {
      std::snprintf(buf, sizeof buf, "a %d %.17g\n", ind[sz(k)], val[sz(k)]);
      out += buf;
    }
    for (int j = 0; j < n; ++j) out += std::to_string(beg[sz(j)]) + " ";
  }
  return out;
}

// Every parameter, written by the parameter-file writer.
inline std::string dump_params(VNTENVptr env, const std::string &path) {
  EXPECT_EQ(VNTwriteparam(env, path.c_str()), 0);
  std::string out;
  if (FILE *f = std::fopen(path.c_str(), "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, f)) out += line;
    std::fclose(f);
  }
  std::remove(path.c_str());
  return out;
}

}  // namespace conflict_check
