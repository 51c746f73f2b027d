// Cross-check of the ranging entries beside GLPK's sensitivity report.
//
//   glpsol --mps MODEL.mps --ranges MODEL.rng -o /dev/null
//   bench_sens_peer_check MODEL.mps MODEL.rng
//
// The model is solved by the dual simplex (presolve off); the statuses of
// both final bases are compared by row and column name first: ranges belong
// to a basis, so where the two solvers end on different optimal bases (a
// degenerate optimum) the peer's basis is installed and re-solved, and the
// model is compared on it when it is optimal here too. On the same basis
// the program compares, within 1e-5 relative (the report prints
// about six digits): the activity range
// of each nonbasic row against VNTrhssa, the activity range of each
// nonbasic column against the VNTboundsa pair of its active bound (the
// report does not stop a bound at the other one: the peer's end is capped
// there first), and the objective range of every column against VNTobjsa.
// It prints one line per difference and a summary line.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// One entry of the report: two lines of fields.
struct peer_entry {
  std::string name, st;
  double act_lo = 0, act_hi = 0, obj_lo = 0, obj_hi = 0;
  bool column = false;
};

double field(const std::string &t) {
  if (t == ".") return 0.0;
  if (t == "+Inf") return 1e20;
  if (t == "-Inf") return -1e20;
  return std::strtod(t.c_str(), nullptr);
}

std::vector<std::string> split(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> v;
  for (std::string t; in >> t;) v.push_back(t);
  return v;
}

// Reads the report's row and column entries. First line: number, name,
// status, activity, slack or cost, lower bound, activity range low, cost
// range low, ...; second line: marginal, upper bound, activity range high,
// cost range high, ...
std::vector<peer_entry> read_report(const char *path) {
  std::ifstream in(path);
  std::vector<peer_entry> out;
  bool columns = false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("Column name") != std::string::npos) columns = true;
    const std::vector<std::string> a = split(line);
    if (a.size() < 8 || a[0].find_first_not_of("0123456789") != std::string::npos) continue;
    std::string next;
    if (!std::getline(in, next)) break;
    const std::vector<std::string> b = split(next);
    if (b.size() < 4) continue;
    peer_entry e;
    e.name = a[1];
    e.st = a[2];
    e.act_lo = field(a[6]);
    e.obj_lo = field(a[7]);
    e.act_hi = field(b[2]);
    e.obj_hi = field(b[3]);
    e.column = columns;
    out.push_back(e);
  }
  return out;
}

