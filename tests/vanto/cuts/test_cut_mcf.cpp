// Network detection of the multi-commodity-flow separator on generated
// network-design models (directed and undirected) and on a model without
// network structure, the state's network slot shared by a clone, the node
// clustering, and the steps of the detection on small row sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "cuts/cut_mcf.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_ws.h"
#include "cuts/cut_ws_testutil.h"
#include "mcf_design_gen.h"
#include "mip/mip_state.h"
#include "mip/mip_threadcopy.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

// A workspace over the rows of a sparse model (bounds and point at the
// lower bounds).
struct SparseWs {
  sepworkspace *ws = nullptr;
  detclock clock{};
  ~SparseWs() { cut_workspace_free(&ws); }
  void load(int32_t n, const std::string &ctype, const std::vector<double> &lb, const std::vector<double> &ub,
            const std::vector<std::vector<int>> &rind, const std::vector<std::vector<double>> &rval,
            const std::string &sense, const std::vector<double> &rhs) {
    const int32_t m = int32_t(rhs.size());
    ASSERT_EQ(cut_workspace_create(&ws, n, m, m, &clock), 0);
    std::vector<std::vector<std::pair<int, double>>> cols(static_cast<size_t>(n));
    for (int32_t i = 0; i < m; ++i)
      for (size_t q = 0; q < rind[size_t(i)].size(); ++q)
        cols[size_t(rind[size_t(i)][q])].push_back({i, rval[size_t(i)][q]});
    std::vector<int64_t> beg(static_cast<size_t>(n)), end(static_cast<size_t>(n));
    std::vector<int32_t> ind;
    std::vector<double> val;
    for (int32_t j = 0; j < n; ++j) {
      beg[size_t(j)] = int64_t(ind.size());
      for (auto &e : cols[size_t(j)]) ind.push_back(e.first), val.push_back(e.second);
      end[size_t(j)] = int64_t(ind.size());
    }
    ASSERT_EQ(cut_workspace_build_rows(ws, beg.data(), end.data(), ind.data(), val.data(), rhs.data(), sense.data(),
                                       nullptr, ctype.data(), nullptr, &clock),
              0);
    ASSERT_EQ(cut_workspace_load_bounds(ws, lb.data(), ub.data(), nullptr, nullptr, &clock), 0);
    ASSERT_EQ(cut_workspace_point(ws, lb.data(), &clock), 0);
  }
  void load(const ndesign_model &m) {
    load(m.ncols, m.ctype, m.lb, m.ub, m.rind, m.rval, m.sense, m.rhs);
  }
};

struct ListHolder {
  mcfnetworklist *l = nullptr;
  ~ListHolder() { cut_free_mcf_network(&l); }
};

class McfDetect : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (env) VNTcloseVANTO(&env);
  }
  VNTENVptr env = nullptr;
};

// Checks the structure of a detected network against the generated model:
// every node row is the conservation row of one (node, commodity), one
// node per model node, every capacity row an arc.
void expect_matches(const mcfnetwork *net, const ndesign_model &m) {
  EXPECT_EQ(net->nnodes, m.nodes);
  EXPECT_EQ(net->narcs, m.arcs);
  EXPECT_EQ(net->ncommodities, m.commodities);
  EXPECT_EQ(net->ncapacitatedarcs, m.arcs);
  EXPECT_EQ(net->nflowrows, m.nodes * m.commodities);
  EXPECT_EQ(net->nflowcols, m.ncols - m.arcs);
  EXPECT_EQ(net->modeltype, m.undirected ? 2 : 1);
  EXPECT_LE(net->inconsistency, 1e-12);
  std::set<int> modelnodes;
  for (int32_t v = 0; v < net->nnodes; ++v) {
    int node = -1;
    std::set<int> coms;
    for (int32_t k = 0; k < net->ncommodities; ++k) {
      const int r = net->nodeflowrows[v][k];
      ASSERT_GE(r, 0);
      ASSERT_LT(r, m.nodes * m.commodities);
      coms.insert(r / m.nodes);
      if (node < 0) node = r % m.nodes;
      EXPECT_EQ(r % m.nodes, node) << "rows of one node belong to one model node";
      EXPECT_NEAR(std::fabs(net->nodeflowscales[v][k]), 1.0, 1e-12);
    }
    EXPECT_EQ(int(coms.size()), m.commodities);
    modelnodes.insert(node);
  }
  EXPECT_EQ(int(modelnodes.size()), m.nodes);
  std::set<int> caprows;
  for (int32_t a = 0; a < net->narcs; ++a) {
    caprows.insert(net->arccaprow[a]);
    EXPECT_GE(net->arcsource[a], 0);
    EXPECT_GE(net->arctarget[a], 0);
    EXPECT_NE(net->arcsource[a], net->arctarget[a]);
  }
  EXPECT_EQ(int(caprows.size()), m.arcs);
  EXPECT_EQ(*caprows.begin(), m.nodes * m.commodities);
  int32_t in = net->inarcs[-1], out = net->outarcs[-1];
  for (int32_t v = 0; v < net->nnodes; ++v) in += net->inarcs[v], out += net->outarcs[v];
  EXPECT_EQ(in, net->narcs);
  EXPECT_EQ(out, net->narcs);
  EXPECT_EQ(net->inarcs[-1] + net->outarcs[-1], 0);
}

