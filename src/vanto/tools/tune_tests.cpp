// Test lists of the tuning tool: the settings rule, the QP and LP method
// tests, the LP pricing tests, the MIP rule tests chosen from the figures of
// the default run, and the setting families of the MIP schedule.
#include <cmath>
#include <cstring>

#include "base/param.h"
#include "tools/tune.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

// The status is always collected in st, so a caller may pass null when it doesn't want it.
paramset_ptr tune_make_set(int *status) {
  int st = 0;
  paramset_ptr p(param_set_create(10, 10, &st));
  if (status) *status = st;
  return p;
}

namespace {

// The slot is emptied before the copy, so a null set or a failed copy leaves it empty and never
// with the previous set.
int copy_into(paramset_ptr *slot, const paramset *set) {
  slot->reset();
  if (!set) return 0;
  int st = 0;
  paramset_ptr c(param_set_copy(set, &st));
  if (st) return st;
  *slot = std::move(c);
  return 0;
}

}  // namespace

int tune_testlist_set_base(tunetestlist *list, const paramset *set) { return copy_into(&list->base, set); }
int tune_testlist_set_fixed(tunetestlist *list, const paramset *set) { return copy_into(&list->fixed, set); }

// A null set stands for a test without settings of its own and is stored as a fresh empty set.
// Names and sets grow together, so one index serves both; a failed copy returns before either has
// grown.
int tune_testlist_add(tunetestlist *list, const paramset *set, const char *name) {
  int st = 0;
  paramset_ptr c;
  if (set)
    c.reset(param_set_copy(set, &st));
  else
    c = tune_make_set(&st);
  if (st) return st;
  std::string n(name ? name : "");
  // Longer names are cut without an error, so two long names may end up equal.
  if (n.size() > size_t(TUNE_NAME_MAX)) n.resize(size_t(TUNE_NAME_MAX));
  list->names.push_back(std::move(n));
  list->sets.push_back(std::move(c));
  return 0;
}

// The settings rule: a parameter in the fixed set is skipped with status 0, so the caller can't
// tell from the status whether the set grew. The type lookup chooses the adder, since long and int
// entries are added by different calls.
int tune_add_unless_fixed(vntenv *env, const paramset *fixed, paramset *set, int num, int64_t value) {
  if (param_set_contains(fixed, num)) return 0;
  int type = 0;
  if (int st = param_get_type(env, num, &type)) return st;
  if (type == VNT_PARAMTYPE_LONG) return param_set_add_long(set, num, value);
  return param_set_add_int(set, num, int32_t(value));
}

// Needs no environment, because the caller has already chosen a double parameter and no type is
// looked up.
int tune_add_double_unless_fixed(const paramset *fixed, paramset *set, int num, double value) {
  if (param_set_contains(fixed, num)) return 0;
  return param_set_add_double(set, num, value);
}

namespace {

// A test under construction: settings go through the settings rule; the
// test is appended only when it holds at least one entry.
struct testbuilder {
  vntenv *env;
  tunetestlist *list;
  paramset *scratch;
  // The first error sticks: later i() and d() calls do nothing, end() appends nothing, and begin()
  // does not reset it. Callers can therefore chain freely and read st once at the end.
  int st = 0;

