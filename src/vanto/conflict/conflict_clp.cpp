// The conflict as a problem of its own, for the conflict LP file: the rows,
// quadratic constraints, SOS and indicators the last refinement kept, every
// column they use or bound, a zero objective, the caller's names (or
// default names by the caller's index), and the sum of the kept equality
// rows as a last row that the LP writer turns into a comment. Read through
// the public queries only; the caller's problem is not changed.
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "base/env.h"
#include "conflict/conflict.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

// Turns the nonzero status of a VNT call into the sign that the VNTERR codes returned directly by
// this file carry; a status of 7 becomes -7, and 0 stays 0.
inline int api(int st) { return st ? -st : 0; }

// Per-column bits. A column goes into the new problem as soon as one of them is set, so a column
// without a kept bound survives through USED alone.
enum : unsigned char { HAS_LB = 1, HAS_UB = 2, USED = 4 };

// Names of the kept entries: the caller's, or "<letter><index + 1>".
int kept_names(vntenv *env, vntlp *lp, bool rows, bool have, const std::vector<int> &map, char letter,
               std::vector<std::string> *out) {
  // map has one slot per entry of the caller's problem, negative for a dropped one. Names are
  // appended in ascending old index, which is also the order in which build() hands out new
  // indices, so out lines up with the new problem.
  const int count = int(map.size());
  std::vector<char *> ptr;
  std::vector<char> store;
  if (have && count > 0) {
    ptr.resize(size_t(count));
    int surplus = 0;
    auto get = [&](char **p, char *s, int space) {
      return rows ? VNTgetrowname(env, lp, p, s, space, &surplus, 0, count - 1)
                  : VNTgetcolname(env, lp, p, s, space, &surplus, 0, count - 1);
    };
    get(ptr.data(), nullptr, 0);
    // The call before this one offers no space and leaves minus the needed size in surplus: 40
    // bytes needed gives -40 and a store of 41. Its status is ignored because running out of space
    // is expected there. The extra byte keeps the store non-empty.
    store.resize(size_t(-surplus) + 1);
    if (int st = get(ptr.data(), store.data(), -surplus)) return api(st);
  }
  for (int k = 0; k < count; ++k) {
    if (map[size_t(k)] < 0) continue;
    if (have) {
      out->push_back(ptr[size_t(k)]);
    } else {
      // One letter, at most 19 digits and the terminator fit in 32 bytes. The number comes from
      // the old index, so row 4 is still called c5 when it becomes row 0 of the new problem.
      char buf[32];
      std::snprintf(buf, sizeof buf, "%c%lld", letter, static_cast<long long>(k) + 1);
      out->push_back(buf);
    }
  }
  return 0;
}