TEST_F(McfDetect, GeneratedDesignModelsAreFoundDirectedAndUndirected) {
  for (bool undirected : {false, true}) {
    for (uint64_t seed : {1, 2, 3}) {
      SCOPED_TRACE(std::string(undirected ? "undirected" : "directed") + " seed " + std::to_string(seed));
      ndesign_options o;
      o.undirected = undirected;
      o.seed = seed;
      const ndesign_model m = ndesign_generate(o);
      SparseWs w;
      ASSERT_NO_FATAL_FAILURE(w.load(m));
      ListHolder h;
      ASSERT_EQ(cut_mcf_detect_list(env, w.ws, nullptr, 2, &h.l), 0);
      ASSERT_NE(h.l, nullptr);
      ASSERT_EQ(h.l->count, 1);
      ASSERT_NO_FATAL_FAILURE(expect_matches(h.l->networks[0], m));
      // The same networks on a second run.
      ListHolder h2;
      ASSERT_EQ(cut_mcf_detect_list(env, w.ws, nullptr, 2, &h2.l), 0);
      ASSERT_EQ(h2.l->count, 1);
      const mcfnetwork *a = h.l->networks[0], *b = h2.l->networks[0];
      for (int32_t v = 0; v < a->nnodes; ++v)
        for (int32_t k = 0; k < a->ncommodities; ++k) EXPECT_EQ(a->nodeflowrows[v][k], b->nodeflowrows[v][k]);
      for (int32_t e = 0; e < a->narcs; ++e) {
        EXPECT_EQ(a->arccaprow[e], b->arccaprow[e]);
        EXPECT_EQ(a->arcsource[e], b->arcsource[e]);
      }
    }
  }
}

TEST_F(McfDetect, ArcEndsFollowTheModelArcs) {
  // Directed: the capacity row of model arc a joins the nodes of its tail
  // and head, in the model's direction or all reversed.
  const ndesign_model m = ndesign_generate({});
  SparseWs w;
  ASSERT_NO_FATAL_FAILURE(w.load(m));
  ListHolder h;
  ASSERT_EQ(cut_mcf_detect_list(env, w.ws, nullptr, 2, &h.l), 0);
  ASSERT_EQ(h.l->count, 1);
  const mcfnetwork *net = h.l->networks[0];
  std::vector<int> modelnode(static_cast<size_t>(net->nnodes));
  for (int32_t v = 0; v < net->nnodes; ++v) modelnode[size_t(v)] = net->nodeflowrows[v][0] % m.nodes;
  int forward = 0, backward = 0;
  for (int32_t e = 0; e < net->narcs; ++e) {
    const int a = net->arccaprow[e] - m.nodes * m.commodities;
    // Tail of model arc a: the node whose commodity-0 row holds +1 for its
    // commodity-0 column.
    int tail = -1, head = -1;
    for (int v = 0; v < m.nodes; ++v)
      for (size_t q = 0; q < m.rind[size_t(v)].size(); ++q)
        if (m.rind[size_t(v)][q] == a) (m.rval[size_t(v)][q] > 0 ? tail : head) = v;
    const int s = modelnode[size_t(net->arcsource[e])], t = modelnode[size_t(net->arctarget[e])];
    forward += s == tail && t == head;
    backward += s == head && t == tail;
  }
  EXPECT_TRUE(forward == net->narcs || backward == net->narcs) << forward << " " << backward;
}

