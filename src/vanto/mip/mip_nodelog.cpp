// The node log of the MIP search.
#include "mip/mip_nodelog.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "base/util_heap.h"
#include "base/util_timer.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_node.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_searchutil.h"
#include "mip/mip_state.h"
#include "mip/mip_tree.h"
#include "presolve/pre_crush.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

namespace {

constexpr double kNone = 1e75;
constexpr double kHugeBound = 9.999999999999999e35;
constexpr int64_t kStoreStart = 128;
constexpr double kMB = 1.0 / 1048576.0;

std::atomic<mip_solution_writer_fn> g_writer{nullptr};

// The names of the cut types, by code.
constexpr const char *k_cut_names[] = {
#define CUT_TYPE(code, name, letter, flags) name,
#include "mip/mip_cuttypes.def"
#undef CUT_TYPE
};
static_assert(sizeof(k_cut_names) / sizeof(k_cut_names[0]) == MIP_NODELOG_CUTTYPES,
              "the node log counts cuts by the cut-type codes");

// "Name: count" for cuts of one type, "Cuts: count" for several types.
void cut_text(char *buf, size_t n, int32_t kind, int32_t count) {
  if (kind >= 0 && kind < MIP_NODELOG_CUTTYPES)
    std::snprintf(buf, n, "%s: %lld", k_cut_names[kind], (long long)count);
  else
    std::snprintf(buf, n, "Cuts: %lld", (long long)count);
}

// Runs the enclosed work on the dummy clock.
class no_ticks {
 public:
  explicit no_ticks(vntenv *env) : blk_(env ? env->ticks : nullptr) {
    if (blk_) detclock_push(blk_);
  }
  ~no_ticks() {
    if (blk_) detclock_pop(blk_);
  }
  no_ticks(const no_ticks &) = delete;
  no_ticks &operator=(const no_ticks &) = delete;

 private:
  detclockblock *blk_;
};

class locked {
 public:
  explicit locked(nodelogshared *r) : r_(r) { thr_lock_acquire(&r_->lock); }
  ~locked() { thr_lock_release(&r_->lock); }
  locked(const locked &) = delete;
  locked &operator=(const locked &) = delete;

