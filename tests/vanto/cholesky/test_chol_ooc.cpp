// Out-of-core factors: with memory emphasis and little working storage the
// panels live in temporary files in a fresh private directory; the factor
// and the solves agree with the in-memory ones, panels may span two files,
// nothing is left behind, and failing directories, opens, reads and writes
// give their own statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "bar_testutil.h"
#include "barrier/bar_dense.h"
#include "base/env.h"
#include "base/mem.h"
#include "chol_normal_testutil.h"
#include "chol_testutil.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_numeric.h"
#include "cholesky/chol_ooc.h"
#include "cholesky/chol_order.h"
#include "cholesky/chol_symbolic.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// A sparse random LP of m rows: each column has three entries, and a band
// links neighbouring rows so that the factor has real supernodes.
bar_lp random_lp(int m, int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> row(0, m - 1);
  std::uniform_real_distribution<double> val(0.5, 2.0);
  bar_lp p;
  for (int j = 0; j < n; ++j) {
    std::set<int> rows;
    if (j < m - 1) {
      rows.insert(j);
      rows.insert(j + 1);
    }
    while (int(rows.size()) < 3) rows.insert(row(rng));
    std::vector<std::pair<int, double>> c;
    for (int r : rows) c.push_back({r, val(rng)});
    p.cols.push_back(c);
  }
  p.obj.assign(size_t(n), 1.0);
  p.lb.assign(size_t(n), 0.0);
  p.ub.assign(size_t(n), 1e20);
  p.rhs.assign(size_t(m), 1.0);
  p.sense.assign(size_t(m), 'E');
  return p;
}

struct factored {
  int setup = -1, numeric = -1, solve = -1;
  std::vector<double> diag, x;
  int64_t maxpanel = 0, files = 0, updfiles = 0, blocksize = 0, spanning = 0, workstore = 0;
  int64_t panels[3] = {0, 0, 0};  // panels of partition status 0, 1 (with an update matrix), 2
  std::string dir;
  bool ooc = false, privatedir = false;
};

