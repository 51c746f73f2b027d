// Round trips of the data sets: read, write, read the written file back,
// write again.  The two written files are identical and the problem data
// equal the first read's.
#include <map>
#include <set>
#include <string>

#include "files/rw_stores.h"
#include "base/io_textstream.h"
#include "rw_write_test_env.h"

namespace {

// Column of the first problem that a column name of the second stands for:
// the same name, or the index that conforming appended ("...#k").
int map_col(const std::map<std::string, int> &names, const std::string &name) {
  auto it = names.find(name);
  if (it != names.end()) return it->second;
  size_t hash = name.rfind('#');
  if (hash == std::string::npos || hash + 1 >= name.size()) return -1;
  return std::atoi(name.c_str() + hash + 1);
}

}  // namespace

class RwWriteData : public RwWriteTest {
 protected:
  std::string data;
  VNTLPptr lp2 = nullptr;
  int done = 0;
  void SetUp() override {
    RwWriteTest::SetUp();
    data = vanto_data_dir();
    if (data.empty()) GTEST_SKIP() << "test data not found: set VANTO_DATA_DIR to the data sets folder";
    int st = 0;
    lp = VNTcreateprob(env, &st, "a");
    lp2 = VNTcreateprob(env, &st, "b");
  }
  void TearDown() override {
    if (lp2) VNTfreeprob(env, &lp2);
    RwWriteTest::TearDown();
  }

  // Data of b (read from a written file) against a (read from the data
  // set); ranged rows written as LP come back as equalities with a column
  // "Rg<row>", which is skipped.
  void expect_same(const vntlp *pa, const vntlp *pb, bool lpfile, const std::string &what) {
    const lpdata *a = pa->lpdata, *b = pb->lpdata;
    std::vector<int> amap(size_t(b->ncols), -1);
    ASSERT_EQ(a->nrows, b->nrows) << what;
    std::map<std::string, int> names;
    for (int j = 0; j < a->ncols; ++j) names[a->colname ? a->colname[j] : ""] = j;
    int extra = 0;
    std::set<std::string> rangecols;
    for (int i = 0; i < a->nrows; ++i)
      if (a->sense[i] == 'R' && b->rowname) rangecols.insert(std::string("Rg") + b->rowname[i]);
    for (int i = 0; i < a->nrows; ++i) {
      bool ranged = a->sense[i] == 'R';
      extra += ranged && lpfile;
      ASSERT_EQ(lpfile && ranged ? 'E' : a->sense[i], b->sense[i]) << what << " row " << i;
      ASSERT_EQ(a->rhs[i], b->rhs[i]) << what << " row " << i;
      if (ranged && !lpfile) {
        ASSERT_EQ(a->rngval[i], b->rngval[i]) << what;
      }
    }
    ASSERT_EQ(a->ncols + extra, b->ncols) << what;
    std::vector<double> dense(size_t(a->nrows), 0.0);
    for (int jb = 0; jb < b->ncols; ++jb) {
      std::string name = b->colname[jb];
      int ja = map_col(names, name);
      if (lpfile && rangecols.count(name)) continue;
      ASSERT_TRUE(ja >= 0 && ja < a->ncols) << what << " column " << name;
      amap[size_t(jb)] = ja;
      ASSERT_EQ(a->obj[ja], b->obj[jb]) << what << " " << name;
      ASSERT_EQ(a->lb[ja], b->lb[jb]) << what << " " << name;
      ASSERT_EQ(a->ub[ja], b->ub[jb]) << what << " " << name;
      char ta = a->ctype ? a->ctype[ja] : 'C', tb = b->ctype ? b->ctype[jb] : 'C';
      if (ta == 'I' && tb == 'B') tb = 'I';  // integer [0, 1] comes back binary
      if (ta == 'B' && tb == 'I') tb = 'B';
      ASSERT_EQ(ta, tb) << what << " " << name;
      for (int64_t p = a->matbeg[ja]; p < a->matbeg[ja] + a->matcnt[ja]; ++p) dense[a->matind[p]] += a->matval[p];
      for (int64_t p = b->matbeg[jb]; p < b->matbeg[jb] + b->matcnt[jb]; ++p) dense[b->matind[p]] -= b->matval[p];
      for (int64_t p = a->matbeg[ja]; p < a->matbeg[ja] + a->matcnt[ja]; ++p) {
        ASSERT_EQ(dense[a->matind[p]], 0.0) << what << " " << name;
        dense[a->matind[p]] = 0;
      }
      for (int64_t p = b->matbeg[jb]; p < b->matbeg[jb] + b->matcnt[jb]; ++p) {
        if (b->matind[p] < a->nrows && a->sense[b->matind[p]] == 'R' && lpfile) continue;
        ASSERT_EQ(dense[b->matind[p]], 0.0) << what << " " << name;
      }
    }
    expect_same_q(rw_prob_qp(pa), a->ncols, rw_prob_qp(pb), amap, what);
  }