 private:
  nodelogshared *r_;
};

// Kind and count of 24 cut counts: -2 none, k the one positive type, -1 several.
void cut_summary(const int32_t *counts, int32_t *kind, int32_t *count) {
  *kind = -2;
  *count = 0;
  if (!counts) return;
  for (int k = 0; k < MIP_NODELOG_CUTTYPES; ++k) {
    if (counts[k] <= 0) continue;
    *count += counts[k];
    *kind = *kind == -2 ? k : -1;
  }
}

void merge_cuts(nodelogshared *r, int32_t kind, int32_t count) {
  if (kind == -2) return;
  if (r->cutkind != -2 && r->cutkind != kind)
    r->cutkind = -1;
  else
    r->cutkind = kind;
  r->cutcount += count;
}

int objsense_of(const vntlp *lp) { return lp && lp->lpdata && lp->lpdata->objsen < 0 ? -1 : 1; }

// Worker slots are 1 .. n-1, n the handle count when the workers began.
void next_turn(nodelogshared *r) { r->turn = r->turn + 1 < r->nworkerslots ? r->turn + 1 : 1; }

int display_of(const nodelogshared *r, const mipsearchctx *ctx) {
  return ctx ? ctx->mipdisplay : int(param_get_intval(r->env, VNT_PARAM_MIPDISPLAY));
}

int64_t interval_of(const nodelogshared *r, const mipsearchctx *ctx) {
  if (ctx) return ctx->mipinterval;
  if (param_get_intval(r->env, VNT_PARAM_MIPDISPLAY) == 5) return 1;
  return param_get_intval(r->env, VNT_PARAM_MIPINTERVAL);
}

void print_header(nodelogshared *r) {
  if (!r->headerprinted || param_get_intval(r->env, VNT_PARAM_SIMDISPLAY) != 0) mip_nodelog_header(r->env);
  r->headerprinted = 1;
}

void fmt_value(char *buf, size_t n, double v) { std::snprintf(buf, n, std::fabs(v) >= 1e7 ? "%13.5e" : "%13.4f", v); }

// One node line.
void print_line(nodelogshared *r, const nodelogentry *e, vntlp *nodelp, int64_t N, int64_t iters, int64_t opens,
                int32_t cutkind, int32_t cutcount) {
  vntenv *env = r->env;
  if (e->processed) {
    ++r->printed;
    r->lastticks = e->ticks;
  }
  print_header(r);
  const int sense = objsense_of(nodelp);
  char obj[96], best[64], cuts[64], gap[32];
  if (e->newincumbent && e->heuristic) {
    std::snprintf(obj, sizeof obj, "%19s", "");
  } else if (e->newincumbent) {
    std::snprintf(obj, sizeof obj, "%-13s %5d", "     integral", 0);
  } else if (e->linekind == 1) {
    std::snprintf(obj, sizeof obj, "%-19s", "   infeasible");
  } else if (e->linekind == 2) {
    std::snprintf(obj, sizeof obj, "%-19s", "       cutoff");
  } else if (e->objective >= kNone) {
    std::snprintf(obj, sizeof obj, "%-19s", r->incumbentknown ? "       cutoff" : "   infeasible");
  } else if (e->linekind == 3 && !e->lpoptimal) {
    mip_nodelog_status_text(env, e->lpstatus, obj, 19);
  } else {
    const double v = sense * e->objective;
    std::snprintf(obj, sizeof obj, std::fabs(v) >= 1e7 ? "%13.5e %5lld" : "%13.4f %5lld", v, (long long)e->iinf);
  }
  const bool known = r->incumbentknown && r->bestinteger < kNone;
  if (known)
    fmt_value(best, sizeof best, sense * r->bestinteger);
  else
    std::snprintf(best, sizeof best, "%13s", "");
  const double b = r->bestbound;
  if (cutkind == -2) {
    if (std::fabs(b) < kHugeBound)
      fmt_value(cuts, sizeof cuts, sense * b);
    else
      std::snprintf(cuts, sizeof cuts, "%13s", "");
  } else {
    char text[48];
    cut_text(text, sizeof text, cutkind, cutcount);
    std::snprintf(cuts, sizeof cuts, "%13s", text);
  }
  if (!r->incumbentknown) {
    std::snprintf(gap, sizeof gap, "%8s", "");
  } else if (b < kHugeBound) {
    const double g = 100.0 * mip_relative_gap(1, r->bestinteger, b);
    if (std::fabs(g) >= 999.99)
      std::snprintf(gap, sizeof gap, "%8s", "--- ");
    else
      std::snprintf(gap, sizeof gap, "%7.2f%%", g);
  } else if (e->linekind != 3) {
    std::snprintf(gap, sizeof gap, "%7.2f%%", 0.0);
  } else {
    std::snprintf(gap, sizeof gap, "%8s", "");
  }
  const double it = double(iters);
  msg_print(env->resch,
            it >= 1e8 ? "%c%6lld%c%5lld %19s %13s %13s %8.2e %8s" : "%c%6lld%c%5lld %19s %13s %13s %8.0f %8s",
            e->newincumbent ? '*' : ' ', (long long)N, e->heuristic ? '+' : ' ', (long long)opens, obj, best, cuts, it,
            gap);
  if (e->processed && param_get_intval(env, VNT_PARAM_MIPSEARCH) == 1) {
    if (e->nodenumber == 0) {
      msg_print(env->logch, "%-16s %c %6lld %6s %6lld", "", ' ', 0LL, "", (long long)e->depth);
    } else if (e->branchcol >= 0) {
      const lpdata *d = nodelp->lpdata;
      // Default names are made in the reporting thread's environment.
      const char *name = util_colname(r->caller ? r->caller : env, d->colname, d->ncols, e->branchcol);
      msg_print(env->logch, "%16.16s %c %6lld %6lld %6lld", name,
                std::toupper(static_cast<unsigned char>(e->direction)), (long long)e->nodenumber, (long long)e->parent,
                (long long)e->depth);
    } else {
      const char d = static_cast<char>(std::toupper(static_cast<unsigned char>(e->direction)));
      msg_print(env->logch, "%-16s %c %6lld %6lld %6lld", "", d == 'C' || d == 'A' ? d : 'X', (long long)e->nodenumber,
                (long long)e->parent, (long long)e->depth);
    }
  }
  msg_print(env->resch, "\n");
  msg_flush_channel(env->resch);
  msg_flush_channel(env->logch);
}

void print_status(nodelogshared *r, const nodelogentry *e, const mipsearchctx *ctx) {
  vntenv *env = r->env;
  const miptreefigures &f = e->figures;
  const double memory = f.memory;
  msg_print(env->resch, util_time_is_cpu(env) ? "Elapsed time = " : "Elapsed real time = ");
  msg_print(env->resch, "%6.2f sec. (tree size = %5.2f MB", util_time(env) - (ctx ? ctx->start_time : 0.0),
            (memory + f.filebytes) * kMB);
  if (f.poolsolutions >= 99999)
    msg_print(env->resch, ", solutions = %.1e", double(f.poolsolutions));
  else if (f.poolsolutions >= 0)
    msg_print(env->resch, ", solutions = %d", int(f.poolsolutions));
  msg_print(env->resch, ")\n");
  if (f.filebytes > 0) {
    if (f.filebytes != f.storedbytes) {
      msg_print(env->resch, "Nodefile size = %5.2f MB (%.2f MB after compression)\n", f.filebytes * kMB,
                f.storedbytes * kMB);
    } else {
      msg_print(env->resch, "Nodefile size = %5.2f MB\n", f.filebytes * kMB);
    }
  }
  msg_flush_channel(env->resch);
}

// Writes the incumbent of a new-incumbent report to the next numbered file.
int write_incumbent(nodelogshared *r, nodelogentry *e, mipstate *state, vntlp *nodelp) {
  // The file is written for the log's problem on the log's environment;
  // the incumbent is copied on no clock.
  vntenv *env = r->env;
  double *x = e->incumbentx;
  e->incumbentx = nullptr;
  const int32_t n = nodelp ? nodelp->lpdata->ncols : 0;
  if (!x && state && state->incumbent && mip_incumbent_has_x(state->incumbent) && n >= 0) {
    x = static_cast<double *>(mem_alloc(sizeof(double) * size_t(n > 0 ? n : 1)));
    if (!x) return VNTERR_NO_MEMORY;
    if (int st = mip_incumbent_copy_x(state->incumbent, x, util_detclock_default())) {
      mem_free(&x);
      return st;
    }
  }
  if (!x) return 0;
  const int64_t k = r->fileswritten++;
  const long long number = (long long)((state ? state->runrec.filebase : 0) + k + 1);
  const char *prefix = param_get_strval(r->env, VNT_PARAM_INTSOLFILEPREFIX);
  char name[1100];
  std::snprintf(name, sizeof name, "%s-%05lld.sol", prefix, number);
  double *values = x;
  double *orig = nullptr;
  int st = 0;
  vntlp *problem = r->problem;
  if (problem && problem->presolve) {
    const int32_t m = problem->lpdata->ncols;
    orig = static_cast<double *>(mem_alloc(sizeof(double) * size_t(m > 0 ? m : 1)));
    st = orig ? pre_uncrush_x(env, problem, orig, x, n) : VNTERR_NO_MEMORY;
    values = orig;
  }
  if (st == 0) {
    mip_solution_writer_fn writer = g_writer.load();
    st = writer ? writer(env, problem, name, values) : VNTERR_NO_PROBLEM;
    if (st == 0)
      msg_print(r->env->resch, "New incumbent written to file '%s'.\n", name);
    else
      msg_print(r->env->errch, "Unable to write new incumbent to file '%s'.\n", name);
  }
  mem_free(&orig);
  mem_free(&x);
  return st;
}

// Takes one report into the totals, decides and prints (lock held).
int process(nodelogshared *r, nodelogentry *e, mipstate *state, vntlp *nodelp, const mipsearchctx *ctx) {
  const int64_t N = (state ? state->runrec.nodebase : 0) + r->processed;
  bool mayprint = true;
  if (!r->incumbentknown) {
    r->incumbentknown = e->incumbentexists;
    r->bestinteger = e->bestinteger;
    if (e->incumbentexists && !e->newincumbent) {
      e->newincumbent = 1;
      e->heuristic = 1;
    }
  } else if (e->bestinteger < r->bestinteger) {
    r->bestinteger = e->bestinteger;
  } else {
    if (!e->processed && e->heuristic) mayprint = false;
    e->newincumbent = 0;
    e->heuristic = 0;
  }
  if (e->bestbound > r->bestbound) r->bestbound = e->bestbound;
  if (e->processed) ++r->processed;
  if (e->slot >= 1 && e->slot < r->nworkerslots) {
    r->open += e->opennodes - r->slotopen[e->slot];
    r->slotopen[e->slot] = e->opennodes;
    r->iterations += e->iterations - r->slotiters[e->slot];
    r->slotiters[e->slot] = e->iterations;
  } else {
    r->open = e->opennodes;
    r->iterations = e->iterations;
  }
  merge_cuts(r, e->cutkind, e->cutcount);
  const int D = display_of(r, ctx);
  const int64_t U = interval_of(r, ctx);
  bool due;
  if (U > 0) {
    due = mayprint && N % U == 0;
  } else {
    double X = U == 0 ? 1000.0 : double(-U);
    X *= r->printed < 10 ? 0.25 : r->printed < 100 ? 1.0 : r->printed < 1000 ? 4.0 : r->printed < 10000 ? 16.0 : 64.0;
    due = mayprint && (N == 0 || r->lastticks == 0 || double(e->ticks) >= double(r->lastticks) + X * 1e6);
  }
  if (e->newincumbent) due = true;
  bool printed = false;
  if (due && D >= 2) {
    const int64_t opens = r->open;
    const int64_t iters = (state ? state->runrec.iterbase : 0) + r->iterations;
    if (N == 0) {
      print_line(r, e, nodelp, N, iters, opens, r->cutkind, r->cutcount);
    } else {
      print_line(r, e, nodelp, N, iters, opens, -2, 0);
      if (D >= 3 && r->cutkind != -2) {
        char text[48];
        cut_text(text, sizeof text, r->cutkind, r->cutcount);
        msg_print(r->env->resch, "%c%6s%c%5s %19s %13s %13s %8s %8s\n", ' ', "", ' ', "", "", "", text, "", "");
        msg_flush_channel(r->env->resch);
        msg_flush_channel(r->env->logch);
      }
    }
    r->cutkind = -2;
    r->cutcount = 0;
    printed = true;
  }
  if (!printed && D == 1 && e->newincumbent) {
    const int sense = objsense_of(nodelp);
    print_header(r);
    msg_print(r->env->resch, "Best integer = %14.6e  Node = %7lld  Best node = ", sense * r->bestinteger, (long long)N);
    const double bb = e->bestnode;
    if (bb < 1e74)
      msg_print(r->env->resch, "%14.6e\n", sense * bb);
    else
      msg_print(r->env->resch, sense >= 0 ? "+inf\n" : "-inf\n");
  }
  if (printed && e->processed && r->printed % 10 == 1) print_status(r, e, ctx);
  int st = 0;
  const char *prefix = param_get_strval(r->env, VNT_PARAM_INTSOLFILEPREFIX);
  if (e->newincumbent && prefix && prefix[0]) st = write_incumbent(r, e, state, nodelp);
  mem_free(&e->incumbentx);
  return st;
}

int grow_store(nodelogshared *r) {
  const int64_t cap = r->storecap, want = cap > 0 ? 2 * cap : 1;
  auto *s = static_cast<nodelogentry *>(mem_realloc(r->store, sizeof(nodelogentry) * size_t(want)));
  if (!s) return VNTERR_NO_MEMORY;
  r->store = s;
  auto *f = static_cast<int64_t *>(mem_realloc(r->freestack, sizeof(int64_t) * size_t(want)));
  if (!f) return VNTERR_NO_MEMORY;
  r->freestack = f;
  if (r->waiting->capacity < want && util_heap64_resize(r->waiting, want)) return VNTERR_NO_MEMORY;
  for (int64_t k = want - 1; k >= cap; --k) {
    r->store[k].incumbentx = nullptr;
    r->freestack[r->nfree++] = k;
  }
  r->storecap = want;
  return 0;
}

// Processes waiting reports whose slot has the turn (lock held).
int drain(nodeloghandle *h, mipstate *state, vntlp *nodelp, const mipsearchctx *ctx) {
  nodelogshared *r = h->shared;
  while (r->waiting->size > 0) {
    const int64_t idx = r->waiting->heap[0];
    const int32_t s = r->store[idx].slot;
    while (r->slotdone[r->turn] && r->turn != s) next_turn(r);
    if (r->turn != s) break;
    nodelogentry e = r->store[idx];
    r->store[idx].incumbentx = nullptr;
    util_heap64_remove(r->waiting, idx, 0.0);
    r->freestack[r->nfree++] = idx;
    if (int st = process(r, &e, state, nodelp, ctx)) return st;
    if (e.processed) next_turn(r);
  }
  return 0;
}

// The print order of worker reports (lock held).
int order(nodeloghandle *h, nodelogentry *e, mipstate *state, vntlp *nodelp, const mipsearchctx *ctx) {
  nodelogshared *r = h->shared;
  const int32_t s = e->slot;
  const double v = r->vtime[s];
  const int32_t n = r->nworkerslots;
  r->vtime[s] = e->processed ? std::floor(v + 1) - 1 + n : (std::floor(v + 1) + v) / 2;
  const bool none_waiting = r->waiting->size == 0;
  if (r->turn == s && (none_waiting || r->waiting->key[r->waiting->heap[0]] > v)) {
    if (int st = process(r, e, state, nodelp, ctx)) return st;
    if (e->processed) next_turn(r);
  } else {
    if (r->nfree == 0 && grow_store(r)) return VNTERR_NO_MEMORY;
    const int64_t idx = r->freestack[--r->nfree];
    r->store[idx] = *e;
    r->store[idx].incumbentx = nullptr;
    const char *prefix = param_get_strval(r->env, VNT_PARAM_INTSOLFILEPREFIX);
    if (e->newincumbent && prefix && prefix[0] && state && state->incumbent && mip_incumbent_has_x(state->incumbent) &&
        nodelp) {
      const int32_t nc = nodelp->lpdata->ncols;
      auto *x = static_cast<double *>(mem_alloc(sizeof(double) * size_t(nc > 0 ? nc : 1)));
      if (!x || mip_incumbent_copy_x(state->incumbent, x, util_detclock_default())) {
        mem_free(&x);
        r->freestack[r->nfree++] = idx;
        return VNTERR_NO_MEMORY;
      }
      r->store[idx].incumbentx = x;
    }
    if (util_heap64_insert(r->waiting, idx, v)) {
      mem_free(&r->store[idx].incumbentx);
      r->freestack[r->nfree++] = idx;
      return VNTERR_NO_MEMORY;
    }
  }
  return drain(h, state, nodelp, ctx);
}

void free_workers(nodelogshared *r) {
  mem_free(&r->vtime);
  mem_free(&r->slotopen);
  mem_free(&r->slotiters);
  mem_free(&r->slotdone);
  r->nworkerslots = 0;
}

void free_record(nodelogshared **rp, bool lockmade) {
  nodelogshared *r = *rp;
  if (r->waiting) {
    for (int64_t k = 0; k < r->waiting->size; ++k) mem_free(&r->store[r->waiting->heap[k]].incumbentx);
  }
  free_workers(r);
  mem_free(&r->store);
  mem_free(&r->freestack);
  util_heap64_free(&r->waiting);
  if (lockmade) thr_lock_destroy(&r->lock);
  mem_free(rp);
}

// Whether the reports of the handle's worker are kept in the handle: a
// worker slot of the running workers, while the search shows nothing (no
// display, no incumbent files). The slots are laid out before the workers
// start, so the worker reads them without the lock.
bool keeps_quiet(const nodeloghandle *h, const mipsearchctx *ctx) {
  const nodelogshared *r = h->shared;
  if (h->slot < 1 || h->slot >= r->nworkerslots || display_of(r, ctx) != 0) return false;
  const char *prefix = param_get_strval(r->env, VNT_PARAM_INTSOLFILEPREFIX);
  return !prefix || !prefix[0];
}

void keep_quiet(nodeloghandle *h, const nodelogentry *e, double bestbound, double bestinteger, int incumbentexists,
                const int32_t *cutcounts, int64_t opennodes, int64_t iterations) {
  nodelogquiet &q = h->quiet;
  if (q.reports++ == 0) {
    q.processed = 0;
    q.incumbentexists = 0;
    q.cutkind = -2;
    q.cutcount = 0;
    q.bestinteger = kNone;
    q.bestbound = -kNone;
  }
  if (e->processed) ++q.processed;
  q.opennodes = opennodes;
  q.iterations = iterations;
  if (incumbentexists) q.incumbentexists = 1;
  q.bestinteger = std::fmin(q.bestinteger, bestinteger);
  q.bestbound = std::fmax(q.bestbound, bestbound);
  if (cutcounts) {
    int32_t kind = -2, count = 0;
    cut_summary(cutcounts, &kind, &count);
    if (kind != -2) {
      q.cutkind = q.cutkind != -2 && q.cutkind != kind ? -1 : kind;
      q.cutcount += count;
    }
  }
}

// The kept reports into the record (lock held): the totals the reports
// would have left there one by one.
void take_quiet(nodelogshared *r, nodeloghandle *h) {
  nodelogquiet &q = h->quiet;
  if (q.reports == 0) return;
  q.reports = 0;
  if (!r->incumbentknown) {
    r->incumbentknown = q.incumbentexists;
    r->bestinteger = q.bestinteger;
  } else if (q.bestinteger < r->bestinteger) {
    r->bestinteger = q.bestinteger;
  }
  if (q.bestbound > r->bestbound) r->bestbound = q.bestbound;
  r->processed += q.processed;
  if (h->slot >= 1 && h->slot < r->nworkerslots) {
    r->open += q.opennodes - r->slotopen[h->slot];
    r->slotopen[h->slot] = q.opennodes;
    r->iterations += q.iterations - r->slotiters[h->slot];
    r->slotiters[h->slot] = q.iterations;
  } else {
    r->open = q.opennodes;
    r->iterations = q.iterations;
  }
  merge_cuts(r, q.cutkind, q.cutcount);
}

}  // namespace