class CholOoc : public BarEnv {
 protected:
  void SetUp() override {
    BarEnv::SetUp();
    VNTCHANNELptr r = nullptr, w = nullptr, e = nullptr, l = nullptr;
    ASSERT_EQ(VNTgetchannels(env, &r, &w, &e, &l), 0);
    ASSERT_EQ(VNTaddfuncdest(env, e, &errors, collect_text), 0);
    workdir = test_scratch_dir("vanto_ooc_test");
    fs::remove_all(workdir);
    fs::create_directories(workdir);
    ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_WORKDIR, workdir.c_str()), 0);
  }
  void TearDown() override {
    chol_ooc_test_fail(0, 0);
    chol_ooc_test_fail(1, 0);
    chol_ooc_test_fail(2, 0);
    chol_ooc_test_block_size(0);
    fs::remove_all(workdir);
    BarEnv::TearDown();
  }
  static void collect_text(void *h, const char *msg) { *static_cast<std::string *>(h) += msg; }
  bool workdir_empty() const { return fs::is_empty(workdir); }

  // Orders, analyses and factors A·Θ·A' of the model, then solves one
  // right-hand side; out of core with memory emphasis and `workmem` MB.
  factored run(vntlp *lp, bool ooc, double workmem) {
    factored out;
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_MEMORYEMPHASIS, ooc ? 1 : 0), 0);
    EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_WORKMEM, workmem), 0);
    barwork *w = work_of(lp);
    EXPECT_EQ(bar_rowcopy_create(w), 0);
    bar_rowcopy_fill(w->view, env_clock(env));
    EXPECT_EQ(bar_dense_find(env, w), 0);
    cholview cv;
    bar_chol_view(w, &cv);
    const barview *v = w->view;
    const int m = cv.nrows, k = cv.densekind == 1 ? cv.densecount : 0, N = m + k;
    cholfactor *f = nullptr;
    EXPECT_EQ(bar_create_factor(env, &f, m, N, cv.densekind == 2 ? cv.densecount : 0, 1), 0);
    EXPECT_EQ(chol_choose_ordering(env, &cv, f), 0);
    out.setup = chol_symbolic(env, f, m, N, CHOL_KIND_NORMAL, 0, &cv);
    if (out.setup == 0) {
      out.ooc = f->engine && f->engine->oocstore;
      out.maxpanel = f->engine->maxpanel;
      if (out.ooc) {
        const cholooc &o = f->ooc;
        out.files = o.nfactor_files;
        out.updfiles = o.nupdate_files;
        out.blocksize = o.block_size;
        out.workstore = o.workstore_size;
        out.dir = o.dir;
        struct stat sb {};
        out.privatedir = ::stat(o.dir, &sb) == 0 && (sb.st_mode & 0777) == 0700;
        for (int32_t s = 0; s < N; s = f->panelmap[s] + 1) {
          const int64_t kk = f->panelmap[s] - s + 1, cnt = kk * f->collen[s] - kk * (kk - 1) / 2;
          out.spanning += f->panelbeg[s] / o.block_size != (f->panelbeg[s] + cnt - 1) / o.block_size;
          const int place = o.status[s];
          if (place == 0 || place == 2 || (place == 1 && f->collen[s] > kk)) out.panels[place]++;
        }
      }
      const auto th = bar_values(size_t(v->ncolsall + m), 0.1, 10.0, 4242);
      normal_copy nc(v, cv, f, th);
      cholrequest req{f, chol_adat_column, &nc.src, 0, k > 0 ? m : N};
      if (hook) hook(1);
      out.numeric = bar_factor_numeric(&req, nullptr);
      if (out.numeric == 0) {
        out.diag.assign(f->diag, f->diag + N);
        const auto b = bar_values(size_t(N), -1.0, 1.0, 99);
        std::vector<double> x = b, x2 = b;
        if (hook) hook(2);
        out.solve = chol_forward_solve2(f, x.data(), x2.data(), nullptr);
        for (int j = 0; j < N && out.solve == 0; ++j) {
          const double d = f->diag[j] != 0.0 ? 1.0 / f->diag[j] : 0.0;
          x[size_t(j)] *= d;
          x2[size_t(j)] *= d;
        }
        if (out.solve == 0) out.solve = chol_backward_solve2(f, x.data(), x2.data(), nullptr);
        // The one-vector solves read the same windows again.
        std::vector<double> y = b;
        if (out.solve == 0) out.solve = chol_forward_solve(f, y.data(), nullptr);
        for (int j = 0; j < N && out.solve == 0; ++j) y[size_t(j)] *= f->diag[j] != 0.0 ? 1.0 / f->diag[j] : 0.0;
        if (out.solve == 0) out.solve = chol_backward_solve(f, y.data(), nullptr);
        if (out.solve == 0) {
          EXPECT_EQ(x, x2);
          EXPECT_EQ(x, y);
        }
        out.x = x;
      }
    }
    bar_free_factor(&f, nullptr);
    bar_work_free(&w, nullptr);
    return out;
  }

  static void expect_close(const std::vector<double> &a, const std::vector<double> &b) {
    ASSERT_EQ(a.size(), b.size());
    double big = 1.0;
    for (double v : a) big = std::max(big, std::fabs(v));
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-10 * big) << i;
  }

  fs::path workdir;
  std::string errors;
  std::function<void(int)> hook;  // called before the factorization (1) and the solves (2)
};