TEST_F(McfDetect, ModelsWithoutNetworkGiveAnEmptyList) {
  // A knapsack with a cover row: no flow rows with two signs and no
  // commodity of four rows.
  SparseWs w;
  ASSERT_NO_FATAL_FAILURE(w.load(4, "BBBB", {0, 0, 0, 0}, {1, 1, 1, 1}, {{0, 1, 2, 3}, {0, 1}}, {{3, 5, 7, 9}, {1, 1}},
                                 "LL", {12, 1}));
  ListHolder h;
  ASSERT_EQ(cut_mcf_detect_list(env, w.ws, nullptr, 2, &h.l), 0);
  ASSERT_NE(h.l, nullptr);
  EXPECT_EQ(h.l->count, 0);
  // Three commodities of three nodes each: every commodity has fewer than
  // four rows, so there is none.
  ndesign_options o;
  o.nodes = 4;
  o.arcs = 4;
  const ndesign_model small = ndesign_generate(o);
  // Drop node 3's rows: each commodity then has three rows.
  ndesign_model cut = small;
  cut.rind.clear();
  cut.rval.clear();
  cut.sense.clear();
  cut.rhs.clear();
  for (int i = 0; i < small.nrows(); ++i) {
    if (i < small.nodes * small.commodities && i % small.nodes == 3) continue;
    cut.rind.push_back(small.rind[size_t(i)]);
    cut.rval.push_back(small.rval[size_t(i)]);
    cut.sense.push_back(small.sense[size_t(i)]);
    cut.rhs.push_back(small.rhs[size_t(i)]);
  }
  SparseWs w2;
  ASSERT_NO_FATAL_FAILURE(w2.load(cut));
  ListHolder h2;
  ASSERT_EQ(cut_mcf_detect_list(env, w2.ws, nullptr, 2, &h2.l), 0);
  EXPECT_EQ(h2.l->count, 0);
}

TEST_F(McfDetect, FlowRowCandidatesAndScores) {
  // Row 0: +-1 on continuous columns, equality: a candidate with the full
  // score; row 1: +-2 (scale 0.5, no bonus for scale 1); row 2: differing
  // magnitudes, no candidate; row 3: all +1 on binaries, 'L'.
  SparseWs w;
  std::vector<std::vector<int>> ind = {{0, 1}, {0, 2}, {1, 2}, {3, 4}};
  std::vector<std::vector<double>> val = {{1, -1}, {2, -2}, {1, 3}, {1, 1}};
  // Wide enough that two entries stay within 0.1 x columns.
  const int n = 20;
  std::string ctype(size_t(n), 'C');
  ctype[3] = ctype[4] = 'B';
  std::vector<double> lb(size_t(n), 0.0), ub(size_t(n), 1.0);
  ASSERT_NO_FATAL_FAILURE(w.load(n, ctype, lb, ub, ind, val, "EEEL", {1, 0, 0, 1}));
  mcfdetectdata *d = nullptr;
  ASSERT_EQ(cut_mcf_detectdata_create(env, w.ws, nullptr, &d), 0);
  ASSERT_EQ(cut_mcf_find_flow_rows(d, &w.clock), 0);
  EXPECT_EQ(d->nflowcands, 3);
  EXPECT_EQ(d->flowcands[0], 0);
  EXPECT_EQ(d->flowcands[1], 1);
  EXPECT_EQ(d->flowcands[2], 3);
  const double ten = 10.0 * 2 / 12.0;
  EXPECT_DOUBLE_EQ(d->flowscore[0], 1000 + 1000 + 500 + 1000 + ten);
  EXPECT_DOUBLE_EQ(d->flowscore[1], 1000 + 500 + 1000 + ten);
  EXPECT_DOUBLE_EQ(d->flowscale[1], 0.5);
  EXPECT_DOUBLE_EQ(d->flowscore[3], 1000 + 100 + ten);
  EXPECT_EQ(d->rowflags[0], 3);
  EXPECT_EQ(d->rowflags[3], MCF_RHS);
  EXPECT_EQ(d->rowflags[2], 0);
  cut_mcf_detectdata_free(&d);
  // A row with more entries than 0.1 x columns is never a candidate.
  SparseWs w2;
  std::vector<double> lb3(3, 0.0), ub3(3, 1.0);
  ASSERT_NO_FATAL_FAILURE(w2.load(3, "CCC", lb3, ub3, {{0, 1}}, {{1, -1}}, "E", {1}));
  ASSERT_EQ(cut_mcf_detectdata_create(env, w2.ws, nullptr, &d), 0);
  ASSERT_EQ(cut_mcf_find_flow_rows(d, &w2.clock), 0);
  EXPECT_EQ(d->nflowcands, 0);
  cut_mcf_detectdata_free(&d);
}