// Needs a result in lp->conflict, which is read without a check. It first marks what is kept, then
// reads the kept constraints so that their columns are marked too, then numbers rows and columns,
// and creates the new problem last. The column numbering depends on the marks being complete.
int build(vntenv *env, vntlp *lp, vntlp **out, int *sumrow) {
  const conflictresult *r = lp->conflict;
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  const int nq = VNTgetnumqconstrs(env, lp), nsos = VNTgetnumsos(env, lp), nind = VNTgetnumindconstrs(env, lp);
  const std::string name = std::string(lp->lpdata->name ? lp->lpdata->name : "") + "_conflict";
  std::vector<double> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
  if (n > 0) {
    if (int st = VNTgetlb(env, lp, lb.data(), 0, n - 1)) return api(st);
    if (int st = VNTgetub(env, lp, ub.data(), 0, n - 1)) return api(st);
  }
  const char *ctype = lp->lpdata->ctype;
  auto binary = [&](int j) { return ctype && ctype[j] == 'B'; };
  std::vector<unsigned char> flag(static_cast<size_t>(n), 0);
  for (int j = 0; j < n; ++j) {
    // For a binary column a bound counts when it cuts into 0..1: a lower bound of 1 sets HAS_LB, a
    // lower bound of 0 does not. For other columns a finite bound is enough, so a lower bound of 0
    // counts there.
    if (binary(j) ? lb[size_t(j)] > 0 : lb[size_t(j)] > -VNT_INFBOUND) flag[size_t(j)] |= HAS_LB;
    if (binary(j) ? ub[size_t(j)] < 1 : ub[size_t(j)] < VNT_INFBOUND) flag[size_t(j)] |= HAS_UB;
  }
  // Marks from the groups: the status of the last group naming an entry;
  // bounds of excluded groups are dropped.
  std::vector<int> rowmark(static_cast<size_t>(m), 0), qmark(static_cast<size_t>(nq), 0),
      smark(static_cast<size_t>(nsos), 0), imark(static_cast<size_t>(nind), 0);
  // Entries that no group names keep mark 0 and so are kept, since a negative mark is what drops
  // one. The index tests below skip members that lie beyond the current problem, which would
  // otherwise write past the mark arrays.
  for (int64_t g = 0; g < r->group_count; ++g) {
    const int32_t gs = r->group_status[size_t(g)];
    // group_begin has no closing entry, so the last group ends at member_count. With begins 0 and
    // 2 and five members, group 1 covers members 2 to 4.
    const int64_t end = g + 1 < r->group_count ? r->group_begin[size_t(g) + 1] : r->member_count;
    for (int64_t k = r->group_begin[size_t(g)]; k < end; ++k) {
      const int32_t i = r->member_index[size_t(k)];
      switch (r->member_kind[size_t(k)]) {
        case VNT_CON_LOWER_BOUND:
          if (gs == VNT_CONFLICT_EXCLUDED && i < n) flag[size_t(i)] &= static_cast<unsigned char>(~HAS_LB);
          break;
        case VNT_CON_UPPER_BOUND:
          if (gs == VNT_CONFLICT_EXCLUDED && i < n) flag[size_t(i)] &= static_cast<unsigned char>(~HAS_UB);
          break;
        case VNT_CON_LINEAR:
          if (i < m) rowmark[size_t(i)] = gs;
          break;
        case VNT_CON_QUADRATIC:
          if (i < nq) qmark[size_t(i)] = gs;
          break;
        case VNT_CON_SOS:
          if (i < nsos) smark[size_t(i)] = gs;
          break;
        case VNT_CON_INDICATOR:
          if (i < nind) imark[size_t(i)] = gs;
          break;
        default: break;
      }
    }
  }
  // The kept quadratic constraints, SOS and indicators, read once.
  struct qc_data {
    // The caller's index, needed later to look up the name. The column lists in this record also
    // hold the caller's indices until remap() translates them.
    int index;
    double rhs;
    char sense;
    std::vector<int> lind, qrow, qcol;
    std::vector<double> lval, qval;
  };
  std::vector<qc_data> qcs;
  for (int q = 0; q < nq; ++q) {
    if (qmark[size_t(q)] < 0) continue;
    qc_data d{q, 0, 'L', {}, {}, {}, {}, {}};
    int ln = 0, qn = 0, ls = 0, qs = 0;
    // A sizing call: with no arrays and no space, ls and qs come back as minus the lengths of the
    // linear and quadratic parts. The second call then fills arrays of that size and its status is
    // checked.
    VNTgetqconstr(env, lp, &ln, &qn, &d.rhs, &d.sense, nullptr, nullptr, 0, &ls, nullptr, nullptr, nullptr, 0, &qs, q);
    d.lind.resize(size_t(-ls) + 1);
    d.lval.resize(size_t(-ls) + 1);
    d.qrow.resize(size_t(-qs) + 1);
    d.qcol.resize(size_t(-qs) + 1);
    d.qval.resize(size_t(-qs) + 1);
    if (int st = VNTgetqconstr(env, lp, &ln, &qn, &d.rhs, &d.sense, d.lind.data(), d.lval.data(), -ls, &ls,
                               d.qrow.data(), d.qcol.data(), d.qval.data(), -qs, &qs, q))
      return api(st);
    // Cuts off the spare element, so that the sizes of the vectors are the true entry counts;
    // VNTaddqconstr is later given these sizes.
    d.lind.resize(size_t(ln));
    d.lval.resize(size_t(ln));
    d.qrow.resize(size_t(qn));
    d.qcol.resize(size_t(qn));
    d.qval.resize(size_t(qn));
    // Without this mark a column that appears in no kept row and has no kept bound would get no
    // new index, and remap() would put -1 into the constraint.
    for (int j : d.lind) flag[size_t(j)] |= USED;
    for (size_t k = 0; k < d.qrow.size(); ++k) {
      flag[size_t(d.qrow[k])] |= USED;
      flag[size_t(d.qcol[k])] |= USED;
    }
    qcs.push_back(std::move(d));
  }
  struct sos_data {
    int index;
    char type;
    std::vector<int> ind;
    std::vector<double> wt;
  };
  std::vector<sos_data> sets;
  for (int s = 0; s < nsos; ++s) {
    if (smark[size_t(s)] < 0) continue;
    sos_data d{s, '1', {}, {}};
    int nz = 0, beg = 0, surplus = 0;
    VNTgetsos(env, lp, &nz, &d.type, &beg, nullptr, nullptr, 0, &surplus, s, s);
    d.ind.resize(size_t(-surplus) + 1);
    d.wt.resize(size_t(-surplus) + 1);
    if (int st = VNTgetsos(env, lp, &nz, &d.type, &beg, d.ind.data(), d.wt.data(), -surplus, &surplus, s, s))
      return api(st);
    d.ind.resize(size_t(nz));
    d.wt.resize(size_t(nz));
    // Membership in a kept set is a use in itself, even when the column has no entry in a kept
    // row.
    for (int j : d.ind) flag[size_t(j)] |= USED;
    sets.push_back(std::move(d));
  }
  struct ind_data {
    int index, indvar, complemented, type;
    double rhs;
    char sense;
    std::vector<int> ind;
    std::vector<double> val;
  };
  std::vector<ind_data> inds;
  for (int q = 0; q < nind; ++q) {
    if (imark[size_t(q)] < 0) continue;
    ind_data d{q, -1, 0, 1, 0, 'L', {}, {}};
    int nz = 0, surplus = 0;
    VNTEgetindicator(env, lp, &d.indvar, &d.complemented, &nz, &d.rhs, &d.sense, nullptr, nullptr, 0, &surplus, &d.type,
                     q);
    d.ind.resize(size_t(-surplus) + 1);
    d.val.resize(size_t(-surplus) + 1);
    if (int st = VNTEgetindicator(env, lp, &d.indvar, &d.complemented, &nz, &d.rhs, &d.sense, d.ind.data(),
                                  d.val.data(), -surplus, &surplus, &d.type, q))
      return api(st);
    d.ind.resize(size_t(nz));
    d.val.resize(size_t(nz));
    // A negative indvar names no column, so there is nothing to mark; it is passed on unchanged
    // when the constraint is added.
    if (d.indvar >= 0) flag[size_t(d.indvar)] |= USED;
    for (int j : d.ind) flag[size_t(j)] |= USED;
    inds.push_back(std::move(d));
  }
  // Kept rows, in order, with their new indices.
  std::vector<double> rhs(static_cast<size_t>(m)), rng(static_cast<size_t>(m), 0.0);
  std::vector<char> sense(static_cast<size_t>(m));
  if (m > 0) {
    if (int st = VNTgetrhs(env, lp, rhs.data(), 0, m - 1)) return api(st);
    if (int st = VNTgetsense(env, lp, sense.data(), 0, m - 1)) return api(st);
  }
  bool ranged = false;
  // Looks at all rows, dropped ones included. Without an 'R' row the range values stay 0 and the
  // new problem gets no range array.
  for (int i = 0; i < m; ++i) ranged = ranged || sense[size_t(i)] == 'R';
  if (ranged)
    if (int st = VNTgetrngval(env, lp, rng.data(), 0, m - 1)) return api(st);
  // Old row index to new row index, -1 for a dropped row. With row 1 of four dropped the map reads
  // 0, -1, 1, 2.
  std::vector<int> rowmap(static_cast<size_t>(m), -1);
  std::vector<double> nrhs, nrng;
  std::vector<char> nsense;
  for (int i = 0; i < m; ++i) {
    if (rowmark[size_t(i)] < 0) continue;
    rowmap[size_t(i)] = int(nrhs.size());
    nrhs.push_back(rhs[size_t(i)]);
    nsense.push_back(sense[size_t(i)]);
    nrng.push_back(rng[size_t(i)]);
  }
  const int nm = int(nrhs.size());
  // Columns: those with a kept bound or a use; their entries in kept rows.
  std::vector<int> beg(static_cast<size_t>(n) + 1, 0), cind;
  std::vector<double> cval;
  if (n > 0) {
    int nz = 0, surplus = 0;
    VNTgetcols(env, lp, &nz, beg.data(), nullptr, nullptr, 0, &surplus, 0, n - 1);
    cind.resize(size_t(-surplus) + 1);
    cval.resize(size_t(-surplus) + 1);
    if (int st = VNTgetcols(env, lp, &nz, beg.data(), cind.data(), cval.data(), -surplus, &surplus, 0, n - 1))
      return api(st);
    // The starts array gets its closing entry here, so that the entries of column j run from
    // beg[j] up to beg[j + 1] for the last column as well.
    beg[size_t(n)] = nz;
  }
  std::vector<int> colmap(static_cast<size_t>(n), -1), nbeg, ncnt, nind_, keptcols;
  std::vector<double> nval, nlb, nub, nobj;
  std::string nctype;
  // For an IIS result the new problem gets no column types, although ctype still decides the
  // bounds below.
  const bool copy_types = ctype && r->method != CONFLICT_IIS;
  for (int j = 0; j < n; ++j) {
    int cnt = 0;
    // Entries in dropped rows are not counted. A column that occurs in dropped rows alone and has
    // no other mark disappears with them.
    for (int k = beg[size_t(j)]; k < beg[size_t(j) + 1]; ++k) cnt += rowmap[size_t(cind[size_t(k)])] >= 0;
    if (cnt > 0) flag[size_t(j)] |= USED;
    if (!flag[size_t(j)]) continue;
    colmap[size_t(j)] = int(keptcols.size());
    keptcols.push_back(j);
    nobj.push_back(0.0);
    if (copy_types) nctype.push_back(ctype[j]);
    nbeg.push_back(int(nind_.size()));
    const char t = ctype ? ctype[j] : 'C';
    // A binary column keeps both of its bounds even if the group of one of them was excluded. For
    // the other types a dropped bound becomes infinite, except that a lower bound of type 'S' or
    // 'N' becomes 0.
    if (binary(j)) {
      nlb.push_back(lb[size_t(j)]);
      nub.push_back(ub[size_t(j)]);
    } else {
      nlb.push_back(flag[size_t(j)] & HAS_LB ? lb[size_t(j)] : (t == 'S' || t == 'N') ? 0.0 : -VNT_INFBOUND);
      nub.push_back(flag[size_t(j)] & HAS_UB ? ub[size_t(j)] : VNT_INFBOUND);
    }
    for (int k = beg[size_t(j)]; k < beg[size_t(j) + 1]; ++k) {
      const int i = rowmap[size_t(cind[size_t(k)])];
      if (i < 0) continue;
      nind_.push_back(i);
      nval.push_back(cval[size_t(k)]);
    }
    // The entries were appended in one run, so the count is the growth since this column's start;
    // it is 0 for a column kept for a bound alone.
    ncnt.push_back(int(nind_.size()) - nbeg.back());
  }
  const int nn = int(keptcols.size());
  env_charge(env, 3 * uint64_t(beg[size_t(n)]) + 4 * uint64_t(n) + 2 * uint64_t(m) + 1);
  // The sum of the kept equality rows.
  std::vector<int> sind;
  std::vector<double> sval;
  for (int c = 0; c < nn; ++c) {
    // Adds up the column's coefficients over the kept 'E' rows. For x + y = 2 and -x + y = 4 the x
    // terms cancel and y gets 2, which with a right-hand side of 6 gives 2y = 6. The 1e-13 test
    // keeps rounding leftovers out of the row.
    double s = 0;
    for (int k = nbeg[size_t(c)]; k < nbeg[size_t(c)] + ncnt[size_t(c)]; ++k)
      if (nsense[size_t(nind_[size_t(k)])] == 'E') s += nval[size_t(k)];
    if (std::fabs(s) > 1e-13) {
      sind.push_back(c);
      sval.push_back(s);
    }
  }
  double srhs = 0;
  for (int i = 0; i < nm; ++i)
    if (nsense[size_t(i)] == 'E') srhs += nrhs[size_t(i)];
  // Names.
  std::vector<std::string> rnames, cnames;
  if (int st = kept_names(env, lp, true, lp->lpdata->rowname != nullptr, rowmap, 'c', &rnames)) return st;
  if (int st = kept_names(env, lp, false, lp->lpdata->colname != nullptr, colmap, 'x', &cnames)) return st;
  std::vector<char *> rptr, cptr;
  // The pointers are taken once the string vectors are full. A later push_back could move the
  // strings and leave these pointers dangling.
  for (std::string &s : rnames) rptr.push_back(s.data());
  for (std::string &s : cnames) cptr.push_back(s.data());
  int st = 0;
  vntlp *cp = VNTcreateprob(env, &st, name.c_str());
  *out = cp;
  if (!cp) return api(st);
  // One padding element per array, so that data() is not null when there are no rows, columns or
  // entries. The counts nn and nm were taken before this and do not include it.
  nind_.push_back(0);
  nval.push_back(0.0);
  nbeg.push_back(0);
  ncnt.push_back(0);
  nlb.push_back(0);
  nub.push_back(0);
  nobj.push_back(0);
  nrhs.push_back(0);
  nrng.push_back(0);
  nsense.push_back('L');
  if ((st = VNTcopylpwnames(env, cp, nn, nm, VNTgetobjsen(env, lp), nobj.data(), nrhs.data(), nsense.data(),
                            nbeg.data(), ncnt.data(), nind_.data(), nval.data(), nlb.data(), nub.data(),
                            ranged ? nrng.data() : nullptr, cptr.empty() ? nullptr : cptr.data(),
                            rptr.empty() ? nullptr : rptr.data())))
    return api(st);
  if (copy_types && nn > 0)
    if ((st = VNTcopyctype(env, cp, nctype.c_str()))) return api(st);
  // When no coefficient is left there is no sum row, and *sumrow stays 0. Otherwise the row is
  // appended after the nm kept rows, and *sumrow is set once that has succeeded.
  if (!sind.empty()) {
    const int zero = 0;
    char sumname[] = "sum_eq";
    char *sn = sumname;
    const char e = 'E';
    if ((st = VNTaddrows(env, cp, 0, 1, int(sind.size()), &srhs, &e, &zero, sind.data(), sval.data(), nullptr, &sn)))
      return api(st);
    *sumrow = 1;
  }
  // Rewrites old column indices in place, so it may run once per list. The lists hold columns
  // marked USED above, and those have an entry in colmap.
  auto remap = [&](std::vector<int> &v) {
    for (int &j : v) j = colmap[size_t(j)];
  };
  char buf[512];
  for (qc_data &d : qcs) {
    int surplus = 0;
    // A name that cannot be fetched into the buffer becomes empty, and nullptr is then passed
    // instead; it does not fail the build.
    if (VNTgetqconstrname(env, lp, buf, sizeof buf, &surplus, d.index)) buf[0] = '\0';
    remap(d.lind);
    remap(d.qrow);
    remap(d.qcol);
    if ((st = VNTaddqconstr(env, cp, int(d.lind.size()), int(d.qrow.size()), d.rhs, d.sense, d.lind.data(),
                            d.lval.data(), d.qrow.data(), d.qcol.data(), d.qval.data(), buf[0] ? buf : nullptr)))
      return api(st);
  }
  for (sos_data &d : sets) {
    char *nm_p = nullptr;
    int surplus = 0;
    // Declared inside the loop and ahead of the VNTaddsos call, because the name pointer can refer
    // into this buffer and has to stay valid until the set is added.
    std::vector<char> store(512);
    char *name_ptr = nullptr;
    if (VNTgetsosname(env, lp, &name_ptr, store.data(), int(store.size()), &surplus, d.index, d.index) == 0)
      nm_p = name_ptr;
    remap(d.ind);
    const int sbeg = 0;
    if ((st = VNTaddsos(env, cp, 1, int(d.ind.size()), &d.type, &sbeg, d.ind.data(), d.wt.data(),
                        nm_p ? &nm_p : nullptr)))
      return api(st);
  }
  for (ind_data &d : inds) {
    int surplus = 0;
    if (VNTgetindconstrname(env, lp, buf, sizeof buf, &surplus, d.index)) buf[0] = '\0';
    remap(d.ind);
    const int iv = d.indvar >= 0 ? colmap[size_t(d.indvar)] : d.indvar;
    if ((st = VNTEaddindconstr(env, cp, iv, d.complemented, int(d.ind.size()), d.rhs, d.sense, d.ind.data(),
                               d.val.data(), d.type, buf[0] ? buf : nullptr)))
      return api(st);
  }
  return 0;
}

}  // namespace

// A nonzero return can come with a non-null *out, since the problem is handed out as soon as it is
// created and is not freed here after a later failure. Callers have to look at both.
int conflict_build_problem(vntenv *env, vntlp *lp, vntlp **out, int *sumrow) {
  *out = nullptr;
  *sumrow = 0;
  try {
    return build(env, lp, out, sumrow);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
}