void mip_install_solution_writer(mip_solution_writer_fn fn) { g_writer.store(fn); }

int mip_nodelog_create(vntenv *env, vntlp *problem, nodeloghandle **handle, const nodeloghandle *parent) {
  *handle = nullptr;
  no_ticks quiet(env);
  auto *r = static_cast<nodelogshared *>(mem_calloc(1, sizeof(nodelogshared)));
  if (!r) return VNTERR_NO_MEMORY;
  if (int st = thr_lock_init(env, &r->lock)) {
    free_record(&r, false);
    return st;
  }
  r->env = env;
  r->problem = problem;
  r->bestinteger = kNone;
  r->bestbound = -kNone;
  r->cutkind = -2;
  r->turn = 1;
  int st = 0;
  r->waiting = util_heap64_create(kStoreStart, &st);
  while (!st && r->storecap < kStoreStart) st = grow_store(r);
  auto *h = st ? nullptr : static_cast<nodeloghandle *>(mem_calloc(1, sizeof(nodeloghandle)));
  if (!h) {
    free_record(&r, true);
    return st ? st : VNTERR_NO_MEMORY;
  }
  if (parent && parent->shared) {
    r->lastticks = parent->shared->lastticks;
    r->printed = parent->shared->printed;
  }
  h->shared = r;
  {
    locked g(r);
    h->slot = r->handles++;
  }
  *handle = h;
  return 0;
}