TEST_F(McfDetect, StateSlotIsStoredOnceAndSharedByAClone) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "nd");
  ASSERT_EQ(st, 0);
  const ndesign_model m = ndesign_generate({});
  ASSERT_EQ(ndesign_load(env, lp, m), 0);
  mipstate *s = mip_state_create(env, lp, &st);
  ASSERT_EQ(st, 0);
  mipstate *clone = mip_state_create(env, lp, &st);
  ASSERT_EQ(st, 0);
  SparseWs w;
  ASSERT_NO_FATAL_FAILURE(w.load(m));
  EXPECT_EQ(mip_state_mcf_networks(s), nullptr);
  ASSERT_EQ(cut_mcf_detect(env, w.ws, nullptr, s, 2), 0);
  const mcfnetworklist *l = mip_state_mcf_networks(s);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->count, 1);
  mip_shared_attach(clone, s, MIP_SLOT_MCF);
  EXPECT_EQ(mip_state_mcf_networks(clone), l);
  // The owner lets go first: the clone still reads the list.
  mip_state_release_mcf_networks(s);
  EXPECT_EQ(mip_state_mcf_networks(clone), l);
  EXPECT_EQ(mip_state_mcf_networks(clone)->networks[0]->nnodes, m.nodes);
  mip_state_release_mcf_networks(clone);
  EXPECT_EQ(mip_state_mcf_networks(clone), nullptr);
  // A model without network: the empty list is stored and the separator
  // does not run detection again for that state.
  SparseWs w2;
  ASSERT_NO_FATAL_FAILURE(w2.load(4, "BBBB", {0, 0, 0, 0}, {1, 1, 1, 1}, {{0, 1, 2, 3}}, {{3, 5, 7, 9}}, "L", {12}));
  ASSERT_EQ(cut_mcf_detect(env, w2.ws, nullptr, s, 0), 0);
  const mcfnetworklist *empty = mip_state_mcf_networks(s);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->count, 0);
  cutpool *pool = nullptr;
  ASSERT_EQ(cut_pool_create(env, 1, CUTKIND_LHS, &pool), 0);
  cutsepctx c{env, lp, nullptr, s, nullptr, w.ws, pool, 0, 1, 3, 0, CUTSEP_MCF, nullptr};
  int32_t added = -1;
  int64_t addednz = -1;
  EXPECT_EQ(cut_sep_mcf(c, 10, 1000, &added, &addednz), 0);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(mip_state_mcf_networks(s), empty);  // not replaced by a new detection on w
  cut_pool_free(&pool, nullptr);
  mip_state_destroy(env, &clone);
  mip_state_destroy(env, &s);
  VNTfreeprob(env, &lp);
}

