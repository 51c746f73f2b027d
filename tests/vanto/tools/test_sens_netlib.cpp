// Ranging on netlib LPs checked by perturbation, through the public API
// only: each finite end of a reported range is approached from inside (the
// data moved there and re-solved from the final basis takes no iteration
// and keeps the basic variables) and passed (the basis is no longer primal feasible,
// or for an objective coefficient no longer optimal, so the re-solve
// pivots). Each instance runs solved by the dual and by the primal simplex,
// with presolve on and off; sc50a also as a maximisation. The re-solves run
// with the tightest tolerances, so that a step of 1e-4 (relative) past an
// end is seen even where the blocking entry of the solve is small.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "data_model.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

constexpr double BIG = 1e20;

struct oracle_case {
  const char *name;
  bool maximize;
  bool primal;
  int preind;
};
void PrintTo(const oracle_case &c, std::ostream *os) {
  *os << c.name << (c.maximize ? " max" : "") << (c.primal ? " primal" : " dual") << " PREIND " << c.preind;
}

std::vector<oracle_case> oracle_cases() {
  std::vector<oracle_case> t;
  for (const char *name : {"afiro", "sc50a", "adlittle", "blend", "share2b", "e226", "boeing1"})
    for (bool primal : {false, true})
      for (int preind : {1, 0}) t.push_back({name, false, primal, preind});
  for (bool primal : {false, true})
    for (int preind : {1, 0}) t.push_back({"sc50a", true, primal, preind});
  return t;
}

class SensNetlib : public DataModelTest<oracle_case> {
 protected:
  void SetUp() override {
    if (!open("netlib", "netlib")) return;
    m = VNTgetnumrows(env, lp);
    n = VNTgetnumcols(env, lp);
    if (GetParam().maximize) {
      std::vector<double> c(static_cast<size_t>(n));
      std::vector<int> idx(static_cast<size_t>(n));
      ASSERT_EQ(VNTgetobj(env, lp, c.data(), 0, n - 1), 0);
      for (int j = 0; j < n; ++j) c[size_t(j)] = -c[size_t(j)], idx[size_t(j)] = j;
      ASSERT_EQ(VNTchgobj(env, lp, n, idx.data(), c.data()), 0);
      ASSERT_EQ(VNTchgobjsen(env, lp, -1), 0);
    }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, GetParam().preind), 0);
    ASSERT_EQ(optimize(), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    cstat.resize(static_cast<size_t>(n));
    rstat.resize(static_cast<size_t>(m));
    ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
    rhs.resize(static_cast<size_t>(m));
    rng.assign(size_t(m), 0.0);
    sense.resize(static_cast<size_t>(m));
    lb.resize(static_cast<size_t>(n));
    ub.resize(static_cast<size_t>(n));
    obj.resize(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetrhs(env, lp, rhs.data(), 0, m - 1), 0);
    ASSERT_EQ(VNTgetsense(env, lp, sense.data(), 0, m - 1), 0);
    if (std::count(sense.begin(), sense.end(), 'R')) {
      ASSERT_EQ(VNTgetrngval(env, lp, rng.data(), 0, m - 1), 0);
    }
    ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetobj(env, lp, obj.data(), 0, n - 1), 0);
    // The re-solves start from the final basis on the problem itself.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPOPT, 1e-9), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPRHS, 1e-9), 0);
  }
  int optimize() { return GetParam().primal ? VNTprimopt(env, lp) : VNTdualopt(env, lp); }

  // Re-solves from the final basis with the simplex that keeps the
  // unchanged side of the basis: the dual one after a change of the
  // constraints, the primal one after a change of the objective.
  struct outcome {
    int itcnt, stat;
    bool same;
  };
  outcome resolve(bool objective) {
    EXPECT_EQ(VNTcopybase(env, lp, cstat.data(), rstat.data()), 0);
    EXPECT_EQ(objective ? VNTprimopt(env, lp) : VNTdualopt(env, lp), 0);
    outcome o{VNTgetitcnt(env, lp), VNTgetstat(env, lp), false};
    std::vector<int> c(static_cast<size_t>(n)), r(static_cast<size_t>(m));
    // The same basic variables: a nonbasic one may have moved to its other
    // bound (the dual simplex puts a boxed one on the side its reduced cost
    // asks for without an iteration).
    auto basic = [](const std::vector<int> &a, const std::vector<int> &b) {
      for (size_t k = 0; k < a.size(); ++k)
        if ((a[k] == 1) != (b[k] == 1)) return false;
      return true;
    };
    if (VNTgetbase(env, lp, c.data(), r.data()) == 0) o.same = basic(c, cstat) && basic(r, rstat);
    return o;
  }

  // Moves one datum to just inside and to just outside each finite end of
  // its range [lo, hi] around value v and checks the re-solves; set(x)
  // installs x, set(v) restores. An end at cap_lo or cap_hi is where the
  // datum would cross another one (a lower bound its upper bound): passing
  // it makes the data invalid, not the basis, so only its inside is checked.
  template <class Set>
  void probe(const std::string &what, double v, double lo, double hi, bool objective, Set set,
             double cap_lo = -BIG, double cap_hi = BIG) {
    const double ends[2] = {lo, hi};
    for (int side = 0; side < 2; ++side) {
      const double e = ends[side];
      if (e <= -BIG || e >= BIG) continue;
      const double dir = side == 0 ? -1.0 : 1.0;  // outward
      const double scale = 1.0 + std::fabs(e);
      // Just inside: toward v, never past it.
      const double in = e - dir * std::min(std::fabs(v - e), 1e-7 * scale);
      set(in);
      const outcome a = resolve(objective);
      EXPECT_TRUE(a.itcnt == 0 && a.stat == VNT_STAT_OPTIMAL && a.same)
          << what << (side ? " upper" : " lower") << " end " << e << " (value " << v << "), inside at " << in
          << ": " << a.itcnt << " iterations, status " << a.stat;
      // The end meets the cap up to the rounding of the ranging arithmetic.
      const double cap = side == 0 ? cap_lo : cap_hi;
      if (std::fabs(e - cap) <= 1e-12 * scale) {
        set(v);
        continue;
      }
      const double out = e + dir * 1e-4 * scale;
      set(out);
      const outcome b = resolve(objective);
      EXPECT_TRUE(b.itcnt > 0 || b.stat != VNT_STAT_OPTIMAL || !b.same)
          << what << (side ? " upper" : " lower") << " end " << e << " (value " << v << "), outside at " << out
          << ": the basis stays";
      ++checked;
      set(v);
    }
  }

  int m = 0, n = 0, checked = 0;
  std::vector<int> cstat, rstat;
  std::vector<double> rhs, rng, lb, ub, obj;
  std::string sense;
};

