// Node files: the record format and its checks, batch choice, blocks kept
// compressed, raw or in files, the index heap and its growth, the private
// directory, write failures, damaged blocks, cutoffs when reading back, and
// whole searches through VNTmipopt that spill.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/mem.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_node.h"
#include "mip/mip_nodefile.h"
#include "mip/mip_nodequeue.h"
#include "mip/mip_state.h"
#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"
#include "mip/mip_tree.h"
#include "problem/prob_lp.h"
#include "scratch_dir.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace fs = std::filesystem;

namespace {

using namespace mip_test_models;

// Delete-node callback of the tests' environment: counts the nodes it is
// told about.
std::vector<int64_t> g_deleted;
void VNTAPI count_deleted(VNTCENVptr, int, void *, VNTCNT seqnum, void *) { g_deleted.push_back(seqnum); }

// A scratch directory of one test, removed at the end.
struct ScratchDir {
  fs::path path;
  ScratchDir() {
    path = test_scratch_dir("vanto_nodefile");
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~ScratchDir() { fs::remove_all(path); }
  std::vector<fs::path> entries() const {
    std::vector<fs::path> v;
    for (const auto &e : fs::directory_iterator(path)) v.push_back(e.path());
    return v;
  }
};

class NodeFiles : public MipEnv {
 protected:
  void TearDown() override {
    if (t) mip_tree_free(env, &t, state);
    mip_nodefile_set_writer(nullptr);
    mip_test_set_deletenode(env, nullptr);
    MipEnv::TearDown();
  }
  // A tree under best bound with node files of the given mode.
  void tree(int mode, const std::string &workdir = ".", double workmem = 128) {
    if (t) mip_tree_free(env, &t, state);
    ASSERT_EQ(mip_tree_create(env, &t, 0, 1, 1, workmem, 1e75), 0);
    ASSERT_EQ(mip_tree_set_nodefiles(env, t, mode, workdir.c_str()), 0);
  }
  // A packed node with number seq, bound b and `words` packed words
  // (pattern: 0 compressible, 1 random).
  static mipnode *node(int64_t seq, double b, int32_t words = 4, int pattern = 0, uint32_t seed = 1) {
    mipnode *n = mip_node_new();
    n->seqnum = seq;
    n->bound = b;
    n->objval = b;
    n->estimate = 0.5;
    n->siinf = 1.25;
    n->depth = seq % 7;
    n->niinf = 3;
    n->branchcol = int32_t(seq % 5);
    n->state = 'T';
    n->kind = 'D';
    n->packedlen = words;
    n->packedcnt = 1;
    n->packedrows = 0;
    n->parentnum = seq / 2;
    n->packed = static_cast<int32_t *>(mem_alloc(4 * size_t(words > 0 ? words : 1)));
    std::mt19937 g(seed + uint32_t(seq));
    for (int32_t k = 0; k < words; ++k) n->packed[k] = pattern ? int32_t(g()) : k % 3;
    return n;
  }
  void insert(mipnode *n) { ASSERT_EQ(mip_tree_insert(env, state, t, &n, mip_node_key(env, state, t, n)), 0); }
  // Writes the whole queue as one block.
  int write_all() {
    heap64_pair *pairs = nullptr;
    EXPECT_EQ(mip_nodequeue_list(t->queue, &pairs, nullptr), 0);
    const int64_t n = mip_nodequeue_count(t->queue);
    const int st = mip_nodefile_write(env, state, t, pairs, 0, n, 1e75);
    mem_free(&pairs);
    return st;
  }
  // Every node of the tree, in selection order, as (number, bound).
  std::vector<std::pair<int64_t, double>> drain() {
    std::vector<std::pair<int64_t, double>> out;
    for (;;) {
      mipnode *n = nullptr;
      EXPECT_EQ(mip_tree_select(env, state, t, &n), 0);
      if (!n) break;
      out.emplace_back(n->seqnum, n->bound);
      mip_node_free(env, &n);
    }
    return out;
  }
  // A solver state with an incumbent store on a small problem (for cutoffs).
  void with_state() {
    make(2, {1, 1});
    int st = 0;
    ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
    ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
    state = lp->mip->state;
  }

