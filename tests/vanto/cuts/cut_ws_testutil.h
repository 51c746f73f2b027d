// Small dense models loaded into a separation workspace for the kit's tests.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <string>
#include <vector>

#include "base/util_detclock.h"
#include "cuts/cut_ws.h"

struct WsRow {
  std::vector<double> a;  // dense over the structural columns
  char sense;
  double rhs;
  double range = 0;  // 'R' rows: value between rhs and rhs + range
};

struct WsModel {
  std::string ctype;
  std::vector<double> lb, ub;
  std::vector<WsRow> rows;
  int32_t n() const { return int32_t(ctype.size()); }
  int32_t m() const { return int32_t(rows.size()); }
};

// Owns a workspace built from a WsModel with bounds and a point loaded.
struct WsHolder {
  sepworkspace *ws = nullptr;
  detclock clock{};
  WsHolder() = default;
  WsHolder(const WsHolder &) = delete;
  WsHolder &operator=(const WsHolder &) = delete;
  ~WsHolder() { cut_workspace_free(&ws); }

  // nmodel: the rows from this index on are cut rows (all model rows when
  // negative).
  void load(const WsModel &md, const std::vector<double> &x = {}, int32_t nmodel = -1) {
    cut_workspace_free(&ws);
    const int32_t n = md.n(), m = md.m();
    ASSERT_EQ(cut_workspace_create(&ws, n, m, nmodel < 0 ? m : nmodel, &clock), 0);
    std::vector<int64_t> beg(static_cast<size_t>(n)), end(static_cast<size_t>(n));
    std::vector<int32_t> ind;
    std::vector<double> val;
    for (int32_t j = 0; j < n; ++j) {
      beg[size_t(j)] = int64_t(ind.size());
      for (int32_t i = 0; i < m; ++i) {
        double a = md.rows[size_t(i)].a[size_t(j)];
        if (a != 0.0) {
          ind.push_back(i);
          val.push_back(a);
        }
      }
      end[size_t(j)] = int64_t(ind.size());
    }
    std::vector<double> rhs, range;
    std::string sense;
    for (const WsRow &r : md.rows) {
      rhs.push_back(r.rhs);
      sense.push_back(r.sense);
      range.push_back(r.range);
    }
    ASSERT_EQ(cut_workspace_build_rows(ws, beg.data(), end.data(), ind.data(), val.data(), rhs.data(), sense.data(),
                                       range.data(), md.ctype.data(), nullptr, &clock),
              0);
    ASSERT_EQ(cut_workspace_load_bounds(ws, md.lb.data(), md.ub.data(), nullptr, nullptr, &clock), 0);
    std::vector<double> xs = x.empty() ? md.lb : x;
    ASSERT_EQ(cut_workspace_point(ws, xs.data(), &clock), 0);
  }
};

// Whether the dense point x satisfies row r.
inline bool row_holds(const WsRow &r, const std::vector<double> &x, double eps = 1e-9) {
  double act = 0;
  for (size_t k = 0; k < x.size(); ++k) act += r.a[k] * x[k];
  switch (r.sense) {
    case 'L': return act <= r.rhs + eps;
    case 'G': return act >= r.rhs - eps;
    case 'E': return std::fabs(act - r.rhs) <= eps;
    default: {
      double lo = r.rhs + std::fmin(0.0, r.range), hi = r.rhs + std::fmax(0.0, r.range);
      return act >= lo - eps && act <= hi + eps;
    }
  }
}

// Entries of a cut row as a dense vector over the extended columns.
inline std::vector<double> dense(const cutrow *r, int32_t next) {
  std::vector<double> d(size_t(next), 0.0);
  for (int32_t k = 0; k < cut_row_length(r); ++k) d[size_t(cut_row_indices(r)[k])] = cut_row_values(r)[k];
  return d;
}

// Calls f on every integer point of the box [lb, ub] of md that satisfies
// its rows.
inline void for_each_integer_point(const WsModel &md, const std::function<void(const std::vector<double> &)> &f) {
  std::vector<double> x(size_t(md.n()));
  std::function<void(int)> rec = [&](int j) {
    if (j == md.n()) {
      for (const WsRow &r : md.rows)
        if (!row_holds(r, x)) return;
      f(x);
      return;
    }
    for (double v = md.lb[size_t(j)]; v <= md.ub[size_t(j)]; v += 1) {
      x[size_t(j)] = v;
      rec(j + 1);
    }
  };
  rec(0);
}