int mip_nodelog_attach(nodeloghandle **handle, const nodeloghandle *source) {
  *handle = static_cast<nodeloghandle *>(mem_calloc(1, sizeof(nodeloghandle)));
  if (!*handle) return VNTERR_NO_MEMORY;
  nodelogshared *r = source->shared;
  (*handle)->shared = r;
  locked g(r);
  (*handle)->slot = r->handles++;
  return 0;
}

void mip_nodelog_release(nodeloghandle **handle) {
  if (!handle || !*handle) return;
  nodelogshared *r = (*handle)->shared;
  int32_t left;
  {
    locked g(r);
    take_quiet(r, *handle);
    left = --r->handles;
  }
  if (left == 0) free_record(&r, true);
  mem_free(handle);
}

int mip_nodelog_workers_begin(nodeloghandle *h) {
  nodelogshared *r = h->shared;
  no_ticks quiet(r->env);
  free_workers(r);
  const int32_t n = r->handles;
  r->vtime = static_cast<double *>(mem_calloc(size_t(n), sizeof(double)));
  r->slotopen = static_cast<int64_t *>(mem_calloc(size_t(n), sizeof(int64_t)));
  r->slotiters = static_cast<int64_t *>(mem_calloc(size_t(n), sizeof(int64_t)));
  r->slotdone = static_cast<int32_t *>(mem_calloc(size_t(n), sizeof(int32_t)));
  if (!r->vtime || !r->slotopen || !r->slotiters || !r->slotdone) {
    free_workers(r);
    return VNTERR_NO_MEMORY;
  }
  for (int32_t i = 0; i < n; ++i) {
    r->vtime[i] = i;
    r->slotopen[i] = r->open;
    r->slotiters[i] = r->iterations;
  }
  r->nworkerslots = n;
  r->finished = 0;
  r->turn = 1;
  return 0;
}