  miptree *t = nullptr;
  mipstate *state = nullptr;
};

// A record holds every field, no pointer and no uninitialised byte; its
// checks turn damaged lengths and counts into 1802.
TEST_F(NodeFiles, RecordRoundTripAndChecks) {
  // Garbage in the node's padding must not reach the record.
  mipnode *n = mip_node_alloc();
  std::memset(static_cast<void *>(n), 0xAB, sizeof(*n));
  mipnode *src = node(42, 3.5, 5);
  int32_t *words = src->packed;
  *n = *src;
  mem_free(&src);
  n->packed = words;
  n->ext = nullptr;
  ASSERT_EQ(mip_nodeext_new(&n->ext), 0);
  int st = 0;
  n->ext->bdchg = mip_bdchg_new(&st);
  ASSERT_EQ(mip_bdchg_add(n->ext->bdchg, 3, 'U', 'I', nullptr, 2.0), 0);
  ASSERT_EQ(mip_bdchg_add(n->ext->bdchg, 1, 'B', 'B', nullptr, 0.0), 0);
  n->ext->userhandle = reinterpret_cast<void *>(uintptr_t{0x1234});
  const int64_t r = mip_nodefile_record_size(n);
  EXPECT_EQ(r, 128 + 4 * 5 + 12 + 4 + mip_bdchg_size(n->ext->bdchg) + 8);
  std::vector<uint8_t> buf(size_t(r), 0x5A);
  ASSERT_EQ(mip_nodefile_record_write(n, buf.data(), nullptr), buf.data() + r);
  int64_t flag = 7, gap = 7;
  std::memcpy(&flag, buf.data() + 56, 8);
  EXPECT_EQ(flag, 1);
  std::memcpy(&gap, buf.data() + 124, 4);
  EXPECT_EQ(int32_t(gap), 0);
  int64_t rs = 0;
  mipnode *back = mip_nodefile_record_read(buf.data(), buf.data() + r, &rs, nullptr, &st, nullptr);
  ASSERT_EQ(st, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(rs, r);
  EXPECT_EQ(back->seqnum, 42);
  EXPECT_EQ(back->parentnum, 21);
  EXPECT_EQ(back->bound, 3.5);
  EXPECT_EQ(back->estimate, 0.5);
  EXPECT_EQ(back->siinf, 1.25);
  EXPECT_EQ(back->kind, 'D');
  EXPECT_EQ(back->state, 'T');
  ASSERT_EQ(back->packedlen, 5);
  EXPECT_EQ(std::memcmp(back->packed, n->packed, 20), 0);
  ASSERT_NE(back->ext, nullptr);
  EXPECT_EQ(back->ext->userhandle, n->ext->userhandle);
  EXPECT_EQ(mip_bdchg_length(back->ext->bdchg), 2);
  // The same node written again gives the same bytes.
  std::vector<uint8_t> again(size_t(r), 0x00);
  mip_nodefile_record_write(back, again.data(), nullptr);
  EXPECT_EQ(again, buf);
  back->seqnum = n->seqnum = -1;
  mip_node_free(env, &back);
  mip_node_free(env, &n);

  // Damaged records.
  struct Case {
    const char *name;
    size_t offset;
    int64_t value;
    int bytes;
    size_t keep;  // bytes of the record handed to the reader (0: all)
  };
  const Case cases[] = {
      {"R below header + packed words", 0, 100, 8, 0},
      {"R beyond the block", 0, r + 1, 8, 0},
      {"negative packed length", 72, -1, 4, 0},
      {"packed length beyond R", 72, 1000, 4, 0},
      {"negative explicit count", 76, -3, 4, 0},
      {"negative packed rows", 100, -2, 4, 0},
      {"bad pack state", 120, 'Q', 1, 0},
      {"truncated header", 0, r, 8, 60},
      {"extension cut short", 0, 128 + 20 + 14, 8, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = buf;
    std::memcpy(bad.data() + c.offset, &c.value, size_t(c.bytes));
    const size_t len = c.keep ? c.keep : bad.size();
    st = 0;
    mipnode *got = mip_nodefile_record_read(bad.data(), bad.data() + len, &rs, nullptr, &st, nullptr);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(st, VNTERR_WORK_FILE_READ);
    if (got) mip_node_free(env, &got);
  }
}

// Batch sizes: 3 queued nodes spill exactly 1; 10 nodes of 0.5 MB in all do
// not spill, 11 do; a node above 1 MiB goes alone.
TEST_F(NodeFiles, BatchChoice) {
  tree(1);
  for (int k = 0; k < 3; ++k) insert(node(k, double(k)));
  ASSERT_EQ(mip_nodefile_spill(env, state, t, 1e75), 0);
  EXPECT_EQ(t->nindex, 1);
  EXPECT_EQ(t->filenodes, 1);
  EXPECT_EQ(mip_tree_queue_count(t), 2);
  // The worst node (bound 2) went.
  EXPECT_NEAR(t->index[0].keymin[1], 2.0, 1e-9);
  EXPECT_EQ(mip_tree_open_count(t), 3);
  EXPECT_EQ(mip_tree_best_bound(t), 0.0);

  // 0.1 MB limit, nodes of 50 KiB: no spill while 10 are queued (0.5 MB,
  // below the batch size), a spill once 11 are.
  tree(1, ".", 0.1);
  for (int k = 0; k < 11; ++k) insert(node(k, double(k), 12800));
  EXPECT_EQ(t->nindex, 0);
  EXPECT_EQ(mip_tree_queue_count(t), 11);
  insert(node(11, 11.0, 12800));
  EXPECT_EQ(t->nindex, 1);
  // g = min(1 MiB / R, 11 / 4) = 2 nodes, the two worst.
  EXPECT_EQ(t->filenodes, 2);
  EXPECT_NEAR(t->index[0].keymin[1], 9.0, 1e-9);
  EXPECT_EQ(mip_tree_open_count(t), 12);

  // A node larger than the batch bytes is written alone.
  tree(3);
  for (int k = 0; k < 6; ++k) insert(node(k, double(k), k == 5 ? 300000 : 4));
  ASSERT_EQ(mip_nodefile_spill(env, state, t, 1e75), 0);
  EXPECT_EQ(t->filenodes, 1);
  EXPECT_GT(t->index[0].rawsize, MIP_NODEFILE_BATCH_BYTES);
  EXPECT_NEAR(t->index[0].keymin[1], 5.0, 1e-9);
  // Mode 0 never spills, whatever the memory.
  tree(0, ".", 0.0);
  for (int k = 0; k < 30; ++k) insert(node(k, double(k), 1000));
  EXPECT_EQ(t->nindex, 0);
  EXPECT_EQ(mip_tree_queue_count(t), 30);
}

// Mode 1 keeps compressible blocks compressed and incompressible ones raw,
// in memory; both come back whole and in order.
TEST_F(NodeFiles, CompressedAndRawBlocksInMemory) {
  ScratchDir dir;
  for (const int pattern : {0, 1}) {
    SCOPED_TRACE(pattern);
    tree(1, dir.path.string());
    for (int k = 0; k < 20; ++k) insert(node(k, 10.0 + k, pattern ? 2000 : 200, pattern));
    ASSERT_EQ(write_all(), 0);
    ASSERT_EQ(t->nindex, 1);
    const nodefileentry &e = t->index[0];
    EXPECT_NE(e.data, nullptr);
    if (pattern == 0) {
      EXPECT_LT(e.storedsize, e.rawsize / 4);
    } else {
      EXPECT_EQ(e.storedsize, e.rawsize);
    }
    EXPECT_EQ(mip_tree_queue_count(t), 0);
    EXPECT_FALSE(mip_tree_is_empty(t));
    EXPECT_NEAR(mip_tree_best_bound(t), 10.0, 1e-9);
    const auto got = drain();
    ASSERT_EQ(got.size(), 20u);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(got[size_t(k)].first, k);
    EXPECT_EQ(t->filenodes, 0);
    EXPECT_EQ(t->rawbytes, 0.0);
  }
  // No directory and no file in mode 1.
  EXPECT_TRUE(dir.entries().empty());
}

// Modes 2 and 3: a private directory "vntXXXXXX" in WORKDIR with the
// message, owner-only files "vnt<N>", deleted when read back; the directory
// goes with the tree. Two runs write the same bytes.
TEST_F(NodeFiles, FilesInPrivateDirectory) {
  for (const int mode : {2, 3}) {
    SCOPED_TRACE(mode);
    std::vector<std::vector<char>> runs;
    for (int run = 0; run < 2; ++run) {
      ScratchDir dir;
      results.clear();
      tree(mode, dir.path.string());
      for (int k = 0; k < 12; ++k) insert(node(k, double(k), 50, k % 2));
      ASSERT_EQ(write_all(), 0);
      for (int k = 12; k < 15; ++k) insert(node(k, double(k), 50));
      ASSERT_EQ(write_all(), 0);
      const auto top = dir.entries();
      ASSERT_EQ(top.size(), 1u);
      const std::string name = top[0].filename().string();
      EXPECT_EQ(name.rfind("vnt", 0), 0u);
      EXPECT_EQ(name.size(), 9u);
      struct stat sd{};
      ASSERT_EQ(::stat(top[0].c_str(), &sd), 0);
      EXPECT_EQ(sd.st_mode & 0777, 0700u);
      EXPECT_NE(joined(results).find("Began writing nodes to disk (directory " + top[0].string() + " created)\n"),
                std::string::npos)
          << joined(results);
      EXPECT_EQ(joined(results).find("Began writing", joined(results).find("Began writing") + 1), std::string::npos);
      for (const char *f : {"vnt0", "vnt1"}) {
        struct stat sf{};
        ASSERT_EQ(::stat((top[0] / f).c_str(), &sf), 0) << f;
        EXPECT_EQ(sf.st_mode & 0777, 0600u);
      }
      EXPECT_EQ(t->index[0].data, nullptr);
      if (mode == 2) {
        EXPECT_EQ(t->storedbytes, t->rawbytes);
      } else {
        EXPECT_LT(t->storedbytes, t->rawbytes);
      }
      std::ifstream in(top[0] / "vnt0", std::ios::binary);
      runs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      // The best block (bounds 12..14) comes back first and its file goes.
      mipnode *n = nullptr;
      ASSERT_EQ(mip_tree_select(env, state, t, &n), 0);
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->seqnum, 0);
      mip_node_free(env, &n);
      EXPECT_FALSE(fs::exists(top[0] / "vnt0"));
      EXPECT_TRUE(fs::exists(top[0] / "vnt1"));
      // Freeing the tree deletes the remaining file and the directory.
      mip_tree_free(env, &t, state);
      EXPECT_FALSE(fs::exists(top[0]));
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_FALSE(runs[0].empty());
  }
}

// A WORKDIR that does not exist ends the write with 1422 once a block must
// go to disk; the nodes stay in the queue. A file that cannot be written
// keeps the batch in the queue and turns the tree to mode 1 with a warning.
TEST_F(NodeFiles, WriteFailuresKeepTheNodes) {
  ScratchDir dir;
  const std::string missing = (dir.path / "no" / "such").string();
  tree(3, missing);
  for (int k = 0; k < 8; ++k) insert(node(k, double(k)));
  errors.clear();
  EXPECT_EQ(write_all(), -VNTERR_FAIL_OPEN_WRITE);
  EXPECT_EQ(joined(errors), "VANTO Error  1422: Could not open file '" + missing + "/vntXXXXXX' for writing.\n");
  EXPECT_EQ(mip_tree_queue_count(t), 8);
  EXPECT_EQ(t->nindex, 0);
  EXPECT_EQ(t->filenodes, 0);

  tree(2, dir.path.string());
  for (int k = 0; k < 8; ++k) insert(node(k, double(k)));
  mip_nodefile_set_writer([](const void *, size_t bytes, FILE *) { return bytes / 2; });
  warnings.clear();
  EXPECT_EQ(write_all(), 0);
  mip_nodefile_set_writer(nullptr);
  EXPECT_EQ(mip_tree_queue_count(t), 8);
  EXPECT_EQ(t->nindex, 0);
  EXPECT_EQ(t->nfmode, 1);
  EXPECT_NE(joined(warnings).find("kept in memory"), std::string::npos) << joined(warnings);
  // The half-written file is gone; the next block stays in memory.
  ASSERT_EQ(dir.entries().size(), 1u);
  EXPECT_TRUE(fs::is_empty(dir.entries()[0]));
  ASSERT_EQ(write_all(), 0);
  EXPECT_EQ(t->nindex, 1);
  EXPECT_NE(t->index[0].data, nullptr);
  EXPECT_EQ(drain().size(), 8u);
}

// Damaged or truncated blocks, in memory or in files, give 1802 and no crash.
TEST_F(NodeFiles, DamagedBlocksGive1802) {
  struct Case {
    const char *name;
    int mode;
    int pattern;
    int damage;  // 0 truncate the file, 1 flip bytes, 2 lengthen the file, 3 in-memory record length
  };
  const Case cases[] = {
      {"truncated raw file", 2, 1, 0},      {"truncated compressed file", 3, 0, 0},
      {"damaged compressed file", 3, 0, 1}, {"damaged raw file", 2, 1, 1},
      {"file with extra bytes", 2, 1, 2},   {"damaged block in memory", 1, 1, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    tree(c.mode, dir.path.string());
    for (int k = 0; k < 10; ++k) insert(node(k, double(k), c.pattern ? 2000 : 40, c.pattern));
    ASSERT_EQ(write_all(), 0);
    ASSERT_EQ(t->nindex, 1);
    if (c.mode == 1) {
      nodefileentry &e = t->index[0];
      ASSERT_EQ(e.storedsize, e.rawsize);
      // A record length in the middle of the block that reaches past it.
      const int64_t r = 1 << 30, first = 128 + 4 * 2000;
      ASSERT_LT(first + 8, e.rawsize);
      std::memcpy(e.data + first, &r, 8);
    } else {
      const fs::path f = dir.entries()[0] / "vnt0";
      const auto size = fs::file_size(f);
      if (c.damage == 0) fs::resize_file(f, size / 2);
      if (c.damage == 2) fs::resize_file(f, size + 7);
      if (c.damage == 1) {
        std::fstream io(f, std::ios::binary | std::ios::in | std::ios::out);
        for (std::streamoff at : {std::streamoff(0), std::streamoff(size / 3), std::streamoff(size / 2)}) {
          io.seekp(at);
          const char junk[8] = {'\x7f', '\x7f', '\x7f', '\x7f', '\x7f', '\x7f', '\x7f', '\x7f'};
          io.write(junk, 8);
        }
      }
    }
    mipnode *n = nullptr;
    EXPECT_EQ(mip_tree_select(env, state, t, &n), VNTERR_WORK_FILE_READ);
    if (n) mip_node_free(env, &n);
    // The block is gone, the tree still consistent.
    EXPECT_EQ(t->nindex, 0);
    EXPECT_EQ(t->filenodes, 0);
    mip_tree_free(env, &t, state);
  }
}

// Reading back drops nodes at or above the cutoff and counts them as
// pruned; with a delete-node callback they are inserted and leave through
// it. Dropping blocks at a cutoff, re-keying and the index growth.
TEST_F(NodeFiles, CutoffsIndexAndRekey) {
  ASSERT_NO_FATAL_FAILURE(with_state());
  ASSERT_EQ(mip_incumbent_record_value(state->incumbent, env, 0, 0, 1, 1, 10.0, 0, 0, nullptr), 0);
  const double cut = mip_cutoff(state->incumbent);
  for (const bool callback : {false, true}) {
    SCOPED_TRACE(callback);
    tree(1);
    insert(node(1, cut - 1));
    insert(node(2, cut));
    insert(node(3, cut + 1));
    ASSERT_EQ(write_all(), 0);
    mip_test_set_deletenode(env, callback ? count_deleted : nullptr);
    g_deleted.clear();
    mipnode *n = nullptr;
    ASSERT_EQ(mip_tree_select(env, state, t, &n), 0);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->seqnum, 1);
    std::sort(g_deleted.begin(), g_deleted.end());
    EXPECT_EQ(g_deleted, callback ? std::vector<int64_t>({2, 3}) : std::vector<int64_t>{});
    EXPECT_TRUE(mip_tree_is_empty(t));
    mip_test_set_deletenode(env, nullptr);
    n->seqnum = -1;
    mip_node_free(env, &n);
  }

  // Blocks whose smallest bound reaches the cutoff are dropped whole.
  tree(1);
  for (int b = 0; b < 4; ++b) {
    for (int k = 0; k < 3; ++k) insert(node(10 * b + k, 10.0 * b + k));
    ASSERT_EQ(write_all(), 0);
  }
  EXPECT_EQ(t->nindex, 4);
  EXPECT_EQ(mip_tree_prune(env, t, state, 20.0), 6);
  EXPECT_EQ(t->nindex, 2);
  EXPECT_EQ(mip_tree_open_count(t), 6);
  EXPECT_NEAR(mip_tree_best_bound(t), 0.0, 1e-9);
  EXPECT_EQ(mip_nodefile_remove(t, nullptr, -1e75), 6);
  EXPECT_EQ(t->nindex, 0);
  EXPECT_EQ(t->filekeymin, 1e75);
  EXPECT_TRUE(mip_tree_is_empty(t));

  // A change of rule re-keys the index: depth first takes the block of the
  // newest node first.
  tree(1);
  for (int b = 0; b < 3; ++b) {
    insert(node(b, double(b)));
    ASSERT_EQ(write_all(), 0);
  }
  EXPECT_NEAR(t->filekeymin, 0.0, 1e-9);
  ASSERT_EQ(mip_tree_update_params(env, state, t, 0, 1, 128, 1e75, 7), 0);
  EXPECT_EQ(t->filekeymin, -2.0);
  const auto order = drain();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0].first, 2);

  // The index grows 50, 100, ..., 6400, then by 4096.
  tree(1);
  std::vector<int64_t> caps{t->indexcap};
  for (int k = 0; k < 10000; ++k) {
    insert(node(k, double(k), 1));
    ASSERT_EQ(write_all(), 0);
    if (t->indexcap != caps.back()) caps.push_back(t->indexcap);
  }
  EXPECT_EQ(caps, std::vector<int64_t>({50, 100, 200, 400, 800, 1600, 3200, 6400, 10496}));
  EXPECT_EQ(t->filenodes, 10000);
  EXPECT_NEAR(t->filekeymin, 0.0, 1e-9);
}

// ---- whole searches ------------------------------------------------------------------

class NodeFileSearch : public MipEnv {
 protected:
  struct Outcome {
    int stat = 0;
    double obj = 0, bound = 0;
    long long nodes = 0;
    std::string log;
  };
  // A fresh copy of the model for each search: a solved model answers
  // later calls without searching again.
  Outcome solve(int mode, double workmem, const std::string &workdir, bool fresh = true) {
    Outcome o;
    if (fresh) {
      if (lp) VNTfreeprob(env, &lp);
      int st = 0;
      lp = VNTcloneprob(env, model, &st);
      EXPECT_EQ(st, 0);
    }
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_NODEFILEIND, mode), 0);
    EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_WORKMEM, workmem), 0);
    EXPECT_EQ(VNTsetstrparam(env, VNT_PARAM_WORKDIR, workdir.c_str()), 0);
    results.clear();
    const int st = VNTmipopt(env, lp);
    EXPECT_EQ(st, 0);
    o.stat = VNTgetstat(env, lp);
    VNTgetobjval(env, lp, &o.obj);
    VNTgetbestobjval(env, lp, &o.bound);
    o.nodes = VNTgetnodecnt(env, lp);
    o.log = joined(results);
    return o;
  }
  void TearDown() override {
    if (model) VNTfreeprob(env, &model);
    MipEnv::TearDown();
  }
  VNTLPptr model = nullptr;
};

