// A problem as its queries see it, as raw octets: dimensions, sense,
// objective, bounds, right-hand sides, senses, ranges, matrix by columns,
// column types, names and, when asked, the solution and the basis. Two
// problems with equal dumps are equal bitwise through the API.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "problem/prob_lp.h"
#include "vanto/vanto.h"

// Returns the storage block of the names whole, by its length and not up to the first NUL, so
// separators and order count in a comparison. The texts "no names" and "failed" stand in for a
// block that cannot be had, and no columns or rows give an empty string.
inline std::string sav_dump_names(VNTENVptr env, VNTLPptr lp, bool cols, int count) {
  if (count == 0) return "";
  int surplus = 0;
  auto get = cols ? VNTgetcolname : VNTgetrowname;
  get(env, lp, nullptr, nullptr, 0, &surplus, 0, count - 1);
  // The first call offers no room and is made for its surplus alone: a negative value is minus the
  // octets needed, and its negation sizes the block below. Zero or more leaves nothing to fetch.
  if (surplus >= 0) return "no names";
  std::vector<char *> names(static_cast<size_t>(count));
  std::vector<char> store(size_t(-surplus));
  if (get(env, lp, names.data(), store.data(), -surplus, &surplus, 0, count - 1)) return "failed";
  return std::string(store.data(), store.size());
}

inline std::string sav_dump(VNTENVptr env, VNTLPptr lp, bool solution = false) {
  std::string out;
  auto raw = [&](const void *p, size_t n) { out.append(static_cast<const char *>(p), n); };
  int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp), sen = VNTgetobjsen(env, lp);
  raw(&n, sizeof n);
  raw(&m, sizeof m);
  raw(&sen, sizeof sen);
  // One buffer serves columns and rows in turn, hence the larger count; the extra element keeps it
  // non-empty for an empty problem.
  std::vector<double> v(size_t(std::max(n, m)) + 1);
  using getter = int (*)(VNTCENVptr, VNTCLPptr, double *, int, int);
  // A getter that fails adds no octets, which keeps the values left in v by the getter before it
  // out of the dump.
  for (getter g : {getter(VNTgetobj), getter(VNTgetlb), getter(VNTgetub)})
    if (n > 0 && g(env, lp, v.data(), 0, n - 1) == 0) raw(v.data(), sizeof(double) * size_t(n));
  for (getter g : {getter(VNTgetrhs), getter(VNTgetrngval)})
    if (m > 0 && g(env, lp, v.data(), 0, m - 1) == 0) raw(v.data(), sizeof(double) * size_t(m));
  std::string sense(size_t(m), ' ');
  if (m > 0 && VNTgetsense(env, lp, sense.data(), 0, m - 1) == 0) out += sense;
  if (n > 0) {
    int nz = 0, surplus = 0;
    // Another size query: with 5 nonzeros surplus comes back as -5, the arrays get 6 entries and
    // the second call offers room for 5. The spare entry keeps data() usable when the matrix is
    // empty.
    VNTgetcols(env, lp, &nz, nullptr, nullptr, nullptr, 0, &surplus, 0, n - 1);
    std::vector<int> beg(static_cast<size_t>(n)), ind(static_cast<size_t>(-surplus) + 1);
    std::vector<double> val(size_t(-surplus) + 1);
    if (VNTgetcols(env, lp, &nz, beg.data(), ind.data(), val.data(), -surplus, &surplus, 0, n - 1) == 0) {
      raw(beg.data(), sizeof(int) * beg.size());
      raw(ind.data(), sizeof(int) * size_t(nz));
      raw(val.data(), sizeof(double) * size_t(nz));
    }
  }
  const char *ctype = lp->lpdata->ctype;
  // Built from the count n, so the type array needs no terminating NUL.
  out += ctype ? std::string(ctype, size_t(n)) : std::string("no types");
  out += sav_dump_names(env, lp, true, n) + "|" + sav_dump_names(env, lp, false, m);
  char objname[512] = {};
  int surplus = 0;
  if (VNTgetobjname(env, lp, objname, sizeof objname, &surplus) == 0) out += objname;
  if (solution) {
    int stat = 0;
    double obj = 0;
    // Zero-filled, so the arrays can be dumped at full size, spare entry included, and still
    // compare equal when the call stores nothing; its status goes into the dump as well.
    std::vector<double> x(size_t(n) + 1), dj(size_t(n) + 1), pi(size_t(m) + 1), slack(size_t(m) + 1);
    int st = VNTsolution(env, lp, &stat, &obj, x.data(), pi.data(), slack.data(), dj.data());
    raw(&st, sizeof st);
    raw(&stat, sizeof stat);
    raw(&obj, sizeof obj);
    for (auto *a : {&x, &dj, &pi, &slack}) raw(a->data(), sizeof(double) * a->size());
    std::vector<int> cstat(size_t(n) + 1), rstat(size_t(m) + 1);
    st = VNTgetbase(env, lp, cstat.data(), rstat.data());
    raw(&st, sizeof st);
    raw(cstat.data(), sizeof(int) * cstat.size());
    raw(rstat.data(), sizeof(int) * rstat.size());
  }
  return out;
}