  void begin() { param_set_clear(scratch); }
  testbuilder &i(int num, int64_t v) {
    if (!st) st = tune_add_unless_fixed(env, list->fixed.get(), scratch, num, v);
    return *this;
  }
  testbuilder &d(int num, double v) {
    if (!st) st = tune_add_double_unless_fixed(list->fixed.get(), scratch, num, v);
    return *this;
  }
  // Appends the test when it has settings; true when appended.
  bool end(const char *name) {
    // The set is empty when each setting of the test was fixed, or when no rule added one.
    // Appending it would only add another test without settings.
    if (st || param_set_size(scratch) == 0) return false;
    // The list stores its own copy, which is why scratch can be cleared and reused for the next
    // test.
    st = tune_testlist_add(list, scratch, name);
    return st == 0;
  }
};

// Must run before a testbuilder works on the list, since i() and d() read list->fixed. Tests
// already in the list are kept.
int start_list(tunetestlist *out, const paramset *base, const paramset *fixed) {
  if (int st = tune_testlist_set_base(out, base)) return st;
  return tune_testlist_set_fixed(out, fixed);
}

// Returns 1 when the parameter is fixed. The method is written only if an int or long entry is
// found, so callers preset it to -1.
int fixed_method(const paramset *fixed, int num, int *method) {
  if (!param_set_contains(fixed, num)) return 0;
  int32_t v = -1;
  int64_t lv = -1;
  if (param_set_find_int(fixed, num, &v))
    *method = v;
  else if (param_set_find_long(fixed, num, &lv))
    *method = int(lv);
  return 1;
}

}  // namespace

// A fixed method leaves nothing to compare: its value goes to fixedmethod and the list gets one
// test without settings. Otherwise fixedmethod stays -1 and up to three tests follow.
int tune_qp_tests(vntenv *env, const tuneprobset *, const paramset *base, const paramset *fixed, int *fixedmethod,
                  tunetestlist *out) {
  *fixedmethod = -1;
  if (int st = start_list(out, base, fixed)) return st;
  if (fixed_method(fixed, VNT_PARAM_QPMETHOD, fixedmethod)) return tune_testlist_add(out, nullptr, "defaults");
  int st = 0;
  paramset_ptr scratch = tune_make_set(&st);
  if (st) return st;
  if ((st = tune_testlist_add(out, nullptr, "barrier"))) return st;
  testbuilder b{env, out, scratch.get()};
  b.begin();
  b.i(VNT_PARAM_QPMETHOD, 2).end("dual");
  b.begin();
  b.i(VNT_PARAM_QPMETHOD, 1).end("primal");
  // The results of end() can be ignored above because a failure is kept in b.st.
  return b.st;
}

// The order of the tests matters: tune_lp_state reads result 0 as dual, result 1 as primal and the
// rest as other methods. The dual test holds no settings, so it must stay first.
int tune_lp_method_tests(vntenv *, const tuneprobset *set, const paramset *base, const paramset *fixed,
                         int *fixedmethod, tunetestlist *out) {
  *fixedmethod = -1;
  if (int st = start_list(out, base, fixed)) return st;
  if (fixed_method(fixed, VNT_PARAM_LPMETHOD, fixedmethod)) return tune_testlist_add(out, nullptr, "defaults");
  int st = 0;
  paramset_ptr scratch = tune_make_set(&st);
  if (st) return st;
  // The method is free: the settings are added directly.
  auto method = [&](const char *name, int m) {
    // Like the builder, the lambda does nothing once st holds an error.
    if (st) return;
    param_set_clear(scratch.get());
    st = param_set_add_int(scratch.get(), VNT_PARAM_LPMETHOD, m);
    if (!st) st = tune_testlist_add(out, scratch.get(), name);
  };
  if ((st = tune_testlist_add(out, nullptr, "dual"))) return st;
  method("primal", 1);
  method("barrier", 4);
  // Sifting only for sets of wide problems.
  double shape = 1.0, cols = 1.0;
  const int n = tune_probset_count(set);
  // For an empty problem set both averages stay at 1, which keeps sifting out.
  if (n > 0) {
    shape = cols = 0.0;
    for (const tuneprobentry &e : set->entries) {
      // The added 1 avoids a division by zero for a problem without rows.
      shape += double(e.cols) / (double(e.rows) + 1.0);
      cols += double(e.cols);
    }
    shape /= n;
    cols /= n;
  }
  // Both averages must be large. Problems of 300000 columns by 9999 rows and 1000 by 999 give
  // shapes 30 and 1, so means of 15.5 and 150500, and sifting is added.
  if (shape > 10.0 && cols > 100000.0) method("sifting", 5);
  method("network", 3);
  return st;
}