// Thirty binaries under three random knapsack rows, maximised: small enough
// to solve, large enough to spill its nodes under a tiny WORKMEM.
static Milp three_knapsacks() {
  std::mt19937 g(5);
  Milp m;
  const int n = 30;
  m.obj.resize(n);
  m.lb.assign(n, 0);
  m.ub.assign(n, 1);
  m.types.assign(n, 'B');
  m.objsen = -1;
  for (int r = 0; r < 3; ++r) {
    std::vector<double> row(n);
    for (int j = 0; j < n; ++j) row[size_t(j)] = double(10 + g() % 50);
    m.rows.push_back(row);
    m.sense += 'L';
    m.rhs.push_back(200 + 37 * r);
  }
  for (int j = 0; j < n; ++j) m.obj[size_t(j)] = double(5 + g() % 40);
  return m;
}

// A generated model searched with a tiny WORKMEM spills in every mode and
// reaches the optimum found in memory; a node-limited search keeps its
// blocks and continues from them.
TEST_F(NodeFileSearch, SmallModelSpillsAndSolves) {
  const Milp m = three_knapsacks();
  int st = 0;
  model = VNTcreateprob(env, &st, "spill");
  ASSERT_EQ(load_milp(env, model, m), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ScratchDir dir;
  const Outcome ref = solve(0, 128, dir.path.string());
  ASSERT_EQ(ref.stat, VNTMIP_OPTIMAL);
  ASSERT_GT(ref.nodes, 50);
  for (const int mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    const Outcome o = solve(mode, 0.002, dir.path.string());
    EXPECT_EQ(o.stat, VNTMIP_OPTIMAL);
    EXPECT_NEAR(o.obj, ref.obj, 1e-9);
    const bool disk = o.log.find("Began writing nodes to disk (directory " + dir.path.string() + "/vnt") !=
                      std::string::npos;
    EXPECT_EQ(disk, mode >= 2) << o.log;
    // Nothing left behind.
    EXPECT_TRUE(dir.entries().empty());
  }
  // Node-limited: the kept tree holds blocks; the continued search reads
  // them back and ends at the optimum.
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, ref.nodes / 2), 0);
  Outcome part = solve(1, 0.002, dir.path.string());
  EXPECT_TRUE(part.stat == VNTMIP_NODE_LIM_FEAS || part.stat == VNTMIP_NODE_LIM_INFEAS) << part.stat;
  const miptree *kept = mip_state_tree(lp->mip->state);
  ASSERT_NE(kept, nullptr);
  EXPECT_GT(kept->filecounter, 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 9223372036800000000LL), 0);
  Outcome rest = solve(1, 0.002, dir.path.string(), false);
  EXPECT_EQ(rest.stat, VNTMIP_OPTIMAL);
  EXPECT_NEAR(rest.obj, ref.obj, 1e-9);
  // A missing WORKDIR ends the search with 1422 once a block must go to disk.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_NODEFILEIND, 3), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_WORKMEM, 0.002), 0);
  const std::string missing = (dir.path / "missing").string();
  ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_WORKDIR, missing.c_str()), 0);
  VNTfreeprob(env, &lp);
  lp = VNTcloneprob(env, model, &st);
  errors.clear();
  EXPECT_EQ(VNTmipopt(env, lp), VNTERR_FAIL_OPEN_WRITE);
  EXPECT_NE(joined(errors).find("Could not open file '" + missing + "/vntXXXXXX' for writing"), std::string::npos)
      << joined(errors);
}