TEST_P(SensNetlib, RhsRangesHoldTheBasisFeasible) {
  std::vector<double> lo(static_cast<size_t>(m)), hi(static_cast<size_t>(m));
  ASSERT_EQ(VNTrhssa(env, lp, 0, m - 1, lo.data(), hi.data()), 0);
  for (int i = 0; i < m; ++i)
    probe("row " + std::to_string(i), rhs[size_t(i)], lo[size_t(i)], hi[size_t(i)], false,
          [&](double x) { ASSERT_EQ(VNTchgrhs(env, lp, 1, &i, &x), 0); });
  EXPECT_GT(checked, 0);
}

TEST_P(SensNetlib, BoundRangesHoldTheBasisFeasible) {
  std::vector<double> ll(static_cast<size_t>(n)), lu(static_cast<size_t>(n)), ul(static_cast<size_t>(n)), uu(static_cast<size_t>(n));
  ASSERT_EQ(VNTboundsa(env, lp, 0, n - 1, ll.data(), lu.data(), ul.data(), uu.data()), 0);
  for (int j = 0; j < n; ++j) {
    for (char which : {'L', 'U'}) {
      const double v = which == 'L' ? lb[size_t(j)] : ub[size_t(j)];
      if (v <= -BIG || v >= BIG) continue;
      const double lo = which == 'L' ? ll[size_t(j)] : ul[size_t(j)];
      const double hi = which == 'L' ? lu[size_t(j)] : uu[size_t(j)];
      probe(std::string("column ") + std::to_string(j) + " bound " + which, v, lo, hi, false,
            [&](double x) { ASSERT_EQ(VNTchgbds(env, lp, 1, &j, &which, &x), 0); },
            which == 'U' ? lb[size_t(j)] : -BIG, which == 'L' ? ub[size_t(j)] : BIG);
    }
  }
  EXPECT_GT(checked, 0);
}