bool agree(double a, double b) {
  if (std::fabs(a) >= 1e20 || std::fabs(b) >= 1e20) return a == b;
  return std::fabs(a - b) <= 1e-5 * (1 + std::max(std::fabs(a), std::fabs(b)));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s MODEL.mps GLPK_RANGES\n", argv[0]);
    return 2;
  }
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  VNTLPptr lp = env ? VNTcreateprob(env, &st, "model") : nullptr;
  if (!lp || VNTreadcopyprob(env, lp, argv[1], nullptr) != 0) return 1;
  VNTsetintparam(env, VNT_PARAM_PREIND, 0);
  if (VNTdualopt(env, lp) != 0 || VNTgetstat(env, lp) != 1) {
    std::printf("%s: no optimum\n", argv[1]);
    return 1;
  }
  const int m = VNTgetnumrows(env, lp), n = VNTgetnumcols(env, lp);
  std::vector<int> cstat(static_cast<size_t>(n)), rstat(static_cast<size_t>(m));
  std::vector<double> rlo(static_cast<size_t>(m)), rhi(static_cast<size_t>(m)), olo(static_cast<size_t>(n)), ohi(static_cast<size_t>(n));
  std::vector<double> bll(static_cast<size_t>(n)), blu(static_cast<size_t>(n)), bul(static_cast<size_t>(n)), buu(static_cast<size_t>(n)), lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
  if (VNTgetbase(env, lp, cstat.data(), rstat.data()) || VNTrhssa(env, lp, 0, m - 1, rlo.data(), rhi.data()) ||
      VNTobjsa(env, lp, 0, n - 1, olo.data(), ohi.data()) ||
      VNTboundsa(env, lp, 0, n - 1, bll.data(), blu.data(), bul.data(), buu.data()) ||
      VNTgetlb(env, lp, lb.data(), 0, n - 1) || VNTgetub(env, lp, ub.data(), 0, n - 1))
    return 1;
  const std::vector<peer_entry> report = read_report(argv[2]);
  // The peer's statuses by index: a nonbasic row is at its lower limit
  // unless the report puts a ranged row at its upper one.
  std::vector<int> pc(cstat), pr(rstat);
  std::vector<const peer_entry *> entries;
  int other = 0;
  for (const peer_entry &e : report) {
    int k = -1;
    if ((e.column ? VNTgetcolindex(env, lp, e.name.c_str(), &k) : VNTgetrowindex(env, lp, e.name.c_str(), &k)) != 0)
      continue;  // the objective row and free rows
    const int s = e.st == "BS" ? 1 : e.st == "NU" ? 2 : e.st == "NF" ? 3 : 0;
    if (e.column) {
      pc[size_t(k)] = s;
    } else {
      char sense = 'E';
      VNTgetsense(env, lp, &sense, k, k);
      pr[size_t(k)] = s == 1 ? 1 : (sense == 'R' && s == 2) ? 2 : 0;
    }
    other += (s == 1) != ((e.column ? cstat[size_t(k)] : rstat[size_t(k)]) == 1);
    entries.push_back(&e);
  }
  if (entries.empty()) {
    std::printf("%s: the report holds no entries\n", argv[1]);
    return 1;
  }
  // On a degenerate optimum the two final bases may differ: the ranges are
  // then compared on the peer's basis, installed and re-solved (it must be
  // optimal here too: no iteration).
  const char *on = "same basis";
  if (other > 0) {
    VNTsetintparam(env, VNT_PARAM_ADVIND, 1);
    if (VNTcopybase(env, lp, pc.data(), pr.data()) != 0 || VNTdualopt(env, lp) != 0 || VNTgetstat(env, lp) != 1 ||
        VNTgetitcnt(env, lp) != 0) {
      std::printf("%s: different final bases (%d statuses differ); the peer's basis is not optimal here (%d "
                  "iterations)\n", argv[1], other, VNTgetitcnt(env, lp));
      return 0;
    }
    on = "peer's basis";
    if (VNTrhssa(env, lp, 0, m - 1, rlo.data(), rhi.data()) || VNTobjsa(env, lp, 0, n - 1, olo.data(), ohi.data()) ||
        VNTboundsa(env, lp, 0, n - 1, bll.data(), blu.data(), bul.data(), buu.data()))
      return 1;
  }
  int compared = 0, differ = 0;
  auto check = [&](const peer_entry &e, const char *what, double peer, double ours) {
    ++compared;
    if (agree(peer, ours)) return;
    ++differ;
    std::printf("  %s %s %s: peer %.10g, vanto %.10g\n", e.column ? "column" : "row", e.name.c_str(), what, peer, ours);
  };
  for (const peer_entry *p : entries) {
    const peer_entry &e = *p;
    int k = -1;
    if (!e.column) {
      VNTgetrowindex(env, lp, e.name.c_str(), &k);
      if (e.st == "BS") continue;
      check(e, "activity low", e.act_lo, rlo[size_t(k)]);
      check(e, "activity high", e.act_hi, rhi[size_t(k)]);
      continue;
    }
    VNTgetcolindex(env, lp, e.name.c_str(), &k);
    check(e, "cost low", e.obj_lo, olo[size_t(k)]);
    check(e, "cost high", e.obj_hi, ohi[size_t(k)]);
    if (e.st == "BS" || e.st == "NF" || e.st == "NS") continue;
    const bool at_lower = e.st == "NL";
    const double u = ub[size_t(k)], l = lb[size_t(k)];
    const double lo = at_lower ? e.act_lo : std::max(e.act_lo, l > -1e20 ? l : -1e20);
    const double hi = at_lower ? std::min(e.act_hi, u < 1e20 ? u : 1e20) : e.act_hi;
    check(e, "bound low", lo, at_lower ? bll[size_t(k)] : bul[size_t(k)]);
    check(e, "bound high", hi, at_lower ? blu[size_t(k)] : buu[size_t(k)]);
  }
  std::printf("%s: %s, %d ranges compared, %d differ\n", argv[1], on, compared, differ);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
  return differ ? 3 : 0;
}