TEST_F(McfDetect, ClusteringContractsToFiveGroupsInNodeOrder) {
  for (uint64_t seed : {1, 4}) {
    ndesign_options o;
    o.seed = seed;
    const ndesign_model m = ndesign_generate(o);
    SparseWs w;
    ASSERT_NO_FATAL_FAILURE(w.load(m));
    ListHolder h;
    ASSERT_EQ(cut_mcf_detect_list(env, w.ws, nullptr, 2, &h.l), 0);
    ASSERT_EQ(h.l->count, 1);
    const mcfnetwork *net = h.l->networks[0];
    std::vector<double> duals(size_t(m.nrows()), 0.0);
    mcfpartition *p = nullptr;
    ASSERT_EQ(cut_mcf_cluster_nodes(w.ws, duals.data(), net, &p, 5, &w.clock), 0);
    EXPECT_EQ(p->nclusters, 5);
    EXPECT_EQ(p->clusterbegin[0], 0);
    EXPECT_EQ(p->clusterbegin[5], net->nnodes);
    int next = 0;
    for (int32_t v = 0; v < net->nnodes; ++v) {
      EXPECT_LE(p->parent[v], v);  // a root is never larger than its nodes
      if (p->nodecluster[v] == next) ++next;
      EXPECT_LT(p->nodecluster[v], next) << "clusters numbered in node order";
    }
    for (int32_t c = 0; c < 5; ++c) {
      EXPECT_LT(p->clusterbegin[c], p->clusterbegin[c + 1]);
      for (int32_t q = p->clusterbegin[c]; q < p->clusterbegin[c + 1]; ++q) {
        EXPECT_EQ(p->nodecluster[p->clusternodes[q]], c);
        if (q > p->clusterbegin[c]) {
          EXPECT_LT(p->clusternodes[q - 1], p->clusternodes[q]);
        }
      }
    }
    cut_mcf_partition_free(&p);
  }
  // Five nodes: every node its own cluster, in node order (eight
  // commodities, so that the flow rows stay within 0.1 x columns entries).
  ndesign_options o;
  o.nodes = 5;
  o.arcs = 8;
  o.commodities = 8;
  const ndesign_model m = ndesign_generate(o);
  SparseWs w;
  ASSERT_NO_FATAL_FAILURE(w.load(m));
  ListHolder h;
  ASSERT_EQ(cut_mcf_detect_list(env, w.ws, nullptr, 2, &h.l), 0);
  ASSERT_EQ(h.l->count, 1);
  std::vector<double> duals(size_t(m.nrows()), 0.0);
  mcfpartition *p = nullptr;
  ASSERT_EQ(cut_mcf_cluster_nodes(w.ws, duals.data(), h.l->networks[0], &p, 5, &w.clock), 0);
  ASSERT_EQ(p->nclusters, 5);
  for (int32_t v = 0; v < 5; ++v) EXPECT_EQ(p->nodecluster[v], v);
  cut_mcf_partition_free(&p);
}

TEST_F(McfDetect, ArcPairHashAndEquality) {
  // Arcs 0: 1 -> 2, 1: 2 -> 1, 2: 1 -> 3, 3: -1 -> 2.
  int32_t src[] = {1, 2, 1, -1}, tgt[] = {2, 1, 3, 2};
  mcfnetwork net{};
  net.arcsource = src;
  net.arctarget = tgt;
  net.narcs = 4;
  EXPECT_TRUE(cut_mcf_arc_pair_equal(&net, 0, 1));
  EXPECT_FALSE(cut_mcf_arc_pair_equal(&net, 0, 2));
  EXPECT_EQ(cut_mcf_arc_pair_hash(&net, 0, 1021), cut_mcf_arc_pair_hash(&net, 1, 1021));
  EXPECT_EQ(cut_mcf_arc_pair_hash(&net, 0, 1021), int32_t((2u + 1u * 65536u) % 1021u));
  EXPECT_EQ(cut_mcf_arc_pair_hash(&net, 3, 1021), int32_t((2u + 0xFFFFFFFFu * 65536u) % 1021u));
}

// Block-diagonal union of models (columns and rows of each block after
// those of the blocks before it).
ndesign_model concat(const std::vector<ndesign_model> &blocks) {
  ndesign_model out;
  for (const ndesign_model &b : blocks) {
    const int off = out.ncols;
    out.obj.insert(out.obj.end(), b.obj.begin(), b.obj.end());
    out.lb.insert(out.lb.end(), b.lb.begin(), b.lb.end());
    out.ub.insert(out.ub.end(), b.ub.begin(), b.ub.end());
    out.ctype += b.ctype;
    out.ncols += b.ncols;
    for (int i = 0; i < b.nrows(); ++i) {
      std::vector<int> ind = b.rind[size_t(i)];
      for (int &j : ind) j += off;
      out.rind.push_back(ind);
      out.rval.push_back(b.rval[size_t(i)]);
      out.sense.push_back(b.sense[size_t(i)]);
      out.rhs.push_back(b.rhs[size_t(i)]);
    }
  }
  return out;
}