TEST_F(CholOoc, SameFactorAndSolvesAsInMemory) {
  vntlp *lp = build(random_lp(400, 900, 5));
  const factored mem = run(lp, false, 128.0);
  ASSERT_EQ(mem.numeric, 0);
  ASSERT_FALSE(mem.ooc);
  // WORKMEM 0 forces the smallest storage: twice the largest panel.
  warnings.clear();
  const factored ooc = run(lp, true, 0.0);
  ASSERT_EQ(ooc.setup, 0);
  ASSERT_TRUE(ooc.ooc);
  ASSERT_EQ(ooc.numeric, 0);
  ASSERT_EQ(ooc.solve, 0);
  EXPECT_EQ(ooc.workstore, 2 * ooc.maxpanel);
  char line[128];
  std::snprintf(line, sizeof line, "WARNING: not enough working storage allocated, increasing to %.2fMB\n",
                double(2 * ooc.maxpanel) / 131072.0);
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), std::string(line)), 1);
  EXPECT_TRUE(ooc.privatedir);
  EXPECT_EQ(fs::path(ooc.dir).parent_path(), workdir);
  EXPECT_EQ(fs::path(ooc.dir).filename().string().rfind("vnt", 0), 0u);
  // Both kinds of step ran: fitting subtrees whose roots wrote update
  // matrices, and left-looking runs.
  EXPECT_GT(ooc.panels[1], 0);
  EXPECT_GT(ooc.panels[2], 0);
  EXPECT_GT(ooc.updfiles, 0);
  expect_close(ooc.diag, mem.diag);
  expect_close(ooc.x, mem.x);
  EXPECT_TRUE(workdir_empty());
  // Small files: panels cross from one file into the next.
  chol_ooc_test_block_size(1);
  const factored split = run(lp, true, 0.0);
  ASSERT_EQ(split.numeric, 0);
  ASSERT_EQ(split.solve, 0);
  EXPECT_EQ(split.blocksize, split.maxpanel);
  EXPECT_GT(split.files, 2);
  EXPECT_GT(split.spanning, 0);
  expect_close(split.diag, mem.diag);
  expect_close(split.x, mem.x);
  EXPECT_TRUE(workdir_empty());
  // Rows that share no column: A·A' is diagonal, no panel has rows below
  // its diagonal block, so nothing needs an update matrix and there are no
  // update files.
  bar_lp diag;
  for (int j = 0; j < 300; ++j) diag.cols.push_back({{j % 150, 1.0 + j % 7}});
  diag.obj.assign(300, 1.0);
  diag.lb.assign(300, 0.0);
  diag.ub.assign(300, 1e20);
  diag.rhs.assign(150, 1.0);
  diag.sense.assign(150, 'E');
  vntlp *dlp = build(diag);
  const factored dmem = run(dlp, false, 128.0), dooc = run(dlp, true, 0.0);
  ASSERT_EQ(dooc.numeric, 0);
  ASSERT_EQ(dooc.solve, 0);
  EXPECT_EQ(dooc.updfiles, 0);
  EXPECT_EQ(dooc.panels[1], 0);
  EXPECT_GT(dooc.files, 0);
  expect_close(dooc.diag, dmem.diag);
  expect_close(dooc.x, dmem.x);
  // Enough working storage: the factor stays in memory.
  const factored roomy = run(lp, true, 128.0);
  EXPECT_FALSE(roomy.ooc);
  EXPECT_TRUE(workdir_empty());
}

TEST_F(CholOoc, FailuresGiveTheirStatusAndLeaveNothing) {
  vntlp *lp = build(random_lp(300, 700, 9));
  // A working directory that cannot hold a new directory.
  ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_WORKDIR, (workdir / "missing" / "deeper").c_str()), 0);
  errors.clear();
  const factored nodir = run(lp, true, 0.0);
  EXPECT_EQ(nodir.setup, -VNTERR_FAIL_OPEN_WRITE);  // reported already
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_NE(errors.find("1422"), std::string::npos) << errors;
  ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_WORKDIR, workdir.c_str()), 0);
  EXPECT_TRUE(workdir_empty());

  chol_ooc_test_block_size(1);  // several files, so that later opens exist
  struct fault_case {
    int what;
    int64_t k;
    int phase;  // armed before the set-up (0), the factorization (1) or the solves (2)
    int setup, numeric, solve;
  };
  const fault_case cases[] = {
      {0, 1, 0, -1801, -1, -1},  // the first open (reported already)
      {0, 2, 0, -1801, -1, -1},  // a later open: the files opened before go too
      {2, 1, 1, 0, 1803, -1},   // the first write
      {2, 7, 1, 0, 1803, -1},
      {1, 1, 1, 0, 1802, -1},   // a source read during the factorization
      {1, 1, 2, 0, 0, 1802},    // the first window of the solves
      {1, 3, 2, 0, 0, 1802},    // a later one
  };
  for (const fault_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "fault " << c.what << " at " << c.k << " phase " << c.phase);
    errors.clear();
    if (c.phase == 0) chol_ooc_test_fail(c.what, c.k);
    hook = [&c](int phase) {
      if (phase == c.phase) chol_ooc_test_fail(c.what, c.k);
    };
    const factored r = run(lp, true, 0.0);
    hook = nullptr;
    chol_ooc_test_fail(c.what, 0);
    EXPECT_EQ(r.setup, c.setup);
    if (c.setup == 0) {
      EXPECT_EQ(r.numeric, c.numeric);
    }
    if (c.numeric == 0) {
      EXPECT_EQ(r.solve, c.solve);
    }
    if (c.what == 0) {
      EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
      EXPECT_EQ(errors.rfind("Trouble opening temporary file ", 0), 0u) << errors;
      EXPECT_NE(errors.find("/vnttmp" + std::to_string(c.k - 1) + "\n"), std::string::npos) << errors;
    } else {
      EXPECT_EQ(errors, "");
    }
    EXPECT_TRUE(workdir_empty());
  }
}

