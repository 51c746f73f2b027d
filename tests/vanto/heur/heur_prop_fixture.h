// A small problem view written by hand for the tests of the heuristics'
// propagation engine and fixing steps: rows given densely, the row-wise
// copy ordered binaries, general integers, continuous, each group by
// decreasing magnitude, as the search's copy is.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/util_detclock.h"
#include "heur/heur_prop.h"
#include "mip/mip_probview.h"

// Holds a problem in dense form together with the sparse arrays made from it. Set obj and the SOS
// sets and add the rows first, then call build() or engine(). The view v only points into the
// vectors here, so growing one of them later or copying the fixture leaves a view on the wrong
// storage until build() runs again.
struct propfixture {
  // n is declared before ctype because members initialise in declaration order: it must read the
  // size of types before they are moved away, and obj takes its length from it.
  int32_t m = 0, n = 0;
  std::vector<char> ctype, sense;
  std::vector<double> rhs, obj, lb, ub;
  std::vector<std::vector<double>> rows;  // dense
  // Filled by build().
  std::vector<int64_t> matbeg, matend, rwbeg, rwend, sosbeg, colsosbeg;
  std::vector<int32_t> matind, rwind, objind, sosind, colsosind;
  std::vector<double> matval, rwval, objval;
  std::vector<char> sostype;
  std::vector<std::vector<int32_t>> sets;  // SOS members in order
  // One type per entry of sets, in the same order; build() hands it over without checking the
  // length.
  std::vector<char> settypes;
  mipprobview v{};
  detclock clock{};

  propfixture(std::vector<char> types, std::vector<double> l, std::vector<double> u)
      : n(int32_t(types.size())), ctype(std::move(types)), obj(size_t(n)), lb(std::move(l)), ub(std::move(u)) {}
  // a needs an entry for each of the n columns, since build() indexes it up to n - 1.
  void row(std::vector<double> a, char s, double r) {
    rows.push_back(std::move(a));
    sense.push_back(s);
    rhs.push_back(r);
    ++m;
  }
  static int cls(char t) { return t == 'B' ? 0 : t == 'I' ? 1 : 2; }
  // Starts every derived array afresh, so it may be called again after a change.
  void build() {
    matbeg.assign(size_t(n), 0);
    matend.assign(size_t(n), 0);
    matind.clear();
    matval.clear();
    for (int32_t j = 0; j < n; ++j) {
      matbeg[size_t(j)] = int64_t(matind.size());
      for (int32_t i = 0; i < m; ++i)
        if (rows[size_t(i)][size_t(j)] != 0) {
          matind.push_back(i);
          matval.push_back(rows[size_t(i)][size_t(j)]);
        }
      matend[size_t(j)] = int64_t(matind.size());
    }
    auto sorted = [&](const std::vector<double> &a, std::vector<int32_t> &ind, std::vector<double> &val) {
      std::vector<int32_t> cols;
      for (int32_t j = 0; j < n; ++j)
        if (a[size_t(j)] != 0) cols.push_back(j);
      // With types B, I, B, C and the row 1, -3, 2, 5 the order is columns 2, 0, 1, 3. Equal
      // magnitudes keep column order, and so do continuous columns whatever their size.
      std::stable_sort(cols.begin(), cols.end(), [&](int32_t p, int32_t q) {
        const int cp = cls(ctype[size_t(p)]), cq = cls(ctype[size_t(q)]);
        if (cp != cq) return cp < cq;
        return cp < 2 && std::fabs(a[size_t(p)]) > std::fabs(a[size_t(q)]);
      });
      for (int32_t j : cols) {
        ind.push_back(j);
        val.push_back(a[size_t(j)]);
      }
    };
    rwind.clear();
    rwval.clear();
    rwbeg.assign(size_t(m) + 1, 0);
    rwend.assign(size_t(m), 0);
    for (int32_t i = 0; i < m; ++i) {
      rwbeg[size_t(i)] = int64_t(rwind.size());
      sorted(rows[size_t(i)], rwind, rwval);
      rwend[size_t(i)] = int64_t(rwind.size());
    }
    rwbeg[size_t(m)] = int64_t(rwind.size());
    objind.clear();
    objval.clear();
    sorted(obj, objind, objval);
    // Offsets with a closing end: sets {0, 2} and {1, 2, 3} give sosbeg 0, 2, 5. For four columns
    // the reverse lists are then colsosbeg 0, 1, 2, 4, 5 and colsosind 0, 1, 0, 1, 1.
    sosbeg.assign(1, 0);
    sosind.clear();
    for (const auto &s : sets) {
      sosind.insert(sosind.end(), s.begin(), s.end());
      sosbeg.push_back(int64_t(sosind.size()));
    }
    colsosbeg.assign(size_t(n) + 1, 0);
    colsosind.clear();
    for (int32_t j = 0; j < n; ++j) {
      colsosbeg[size_t(j)] = int64_t(colsosind.size());
      for (size_t s = 0; s < sets.size(); ++s)
        if (std::find(sets[s].begin(), sets[s].end(), j) != sets[s].end()) colsosind.push_back(int32_t(s));
    }
    colsosbeg[size_t(n)] = int64_t(colsosind.size());
    // Clears what an earlier build left, so the SOS pointers are null when there are no sets.
    v = mipprobview{};
    v.nrows = m;
    v.ncols = n;
    v.matbeg = matbeg.data();
    v.matend = matend.data();
    v.matind = matind.data();
    v.matval = matval.data();
    v.rwbeg = rwbeg.data();
    v.rwend = rwend.data();
    v.rwind = rwind.data();
    v.rwval = rwval.data();
    v.nsos = int32_t(sets.size());
    if (!sets.empty()) {
      v.sosbeg = sosbeg.data();
      v.sosind = sosind.data();
      v.sostype = settypes.data();
      v.colsosbeg = colsosbeg.data();
      v.colsosind = colsosind.data();
    }
    v.sense = sense.data();
    v.rhs = rhs.data();
    v.obj = obj.data();
    v.objsen = 1.0;
    v.objcnt = int32_t(objind.size());
    v.objind = objind.data();
    v.objval = objval.data();
    v.ctype = ctype.data();
    v.statectype = ctype.data();
    v.lb = lb.data();
    v.ub = ub.data();
  }
  // Builds the view and sets the engine up on it with the activities.
  int engine(heurpropwork *w, heurproppolicy pol, const heurpropind *ind = nullptr) {
    build();
    // A failed set-up returns its status before any activities are computed.
    if (int st = heur_prop_alloc(w, &v, m, lb.data(), ub.data(), pol, ind, 1e-6, &clock)) return st;
    heur_prop_activities(w);
    return 0;
  }
};