// Takes the state from tune_lp_state: 1 tests primal settings, 2 dual ones, and 0 or -1 adds
// nothing. It appends to a list whose fixed set must already be in place.
int tune_lp_pricing_tests(vntenv *env, tunetestlist *list, int state, int *added) {
  *added = 0;
  if (state != 1 && state != 2) return 0;
  int st = 0;
  paramset_ptr scratch = tune_make_set(&st);
  if (st) return st;
  testbuilder b{env, list, scratch.get()};
  auto test = [&](const char *name, auto &&settings) {
    b.begin();
    settings();
    // Counts only tests really appended, so one whose settings were all fixed does not raise the
    // number.
    if (b.end(name)) ++*added;
  };
  if (state == 2) {
    test("dual_steep1", [&] { b.i(VNT_PARAM_DPRIIND, 2); });
    test("dual_steep2", [&] { b.i(VNT_PARAM_DPRIIND, 3); });
    test("dual_devex", [&] { b.i(VNT_PARAM_DPRIIND, 5); });
    test("simplex_perturb", [&] { b.i(VNT_PARAM_PERIND, 1); });
  } else {
    // Each test of this branch sets LPMETHOD 1 itself, since the list's tests without settings
    // stand for dual.
    test("primal_devex", [&] { b.i(VNT_PARAM_LPMETHOD, 1).i(VNT_PARAM_PPRIIND, 1); });
    test("primal_partial", [&] { b.i(VNT_PARAM_LPMETHOD, 1).i(VNT_PARAM_PPRIIND, -1); });
    test("primal_steep", [&] { b.i(VNT_PARAM_LPMETHOD, 1).i(VNT_PARAM_PPRIIND, 2); });
    test("simplex_perturb", [&] { b.i(VNT_PARAM_LPMETHOD, 1).i(VNT_PARAM_PERIND, 1); });
  }
  return b.st;
}

// Returns 1 when primal beat dual, 2 when dual held, 0 when either has no results, and -1 when
// another method clearly beat the better of the two. The result positions must be those of
// tune_lp_method_tests.
int tune_lp_state(const tuneresults *res, int nmethods) {
  tunesummary s0, s1;
  tune_summarize(res, 0, &s0);
  tune_summarize(res, 1, &s1);
  if (s0.count == 0 || s1.count == 0) return 0;
  int state;
  const tunesummary *ref;
  // Fewer unfinished runs win before time is looked at; a full tie goes to dual.
  if (s1.unfinished < s0.unfinished || (s1.unfinished == s0.unfinished && s1.finishedtime < s0.finishedtime)) {
    state = 1;
    ref = &s1;
  } else {
    state = 2;
    ref = &s0;
  }
  for (int i = 2; i < nmethods; ++i) {
    tunesummary si;
    tune_summarize(res, i, &si);
    // With equal unfinished figures another method must be more than 1.5 times faster. Against a
    // reference of 90, a time of 50 gives 75 and returns -1, while 70 gives 105 and does not.
    if (si.count > 0 && (si.unfinished < ref->unfinished ||
                         (si.unfinished == ref->unfinished && 1.5 * si.finishedtime < ref->finishedtime)))
      return -1;
  }
  return state;
}

namespace {

// The node LP settings of the rule tests: primal for narrow models, sifting
// for wide ones.
void node_lp_solve(testbuilder &b, const tunesummary &S) {
  // The limit of 50 columns per row is inclusive: with 100 rows, 5000 columns give 1 and 5001 give
  // 5.
  const int alg = S.columns <= 50.0 * S.rows ? 1 : 5;
  b.i(VNT_PARAM_STARTALG, alg).i(VNT_PARAM_SUBALG, alg);
}

constexpr int kAggressiveCuts[] = {VNT_PARAM_PROBE,  VNT_PARAM_FRACCUTS,     VNT_PARAM_FLOWPATHS, VNT_PARAM_FLOWCOVERS,
                                   VNT_PARAM_COVERS, VNT_PARAM_GUBCOVERS,    VNT_PARAM_CLIQUES,   VNT_PARAM_MIRCUTS,
                                   VNT_PARAM_IMPLBD, VNT_PARAM_ZEROHALFCUTS, VNT_PARAM_MCFCUTS};

}  // namespace