TEST_F(CholOoc, AllocationFailuresOfTheSetUpLeaveNothing) {
  vntlp *lp = build(random_lp(120, 260, 3));
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MEMORYEMPHASIS, 1), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_WORKMEM, 0.0), 0);
  barwork *w = work_of(lp);
  ASSERT_EQ(bar_rowcopy_create(w), 0);
  bar_rowcopy_fill(w->view, env_clock(env));
  ASSERT_EQ(bar_dense_find(env, w), 0);
  cholview cv;
  bar_chol_view(w, &cv);
  const int m = cv.nrows;
  int failed = 0;
  for (int64_t k = 1;; ++k) {
    cholfactor *f = nullptr;
    ASSERT_EQ(bar_create_factor(env, &f, m, m, 0, 1), 0);
    ASSERT_EQ(chol_choose_ordering(env, &cv, f), 0);
    mem_test_fail_at(k);
    const int st = chol_symbolic(env, f, m, m, CHOL_KIND_NORMAL, 0, &cv);
    const bool hit = mem_test_alloc_count() >= k;
    mem_test_fail_at(0);
    const bool ooc = f->engine && f->engine->oocstore;
    bar_free_factor(&f, nullptr);
    EXPECT_TRUE(workdir_empty()) << "failure at allocation " << k;
    if (!hit) {
      ASSERT_EQ(st, 0);
      EXPECT_TRUE(ooc);
      break;
    }
    EXPECT_EQ(st, VNTERR_NO_MEMORY) << "failure at allocation " << k;
    ++failed;
  }
  EXPECT_GT(failed, 5);
  bar_work_free(&w, nullptr);
}