  // Quadratic objectives: the entries of b, by the columns of a, equal a's.
  static void expect_same_q(const qpdata *qa, int acols, const qpdata *qb, const std::vector<int> &amap,
                            const std::string &what) {
    std::map<std::pair<int, int>, double> q;
    // Every stored entry (row, column, value) of a Q store, both forms.
    auto each = [](const qpdata *r, int ncols, auto f) {
      if (!r || !r->qmat) return;
      const qmatrix *m = r->qmat;
      for (int j = 0; j < ncols; ++j) {
        if (m->diagonly) {
          if (m->qdiag[j] != 0.0) f(j, j, m->qdiag[j]);
          continue;
        }
        for (int64_t p = m->qbeg[j]; p < m->qbeg[j] + m->qcnt[j]; ++p) f(m->qind[p], j, m->qval[p]);
      }
    };
    each(qa, acols, [&](int i, int j, double v) { q[{j, i}] += v; });
    each(qb, int(amap.size()), [&](int i, int jb, double v) {
      if (amap[size_t(jb)] < 0 || amap[size_t(i)] < 0) return;
      q[{amap[size_t(jb)], amap[size_t(i)]}] -= v;
    });
    // Entries are compared as sums: a file may list an entry in parts or
    // hold explicit zeros.
    for (const auto &e : q) ASSERT_EQ(e.second, 0.0) << what << " Q(" << e.first.first << "," << e.first.second << ")";
  }

  // One file through one format; returns false when the data set's file is
  // not readable here (the readers' expected failures).
  void round_trip(const std::string &file, const char *ext) {
    std::string what = file + " as " + ext;
    bool lpfile = std::string(ext).find("lp") != std::string::npos;
    if (VNTreadcopyprob(env, lp, file.c_str(), nullptr) != 0) return;  // not readable here
    ++done;
    std::string w1 = path(std::string("w1.") + ext), w2 = path(std::string("w2.") + ext);
    ASSERT_EQ(VNTwriteprob(env, lp, w1.c_str(), nullptr), 0) << what << errors;
    ASSERT_EQ(VNTreadcopyprob(env, lp2, w1.c_str(), nullptr), 0) << what << errors;
    expect_same(lp, lp2, lpfile, what);
    ASSERT_EQ(VNTwriteprob(env, lp2, w2.c_str(), nullptr), 0) << what << errors;
    if (lpfile) {
      // The LP reader numbers columns by first appearance, so a write may
      // order them differently from the problem it was written from: the
      // second write reads back into the same data, names included.
      ASSERT_EQ(VNTreadcopyprob(env, lp, w2.c_str(), nullptr), 0) << what << errors;
      expect_same(lp2, lp, false, what + " (second write)");
      return;
    }
    if (std::string(ext).find("sav") != std::string::npos) {
      EXPECT_EQ(plain(w1), plain(w2)) << what;  // the problem name is not part of the file
      return;
    }
    auto body = [](const std::string &t) {  // after the lines naming the problem
      size_t a = t.find('\n'), b = t.find('\n', a + 1);
      return t.substr(b);
    };
    EXPECT_EQ(body(plain(w1)), body(plain(w2))) << what;
  }

  // The bytes of a written file, decompressed when its name says so.
  std::string plain(const std::string &p) {
    int st = 0;
    FILE *fp = io_open_compressed(env, p.c_str(), "rb", nullptr, 1, 1, &st);
    if (!fp) return "";
    std::string out;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, fp)) > 0;) out.append(buf, n);
    EXPECT_EQ(io_close_compressed(p.c_str(), &fp), 0) << p;
    return out;
  }

  void run_folder(const std::string &folder, const char *ext) {
    std::vector<std::string> files;
    // Every file in the normal build; the sanitizer build, many times
    // slower, keeps to files up to 100 KB.  VANTO_RW_ROUNDTRIP_MAX_KB sets
    // the limit by hand (0: no limit).
#ifdef VANTO_SANITIZER_ADDRESS
    uintmax_t limit = 100 * 1024;
#else
    uintmax_t limit = 0;
#endif
    if (const char *e = std::getenv("VANTO_RW_ROUNDTRIP_MAX_KB")) limit = uintmax_t(std::strtoull(e, nullptr, 10)) * 1024;
    for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(data) / folder))
      if (limit == 0 || e.file_size() <= limit) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    for (const auto &f : files) {
      round_trip(f, ext);
      if (HasFatalFailure()) return;
      errors.clear();
      warnings.clear();
    }
    EXPECT_GT(done, int(files.size()) / 2) << folder;
  }
};

TEST_F(RwWriteData, NetlibLp) { run_folder("netlib", "lp"); }
TEST_F(RwWriteData, NetlibMps) { run_folder("netlib", "mps"); }
TEST_F(RwWriteData, NetlibInfeasLpCompressed) { run_folder("netlib-infeas", "lp.gz"); }
TEST_F(RwWriteData, MiplibLp) { run_folder("miplib", "lp"); }
TEST_F(RwWriteData, MiplibMpsCompressed) { run_folder("miplib", "mps.bz2"); }
TEST_F(RwWriteData, QpLp) { run_folder("qp", "lp"); }
TEST_F(RwWriteData, QpMps) { run_folder("qp", "mps"); }
TEST_F(RwWriteData, NetlibSav) { run_folder("netlib", "sav"); }
TEST_F(RwWriteData, NetlibInfeasSavCompressed) { run_folder("netlib-infeas", "sav.gz"); }
TEST_F(RwWriteData, MiplibSavCompressed) { run_folder("miplib", "sav.gz"); }
TEST_F(RwWriteData, QpMpsCompressed) { run_folder("qp", "mps.gz"); }
