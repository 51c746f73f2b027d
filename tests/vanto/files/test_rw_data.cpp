// Real model files: a sample of the netlib, MIPLIB and QP sets is read and
// the counts are checked against the sets' own catalogues.
#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

#include "optimal_tsv.h"
#include "regex_testutil.h"
#include "rw_test_env.h"

namespace {

struct Counts {
  int rows, cols;
  long long nz;  // netlib: with the objective row; MIPLIB: integer columns
};

std::map<std::string, Counts> netlib_table(const std::string &dir) {
  // "Name Rows Cols Nonzeros Bytes BR Optimal" with the objective row
  // counted among the rows and its entries among the nonzeros.
  std::map<std::string, Counts> t;
  std::ifstream in(dir + "/sources/netlib-lp-data-readme.txt");
  const test_regex re(R"(^([A-Z0-9.\-]+)\s+(\d+)\s+(\d+)\s+(\d+)\s+\d+\s)");
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> mt;
    if (!re.search(line, &mt)) continue;
    std::string name = mt[1];
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    t[name] = {std::stoi(mt[2]) - 1, std::stoi(mt[3]), std::stoll(mt[4])};
  }
  return t;
}

std::map<std::string, Counts> miplib_table(const std::string &dir) {
  // "NAME ROWS COLS INT 0/1 CONT ..."
  std::map<std::string, Counts> t;
  std::ifstream in(dir + "/sources/miplib3.cat.txt");
  const test_regex re(R"(^\s*(\S+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(ALL|\d+)\s+\d+\s)");
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> mt;
    if (re.search(line, &mt)) t[mt[1]] = {std::stoi(mt[2]), std::stoi(mt[3]), std::stoll(mt[4])};
  }
  return t;
}

std::map<std::string, Counts> qp_table(const std::string &dir) {
  // "NAME M N NZ QN QNZ OPT": rows without the objective, nonzeros of A.
  std::map<std::string, Counts> t;
  std::ifstream in(dir + "/sources/maros-meszaros-00README.QP.txt");
  const test_regex re(R"(^([A-Za-z0-9_\-]+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s+[-+0-9.eE]+\s*$)");
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> mt;
    if (re.search(line, &mt)) t[mt[1]] = {std::stoi(mt[2]), std::stoi(mt[3]), std::stoll(mt[4])};
  }
  return t;
}

// The instances of the catalogue of one set, every `step`-th one.
std::vector<std::string> sample(const std::string &dir, const std::string &set, int step) {
  std::vector<std::string> files;
  int k = 0;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == set && k++ % step == 0) files.push_back(r.file);
  return files;
}

class RwData : public RwTest {
 protected:
  std::string data;
  void SetUp() override {
    RwTest::SetUp();
    data = vanto_data_dir();
    if (data.empty()) GTEST_SKIP() << "test data not found: set VANTO_DATA_DIR to the data sets folder";
  }
  static std::string stem(const std::string &file) {
    std::string s = file.substr(file.find('/') + 1);
    return s.substr(0, s.rfind('.'));
  }
};

TEST_F(RwData, NetlibSample) {
  auto table = netlib_table(data);
  ASSERT_GT(table.size(), 90u);
  int checked = 0;
  for (const std::string &file : sample(data, "netlib", 3)) {
    SCOPED_TRACE(file);
    ASSERT_EQ(read_path(data + "/" + file), 0) << errors;
    EXPECT_EQ(m.objsense, 1);
    EXPECT_EQ(m.ctype, nullptr);
    auto it = table.find(stem(file));
    if (it == table.end()) continue;
    long long objnz = 0;
    for (int j = 0; j < m.ncols; j++) objnz += m.obj[j] != 0.0;
    // BOEING1: the table counts 351 rows, the file holds 351 constraints
    // besides its objective row.
    int rows = stem(file) == "boeing1" ? it->second.rows + 1 : it->second.rows;
    EXPECT_EQ(m.nrows, rows);
    EXPECT_EQ(m.ncols, it->second.cols);
    EXPECT_EQ(rw_model_nnz(&m) + objnz, it->second.nz);
    checked++;
  }
  EXPECT_GT(checked, 25);
}

TEST_F(RwData, NetlibConventions) {
  // E226 has an RHS on its objective row: dropped with a warning.
  ASSERT_EQ(read_path(data + "/netlib/e226.mps"), 0);
  EXPECT_EQ(count(warnings, "OBJ coefficient in RHS section ignored.\n"), 1);
  // BOEING1 has ranges on L rows.
  ASSERT_EQ(read_path(data + "/netlib/boeing1.mps"), 0);
  ASSERT_NE(m.range, nullptr);
  int ranged = 0;
  for (int i = 0; i < m.nrows; i++)
    if (m.sense[i] == 'R') {
      ranged++;
      EXPECT_LE(m.range[i], 0.0);
    }
  EXPECT_EQ(ranged, 89);
  // PILOT87: 40 columns "UP 0" without a lower bound, 20 warnings shown.
  ASSERT_EQ(read_path(data + "/netlib/pilot87.mps"), 0);
  EXPECT_EQ(count(warnings, "is Fixed.\n"), 20);
  EXPECT_EQ(count(warnings, "20 Column-fixed warnings not printed.\n"), 1);
}

TEST_F(RwData, MiplibSample) {
  auto table = miplib_table(data);
  ASSERT_GT(table.size(), 30u);
  int checked = 0;
  for (const std::string &file : sample(data, "miplib", 2)) {
    SCOPED_TRACE(file);
    ASSERT_EQ(read_path(data + "/" + file), 0) << errors;
    ASSERT_NE(m.ctype, nullptr);
    auto it = table.find(stem(file));
    if (it == table.end()) continue;
    int nint = 0;
    for (int j = 0; j < m.ncols; j++) nint += m.ctype[j] != 'C';
    EXPECT_EQ(m.nrows, it->second.rows);
    EXPECT_EQ(m.ncols, it->second.cols);
    EXPECT_EQ(nint, it->second.nz);
    checked++;
  }
  EXPECT_GT(checked, 10);
}

TEST_F(RwData, QpSample) {
  auto table = qp_table(data);
  ASSERT_GT(table.size(), 50u);
  int checked = 0;
  for (const std::string &file : sample(data, "qp", 3)) {
    SCOPED_TRACE(file);
    ASSERT_EQ(read_path(data + "/" + file), 0) << errors;
    EXPECT_GT(m.qnz, 0);
    std::string name = stem(file);
    auto it = table.find(name);
    if (it == table.end()) {
      std::transform(name.begin(), name.end(), name.begin(), ::toupper);
      it = table.find(name);
    }
    if (it == table.end()) continue;
    EXPECT_EQ(m.nrows, it->second.rows);
    EXPECT_EQ(m.ncols, it->second.cols);
    checked++;
  }
  EXPECT_GT(checked, 10);
}

}  // namespace