// Charges unfinished work at the full time limit: unfinished 0.25, limit 100 and finishedtime 20
// give 45.
double tune_mean_time(const tunesummary &s, double tunetilim) { return s.unfinished * tunetilim + s.finishedtime; }

// Sorts the default run into one of four cases, tested in order: a long search is left to the
// schedule, a run dominated by its root LP gets root tests (or stop for miqcp), then come the
// rules for 10 or more nodes and those for fewer. With schedule or stop set, no test has been
// added.
int tune_mip_rule_tests(vntenv *env, tunetestlist *list, const tunesummary &S, double T, bool miqcp, bool *schedule,
                        bool *stop) {
  *schedule = *stop = false;
  const double M = tune_mean_time(S, T);
  if (S.nodes >= 2000 && M >= 1) {
    *schedule = true;
    return 0;
  }
  int st = 0;
  paramset_ptr scratch = tune_make_set(&st);
  if (st) return st;
  testbuilder b{env, list, scratch.get()};
  const double D = S.columns + S.rows;
  // The 0.01 on both sides settles very short runs: with both times 0 the test reads 0.01 > 0.006,
  // so they count as root dominated.
  if (S.rootlptime + 0.01 > 0.6 * (M + 0.01)) {
    if (miqcp) {
      *stop = true;
      return 0;
    }
    b.begin();
    b.i(VNT_PARAM_STARTALG, 1).end("primal_for_root");
    b.begin();
    b.i(VNT_PARAM_STARTALG, 4).end("barrier_for_root");
    if (S.columns > 50.0 * S.rows) {
      b.begin();
      b.i(VNT_PARAM_STARTALG, 5).end("barrier_for_root");
    }
    return b.st;
  }
  if (S.nodes >= 10) {
    b.begin();
    if (S.rootpasses >= 1) b.i(VNT_PARAM_CUTPASS, 1);
    b.i(VNT_PARAM_HEURFREQ, 50).i(VNT_PARAM_VARSEL, 4).end("easy");
    // The right side is what the default run used. For 10000 columns plus rows and 1000 nodes the
    // bound is 30000 + 150 * 1000 = 180000 iterations; only above it are other node LP settings
    // tried.
    if (!miqcp && 3.0 * D + (std::sqrt(D) + 50.0) * S.nodes < S.iterations) {
      b.begin();
      node_lp_solve(b, S);
      b.end("node_lp_solve");
    }
    b.begin();
    // At most one cut test comes out of this chain. A treegain of 2 against a cutgain of 1 matches
    // no branch, and the empty scratch set is simply cleared by the next begin().
    if (S.treegain > 3.0 * S.cutgain && S.rootpasses >= 3) {
      b.i(VNT_PARAM_CUTPASS, -1).end("less_cuts");
    } else if (S.cutgain > 5.0 * S.treegain && S.nodes > 300) {
      for (int p : kAggressiveCuts) b.i(p, 2);
      b.end("aggressive_cuts");
    } else if (S.treegain < S.cutgain && S.nodes > 300) {
      b.i(VNT_PARAM_FRACCUTS, 2).i(VNT_PARAM_PROBE, 2).end("more_cut_probe");
    } else if (S.treegain < S.cutgain) {
      b.i(VNT_PARAM_FRACCUTS, 2).end("more_gomory");
    }
    b.begin();
    // Exactly one branch applies, and the order decides. With enough treegain, 400 nodes and 250
    // incumbents give more_heuristic; 100 nodes with 60 incumbents fall through to branch_dir, and
    // 100 with 5 to less_node_heuristics.
    if (S.treegain < 0.0001) {
      b.i(VNT_PARAM_RINSHEUR, 20).i(VNT_PARAM_HEURFREQ, 3).end("aggressive_heuristic");
    } else if (S.incumbents > 0.5 * S.nodes && S.nodes > 300) {
      b.i(VNT_PARAM_RINSHEUR, 100).end("more_heuristic");
    } else if (S.incumbents <= 1) {
      b.i(VNT_PARAM_RINSHEUR, 100000).i(VNT_PARAM_HEURFREQ, 100000).d(VNT_PARAM_BTTOL, 0.0).end("no_node_heuristic");
    } else if (S.nodes <= 10.0 * S.incumbents) {
      b.i(VNT_PARAM_BRDIR, 1).end("branch_dir");
    } else {
      b.i(VNT_PARAM_HEURFREQ, 100).d(VNT_PARAM_BTTOL, 0.1).end("less_node_heuristics");
    }
    return b.st;
  }
  // Fewer than 10 nodes from here on. These rules are independent, so one run can get several cut
  // tests.
  if (S.rootpasses >= 1) {
    b.begin();
    b.i(VNT_PARAM_CUTPASS, -1);
    // Branching is varied only if the default run branched at all.
    if (S.nodes > 0) b.i(VNT_PARAM_VARSEL, 4);
    b.end("no_cuts");
  }
  if (S.rootpasses >= 3) {
    b.begin();
    b.i(VNT_PARAM_CUTPASS, 1).end("less_cuts");
  }
  if (S.columns < 10.0 * S.rows && S.rootpasses >= 1) {
    b.begin();
    b.i(VNT_PARAM_FRACCUTS, -1).end("no_Gomory_cuts");
  }
  // Besides a high iteration count, gains that are both near zero also lead to this test.
  if (!miqcp && (3.0 * D + S.nodes * (std::sqrt(D) + 50.0) < S.iterations || S.cutgain + S.treegain < 0.0001)) {
    b.begin();
    node_lp_solve(b, S);
    b.end("node_lp_solve");
  }
  b.begin();
  b.i(VNT_PARAM_HEURFREQ, -1);
  if (S.nodes > 0) b.i(VNT_PARAM_VARSEL, 4);
  b.end("no_heuristic");
  return b.st;
}