// MIPLIB trees of about a thousand (misc03) and six thousand (stein27)
// nodes with WORKMEM 0.05 MB, which they pass early, as far larger trees
// pass WORKMEM 1: NODEFILEIND 1, 2 and 3 reach the optimum of the search in
// memory. (The searches differ a little: nodes
// read back re-enter the queue in another order among equal keys, so node
// counts and bounds under a node limit are not compared.) The node log
// prints every 20 nodes so that its status lines show the node files.
class NodeFileMiplib : public NodeFileSearch, public ::testing::WithParamInterface<const char *> {};

TEST_P(NodeFileMiplib, SameResultInEveryMode) {
  const std::string data = vanto_data_dir();
  if (data.empty()) GTEST_SKIP() << "MIPLIB data not found";
  const std::string f = data + "/miplib/" + GetParam() + ".mps";
  if (!fs::exists(f)) GTEST_SKIP() << "missing " << f;
  int st = 0;
  model = VNTcreateprob(env, &st, "m");
  ASSERT_EQ(VNTreadcopyprob(env, model, f.c_str(), nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_MIPINTERVAL, 20), 0);
  // (symmetry handling, which makes both trees far smaller, is off)
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SYMMETRY, 0), 0);
  ScratchDir dir;
  const Outcome ref = solve(0, 128, dir.path.string());
  ASSERT_EQ(ref.stat, VNTMIP_OPTIMAL);
  ASSERT_GT(ref.nodes, 500);
  for (const int mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    const Outcome o = solve(mode, 0.05, dir.path.string());
    EXPECT_EQ(o.stat, VNTMIP_OPTIMAL);
    EXPECT_NEAR(o.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj)));
    const bool disk = o.log.find("Began writing nodes to disk") != std::string::npos;
    EXPECT_EQ(disk, mode >= 2);
    // The status lines of the node log show the nodes in files.
    EXPECT_NE(o.log.find("Nodefile size = "), std::string::npos);
    EXPECT_TRUE(dir.entries().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Models, NodeFileMiplib, ::testing::Values("stein27", "misc03"));

}  // namespace