TEST_F(CholOoc, ReadsAreCheckedAgainstTheSpace) {
  // A store with one small file: reads past the written space fail with
  // 1802 rather than returning stale or missing data.
  cholooc o;
  bar_ooc_state_reset(&o);
  o.block_size = 4;
  o.factor_size = 6;
  o.nfactor_files = 2;
  FILE *files[2] = {std::tmpfile(), std::tmpfile()};
  ASSERT_TRUE(files[0] && files[1]);
  o.files = files;
  const double data[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(chol_ooc_write(&o, 0, 0, 6, data, nullptr), 0);
  double back[6] = {};
  ASSERT_EQ(chol_ooc_read(&o, 0, 2, 4, back, nullptr), 0);  // across the file end
  EXPECT_EQ(back[0], 3);
  EXPECT_EQ(back[3], 6);
  EXPECT_EQ(chol_ooc_read(&o, 0, 4, 3, back, nullptr), VNTERR_WORK_FILE_READ);   // past the space
  EXPECT_EQ(chol_ooc_read(&o, 0, -1, 2, back, nullptr), VNTERR_WORK_FILE_READ);  // before it
  EXPECT_EQ(chol_ooc_read(&o, 1, 0, 1, back, nullptr), VNTERR_WORK_FILE_READ);   // no update space
  // A file shorter than the space claims (truncated behind the store).
  o.factor_size = 8;
  EXPECT_EQ(chol_ooc_read(&o, 0, 4, 4, back, nullptr), VNTERR_WORK_FILE_READ);
  o.files = nullptr;
  std::fclose(files[0]);
  std::fclose(files[1]);
}

// The barrier on a small LP with its factor in files: the same optimum,
// nothing left behind, and every failure reported once with its status.
TEST_F(CholOoc, BarrierEndToEnd) {
  bar_lp p = random_lp(300, 700, 11);
  p.obj.assign(p.obj.size(), -1.0);
  p.sense.assign(p.sense.size(), 'L');
  vntlp *lp = build(p);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  auto solve = [&](int emphasis, double &obj) {
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_MEMORYEMPHASIS, emphasis), 0);
    EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_WORKMEM, emphasis ? 0.0 : 128.0), 0);
    errors.clear();
    const int st = VNTbaropt(env, lp);
    obj = 0;
    if (st == 0) VNTgetobjval(env, lp, &obj);
    return st;
  };
  double inmem = 0, ooc = 0;
  ASSERT_EQ(solve(0, inmem), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  ASSERT_EQ(solve(1, ooc), 0) << errors;
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_NEAR(ooc, inmem, 1e-8 * std::max(1.0, std::fabs(inmem)));
  EXPECT_TRUE(workdir_empty());
  // On two threads the factor in files is still factored and solved on the
  // calling thread.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 2), 0);
  double two = 0;
  ASSERT_EQ(solve(1, two), 0) << errors;
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_NEAR(two, inmem, 1e-6 * std::max(1.0, std::fabs(inmem)));
  EXPECT_TRUE(workdir_empty());
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  struct fault_case {
    int what;  // -1 an unusable working directory
    int status;
    const char *line;
  };
  const fault_case cases[] = {
      {-1, 1422, "VANTO Error  1422: Could not open file '"},
      {0, 1801, "Trouble opening temporary file "},
      {1, 1802, "VANTO Error  1802: "},
      {2, 1803, "VANTO Error  1803: "},
  };
  for (const fault_case &c : cases) {
    SCOPED_TRACE(c.status);
    if (c.what < 0) {
      ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_WORKDIR, (workdir / "missing" / "deeper").c_str()), 0);
    } else {
      chol_ooc_test_fail(c.what, 1);
    }
    double obj = 0;
    EXPECT_EQ(solve(1, obj), c.status);
    chol_ooc_test_fail(std::max(c.what, 0), 0);
    ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_WORKDIR, workdir.c_str()), 0);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(errors.rfind(c.line, 0), 0u) << errors;
    EXPECT_TRUE(workdir_empty());
  }
}

class CholOocNetlib : public CholOoc, public ::testing::WithParamInterface<const char *> {};

TEST_P(CholOocNetlib, SameFactorAndSolvesAsInMemory) {
  vntlp *lp = netlib(GetParam());
  if (!lp) GTEST_SKIP() << "netlib " << GetParam() << " not found";
  const factored mem = run(lp, false, 128.0);
  ASSERT_EQ(mem.numeric, 0);
  chol_ooc_test_block_size(1);
  const factored ooc = run(lp, true, 0.0);
  ASSERT_TRUE(ooc.ooc);
  ASSERT_EQ(ooc.numeric, 0);
  ASSERT_EQ(ooc.solve, 0);
  EXPECT_GT(ooc.spanning, 0);
  expect_close(ooc.diag, mem.diag);
  expect_close(ooc.x, mem.x);
  EXPECT_TRUE(workdir_empty());
  // Subtrees with update matrices and left-looking runs both ran (fit2p's
  // factor is diagonal beside its dense block: no update matrix there).
  if (std::string(GetParam()) != "fit2p") {
    EXPECT_GT(ooc.panels[1], 0);
    EXPECT_GT(ooc.updfiles, 0);
  }
  EXPECT_GT(ooc.panels[2], 0);
}

INSTANTIATE_TEST_SUITE_P(Models, CholOocNetlib, ::testing::Values("25fv47", "scfxm2", "pilot87", "fit2p", "qap12"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

}  // namespace