void mip_nodelog_workers_end(nodeloghandle *h) {
  if (h) free_workers(h->shared);
}

void mip_nodelog_copy_counts(nodeloghandle *target, const nodeloghandle *source) {
  nodelogshared *t = target->shared;
  const nodelogshared *s = source->shared;
  if (t == s) return;
  locked g(t);
  t->processed = s->processed;
  t->open = s->open;
  t->iterations = s->iterations;
  t->fileswritten = s->fileswritten;
  t->incumbentknown = s->incumbentknown;
  t->bestinteger = s->bestinteger;
  t->bestbound = s->bestbound;
}

void mip_nodelog_reset_counts(nodeloghandle *h) {
  nodelogshared *r = h->shared;
  locked g(r);
  r->processed = r->open = r->iterations = r->fileswritten = 0;
  r->incumbentknown = 0;
  r->bestinteger = kNone;
  r->bestbound = -kNone;
}

void mip_nodelog_begin(nodeloghandle *h, mipstate *state, int fresh, int64_t count) {
  nodelogshared *r = h->shared;
  if (state && state->incumbent && mip_incumbent_exists(state->incumbent)) r->incumbentknown = 1;
  if (fresh) {
    r->headerprinted = 0;
    r->printed = 0;
    r->lastticks = 0;
  } else if (count > 0 && state) {
    r->headerprinted = 1;
  }
}