// ---- setting families of the schedule ----

namespace {

struct setting {
  int num;
  // Holds integer values too; dbl tells add_settings which adder to use, so it must match the
  // parameter's type.
  double v;
  bool dbl;
};

// Stops at the first error and leaves the settings added so far in the set.
int add_settings(vntenv *env, const paramset *fixed, paramset *set, std::initializer_list<setting> s) {
  for (const setting &x : s) {
    int st = x.dbl ? tune_add_double_unless_fixed(fixed, set, x.num, x.v)
                   : tune_add_unless_fixed(env, fixed, set, x.num, int64_t(x.v));
    if (st) return st;
  }
  return 0;
}

constexpr setting I(int n, int v) { return {n, double(v), false}; }
constexpr setting Dv(int n, double v) { return {n, v, true}; }

// The list of kAggressiveCuts without ZEROHALFCUTS and MCFCUTS.
int cut_level8(vntenv *env, const paramset *fixed, paramset *set) {
  for (int p : {VNT_PARAM_PROBE, VNT_PARAM_FRACCUTS, VNT_PARAM_FLOWPATHS, VNT_PARAM_FLOWCOVERS, VNT_PARAM_COVERS,
                VNT_PARAM_GUBCOVERS, VNT_PARAM_CLIQUES, VNT_PARAM_MIRCUTS, VNT_PARAM_IMPLBD})
    if (int st = tune_add_unless_fixed(env, fixed, set, p, 2)) return st;
  return 0;
}

}  // namespace

// Like the other families, this adds to the set without clearing it, so levels of several families
// can be combined in one set. Level 0 or an unknown level adds nothing and returns 0.
int tune_node_alg_family(vntenv *env, const paramset *fixed, paramset *set, int level) {
  switch (level) {
    case 1: return add_settings(env, fixed, set, {I(VNT_PARAM_STARTALG, 1), I(VNT_PARAM_SUBALG, 1)});
    case 2: return add_settings(env, fixed, set, {I(VNT_PARAM_STARTALG, 5), I(VNT_PARAM_SUBALG, 5)});
    default: return 0;
  }
}

