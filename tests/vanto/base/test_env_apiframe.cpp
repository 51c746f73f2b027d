/*
 * Checks the handle tests that public calls run first, and the frame object that turns their
 * outcome into a returned status and at most one printed message. Fake problem headers are
 * registered by address and tied to one of two root environments, so ownership can be tested
 * without building a problem. A fixture opens both roots, hangs a child under the first and
 * captures that root's error channel. Four small entry points then drive the frame with plain
 * statuses, exceptions and problem handles, and the captured lines show what was printed.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/env_apiframe.h"
#include "base/env.h"
#include "base/env_handles.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

// A problem header registered as a live problem of a root environment: what
// the handle checks need until the problem object exists.
struct FakeProb {
  vntlp lp{};
  int data = 0;
  FakeProb(VNTENVptr root, int type = PROBTYPE_LP) {
    lp.self = lp.self2 = lp.self3 = &lp;
    lp.env = root;
    lp.status = -1;
    lp.probtype = type;
    // The int only supplies a non-null address; nothing may read through it as problem data.
    lp.lpdata = reinterpret_cast<lpdata *>(&data);
    // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor cannot
    // do that.
    EXPECT_EQ(handle_add(&lp, HANDLE_PROB), 0);
  }
  // Locals of a test body die before TearDown, so the header leaves the registry while its
  // environment is still open.
  ~FakeProb() { kill(); }
  // The storage outlives the call, so a test can still pass the dead address. The destructor comes
  // through here again, which means an already removed handle must be accepted.
  void kill() {
    handle_remove(&lp);
    lp.self = nullptr;
  }
};

struct Captured {
  std::vector<std::string> lines;
  static void take(void *h, const char *s) { static_cast<Captured *>(h)->lines.emplace_back(s); }
};

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    int st;
    root = VNTopenVANTO(&st);
    other = VNTopenVANTO(&st);
    ASSERT_TRUE(root && other);
    // The parent link is set by hand below; it is what lets checks on the child reach the root's
    // problems and callback flag.
    child = env_create(&st, 0, root);
    ASSERT_NE(child, nullptr);
    child->parent = root;
    VNTCHANNELptr err = nullptr;
    ASSERT_EQ(VNTgetchannels(root, nullptr, nullptr, &err, nullptr), 0);
    // The channel keeps the address of errors, so root has to be closed before the fixture's
    // members are destroyed.
    ASSERT_EQ(VNTaddfuncdest(root, err, &errors, Captured::take), 0);
  }
  void TearDown() override {
    // The child goes before the root it points to, and through env_destroy because VNTcloseVANTO
    // refuses an environment with a parent.
    env_destroy(&child);
    VNTcloseVANTO(&root);
    VNTcloseVANTO(&other);
  }
  VNTENVptr root = nullptr, other = nullptr;
  vntenv *child = nullptr;
  Captured errors;
};

TEST_F(Frame, EnvironmentHandles) {
  EXPECT_EQ(env_check_handles(nullptr, nullptr), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(env_check_handles(root, nullptr), 0);
  EXPECT_EQ(env_check_handles(child, nullptr), 0);
  // A record without its general parameter block is no environment.
  genparams *g = root->gen;
  root->gen = nullptr;
  EXPECT_EQ(env_check_handles(root, nullptr), VNTERR_NO_ENVIRONMENT);
  // Put back before the next check, so that each broken field is tested alone and TearDown gets a
  // whole record.
  root->gen = g;
  // Nor is one whose self field is not itself.
  root->self = nullptr;
  EXPECT_EQ(env_check_handles(root, nullptr), VNTERR_NO_ENVIRONMENT);
  root->self = root;

  int st;
  VNTENVptr gone = VNTopenVANTO(&st);
  // Closing nulls the variable it is given, so the old address needs a second copy.
  VNTENVptr stale = gone;
  ASSERT_EQ(VNTcloseVANTO(&gone), 0);
  EXPECT_EQ(env_check_handles(stale, nullptr), VNTERR_NO_ENVIRONMENT);
  // Something that was never an environment.
  int junk[64] = {};
  EXPECT_EQ(env_check_handles(reinterpret_cast<vntenv *>(junk), nullptr), VNTERR_NO_ENVIRONMENT);
}

TEST_F(Frame, ProblemHandles) {
  FakeProb mine(root), foreign(other);
  EXPECT_EQ(env_check_handles(root, &mine.lp), 0);
  EXPECT_EQ(env_check_handles(child, &mine.lp), 0);  // a child works on its root's problems
  EXPECT_EQ(env_check_handles(root, &foreign.lp), VNTERR_LP_NOT_IN_ENVIRONMENT);
  EXPECT_EQ(env_check_handles(child, &foreign.lp), VNTERR_LP_NOT_IN_ENVIRONMENT);
  EXPECT_EQ(env_check_handles(other, &foreign.lp), 0);
  FakeProb dead(root);
  dead.kill();
  EXPECT_EQ(env_check_handles(root, &dead.lp), VNTERR_NO_PROBLEM);
  int junk[64] = {};
  EXPECT_EQ(env_check_handles(root, reinterpret_cast<vntlp *>(junk)), VNTERR_NO_PROBLEM);
}

TEST_F(Frame, InsideInformationalCallback) {
  FakeProb mine(root);
  // Set on the root only: the child is refused below because the check climbs to it.
  root->in_info_callback = 1;
  EXPECT_EQ(env_check_handles(root, nullptr), VNTERR_IN_INFOCALLBACK);
  EXPECT_EQ(env_check_handles(child, &mine.lp), VNTERR_IN_INFOCALLBACK);
  // A worker whose environment (or an environment on the way up) has a
  // thread number is not the thread that runs the callback.
  child->threadnum = 2;
  EXPECT_EQ(env_check_handles(child, &mine.lp), 0);
  EXPECT_EQ(env_check_handles(root, nullptr), VNTERR_IN_INFOCALLBACK);
  // Other failures come first.
  FakeProb foreign(other);
  // The root is still inside the callback, yet the ownership failure 1806 is returned instead of
  // 1804.
  EXPECT_EQ(env_check_handles(root, &foreign.lp), VNTERR_LP_NOT_IN_ENVIRONMENT);
  root->in_info_callback = 0;
}

TEST_F(Frame, ModifyingAndRedirectingChecks) {
  FakeProb lp(root), fixed(root, PROBTYPE_FIXEDMILP), fixedlp(root), foreign(other);
  EXPECT_EQ(env_check_handles_unfixed(root, &lp.lp), 0);
  EXPECT_EQ(env_check_handles_unfixed(root, nullptr), VNTERR_NO_PROBLEM);
  EXPECT_EQ(env_check_handles_unfixed(root, &fixed.lp), VNTERR_NOT_ONE_PROBLEM);
  EXPECT_EQ(env_check_handles_unfixed(root, &foreign.lp), VNTERR_LP_NOT_IN_ENVIRONMENT);
  EXPECT_EQ(env_check_handles_unfixed(nullptr, &lp.lp), VNTERR_NO_ENVIRONMENT);
  root->in_info_callback = 1;
  EXPECT_EQ(env_check_handles_unfixed(root, &lp.lp), VNTERR_IN_INFOCALLBACK);
  // Both refusals apply here, and the problem type wins over the callback flag.
  EXPECT_EQ(env_check_handles_unfixed(root, &fixed.lp), VNTERR_NOT_ONE_PROBLEM);
  root->in_info_callback = 0;

  vntlp *h = &lp.lp;
  EXPECT_EQ(env_check_handles_redirect(root, &h), 0);
  EXPECT_EQ(h, &lp.lp);
  h = &fixed.lp;
  EXPECT_EQ(env_check_handles_redirect(root, &h), VNTERR_NO_PROBLEM);  // holds no fixed problem
  // A failed redirect also clears the caller's handle, so the unresolved problem cannot be used by
  // mistake.
  EXPECT_EQ(h, nullptr);
  fixed.lp.fixedlp = &fixedlp.lp;
  h = &fixed.lp;
  EXPECT_EQ(env_check_handles_redirect(root, &h), 0);
  EXPECT_EQ(h, &fixedlp.lp);
  h = nullptr;
  EXPECT_EQ(env_check_handles_redirect(root, &h), VNTERR_NO_PROBLEM);
  EXPECT_EQ(env_check_handles_redirect(root, nullptr), VNTERR_NO_PROBLEM);
  EXPECT_EQ(env_check_handles_redirect(nullptr, nullptr), VNTERR_NO_ENVIRONMENT);
}

// Entry points built on the frame, for the report-once rule.
int entry_with_status(VNTENVptr env, int st) {
  api_frame f(env);
  // Even a failed check leaves through ret, which does the reporting and makes the status
  // positive.
  if (int c = f.check_env()) return f.ret(c);
  return f.ret(st);
}
int quiet_entry(VNTENVptr env, int st) {
  api_frame f(env, api_frame::QUIET);
  return f.ret(st);
}
int throwing_entry(VNTENVptr env, int which) {
  api_frame f(env);
  if (int c = f.check_env()) return f.ret(c);
  // run calls the lambda and converts whatever it throws into a status; a normal return passes
  // through as it is.
  return f.run([&]() -> int {
    if (which == 1) throw std::bad_alloc();
    if (which == 2) throw std::runtime_error("x");
    return 0;
  });
}
int problem_entry(VNTENVptr env, VNTLPptr lp) {
  api_frame f(env);
  if (int c = f.check_prob(lp)) return f.ret(c);
  return f.ret(0);
}

TEST_F(Frame, ReportsOnceAndReturnsPositive) {
  struct {
    int st, returned;
    // A negative status means the message was already printed further down: -1001 comes back as
    // 1001 with no line, while 1001 prints one.
    size_t lines;
  } cases[] = {{0, 0, 0}, {1001, 1001, 1}, {-1001, 1001, 0}, {1004, 1004, 1}, {-1004, 1004, 0}};
  for (const auto &c : cases) {
    errors.lines.clear();
    EXPECT_EQ(entry_with_status(root, c.st), c.returned) << c.st;
    EXPECT_EQ(errors.lines.size(), c.lines) << c.st;
  }
  errors.lines.clear();
  EXPECT_EQ(entry_with_status(root, 1001), VNTERR_NO_MEMORY);
  ASSERT_EQ(errors.lines.size(), 1u);
  EXPECT_EQ(errors.lines[0], "VANTO Error  1001: Out of memory.\n");

  errors.lines.clear();
  EXPECT_EQ(quiet_entry(root, 1004), VNTERR_NULL_POINTER);
  EXPECT_EQ(quiet_entry(root, -1004), VNTERR_NULL_POINTER);
  EXPECT_TRUE(errors.lines.empty());
  // Invalid environments return their status and print nowhere.
  EXPECT_EQ(entry_with_status(nullptr, 0), VNTERR_NO_ENVIRONMENT);
}

TEST_F(Frame, ExceptionsBecomeStatuses) {
  errors.lines.clear();
  EXPECT_EQ(throwing_entry(root, 1), VNTERR_NO_MEMORY);
  EXPECT_EQ(throwing_entry(root, 2), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(throwing_entry(root, 0), 0);
  // One line for each of the two throws; the call that returns 0 adds none.
  EXPECT_EQ(errors.lines.size(), 2u);
}

TEST_F(Frame, ProblemEntry) {
  FakeProb mine(root), foreign(other);
  errors.lines.clear();
  EXPECT_EQ(problem_entry(root, &mine.lp), 0);
  EXPECT_EQ(problem_entry(root, nullptr), VNTERR_NO_PROBLEM);
  EXPECT_EQ(problem_entry(root, &foreign.lp), VNTERR_LP_NOT_IN_ENVIRONMENT);
  EXPECT_EQ(problem_entry(nullptr, &mine.lp), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(errors.lines.size(), 2u);  // 1009 and 1806 reported on the caller's environment
}

}  // namespace