namespace {

// What a node callback learns about the nodes it may address: the indices
// of the nodes held in memory answer, those of the nodes held in node files
// (compressed or on disk), which follow them, give 3504, and the index past
// the last node 1200.
struct NodeWalk {
  int64_t calls = 0, ondisk = 0, wrong = 0;
  std::string first_wrong;
};

int walk_nodes(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int *, int *useraction) {
  auto *w = static_cast<NodeWalk *>(handle);
  *useraction = VNT_CALLBACK_DEFAULT;
  ++w->calls;
  auto note = [&](const std::string &what) {
    if (w->wrong++ == 0) w->first_wrong = what;
  };
  // Every index from 0 up to the first that does not answer: the nodes in
  // files come after those in memory, and the end is 1200.
  bool disk = false;
  for (int i = 0;; ++i) {
    int depth = 0;
    const int st = VNTgetcallbacknodeinfo(env, cbdata, wherefrom, i, VNT_CALLBACK_INFO_NODE_DEPTH, &depth);
    if (st == 0 && !disk) continue;
    if (st == VNTERR_NODE_ON_DISK) {
      disk = true;
      continue;
    }
    if (st != VNTERR_INDEX_RANGE) note("index " + std::to_string(i) + " gave " + std::to_string(st));
    break;
  }
  w->ondisk += disk;
  return 0;
}


// A node callback of a search whose tiny WORKMEM sends nodes to node files:
// the last node it may address lies in a file and gives 3504 in every node
// file mode; without node files it answers. The search still reaches the
// optimum of the search in memory.
TEST_F(NodeFileSearch, NodeCallbackGets3504ForNodesInFiles) {
  const Milp m = three_knapsacks();
  const int n = int(m.obj.size());
  // The optimum, by enumeration over the knapsack rows.
  double best = -1e75;
  {
    std::vector<double> x(size_t(n), 0.0);
    std::vector<double> used(3, 0.0);
    std::function<void(int, double)> go = [&](int j, double z) {
      if (j == n) {
        best = std::max(best, z);
        return;
      }
      double rest = 0;
      for (int k = j; k < n; ++k) rest += m.obj[size_t(k)];
      if (z + rest <= best) return;
      bool fits = true;
      for (int r = 0; r < 3; ++r) fits = fits && used[size_t(r)] + m.rows[size_t(r)][size_t(j)] <= m.rhs[size_t(r)];
      if (fits) {
        for (int r = 0; r < 3; ++r) used[size_t(r)] += m.rows[size_t(r)][size_t(j)];
        go(j + 1, z + m.obj[size_t(j)]);
        for (int r = 0; r < 3; ++r) used[size_t(r)] -= m.rows[size_t(r)][size_t(j)];
      }
      go(j + 1, z);
    };
    go(0, 0);
  }
  int st = 0;
  model = VNTcreateprob(env, &st, "spill");
  ASSERT_EQ(load_milp(env, model, m), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ScratchDir dir;
  for (const int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    NodeWalk w;
    ASSERT_EQ(VNTsetnodecallbackfunc(env, walk_nodes, &w), 0);
    const Outcome o = solve(mode, mode == 0 ? 128 : 0.002, dir.path.string());
    ASSERT_EQ(VNTsetnodecallbackfunc(env, nullptr, nullptr), 0);
    EXPECT_EQ(o.stat, VNTMIP_OPTIMAL);
    EXPECT_NEAR(o.obj, best, 1e-9);
    EXPECT_GT(w.calls, 0);
    EXPECT_EQ(w.wrong, 0) << w.first_wrong;
    if (mode == 0) EXPECT_EQ(w.ondisk, 0);
    else EXPECT_GT(w.ondisk, 0);
  }
}

}  // namespace