int64_t mip_nodelog_files_written(const nodeloghandle *h) { return h ? h->shared->fileswritten : 0; }

void mip_nodelog_entry_fill(vntenv *env, nodelogentry *e, vntlp *nodelp, const mipsearchctx *ctx, const mipnode *node,
                            char direction, double objective, int linekind, int iinf, int newincumbent, int heuristic,
                            int processed) {
  std::memset(static_cast<void *>(e), 0, sizeof(*e));
  e->ticks = env_clock(env)->count;
  e->objective = objective;
  e->bestinteger = kNone;
  e->bestbound = -kNone;
  e->iterations = -1;
  e->processed = processed;
  e->slot = -1;
  e->nodenumber = ctx && ctx->current_node ? ctx->current_node->seqnum : 0;
  e->newincumbent = newincumbent;
  e->heuristic = heuristic;
  e->linekind = linekind;
  e->cutkind = -2;
  e->iinf = iinf;
  e->lpoptimal = nodelp ? prob_soln_is_optimal(nodelp) : 0;
  e->opennodes = -1;
  if (linekind == 3 && !e->lpoptimal && nodelp) e->lpstatus = nodelp->status;
  e->branchcol = -1;
  e->parent = -1;
  e->direction = 'N';
  if (processed && node) {
    e->branchcol = node->branchcol;
    e->parent = node->incserial;
    e->depth = node->depth;
    e->direction = direction;
  }
}

