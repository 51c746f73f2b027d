// The API frame: every exported function of the library runs inside it.
//
// An entry point
//   1. checks its handles (check_env, check_prob, check_prob_unfixed,
//      check_prob_redirect); a failure ends the call;
//   2. checks its arguments (null pointers 1004, begin/end ranges with
//      util_check_range and 1200, indices, ...);
//   3. merges the problem's pending additions;
//   4. does the work;
//   5. reports a nonzero status once on the error channel (err_report);
//   6. releases the calling thread's allocator cache;
//   7. returns the int status.
// Steps 5 and 6 are the frame's destructor, so they happen on every return
// path. Internal functions that have already reported a failure pass it back
// negated; err_report then only restores the sign, and the entry point
// returns the positive code.
//
// The shape of an entry point:
//
//   int VNTsomething(VNTENVptr env, VNTLPptr lp, ...) {
//     api_frame f(env);
//     if (int st = f.check_prob(lp)) return f.ret(st);
//     return f.run([&] { return prob_something(env, lp, ...); });
//   }
//
// `ret(st)` records the status that the destructor reports and returns it
// with a positive sign; `run(body)` calls body() (which returns a status),
// turns a C++ exception into a status (std::bad_alloc is 1001, anything else
// 1003) so that none crosses the C interface, and then does what ret does.
// Entry points whose failures are not printed (the caller decides, e.g.
// VNTgettime, VNTsetterminate) build the frame with api_frame::QUIET.
// Entry points that create an object and return it pass the status through
// their int pointer: `*status_p = f.ret(st);`.
#pragma once

#include <new>

#include "vanto/vanto.h"

struct vntenv;
struct vntlp;

// Handle check of an environment and optionally a problem (null for none).
// 1002 when the environment is not a live environment; 1009 when a problem is
// given that is not a live problem; 1806 when the problem belongs to another
// root environment; 1804 when the root is inside an informational callback
// and no environment on the way up has a thread number. Otherwise 0. Never
// prints.
int env_check_handles(const vntenv *env, const vntlp *lp);
// As env_check_handles, for functions that modify a problem: a result other
// than 0 and 1804 is returned at once; then 1009 for a missing problem and
// 1023 for a problem of a fixed type; 1804 when the call comes from a user
// callback of an optimizer working on the problem, or from another thread
// while it works (cb_refuse_busy, for what the change does: `use` is a
// cb_use bit); otherwise the first result.
int env_check_handles_unfixed(const vntenv *env, const vntlp *lp, unsigned use = 1u);
// 1804 when lp is a live problem of env that cb_refuse_busy refuses for
// `use`; otherwise 0 (bad handles are left to the entry's own checks). The
// first step of a change whose failure would otherwise touch what the
// optimizer works on (the kept presolve a failed change closes).
int env_refuse_busy_first(const vntenv *env, const vntlp *lp, unsigned use = 1u);
// As env_check_handles on the environment and *lpp; a problem of a fixed
// type is then replaced in place by the fixed problem it holds; 1009 when
// there is no valid problem in the end.
int env_check_handles_redirect(const vntenv *env, vntlp **lpp);

class api_frame {
 public:
  enum mode { REPORT = 0, QUIET = 1 };

  explicit api_frame(const vntenv *env, mode m = REPORT) noexcept
      : env_(const_cast<vntenv *>(env)), quiet_(m == QUIET) {}
  ~api_frame();
  api_frame(const api_frame &) = delete;
  api_frame &operator=(const api_frame &) = delete;

  int check_env() noexcept { return env_check_handles(env_, nullptr); }
  int check_prob(const vntlp *lp) noexcept;
  // The check of an entry that changes or optimizes the problem: as
  // check_prob, and 1804 from a user callback of an optimizer working on it.
  int check_prob_change(const vntlp *lp) noexcept;
  int check_prob_unfixed(const vntlp *lp) noexcept { return env_check_handles_unfixed(env_, lp); }
  int check_prob_redirect(vntlp **lpp) noexcept { return env_check_handles_redirect(env_, lpp); }

  // Records the status to report at the end of the call and returns it
  // with a positive sign.
  int ret(int st) noexcept {
    status_ = st;
    return st < 0 ? -st : st;
  }
  template <class F> int run(F &&body) noexcept {
    int st;
    try {
      st = body();
    } catch (const std::bad_alloc &) {
      st = VNTERR_NO_MEMORY;
    } catch (...) {
      st = VNTERR_BAD_ARGUMENT;
    }
    return ret(st);
  }

 private:
  vntenv *env_;
  int status_ = 0;
  bool quiet_;
};
