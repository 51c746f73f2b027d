// Problem listings in LP syntax on a message channel: rows, quadratic
// constraints, indicators, cuts, bounds, types, SOS sets and the objective,
// for a range of items and optionally only those whose names match a
// pattern.  They write through the same section writers as the LP file
// writer.
#include <cstdint>
#include <cstring>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/util.h"
#include "files/rw_lp_write_sections.h"
#include "files/rw_stores.h"
#include "files/rw_write.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

namespace {

// A listing's view and names, freed at the end of the call.
struct listing {
  rw_wview v{};
  rw_lpnames n;
  bool viewed = false;
  ~listing() {
    if (viewed) rw_view_free(&v);
  }
  // Checks the problem, merges pending additions, builds view and names.
  int open(vntenv *env, vntlp *lp) {
    if (!prob_is_valid(lp) || !lp->lpdata) return VNTERR_NO_PROBLEM;
    if (int st = prob_complete(env, lp)) return st;
    int st = rw_view_from_problem(env, lp, &v);
    viewed = st == 0;
    if (!st) st = rw_lp_names(env, &v, RW_LP_OWN, false, n);
    return st;
  }
};

// Pattern marks over count items narrowed to first..last; *found false when
// no item of the range matches.  Without a pattern every item is marked.
struct marks {
  int *flags = nullptr;
  ~marks() { mem_free(&flags); }
  int select(vntenv *env, vntlp *lp, char *const *names, int64_t count, char kind, const char *pattern, rw_lpsel *sel,
             bool *found) {
    *found = true;
    if (!pattern) return 0;
    int64_t f = -1, l = -1;
    if (int st = util_select_by_pattern(env, lp, names, count, kind, pattern, &f, &l, &flags)) return st;
    int64_t a = sel->first, b = sel->last;
    while (a <= b && !flags[a]) ++a;
    while (b >= a && !flags[b]) --b;
    *found = a <= b;
    *sel = {a, b, flags};
    return 0;
  }
};

bool bad_range(int64_t first, int64_t last, int64_t count) { return first < 0 || first > last || last >= count; }

int report(vntenv *env, int st) {
  if (st) err_report(env, &st);
  return st;
}

// The types and SOS listings need a MIP with column types.
int check_mip(vntlp *lp) { return prob_is_mip(lp) && lp->lpdata->ctype ? 0 : VNTERR_NOT_MIP; }

}  // namespace

namespace {

// A listing of named items (the plural word names them in the messages)
// with a range and a pattern: the message for no items (when `empty` is
// set), the range check, the pattern marks and the message for no match,
// then the section writer on the marked items.
template <class Write>
int list_named(vntenv *env, vntlp *lp, vntchannel *ch, int64_t first, int64_t last, const char *pattern, int64_t count,
               char *const *names, char kind, const char *plural, bool empty, Write write) {
  if (count == 0 && empty) {
    msg_print(ch, "There are no %s.\n", plural);
    return 0;
  }
  if (bad_range(first, last, count)) return report(env, VNTERR_INDEX_RANGE);
  rw_lpsel sel{first, last, nullptr};
  marks m;
  bool found;
  if (int st = m.select(env, lp, names, count, kind, pattern, &sel, &found)) return report(env, st);
  if (!found) {
    msg_print(ch, "No %s match '%s'.\n", plural, pattern);
    return 0;
  }
  rw_lpsink s;
  s.ch = ch;
  return report(env, write(s, sel));
}

}  // namespace

int rw_lp_write_rows(vntenv *env, vntlp *lp, vntchannel *ch, int64_t first, int64_t last, const char *pattern,
                     int comment) {
  listing L;
  if (int st = L.open(env, lp)) return report(env, st);
  return list_named(env, lp, ch, first, last, pattern, L.v.nrows, L.n.row, 'r', "constraints", true,
                    [&](const rw_lpsink &s, rw_lpsel sel) { return rw_lpsec_rows(&L.v, L.n, s, sel, comment, 0); });
}

int rw_lp_write_qconstrs(vntenv *env, vntlp *lp, vntchannel *ch, int64_t first, int64_t last, const char *pattern) {
  listing L;
  if (int st = L.open(env, lp)) return report(env, st);
  return list_named(env, lp, ch, first, last, pattern, L.v.nqc, L.n.qc, 'q', "quadratic constraints", true,
                    [&](const rw_lpsink &s, rw_lpsel sel) { return rw_lpsec_qconstrs(&L.v, L.n, s, sel); });
}