int mip_nodelog_submit(vntenv *env, nodeloghandle *h, mipstate *state, vntlp *nodelp, const mipsearchctx *ctx,
                       nodelogentry *e, double bestbound, double bestinteger, int incumbentexists,
                       const int32_t *cutcounts, int64_t opennodes, int64_t iterations) {
  if (keeps_quiet(h, ctx)) {
    keep_quiet(h, e, bestbound, bestinteger, incumbentexists, cutcounts, opennodes, iterations);
    return 0;
  }
  // The reporter's own figures, taken before the record's lock.
  e->figures = miptreefigures{0, 0, 0, 0, -1};
  if (state) {
    no_ticks quiet(env);
    mip_tree_figures(state, &e->figures);
  }
  return mip_nodelog_submit_entry(env, h, state, nodelp, ctx, e, bestbound, bestinteger, incumbentexists, cutcounts,
                                  opennodes, iterations);
}

int mip_nodelog_submit_entry(vntenv *env, nodeloghandle *h, mipstate *state, vntlp *nodelp, const mipsearchctx *ctx,
                             nodelogentry *e, double bestbound, double bestinteger, int incumbentexists,
                             const int32_t *cutcounts, int64_t opennodes, int64_t iterations) {
  if (keeps_quiet(h, ctx)) {
    keep_quiet(h, e, bestbound, bestinteger, incumbentexists, cutcounts, opennodes, iterations);
    return 0;
  }
  e->ticks = env_clock(env)->count;
  no_ticks quiet(env);
  e->bestnode = state && state->bestbd ? mip_bestbound_min(state->bestbd) : kNone;
  nodelogshared *r = h->shared;
  locked g(r);
  r->caller = env;
  e->bestbound = bestbound;
  e->bestinteger = bestinteger;
  e->incumbentexists = incumbentexists;
  if (cutcounts) cut_summary(cutcounts, &e->cutkind, &e->cutcount);
  e->opennodes = opennodes;
  e->iterations = iterations;
  e->slot = h->slot;
  if (h->slot == 0 || h->slot >= r->nworkerslots) return process(r, e, state, nodelp, ctx);
  return order(h, e, state, nodelp, ctx);
}