TEST_P(SensNetlib, RowLimitRangesHoldTheBasisFeasible) {
  std::vector<double> ll(static_cast<size_t>(m)), lu(static_cast<size_t>(m)), ul(static_cast<size_t>(m)), uu(static_cast<size_t>(m));
  ASSERT_EQ(VNTErangesa(env, lp, 0, m - 1, ll.data(), lu.data(), ul.data(), uu.data()), 0);
  for (int i = 0; i < m; ++i) {
    const double b = rhs[size_t(i)], r = rng[size_t(i)];
    const std::string what = "row " + std::to_string(i) + " " + sense[size_t(i)];
    // The limits a row has, moved without changing its sense: the right-hand
    // side of an 'L' or 'G' row; both ends of a ranged row (its range value
    // moves the far end).
    switch (sense[size_t(i)]) {
      case 'L':
        probe(what + " upper limit", b, ul[size_t(i)], uu[size_t(i)], false,
              [&](double x) { ASSERT_EQ(VNTchgrhs(env, lp, 1, &i, &x), 0); });
        break;
      case 'G':
        probe(what + " lower limit", b, ll[size_t(i)], lu[size_t(i)], false,
              [&](double x) { ASSERT_EQ(VNTchgrhs(env, lp, 1, &i, &x), 0); });
        break;
      case 'R': {
        // [lo, up] written with the sign of the row's own range value, so
        // that its range column keeps the meaning of its status.
        const double lo = b + std::min(r, 0.0), up = b + std::max(r, 0.0);
        auto limits = [&](double a, double z) {
          const double nb = r >= 0 ? a : z, nr = r >= 0 ? z - a : a - z;
          ASSERT_EQ(VNTchgrhs(env, lp, 1, &i, &nb), 0);
          ASSERT_EQ(VNTchgrngval(env, lp, 1, &i, &nr), 0);
        };
        probe(what + " lower limit", lo, ll[size_t(i)], lu[size_t(i)], false, [&](double x) { limits(x, up); },
              -BIG, up);
        probe(what + " upper limit", up, ul[size_t(i)], uu[size_t(i)], false, [&](double x) { limits(lo, x); },
              lo, BIG);
        break;
      }
      case 'E': {
        // One limit moved makes the row a ranged one, [x, b] or [b, x]; the
        // row's status keeps naming the limit it sits at (0 the lower one).
        auto ranged = [&](double a, double z) {
          const char r = 'R';
          const double nr = z - a;
          ASSERT_EQ(VNTchgsense(env, lp, 1, &i, &r), 0);
          ASSERT_EQ(VNTchgrhs(env, lp, 1, &i, &a), 0);
          ASSERT_EQ(VNTchgrngval(env, lp, 1, &i, &nr), 0);
        };
        auto restore = [&] {
          const char e = 'E';
          ASSERT_EQ(VNTchgsense(env, lp, 1, &i, &e), 0);
          ASSERT_EQ(VNTchgrhs(env, lp, 1, &i, &b), 0);
        };
        probe(what + " lower limit", b, ll[size_t(i)], lu[size_t(i)], false, [&](double x) {
          if (x == b) return restore();
          ranged(x, b);
        }, -BIG, b);
        probe(what + " upper limit", b, ul[size_t(i)], uu[size_t(i)], false, [&](double x) {
          if (x == b) return restore();
          ranged(b, x);
        }, b, BIG);
        break;
      }
      default:
        break;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST_P(SensNetlib, ObjectiveRangesHoldTheBasisOptimal) {
  std::vector<double> lo(static_cast<size_t>(n)), hi(static_cast<size_t>(n));
  ASSERT_EQ(VNTobjsa(env, lp, 0, n - 1, lo.data(), hi.data()), 0);
  for (int j = 0; j < n; ++j)
    probe("objective " + std::to_string(j), obj[size_t(j)], lo[size_t(j)], hi[size_t(j)], true,
          [&](double x) { ASSERT_EQ(VNTchgobj(env, lp, 1, &j, &x), 0); });
  EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Netlib, SensNetlib, ::testing::ValuesIn(oracle_cases()),
                         [](const ::testing::TestParamInfo<oracle_case> &i) {
                           std::string name = i.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name + (i.param.maximize ? "_max" : "") +
                                  (i.param.primal ? "_primal" : "_dual") + "_pre" + std::to_string(i.param.preind);
                         });

}  // namespace