TEST_F(McfDetect, AtMostFourNetworksByDecreasingNodes) {
  // Five separate networks of 6 .. 10 nodes, the smallest first: the four
  // largest are kept, largest first.
  std::vector<ndesign_model> blocks;
  for (int nodes : {6, 10, 8, 7, 9}) {
    ndesign_options o;
    o.nodes = nodes;
    o.arcs = 3 * nodes;
    o.seed = uint64_t(nodes);
    blocks.push_back(ndesign_generate(o));
  }
  SparseWs w;
  ASSERT_NO_FATAL_FAILURE(w.load(concat(blocks)));
  ListHolder h;
  ASSERT_EQ(cut_mcf_detect_list(env, w.ws, nullptr, 2, &h.l), 0);
  ASSERT_EQ(h.l->count, 4);
  for (int q = 0; q < 4; ++q) {
    EXPECT_EQ(h.l->networks[q]->nnodes, 10 - q);
    EXPECT_EQ(h.l->networks[q]->ncommodities, 3);
  }
}

TEST_F(McfDetect, CommoditiesUnderHalfTheLargestAreDropped) {
  // Eight commodities per block (rows within 0.1 x columns): the commodities
  // of a 4-node block have 4 rows. Alone they make a network; beside a
  // 10-node block (10 rows per commodity) they are under half and dropped;
  // beside an 8-node block they are exactly half and stay.
  auto block = [](int nodes, uint64_t seed) {
    ndesign_options o;
    o.nodes = nodes;
    o.arcs = 2 * nodes;
    o.commodities = 8;
    o.seed = seed;
    return ndesign_generate(o);
  };
  struct Case {
    int big;  // 0: the small block alone
    std::vector<int> nodes;
  };
  for (const Case &c : {Case{0, {4}}, Case{10, {10}}, Case{8, {8, 4}}}) {
    SCOPED_TRACE(c.big);
    std::vector<ndesign_model> blocks;
    if (c.big) blocks.push_back(block(c.big, 5));
    blocks.push_back(block(4, 6));
    SparseWs w;
    ASSERT_NO_FATAL_FAILURE(w.load(concat(blocks)));
    ListHolder h;
    ASSERT_EQ(cut_mcf_detect_list(env, w.ws, nullptr, 2, &h.l), 0);
    ASSERT_EQ(h.l->count, int32_t(c.nodes.size()));
    for (size_t q = 0; q < c.nodes.size(); ++q) EXPECT_EQ(h.l->networks[q]->nnodes, c.nodes[q]);
  }
}

TEST_F(McfDetect, InconsistentArcsMakeDetectionGiveUp) {
  // Capacity row of model arc a takes commodity k's column of arc a + k
  // instead of arc a's for the first `scrambled` rows. Already one such row
  // misleads the matching of rows into nodes around it: many arcs then
  // join columns that end at different nodes, their inconsistencies sum to
  // more than 0.2 x arcs, and the arc-end step reports 1e75 (detection
  // gives up with an empty list at every level).
  const ndesign_model base = ndesign_generate({});
  auto scramble = [&](int scrambled) {
    ndesign_model m = base;
    const int first = m.nodes * m.commodities;
    for (int a = 0; a < scrambled; ++a) {
      std::vector<int> &ind = m.rind[size_t(first + a)];
      for (int k = 0; k < m.commodities; ++k) ind[size_t(k)] = k * m.arcs + (a + k) % m.arcs;
    }
    return m;
  };
  for (int scrambled : {0, 1, 30}) {
    SCOPED_TRACE(std::to_string(scrambled) + " scrambled");
    SparseWs w;
    ASSERT_NO_FATAL_FAILURE(w.load(scramble(scrambled)));
    mcfdetectdata *d = nullptr;
    ASSERT_EQ(cut_mcf_detectdata_create(env, w.ws, nullptr, &d), 0);
    int giveup = 0;
    ASSERT_EQ(cut_mcf_find_flow_rows(d, &w.clock), 0);
    ASSERT_EQ(cut_mcf_find_commodities(d, &giveup, &w.clock), 0);
    ASSERT_EQ(giveup, 0);
    ASSERT_EQ(cut_mcf_find_capacity_rows(d, &w.clock), 0);
    ASSERT_EQ(cut_mcf_arcs_from_capacity_rows(d, &w.clock), 0);
    ASSERT_EQ(cut_mcf_find_nodes(d, &w.clock), 0);
    for (int32_t k = 0; k < d->ncommodities; ++k)
      if (d->commoditysign[k] == 0) d->commoditysign[k] = 1;
    ASSERT_EQ(cut_mcf_cleanup(d, &w.clock), 0);
    double inc = 0;
    ASSERT_EQ(cut_mcf_find_arc_ends(d, &inc, &w.clock), 0);
    if (scrambled == 0) {
      EXPECT_EQ(inc, 0.0);
    } else {
      EXPECT_EQ(inc, 1e75);
      EXPECT_GT(d->inconsistency, 0.2 * d->narcs);
    }
    cut_mcf_detectdata_free(&d);
    for (int level : {0, 2}) {
      ListHolder h;
      ASSERT_EQ(cut_mcf_detect_list(env, w.ws, nullptr, level, &h.l), 0);
      EXPECT_EQ(h.l->count, scrambled == 0 ? 1 : 0);
    }
  }
}