int mip_nodelog_report(vntenv *env, nodeloghandle *h, mipstate *state, vntlp *nodelp, const mipsearchctx *ctx,
                       const mipnode *node, double objective, double bestbound, double bestinteger, char direction,
                       int linekind, int incumbentexists, const int32_t *cutcounts, int64_t opennodes,
                       int64_t iterations, int iinf, int newincumbent, int heuristic, int processed) {
  nodelogentry e;
  mip_nodelog_entry_fill(env, &e, nodelp, ctx, node, direction, objective, linekind, iinf, newincumbent, heuristic,
                         processed);
  return mip_nodelog_submit(env, h, state, nodelp, ctx, &e, bestbound, bestinteger, incumbentexists, cutcounts,
                            opennodes, iterations);
}

int mip_nodelog_solution_line(vntenv *env, nodeloghandle *h, mipstate *state, const mipsearchctx *ctx, vntlp *nodelp,
                              const mipnode *, double objective, int64_t openadjust, int64_t iterations,
                              int heuristic) {
  nodelogentry e;
  mip_nodelog_entry_fill(env, &e, nodelp, ctx, nullptr, 'N', -kNone, 0, 0, 1, heuristic, 0);
  double bound = state ? state->runrec.carriedbound : -kNone;
  if (state && state->bestbd) bound = std::fmax(bound, mip_bestbound_min(state->bestbd));
  miptreefigures f{0, 0, 0, 0, -1};
  if (state) mip_tree_figures(state, &f);
  return mip_nodelog_submit(env, h, state, nodelp, ctx, &e, bound, objective, 1, nullptr, f.open + openadjust - 1,
                            iterations);
}

void mip_nodelog_found_feasible(const nodeloghandle *h, int objsense, double starttime, double objective) {
  vntenv *env = h->shared->env;
  no_ticks quiet(env);
  const double v = objsense * objective;
  msg_print(env->resch,
            std::fabs(objective) >= 1e7 ? "Found feasible solution after %.2f sec.  Objective = %.4e\n"
                                        : "Found feasible solution after %.2f sec.  Objective = %.4f\n",
            util_time(env) - starttime, v);
}

void mip_nodelog_worker_start(nodeloghandle *h, int64_t opennodes, int64_t iterations) {
  if (h->slot != 1) return;
  nodelogshared *r = h->shared;
  locked g(r);
  r->open = opennodes;
  r->iterations = iterations;
  for (int32_t i = 0; i < r->nworkerslots; ++i) r->slotiters[i] = iterations;
}

void mip_nodelog_worker_nodes(nodeloghandle *h, int64_t sharedopen, int64_t ownopen) {
  if (h->slot < 1) return;
  nodelogshared *r = h->shared;
  locked g(r);
  r->open += ownopen;
  if (h->slot < r->nworkerslots) r->slotopen[h->slot] = sharedopen + ownopen;
}

int mip_nodelog_worker_done(vntenv *env, nodeloghandle *h, mipstate *state, vntlp *nodelp, const mipsearchctx *ctx) {
  if (h->slot < 1) return 0;
  nodelogshared *r = h->shared;
  no_ticks quiet(env);
  locked g(r);
  r->caller = env;
  if (h->slot >= r->nworkerslots) return 0;
  take_quiet(r, h);
  if (!r->slotdone[h->slot]) {
    r->slotdone[h->slot] = 1;
    ++r->finished;
  }
  int st = 0;
  if (r->finished >= r->nworkerslots - 1) {
    st = drain(h, state, nodelp, ctx);
    if (st == 0) {
      for (int32_t i = 0; i < r->nworkerslots; ++i) {
        r->slotdone[i] = 0;
        r->vtime[i] = i;
      }
      r->finished = 0;
      r->turn = 1;
    }
  } else {
    st = drain(h, state, nodelp, ctx);
  }
  return st;
}