// Levels 8 and 9 also set PROBE, a parameter that tune_probe_family sets as well.
int tune_cut_family(vntenv *env, const paramset *fixed, paramset *set, int level) {
  switch (level) {
    case 1: return add_settings(env, fixed, set, {I(VNT_PARAM_CUTPASS, -1)});
    case 2: return add_settings(env, fixed, set, {I(VNT_PARAM_CUTPASS, 1)});
    case 3: return add_settings(env, fixed, set, {I(VNT_PARAM_FRACCUTS, 2)});
    case 4: return add_settings(env, fixed, set, {I(VNT_PARAM_FRACPASS, 10), I(VNT_PARAM_FRACCAND, 10000)});
    case 5: return add_settings(env, fixed, set, {I(VNT_PARAM_MIRCUTS, 1)});
    case 6: return add_settings(env, fixed, set, {I(VNT_PARAM_MIRCUTS, 1), I(VNT_PARAM_FLOWCOVERS, 1)});
    case 7: return add_settings(env, fixed, set, {Dv(VNT_PARAM_CUTSFACTOR, 30.0)});
    case 8: return cut_level8(env, fixed, set);
    case 9: {
      if (int st = cut_level8(env, fixed, set)) return st;
      return add_settings(env, fixed, set, {Dv(VNT_PARAM_CUTSFACTOR, 30.0)});
    }
    default: return 0;
  }
}

// Levels 1 to 6 use the heuristic and branching values of the rule tests no_heuristic,
// no_node_heuristic, less_node_heuristics, more_heuristic, aggressive_heuristic and branch_dir.
int tune_heur_family(vntenv *env, const paramset *fixed, paramset *set, int level) {
  switch (level) {
    case 1: return add_settings(env, fixed, set, {I(VNT_PARAM_HEURFREQ, -1)});
    case 2:
      return add_settings(env, fixed, set,
                          {I(VNT_PARAM_RINSHEUR, 100000), I(VNT_PARAM_HEURFREQ, 100000), Dv(VNT_PARAM_BTTOL, 0.0)});
    case 3: return add_settings(env, fixed, set, {I(VNT_PARAM_HEURFREQ, 100), Dv(VNT_PARAM_BTTOL, 0.1)});
    case 4: return add_settings(env, fixed, set, {I(VNT_PARAM_RINSHEUR, 100)});
    case 5: return add_settings(env, fixed, set, {I(VNT_PARAM_RINSHEUR, 20), I(VNT_PARAM_HEURFREQ, 3)});
    case 6: return add_settings(env, fixed, set, {I(VNT_PARAM_BRDIR, 1)});
    default: return 0;
  }
}

int tune_probe_family(vntenv *env, const paramset *fixed, paramset *set, int level) {
  switch (level) {
    case 1: return add_settings(env, fixed, set, {I(VNT_PARAM_PROBE, -1)});
    case 2: return add_settings(env, fixed, set, {I(VNT_PARAM_PROBE, 1)});
    case 3: return add_settings(env, fixed, set, {I(VNT_PARAM_PROBE, 2), I(VNT_PARAM_PRESLVND, 2)});
    case 4: return add_settings(env, fixed, set, {I(VNT_PARAM_PROBE, 3), I(VNT_PARAM_PRESLVND, 2)});
    default: return 0;
  }
}

int tune_varsel_family(vntenv *env, const paramset *fixed, paramset *set, int level) {
  switch (level) {
    case 1: return add_settings(env, fixed, set, {I(VNT_PARAM_VARSEL, 4)});
    case 2: return add_settings(env, fixed, set, {I(VNT_PARAM_VARSEL, 3)});
    default: return 0;
  }
}