int rw_lp_write_indicators(vntenv *env, vntlp *lp, vntchannel *ch, int64_t last) {
  listing L;
  if (int st = L.open(env, lp)) return st;
  if (L.v.ind.count == 0) {
    msg_print(ch, "There are no indicator constraints.\n");
    return 0;
  }
  if (last < 0 || last >= L.v.ind.count) return VNTERR_INDEX_RANGE;
  rw_lpsink s;
  s.ch = ch;
  return rw_lpsec_indicators(&L.v, L.n, s, last);
}

int rw_lp_write_cuts(vntenv *env, vntlp *lp, vntchannel *ch, const usercutset *set, char letter) {
  listing L;
  if (int st = L.open(env, lp)) return st;
  rw_wrows r{};
  rw_view_cutset(set, &r);
  rw_wnames dflt;
  char *const *names = r.names;
  if (!names && r.count > 0) {
    if (rw_default_names(dflt, r.count, letter)) return VNTERR_NO_MEMORY;
    names = dflt.ptr;
  }
  rw_lpsink s;
  s.ch = ch;
  return rw_lpsec_cuts(r, names, L.n.col, s);
}

int rw_lp_write_bounds(vntenv *env, vntlp *lp, int mode, vntchannel *ch, int64_t first, int64_t last,
                       const char *pattern) {
  listing L;
  int st = L.open(env, lp);
  if (!st && bad_range(first, last, L.v.ncolsext)) st = VNTERR_INDEX_RANGE;
  if (st) return report(env, st);
  rw_lpsink s;
  s.ch = ch;
  int64_t k = 0, matched = 0;
  if ((st = rw_lpsec_bounds(&L.v, L.n, s, first, last, pattern, &k, &matched))) return report(env, st);
  if (mode == 1) {
    const char *text = nullptr;
    if (k == 0 && (first == last || matched == 1))
      text = "The specified variable is >= 0.\n";
    else if ((!pattern || matched > 0) && k == 0)
      text = pattern ? "All matching variables are >= 0.\n" : "All variables in the specified range are >= 0.\n";
    else if (!pattern && last - first >= k)
      text = "All other variables in the specified range are >= 0.\n";
    else if (pattern && matched > 0 && k < matched)
      text = "All other matching variables are >= 0.\n";
    else if (pattern && matched == 0)
      text = "There are no matching variables.\n";
    if (text) msg_print(ch, "%s", text);
  } else if (mode == 2) {
    if (k == 0)
      msg_print(ch, "%s", first == last || matched == 1 ? " The variable is >= 0.\n" : " All variables are >= 0.\n");
    else if (last - first >= k)
      msg_print(ch, " All other variables are >= 0.\n");
  }
  return 0;
}

int rw_lp_write_types(vntenv *env, vntlp *lp, vntchannel *ch, int64_t first, int64_t last, const char *pattern,
                      const char *letters, const char *heading, const char *kind) {
  listing L;
  int st = L.open(env, lp);
  if (!st) st = check_mip(lp);
  if (!st && bad_range(first, last, L.v.ncolsext)) st = VNTERR_INDEX_RANGE;
  if (st) return report(env, st);
  rw_lpsink s;
  s.ch = ch;
  int64_t listed = 0;
  if ((st = rw_lpsec_types(&L.v, L.n, s, first, last, pattern, letters ? letters : "", heading, &listed)))
    return report(env, st);
  if (listed == 0 && kind) {
    if (pattern)
      msg_print(ch, "There are no matching %s variables.\n", kind);
    else
      msg_print(ch, "There are no %s variables in the specified range.\n", kind);
  }
  return 0;
}

int rw_lp_write_sos(vntenv *env, vntlp *lp, vntchannel *ch, int64_t first, int64_t last, const char *pattern,
                    const char *heading, const char *trailer) {
  listing L;
  int st = L.open(env, lp);
  if (!st) st = check_mip(lp);
  if (st) return report(env, st);
  return list_named(env, lp, ch, first, last, pattern, L.v.nsos, L.n.sos, 's', "SOSs", false,
                    [&](const rw_lpsink &s, rw_lpsel sel) {
                      int64_t listed = 0;
                      int wst = rw_lpsec_sos(&L.v, L.n, s, sel, heading, &listed);
                      if (!wst && listed == 0 && trailer) msg_print(ch, "%s\n", trailer);
                      return wst;
                    });
}

int rw_lp_write_objective(vntenv *env, vntlp *lp, vntchannel *ch) {
  listing L;
  int st = L.open(env, lp);
  if (st) return report(env, st);
  rw_lpsink s;
  s.ch = ch;
  return report(env, rw_lpsec_objective(env, &L.v, L.n, s));
}
