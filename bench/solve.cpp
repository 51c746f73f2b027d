// Time per call of FTRAN and BTRAN on the factors of the crash bases of the
// larger models of the data sets (generated bases when they are absent):
// sparse FTRAN of matrix columns and unit BTRAN (rows of the inverse), the
// right-hand sides of a simplex iteration, and dense solves of a full
// vector; each with the sweeps chosen per call ("hyper": the L row copy is
// there, so hypersparse sweeps may be taken) and with plain sweeps only
// (the factor treated as having no L row copy), so that the choice of sweep
// can be judged.
//
//   bench_solve [name-filter]
#include "benchutil.h"
#include "factor/lu_solve.h"

namespace {

using F64 = lufactor<double, int64_t>;

struct timing {
  double ftran = 0, btran = 0, dftran = 0, dbtran = 0;
  double xdensity = 0, ydensity = 0;  // mean result nonzeros over m
};

timing measure(F64 *F, const lu_sparselp &lp, const lu_basis_data &d) {
  const int m = F->m;
  timing t;
  workvec x;
  packedvec res, a;
  util_workvec_create(&x, m);
  util_pvec_create(&res, m);
  util_pvec_create(&a, m);
  // Right-hand sides: up to 64 matrix columns spread over the problem,
  // and as many rows of the inverse.
  const int n = int(d.cols.size());
  const int k = std::min(64, std::max(1, n));
  std::vector<int> cols, rows;
  for (int i = 0; i < k; ++i) cols.push_back(int(int64_t(i) * n / k));
  for (int i = 0; i < std::min(64, m); ++i) rows.push_back(int(int64_t(i) * m / std::min(64, m)));
  int64_t xn = 0, yn = 0;
  t.ftran = bench_median_us(5, k, [&](int i) {
    util_pvec_clear(&a);
    for (auto [r, v] : lp.column(cols[size_t(i)])) util_pvec_append(&a, r, v);
    lu_ftran_sparse(F, &x, &a, nullptr);
    xn += x.count;
  });
  t.btran = bench_median_us(5, int(rows.size()), [&](int i) {
    lu_btran_unit(F, &res, rows[size_t(i)], nullptr);
    yn += res.len;
  });
  t.xdensity = double(xn) / (5.0 * k * m);
  t.ydensity = double(yn) / (5.0 * double(rows.size()) * m);
  std::vector<double> dense(static_cast<size_t>(m), 1.0), out(static_cast<size_t>(m));
  t.dftran = bench_median_us(5, 3, [&](int) { lu_ftran_dense(F, out.data(), dense.data(), nullptr); });
  t.dbtran = bench_median_us(5, 3, [&](int) { lu_btran_dense(F, out.data(), dense.data(), nullptr); });
  util_workvec_free(&x);
  util_pvec_free(&res);
  util_pvec_free(&a);
  return t;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string filter = argc > 1 ? argv[1] : "";
  std::printf("%-10s %7s %7s %6s %10s %10s %8s %8s %10s %10s\n", "basis", "m", "L+U", "sweeps", "ftran_us",
              "btran_us", "x_dens", "y_dens", "dftran_us", "dbtran_us");
  for (const lu_basis_data &d : bench_bases(filter)) {
    bench_factor b = bench_factor::make<double, int64_t>(d);
    if (b.status != 0 && b.status != LU_STATUS_REPAIRED) {
      std::printf("%-10s factorization status %d\n", d.name.c_str(), b.status);
      continue;
    }
    F64 *F = b.record<double, int64_t>();
    const int had_rowcopy = !F->high_fill;
    for (int plain : {0, 1}) {
      if (!plain && !had_rowcopy) {
        std::printf("%-10s %7d %7lld %6s (no L row copy kept)\n", d.name.c_str(), d.m, (long long)F->lu_nnz,
                    "hyper");
        continue;
      }
      F->high_fill = plain ? 1 : 0;
      const timing t = measure(F, *b.lp, d);
      std::printf("%-10s %7d %7lld %6s %10.2f %10.2f %8.4f %8.4f %10.2f %10.2f\n", d.name.c_str(), d.m,
                  (long long)F->lu_nnz, plain ? "plain" : "hyper", t.ftran, t.btran, t.xdensity, t.ydensity,
                  t.dftran, t.dbtran);
      std::fflush(stdout);
    }
    F->high_fill = !had_rowcopy;
  }
  return 0;
}