TEST_F(McfDetect, AllocationFailureStoresNothingAndMissingDualsAreZero) {
  const ndesign_model m = ndesign_generate({});
  SparseWs w;
  ASSERT_NO_FATAL_FAILURE(w.load(m));
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "nd");
  ASSERT_EQ(ndesign_load(env, lp, m), 0);
  mipstate *s = mip_state_create(env, lp, &st);
  ASSERT_EQ(st, 0);
  // The work record is one allocation: failing it fails detection, and
  // nothing is stored (the next call tries again).
  mem_test_fail_at(1);
  EXPECT_EQ(cut_mcf_detect(env, w.ws, nullptr, s, 2), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(mip_state_mcf_networks(s), nullptr);
  // An unsolved node LP has no duals: zeros, and detection goes on.
  mcfdetectdata *d = nullptr;
  ASSERT_EQ(cut_mcf_detectdata_create(env, w.ws, lp, &d), 0);
  for (int32_t i = 0; i < d->nrows; ++i) EXPECT_EQ(d->duals[i], 0.0);
  cut_mcf_detectdata_free(&d);
  ASSERT_EQ(cut_mcf_detect(env, w.ws, lp, s, 2), 0);
  ASSERT_NE(mip_state_mcf_networks(s), nullptr);
  EXPECT_EQ(mip_state_mcf_networks(s)->count, 1);
  // With the LP relaxation solved its duals are read.
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  ASSERT_EQ(cut_mcf_detectdata_create(env, w.ws, lp, &d), 0);
  std::vector<double> pi(size_t(m.nrows()));
  ASSERT_EQ(VNTgetpi(env, lp, pi.data(), 0, m.nrows() - 1), 0);
  for (int32_t i = 0; i < d->nrows; ++i) EXPECT_EQ(d->duals[i], pi[size_t(i)]);
  cut_mcf_detectdata_free(&d);
  mip_state_destroy(env, &s);
  VNTfreeprob(env, &lp);
}

TEST_F(McfDetect, NonNetworkMiplibModelGivesAnEmptyList) {
  const std::string dir = vanto_data_dir();
  const std::string f = dir + "/miplib/p0201.mps";
  if (dir.empty() || !std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "p");
  ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
  sepworkspace *ws = nullptr;
  detclock clock{};
  ASSERT_EQ(cut_workspace_create_for(&ws, lp, nullptr, &clock), 0);
  ASSERT_EQ(cut_workspace_load_rows_lp(ws, lp, nullptr, nullptr, &clock), 0);
  ListHolder h;
  ASSERT_EQ(cut_mcf_detect_list(env, ws, nullptr, 2, &h.l), 0);
  ASSERT_NE(h.l, nullptr);
  EXPECT_EQ(h.l->count, 0);
  cut_workspace_free(&ws);
  VNTfreeprob(env, &lp);
}

}  // namespace
