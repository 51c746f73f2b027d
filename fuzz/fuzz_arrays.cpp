// libFuzzer target of the array entry points: VNTcopylp, VNTaddrows and
// VNTaddcols with counts, begins, indices, letters and values taken from the
// fuzzer's bytes, the data check off or on.
// Every array handed to the library is as long as the counts and begins the
// call claims (begins stay small or are plainly bad), so any read outside
// them is the library's fault.
// Oracle: no crash, no undefined behaviour, no leak; a refused call leaves
// the problem as it was; a solve never reports an optimum with a NaN
// objective value, nor at a point that breaks a row or a bound.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_env.h"
#include "vanto/vanto.h"

namespace {

// Reads the fuzzer's bytes; zeros once they run out.
struct bytes {
  const uint8_t *p;
  size_t n;
  uint8_t next() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
};

// Values worth trying: ordinary ones, bounds of the infinity convention,
// and the non-finite ones that must be refused.
double value_of(uint8_t b) {
  static const double table[] = {0, 1, -1, 0.5, 2, -3, 100, 1e-300, 1e20, -1e20, 1e30, -1e30, DBL_MAX, NAN,
                                 INFINITY, -INFINITY};
  return table[b % (sizeof table / sizeof table[0])];
}

// An index of a dimension dim: mostly -1 .. dim, sometimes far out.
int index_of(uint8_t b, int dim) {
  switch (b >> 5) {
    case 7: return (b & 1) ? INT_MAX : INT_MIN;
    case 6: return -1 - (b & 7);
    default: return int(b % (dim + 2)) - 1;
  }
}

// A begin: small and mostly ascending, sometimes negative or descending.
int begin_of(uint8_t b, int prev) {
  switch (b >> 6) {
    case 3: return (b & 1) ? -5 : prev - 1 - (b & 3);
    default: return prev + (b & 7);
  }
}

// A count: mostly 0 .. dim, sometimes negative or above the dimension.
int count_of(uint8_t b, int dim) {
  switch (b >> 6) {
    case 3: return (b & 1) ? -1 - (b & 6) : dim + 1 + (b & 6);
    default: return int(b % (dim + 1));
  }
}

constexpr int kMaxDim = 12;
constexpr int kMaxBegin = 8 * (kMaxDim + 1);  // begins grow by at most 7 per vector
constexpr int kEntries = kMaxBegin + kMaxDim + 8;

// What a user can read of the problem.
std::string data_of(VNTENVptr env, VNTLPptr lp) {
  int m = VNTgetnumrows(env, lp), n = VNTgetnumcols(env, lp);
  std::string s = std::to_string(m) + "x" + std::to_string(n) + ":";
  std::vector<double> d(size_t(n > m ? n : m) + 1);
  auto add = [&](int count) {
    for (int k = 0; k < count; ++k) s += std::to_string(d[k]) + ",";
  };
  if (n > 0 && VNTgetobj(env, lp, d.data(), 0, n - 1) == 0) add(n);
  if (n > 0 && VNTgetlb(env, lp, d.data(), 0, n - 1) == 0) add(n);
  if (n > 0 && VNTgetub(env, lp, d.data(), 0, n - 1) == 0) add(n);
  if (m > 0 && VNTgetrhs(env, lp, d.data(), 0, m - 1) == 0) add(m);
  std::vector<int> beg(size_t(n) + 1), ind(4 * kEntries);
  std::vector<double> val(4 * kEntries);
  int nz = 0, surplus = 0;
  if (n > 0 && VNTgetcols(env, lp, &nz, beg.data(), ind.data(), val.data(), 4 * kEntries, &surplus, 0, n - 1) == 0)
    for (int k = 0; k < nz; ++k) s += std::to_string(ind[k]) + "=" + std::to_string(val[k]) + " ";
  return s;
}

// An optimal point holds on the problem as the user reads it back: every
// row within 1e-6 of its size (its largest term or right-hand side, at least
// 1), every finite bound within 1e-6 of its size.
bool holds(VNTENVptr env, VNTLPptr lp) {
  const int m = VNTgetnumrows(env, lp), n = VNTgetnumcols(env, lp);
  if (n <= 0) return true;
  const size_t cols = static_cast<size_t>(n), rows = static_cast<size_t>(m) + 1;
  std::vector<double> x(cols), lb(cols), ub(cols), rhs(rows), rng(rows);
  std::vector<char> sense(rows);
  if (VNTgetx(env, lp, x.data(), 0, n - 1) || VNTgetlb(env, lp, lb.data(), 0, n - 1) ||
      VNTgetub(env, lp, ub.data(), 0, n - 1))
    return true;
  if (m > 0 && (VNTgetrhs(env, lp, rhs.data(), 0, m - 1) || VNTgetsense(env, lp, sense.data(), 0, m - 1) ||
                VNTgetrngval(env, lp, rng.data(), 0, m - 1)))
    return true;
  auto bad = [](double v, double size) { return std::isnan(v) || v > 1e-6 * std::fmax(1.0, size); };
  for (int j = 0; j < n; ++j) {
    if (ub[j] < 1e20 && bad(x[j] - ub[j], std::fabs(ub[j]))) return false;
    if (lb[j] > -1e20 && bad(lb[j] - x[j], std::fabs(lb[j]))) return false;
  }
  std::vector<double> act(rows, 0.0), size(rows, 0.0);
  std::vector<int> beg(cols + 1), ind(4 * kEntries);
  std::vector<double> val(4 * kEntries);
  int nz = 0, surplus = 0;
  if (VNTgetcols(env, lp, &nz, beg.data(), ind.data(), val.data(), 4 * kEntries, &surplus, 0, n - 1)) return true;
  beg[size_t(n)] = nz;
  for (int j = 0; j < n; ++j)
    for (int k = beg[size_t(j)]; k < beg[size_t(j) + 1]; ++k) {
      act[size_t(ind[k])] += val[k] * x[size_t(j)];
      size[size_t(ind[k])] = std::fmax(size[size_t(ind[k])], std::fabs(val[k] * x[size_t(j)]));
    }
  for (int i = 0; i < m; ++i) {
    const double a = act[size_t(i)], b = rhs[size_t(i)], s = std::fmax(size[size_t(i)], std::fabs(b));
    double v = 0;
    switch (sense[size_t(i)]) {
      case 'L': v = a - b; break;
      case 'G': v = b - a; break;
      case 'E': v = std::fabs(a - b); break;
      case 'R': {
        const double r = rng[size_t(i)], lo = r >= 0 ? b : b + r, hi = r >= 0 ? b + r : b;
        v = a < lo ? lo - a : a - hi;
        break;
      }
      default: break;
    }
    if (bad(v, s)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VNTENVptr env = fuzz_env();
  if (!env || size < 3) return 0;
  bytes in{data, size};
  const uint8_t mode = in.next();
  VNTsetintparam(env, VNT_PARAM_DATACHECK, mode & 1);
  VNTsetintparam(env, VNT_PARAM_ITLIM, 2000);
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "fuzz");
  if (!lp) return 0;
  // A small problem to change: two columns, one row.
  {
    const double obj[] = {1, 2}, rhs[] = {1}, val[] = {1, 1}, lb[] = {0, 0}, ub[] = {10, 10};
    const int beg[] = {0, 1}, cnt[] = {1, 1}, ind[] = {0, 0};
    if (VNTcopylp(env, lp, 2, 1, 1, obj, rhs, "G", beg, cnt, ind, val, lb, ub, nullptr) != 0) std::abort();
  }
  const std::string before = data_of(env, lp);

  // Dimensions: 0 .. kMaxDim, now and then negative.
  auto dim = [&](uint8_t b) { return (b & 0xf0) == 0xf0 ? -1 - (b & 3) : int(b % (kMaxDim + 1)); };
  const int ncols = dim(in.next()), nrows = dim(in.next());
  const int nc = ncols > 0 ? ncols : 0, nr = nrows > 0 ? nrows : 0;
  std::vector<double> obj(nc + 1), lb(nc + 1), ub(nc + 1), rhs(nr + 1), rng(nr + 1);
  std::vector<char> sense(nr + 1);
  for (int j = 0; j < nc; ++j) {
    obj[j] = value_of(in.next());
    lb[j] = value_of(in.next());
    ub[j] = value_of(in.next());
  }
  static const char letters[] = "LEGRLEGX";
  for (int i = 0; i < nr; ++i) {
    rhs[i] = value_of(in.next());
    rng[i] = value_of(in.next());
    sense[i] = letters[in.next() & 7];
  }
  const int kind = (mode >> 1) % 3;
  const int nvec = kind == 1 ? nr : nc;        // rows for VNTaddrows, columns otherwise
  const int dimension = kind == 1 ? 2 : 1;     // columns / rows of the base problem
  const int vecdim = kind == 0 ? nr : dimension;
  std::vector<int> beg(nvec + 1), cnt(nvec + 1), ind(kEntries);
  std::vector<double> val(kEntries);
  int prev = 0;
  for (int v = 0; v < nvec; ++v) {
    beg[v] = begin_of(in.next(), prev);
    if (beg[v] > prev) prev = beg[v];
    cnt[v] = count_of(in.next(), vecdim);
  }
  for (int k = 0; k < kEntries; ++k) {
    ind[k] = index_of(in.next(), vecdim);
    val[k] = value_of(in.next());
  }
  const int objsense = (mode & 8) ? -1 : (mode & 16) ? 7 : 1;
  const double *rngval = (mode & 32) ? rng.data() : nullptr;
  switch (kind) {
    case 0:
      st = VNTcopylp(env, lp, ncols, nrows, objsense, obj.data(), rhs.data(), sense.data(), beg.data(), cnt.data(),
                     ind.data(), val.data(), lb.data(), ub.data(), rngval);
      break;
    case 1: {
      // Begin form: the entries of row v run up to the next begin, the last
      // ones up to nzcnt.
      const int nz = nvec > 0 && beg[nvec - 1] >= 0 ? beg[nvec - 1] + cnt[nvec - 1] : cnt[0];
      st = VNTaddrows(env, lp, 0, nrows, nz, rhs.data(), sense.data(), beg.data(), ind.data(), val.data(), nullptr,
                      nullptr);
      break;
    }
    default: {
      const int nz = nvec > 0 && beg[nvec - 1] >= 0 ? beg[nvec - 1] + cnt[nvec - 1] : cnt[0];
      st = VNTaddcols(env, lp, ncols, nz, obj.data(), beg.data(), ind.data(), val.data(), lb.data(), ub.data(),
                      nullptr);
      break;
    }
  }
  if (st != 0 && data_of(env, lp) != before) std::abort();
  if (VNTlpopt(env, lp) == 0 && VNTgetstat(env, lp) == VNT_STAT_OPTIMAL) {
    double objval = 0;
    if (VNTgetobjval(env, lp, &objval) == 0 && std::isnan(objval)) std::abort();
    if (!holds(env, lp)) std::abort();
  }
  VNTfreeprob(env, &lp);
  return 0;
}
