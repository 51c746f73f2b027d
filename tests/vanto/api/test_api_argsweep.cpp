// Every entry of the API list (vanto_api.def) that takes numbers, codes or
// counts, called with one bad argument at a time: a NaN, an infinity where
// the kind asks for a finite number, a code outside its set, a negative
// count. Which parameter holds what comes from the list's argument kinds;
// the other arguments are valid ones made from the parameters' types, and a
// call with all of them valid must succeed on one of the small problems
// below before its bad forms are judged. Each bad form gets the kind's error
// code whatever the data-check parameter says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/env.h"
#include "base/util_nameset.h"
#include "lp/lpopt_sift.h"
#include "vanto/vanto.h"

namespace argsweep {

enum class ArgKind { NONE, NUMBER, FINITE, PARAMVALUE, COUNT, NAMECOUNT, SENSE, QSENSE, BOUNDTYPE, BRANCHBOUND, COLTYPE, SOSTYPE, BASIS, EFFORT, PRIORITY,
                  DIRECTION, FLAG, OBJSENSE, CONKIND, COLUMN, ROW, NODE, NEWNODE, ARC, INDEX, CHILD, BEGIN, END,
                  QUIETBEGIN, QUIETEND };

// A valid value of each kind and its bad values with the codes they get.
// A bad index must also be named on the error channel.
struct Bad {
  double value;
  int code;
  bool named = false;
};
struct KindRule {
  double valid;
  std::vector<Bad> bad;
};
const std::map<ArgKind, KindRule> &rules() {
  static const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  static const std::map<ArgKind, KindRule> r = {
      {ArgKind::NUMBER, {1, {{nan, VNTERR_NAN}}}},
      {ArgKind::FINITE, {1, {{nan, VNTERR_NAN}, {inf, VNTERR_DBL_MAX}}}},
      {ArgKind::PARAMVALUE, {1, {{nan, VNTERR_BAD_ARGUMENT}}}},
      {ArgKind::COUNT, {1, {{-1, VNTERR_BAD_ARGUMENT}}}},
      {ArgKind::NAMECOUNT, {1, {{-1, VNTERR_INDEX_RANGE}}}},
      {ArgKind::SENSE, {'L', {{'X', VNTERR_BAD_SENSE}}}},
      {ArgKind::QSENSE, {'L', {{'X', VNTERR_QCP_SENSE}}}},
      {ArgKind::BOUNDTYPE, {'L', {{'Z', VNTERR_BAD_LUB}}}},
      {ArgKind::BRANCHBOUND, {'L', {{'Z', VNTERR_BAD_BOUND_SENSE}}}},
      {ArgKind::COLTYPE, {'C', {{'Z', VNTERR_BAD_CTYPE}}}},
      {ArgKind::SOSTYPE, {'1', {{'7', VNTERR_ARRAY_BAD_SOS_TYPE}}}},
      {ArgKind::BASIS, {VNT_AT_LOWER, {{7, VNTERR_BAD_STATUS}}}},
      {ArgKind::EFFORT, {VNT_MIPSTART_AUTO, {{99, VNTERR_BAD_ARGUMENT}}}},
      {ArgKind::PRIORITY, {1, {{-5, VNTERR_BAD_PRIORITY}}}},
      {ArgKind::DIRECTION, {0, {{7, VNTERR_ORDER_BAD_DIRECTION}}}},
      {ArgKind::FLAG, {0, {{7, VNTERR_BAD_ARGUMENT}}}},
      {ArgKind::OBJSENSE, {VNT_MIN, {{7, VNTERR_BAD_ARGUMENT}}}},
      {ArgKind::CONKIND, {VNT_CON_LOWER_BOUND, {{99, VNTERR_UNSUPPORTED_CONSTRAINT_TYPE}}}},
      {ArgKind::COLUMN, {0, {{-7, VNTERR_COL_INDEX_RANGE, true}, {1000, VNTERR_COL_INDEX_RANGE, true}}}},
      {ArgKind::ROW, {0, {{-7, VNTERR_ROW_INDEX_RANGE, true}, {1000, VNTERR_ROW_INDEX_RANGE, true}}}},
      {ArgKind::NODE, {0, {{-7, VNTERR_NODE_INDEX_RANGE, true}, {1000, VNTERR_NODE_INDEX_RANGE, true}}}},
      {ArgKind::NEWNODE, {0, {{-7, VNTERR_NODE_INDEX_RANGE, true}}}},
      {ArgKind::ARC, {0, {{-7, VNTERR_ARC_INDEX_RANGE, true}, {1000, VNTERR_ARC_INDEX_RANGE, true}}}},
      {ArgKind::INDEX, {0, {{-7, VNTERR_INDEX_RANGE, true}, {1000, VNTERR_INDEX_RANGE, true}}}},
      {ArgKind::CHILD, {0, {{-7, VNTERR_BAD_ARGUMENT}, {1000, VNTERR_BAD_ARGUMENT}}}},
      {ArgKind::BEGIN, {0, {{-7, VNTERR_INDEX_RANGE, true}}}},
      {ArgKind::END, {0, {{1000, VNTERR_INDEX_RANGE, true}}}},
      {ArgKind::QUIETBEGIN, {0, {{-7, VNTERR_INDEX_RANGE}}}},
      {ArgKind::QUIETEND, {0, {{1000, VNTERR_INDEX_RANGE}}}},
  };
  return r;
}

ArgKind kind_named(const std::string &s) {
  static const std::map<std::string, ArgKind> names = {
      {"NUMBER", ArgKind::NUMBER}, {"FINITE", ArgKind::FINITE}, {"PARAMVALUE", ArgKind::PARAMVALUE},       {"COUNT", ArgKind::COUNT}, {"NAMECOUNT", ArgKind::NAMECOUNT},
      {"SENSE", ArgKind::SENSE},   {"QSENSE", ArgKind::QSENSE},   {"BOUNDTYPE", ArgKind::BOUNDTYPE}, {"BRANCHBOUND", ArgKind::BRANCHBOUND}, {"COLTYPE", ArgKind::COLTYPE},
      {"SOSTYPE", ArgKind::SOSTYPE}, {"BASIS", ArgKind::BASIS},       {"EFFORT", ArgKind::EFFORT},
      {"PRIORITY", ArgKind::PRIORITY}, {"DIRECTION", ArgKind::DIRECTION}, {"FLAG", ArgKind::FLAG},
      {"OBJSENSE", ArgKind::OBJSENSE}, {"CONKIND", ArgKind::CONKIND}, {"COLUMN", ArgKind::COLUMN},
      {"NONE", ArgKind::NONE}, {"ROW", ArgKind::ROW}, {"NODE", ArgKind::NODE}, {"NEWNODE", ArgKind::NEWNODE}, {"ARC", ArgKind::ARC}, {"INDEX", ArgKind::INDEX}, {"CHILD", ArgKind::CHILD},
      {"BEGIN", ArgKind::BEGIN}, {"END", ArgKind::END}, {"QUIETBEGIN", ArgKind::QUIETBEGIN},
      {"QUIETEND", ArgKind::QUIETEND}};
  auto it = names.find(s);
  EXPECT_NE(it, names.end()) << "unknown argument kind " << s;
  return it == names.end() ? ArgKind::NONE : it->second;
}

// The list's kind rows.
struct KindTable {
  std::map<std::string, ArgKind> by_name;
  std::map<std::pair<std::string, std::string>, ArgKind> by_entry;
  KindTable() {
    auto add = [this](const char *kind, const char *names) {
      std::istringstream in(names);
      for (std::string n; in >> n;) by_name[n] = kind_named(kind);
    };
    auto add_of = [this](const char *kind, const char *entry, const char *name) {
      by_entry[{entry, name}] = kind_named(kind);
    };
#define VNT_FWD(ret, name, params, args)
#define VNT_CONV(ret, name, params)
#define VNT_WIDE(ret, name, params)
#define VNT_SFWD_LWIDE(ret, name, params, args, lret, lparams)
#define VNT_ARG(kind, names) add(#kind, names);
#define VNT_ARG_OF(kind, entry, name) add_of(#kind, #entry, #name);
#include "vanto/vanto_api.def"
#undef VNT_FWD
#undef VNT_CONV
#undef VNT_WIDE
#undef VNT_SFWD_LWIDE
#undef VNT_ARG
#undef VNT_ARG_OF
  }
};

struct Param {
  std::string type, name;
  bool input = false;  // a value or a const array the entry reads
  bool number = false;
  ArgKind kind = ArgKind::NONE;
  bool has_valid = false;  // the valid value below, not the kind's
  double valid = 0;
};

// Valid values of parameters whose meaning the type does not give: a
// parameter number of the right type, a quality measure, an indicator type,
// a binary column for a diversity filter, a constraint kind the problems
// hold, the fixed-MIP problem type of a pool solution.
const std::map<std::pair<std::string, std::string>, double> &valid_values() {
  static const std::map<std::pair<std::string, std::string>, double> v = {
      {{"setdblparam", "whichparam"}, VNT_PARAM_TILIM},
      {{"getsolnpooldblquality", "what"}, VNT_MAX_PRIMAL_INFEAS},
      {{"getsolnpoolintquality", "what"}, VNT_MAX_PRIMAL_INFEAS},
      {{"Eaddindconstr", "type"}, VNT_INDICATOR_IF},
      // An indicator's column is binary: x1 of the MIP shapes.
      {{"addindconstr", "indvar"}, 1},
      {{"Eaddindconstr", "indvar"}, 1},
      {{"addsolnpooldivfilter", "ind"}, 1},
      {{"Edelgconstrs", "contype"}, VNT_CON_SETVAR},
      {{"chgprobtypesolnpool", "type"}, VNTPROB_FIXEDMILP},
      {{"getweight", "dpriind"}, VNT_DPRIIND_STEEP},
      // A slack basis, a parameter of each type to tune, a piecewise-linear
      // y = f(x) by one breakpoint and its value.
      {{"copybasednorms", "rstat"}, VNT_BASIC},
      {{"tuneparam", "intnum"}, VNT_PARAM_PREIND},
      {{"tuneparam", "dblnum"}, VNT_PARAM_EPOPT},
      {{"tuneparam", "dblval"}, 1e-6},
      {{"tuneparam", "strcnt"}, 0},
      {{"tuneparamprobset", "intnum"}, VNT_PARAM_PREIND},
      {{"tuneparamprobset", "dblnum"}, VNT_PARAM_EPOPT},
      {{"tuneparamprobset", "dblval"}, 1e-6},
      {{"tuneparamprobset", "strcnt"}, 0},
      {{"Eaddpwl", "x"}, 2},
      {{"Eaddpwl", "m"}, 1},
      // y = |x| of two columns (one column on both sides is refused).
      {{"Eaddabs", "x"}, 2},
  };
  return v;
}

std::string trim(const std::string &s) {
  size_t a = s.find_first_not_of(" \t\n"), b = s.find_last_not_of(" \t\n");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// "(VNTENVptr env, const double *obj, ...)" into its parameters.
std::vector<Param> parse_params(const std::string &entry, const char *text) {
  std::string s = trim(text);
  s = s.substr(1, s.size() - 2);
  std::vector<std::string> parts;
  int depth = 0;
  std::string cur;
  for (char ch : s) {
    if (ch == '(') ++depth;
    if (ch == ')') --depth;
    if (ch == ',' && depth == 0) {
      parts.push_back(trim(cur));
      cur.clear();
    } else {
      cur += ch;
    }
  }
  parts.push_back(trim(cur));
  static const KindTable table;
  std::vector<Param> out;
  for (const std::string &p : parts) {
    Param q;
    size_t e = p.find_last_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    q.name = e == std::string::npos ? p : p.substr(e + 1);
    q.type = trim(e == std::string::npos ? "" : p.substr(0, e + 1));
    if (p.find('(') != std::string::npos) q.name.clear();
    const bool ptr = q.type.find('*') != std::string::npos;
    q.input = !ptr || q.type.rfind("const ", 0) == 0;
    q.number = q.input && (q.type == "double" || q.type == "const double *");
    auto it = table.by_entry.find({entry, q.name});
    if (it != table.by_entry.end()) {
      q.kind = it->second;
    } else if (auto jt = table.by_name.find(q.name); jt != table.by_name.end() && q.input) {
      q.kind = jt->second;
    } else if (q.number) {
      q.kind = ArgKind::NUMBER;
    }
    // Only values the caller gives are judged: a kind on an output or a
    // string parameter names nothing to check.
    if (!q.input || q.type == "char **" || q.type == "const char **") q.kind = ArgKind::NONE;
    if (auto vt = valid_values().find({entry, q.name}); vt != valid_values().end()) {
      q.has_valid = true;
      q.valid = vt->second;
    }
    // Indices are integers: a point x is no column index.
    const bool integral = q.type.find("double") == std::string::npos && q.type.find("char") == std::string::npos;
    if (q.kind >= ArgKind::COLUMN && !integral) q.kind = ArgKind::NONE;
    out.push_back(q);
  }
  if (out.size() == 1 && (out[0].type.empty() && out[0].name == "void")) out.clear();
  return out;
}

// The state an entry runs against.
struct Ctx {
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  VNTLPptr bounds[2] = {nullptr, nullptr};  // the bounding problems of a robust run
  VNTNETptr net = nullptr;
  VNTSIFTptr sift = nullptr;
  nameset *names = nullptr;
  void *cbdata = nullptr;
  int wherefrom = 0;
  std::string dir;
};

// One bad argument: the parameter and the value it gets.
struct Spoil {
  size_t param = SIZE_MAX;
  double value = 0;
};

constexpr size_t kLen = 16;  // every array argument has this many entries

// Storage for one call's arguments.
struct Store {
  std::deque<std::vector<double>> d;
  std::deque<std::vector<int32_t>> i;
  std::deque<std::vector<int64_t>> l;
  std::deque<std::string> s;
  std::deque<std::vector<char *>> names;
  std::deque<std::vector<unsigned char>> raw;
};

template <class T> constexpr bool is_handle_v =
    std::is_same_v<T, VNTENVptr> || std::is_same_v<T, VNTCENVptr> || std::is_same_v<T, VNTLPptr> ||
    std::is_same_v<T, VNTCLPptr> || std::is_same_v<T, VNTNETptr> || std::is_same_v<T, VNTCNETptr>;

template <class T> T make_arg(const Param &p, size_t index, Ctx &c, Store &st, const Spoil &sp, int &lp_seen) {
  const bool spoil = sp.param == index;
  const double valid = p.has_valid ? p.valid : p.kind == ArgKind::NONE ? 0 : rules().at(p.kind).valid;
  const double v = spoil ? sp.value : valid;
  if constexpr (std::is_same_v<T, VNTENVptr> || std::is_same_v<T, VNTCENVptr>) {
    return c.env;
  } else if constexpr (std::is_same_v<T, VNTLPptr> || std::is_same_v<T, VNTCLPptr>) {
    const int k = lp_seen++;
    return k == 0 ? c.lp : k <= 2 ? c.bounds[k - 1] : nullptr;
  } else if constexpr (std::is_same_v<T, VNTNETptr> || std::is_same_v<T, VNTCNETptr>) {
    return c.net;
  } else if constexpr (std::is_same_v<T, VNTSIFTptr>) {
    return c.sift;
  } else if constexpr (std::is_same_v<T, nameset *>) {
    return c.names;
  } else if constexpr (std::is_same_v<T, double>) {
    return v;
  } else if constexpr (std::is_integral_v<T>) {
    if (p.name == "wherefrom") return T(c.wherefrom);
    // Room of the output arrays: what they hold.
    auto ends = [&](const char *e) {
      const size_t n = std::strlen(e);
      return p.name.size() >= n && p.name.compare(p.name.size() - n, n, e) == 0;
    };
    if (p.kind == ArgKind::NONE && (ends("space") || ends("spc") || p.name == "storesize")) return T(kLen);
    return T(v);
  } else if constexpr (std::is_same_v<T, const double *>) {
    auto &a = st.d.emplace_back(kLen, valid);
    if (spoil) a[0] = v;
    return a.data();
  } else if constexpr (std::is_same_v<T, const int32_t *>) {
    // Counts of entries (matcnt, qmatcnt) say one entry each and begins
    // (matbeg, sosbeg, ...) follow them, so that the value arrays beside
    // them are read; the quadratic matrix is a diagonal.
    auto ends = [&](const char *s) {
      const size_t n = std::strlen(s);
      return p.name.size() >= n && p.name.compare(p.name.size() - n, n, s) == 0;
    };
    auto &a = st.i.emplace_back(kLen, ends("cnt") ? 1 : int32_t(valid));
    if (ends("beg") || ends("begin") || p.name == "qmatind")
      for (size_t k = 0; k < kLen; ++k) a[k] = int32_t(k);
    if (spoil) a[0] = int32_t(v);
    return a.data();
  } else if constexpr (std::is_same_v<T, const int64_t *>) {
    return st.l.emplace_back(kLen, 0).data();
  } else if constexpr (std::is_same_v<T, const char *>) {
    if (p.name == "filename_str") return st.s.emplace_back(c.dir + "/sweep.lp").c_str();
    if (p.kind == ArgKind::NONE) return st.s.emplace_back("n").c_str();
    auto &a = st.s.emplace_back(kLen, char(valid));
    if (spoil) a[0] = char(v);
    return a.c_str();
  } else if constexpr (std::is_same_v<T, char **> || std::is_same_v<T, const char **>) {
    // Problem files to tune on: the problem written beside the test; their
    // types from the names.
    if (p.name == "filetype") return nullptr;
    auto &n = st.names.emplace_back();
    if (p.name == "filename") {
      for (size_t k = 0; k < kLen; ++k) n.push_back(st.s.emplace_back(c.dir + "/sweep.lp").data());
      return const_cast<T>(n.data());
    }
    for (size_t k = 0; k < kLen; ++k) n.push_back(st.s.emplace_back("n" + std::to_string(k)).data());
    return const_cast<T>(n.data());
  } else if constexpr (std::is_same_v<T, void *>) {
    if (p.name == "cbdata") return c.cbdata;
    if (p.name == "userhandle") return nullptr;
    return st.raw.emplace_back(kLen * 16, 0).data();
  } else if constexpr (std::is_pointer_v<T> && !std::is_function_v<std::remove_pointer_t<T>> &&
                       !std::is_const_v<std::remove_pointer_t<T>> &&
                       std::is_arithmetic_v<std::remove_pointer_t<T>>) {
    // An output (or in-out) array: zeros of room enough.
    return reinterpret_cast<T>(st.raw.emplace_back(kLen * 16, 0).data());
  } else {
    static_assert(!is_handle_v<T>);
    return T{};
  }
}

using Invoke = int (*)(const void *fn, const std::vector<Param> &, Ctx &, const Spoil &);

// The arguments of one call, made in parameter order (a braced list is
// evaluated left to right: the problem arguments are handed out in turn).
// A plain aggregate of one slot per argument: std::tuple's constructor
// constraints, instantiated for every signature of the list, took most of
// this file's compile time.
template <size_t I, class T> struct Slot {
  T value;
};
template <class Seq, class... A> struct Args;
template <size_t... I, class... A> struct Args<std::index_sequence<I...>, A...> : Slot<I, A>... {};

template <class R, class... A, size_t... I>
int call_with(R (*f)(A...), const std::vector<Param> &ps, Ctx &c, const Spoil &sp, std::index_sequence<I...>) {
  Store st;
  int lp_seen = 0;
  Args<std::index_sequence<I...>, A...> args{{make_arg<A>(ps[I], I, c, st, sp, lp_seen)}...};
  return f(static_cast<Slot<I, A> &>(args).value...);
}

template <class R, class... A> struct Caller {
  static int call(const void *fn, const std::vector<Param> &ps, Ctx &c, const Spoil &sp) {
    return call_with(reinterpret_cast<R (*)(A...)>(const_cast<void *>(fn)), ps, c, sp,
                     std::index_sequence_for<A...>{});
  }
};

struct Entry {
  std::string name;
  std::vector<Param> params;
  const void *fn = nullptr;
  Invoke invoke = nullptr;  // null: not callable here (not an int status, varargs)
  size_t arity = 0;
};

template <class R, class... A> Entry entry(const char *name, const char *params, R (*f)(A...)) {
  Entry e{name, parse_params(name, params), reinterpret_cast<const void *>(f), nullptr, sizeof...(A)};
  if constexpr (std::is_same_v<R, int>) e.invoke = &Caller<R, A...>::call;
  return e;
}
template <class R, class... A> Entry entry(const char *name, const char *params, R (*f)(A..., ...)) {
  return Entry{name, parse_params(name, params), reinterpret_cast<const void *>(f), nullptr, 0};
}

const std::vector<Entry> &api() {
  static const std::vector<Entry> all = {
#define VNT_FWD(ret, name, params, args) entry(#name, #params, &VNT##name),
#define VNT_CONV(ret, name, params) entry(#name, #params, &VNT##name),
#define VNT_WIDE(ret, name, params) entry(#name, #params, &VNT##name),
#define VNT_SFWD_LWIDE(ret, name, params, args, lret, lparams) entry(#name, #params, &VNT##name),
#define VNT_ENTRY(ret, name, params) entry(#name, #params, &VNT##name),
#include "vanto/vanto_api.def"
#undef VNT_FWD
#undef VNT_CONV
#undef VNT_WIDE
#undef VNT_SFWD_LWIDE
#undef VNT_ENTRY
  };
  return all;
}

bool judged(const Entry &e) {
  for (const Param &p : e.params)
    if (p.kind != ArgKind::NONE) return true;
  return false;
}

bool callback_only(const Entry &e) {
  for (const Param &p : e.params)
    if (p.name == "cbdata") return true;
  return false;
}

// The small problems an entry is tried on, in turn, until the call with
// valid arguments succeeds.
enum class Shape { MIP, LP, LP_SOLVED, MIP_SOLVED, QP, QCP, QCP_SOLVED, MIP_EXTRAS, NAMED, NAMED_SOLVED, LP_PRESOLVED };
const Shape kShapes[] = {Shape::MIP,          Shape::LP,    Shape::LP_SOLVED,    Shape::MIP_SOLVED,
                         Shape::QP,           Shape::QCP,   Shape::QCP_SOLVED,   Shape::MIP_EXTRAS,   Shape::NAMED,
                         Shape::NAMED_SOLVED, Shape::LP_PRESOLVED};
const char *shape_name(Shape s) {
  switch (s) {
    case Shape::MIP: return "MIP";
    case Shape::LP: return "LP";
    case Shape::LP_SOLVED: return "solved LP";
    case Shape::MIP_SOLVED: return "solved MIP";
    case Shape::QP: return "QP";
    case Shape::QCP: return "QCP";
    case Shape::QCP_SOLVED: return "solved QCP";
    case Shape::MIP_EXTRAS: return "MIP with SOS, indicator, set variable, start and filter";
    case Shape::NAMED: return "named MIQCP with extras, a ranged row, a lazy constraint and a user cut";
    case Shape::NAMED_SOLVED: return "solved named MIP with extras (no quadratic constraint)";
    case Shape::LP_PRESOLVED: return "presolved LP";
  }
  return "";
}

class ArgSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    for (auto [p, v] : {std::pair{VNT_PARAM_SCRIND, 0}, {VNT_PARAM_THREADS, 1}, {VNT_PARAM_MIPDISPLAY, 0}})
      ASSERT_EQ(VNTsetintparam(env, p, v), 0);
    VNTCHANNELptr res = nullptr, warn = nullptr, err = nullptr, log = nullptr;
    ASSERT_EQ(VNTgetchannels(env, &res, &warn, &err, &log), 0);
    ASSERT_EQ(VNTaddfuncdest(env, err, &errors, collect), 0);
    char d[] = "/tmp/vanto_argsweep_XXXXXX";
    ASSERT_NE(mkdtemp(d), nullptr);
    dir = d;
  }
  void TearDown() override {
    drop();
    VNTcloseVANTO(&env);
    std::system(("rm -rf " + dir).c_str());
  }
  void drop() {
    sift_free_state(&sift);
    util_names_free(&names);
    for (VNTLPptr &b : bounds)
      if (b) VNTfreeprob(env, &b);
    if (lp) VNTfreeprob(env, &lp);
    if (net) VNTNETfreeprob(env, &net);
  }
  // The problem prepare() readies an entry on, for the entries it readies;
  // they are tried on it alone (a tuning run on every problem is slow).
  static const std::map<std::string, Shape> &prepared_on() {
    static const std::map<std::string, Shape> m = {
        {"pivotout", Shape::LP_SOLVED},   {"robustopt", Shape::LP},     {"tuneparam", Shape::LP},
        {"tuneparamprobset", Shape::LP},  {"ordread", Shape::NAMED},    {"getconflictext", Shape::LP},
        {"getsolnpoolqconstrslack", Shape::QCP}, {"qpuncrushpi", Shape::LP_PRESOLVED}, {"EnsAddNames", Shape::LP},
        {"siftaddcols", Shape::LP},       {"siftdelcols", Shape::LP},   {"siftgetdj", Shape::LP},
        {"siftgetpi", Shape::LP},         {"siftgetslack", Shape::LP},  {"siftgetx", Shape::LP}};
    return m;
  }
  // What an entry needs on top of the small problem s for its valid call:
  // a fixed basic column to pivot out, bound problems for a robust run,
  // tuning and order files, a refined conflict, pool solutions of a MIQCP,
  // a presolved QP, a name set, a sifting record with a solved working
  // problem.
  void prepare(const std::string &name, Shape s) {
    const int zero[] = {0};
    if (auto it = prepared_on().find(name); it == prepared_on().end() || it->second != s) return;
    if (name == "pivotout") {
      // x0 is basic at 1; fixed there it stays basic.
      ASSERT_EQ(VNTchgbds(env, lp, 1, zero, "B", std::vector<double>{1}.data()), 0);
    } else if (name == "robustopt") {
      // Bounding problems of the same shape and senses without deviations.
      int st = 0;
      const double z[] = {0, 0, 0};
      const int beg[] = {0, 0, 0}, cnt[] = {0, 0, 0}, ind[] = {0};
      const double val[] = {0};
      for (VNTLPptr &b : bounds) {
        b = VNTcreateprob(env, &st, "bound");
        ASSERT_EQ(st, 0);
        ASSERT_EQ(VNTcopylp(env, b, 3, 2, VNT_MIN, z, z, "GL", beg, cnt, ind, val, z, z, nullptr), 0);
      }
    } else if (name == "tuneparam" || name == "tuneparamprobset") {
      ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TUNINGTILIM, 1), 0);
      ASSERT_EQ(VNTwriteprob(env, lp, (dir + "/sweep.lp").c_str(), nullptr), 0);
    } else if (name == "ordread") {
      const int pri[] = {1};
      ASSERT_EQ(VNTcopyorder(env, lp, 1, zero, pri, nullptr), 0);
      ASSERT_EQ(VNTordwrite(env, lp, (dir + "/sweep.lp").c_str()), 0);
    } else if (name == "getconflictext") {
      // x0 + x1 + x2 >= 1 with every column fixed at 0.
      const int all[] = {0, 1, 2};
      const double z[] = {0, 0, 0};
      ASSERT_EQ(VNTchgbds(env, lp, 3, all, "BBB", z), 0);
      int rows = 0, cols = 0;
      ASSERT_EQ(VNTrefineconflict(env, lp, &rows, &cols), 0);
    } else if (name == "getsolnpoolqconstrslack") {
      ASSERT_EQ(VNTcopyctype(env, lp, "CBI"), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
    } else if (name == "qpuncrushpi") {
      // (A QP keeps its presolved form for the primal or dual simplex only.)
      ASSERT_EQ(VNTchgqpcoef(env, lp, 0, 0, 2), 0);
      ASSERT_EQ(VNTpresolve(env, lp, VNT_ALG_PRIMAL), 0);
    } else if (name == "EnsAddNames") {
      int st = 0;
      names = util_names_create(0, 0, 'n', 1, &st);
      ASSERT_EQ(st, 0);
    } else if (name.rfind("sift", 0) == 0) {
      int st = 0;
      sift = sift_create_state(env, lp, 0, &st);
      ASSERT_EQ(st, 0);
      ASSERT_EQ(sift_grow(sift), 0);
      ASSERT_EQ(sift_build_work(sift, env_clock(env)), 0);
      ASSERT_EQ(VNTprimopt(env, sift->work), 0);
      sift->phase = 2;
    }
  }
  // min x0 + 2 x1 + 3 x2, x0 + x1 + x2 >= 1, x0 - x2 <= 5, x0 in [0, 10],
  // x1 binary, x2 integer in [0, 10] (continuous for the LP shapes); a
  // three-node network beside it.
  void build(Shape s) {
    drop();
    int st = 0;
    lp = VNTcreateprob(env, &st, "sweep");
    ASSERT_EQ(st, 0);
    const double obj[] = {1, 2, 3}, rhs[] = {1, 5}, val[] = {1, 1, 1, 1, -1}, lb[] = {0, 0, 0}, ub[] = {10, 1, 10};
    const int beg[] = {0, 2, 3}, cnt[] = {2, 1, 2}, ind[] = {0, 1, 0, 0, 1};
    ASSERT_EQ(VNTcopylp(env, lp, 3, 2, VNT_MIN, obj, rhs, "GL", beg, cnt, ind, val, lb, ub, nullptr), 0);
    const bool named = s == Shape::NAMED || s == Shape::NAMED_SOLVED;
    const bool extras = s == Shape::MIP_EXTRAS || named;
    const bool mip = s == Shape::MIP || s == Shape::MIP_SOLVED || extras;
    if (mip) {
      ASSERT_EQ(VNTcopyctype(env, lp, "CBI"), 0);
    }
    if (s == Shape::QP) {
      ASSERT_EQ(VNTchgqpcoef(env, lp, 0, 0, 2), 0);
    }
    if (s == Shape::QCP || s == Shape::QCP_SOLVED || s == Shape::NAMED) {
      const int q[] = {0};
      const double one[] = {1};
      ASSERT_EQ(VNTaddqconstr(env, lp, 0, 1, 4, 'L', nullptr, nullptr, q, q, one, named ? "q0" : nullptr), 0);
    }
    if (s == Shape::QCP_SOLVED) {
      ASSERT_EQ(VNTbaropt(env, lp), 0);
    }
    if (extras) {
      // One of each object an index may name: SOS {x0, x2}, x1 = 1 -> x0 <= 5,
      // the set variable {1, 2}, a MIP start and a range filter.
      const int sosbeg[] = {0}, sosind[] = {0, 2}, zero[] = {0}, one_col[] = {1}, all[] = {0, 1, 2},
                effort[] = {VNT_MIPSTART_AUTO};
      const double w[] = {1, 2}, one[] = {1}, start[] = {0, 1, 0};
      const char *sosname[] = {"s0"}, *startname[] = {"m0"};
      char **sn = named ? const_cast<char **>(sosname) : nullptr, **mn = named ? const_cast<char **>(startname) : nullptr;
      ASSERT_EQ(VNTaddsos(env, lp, 1, 2, "1", sosbeg, sosind, w, sn), 0);
      ASSERT_EQ(VNTaddindconstr(env, lp, 1, 0, 1, 5, 'L', zero, one, named ? "i0" : nullptr), 0);
      ASSERT_EQ(VNTEaddsetvar(env, lp, 2, w, 0, nullptr, nullptr), 0);
      ASSERT_EQ(VNTaddmipstarts(env, lp, 1, 3, zero, all, start, effort, mn), 0);
      // (The named shapes hold a diversity filter on x1 first.)
      if (named) {
        ASSERT_EQ(VNTaddsolnpooldivfilter(env, lp, 0, 1, 1, one_col, one, one, "d0"), 0);
      }
      ASSERT_EQ(VNTaddsolnpoolrngfilter(env, lp, 0, 10, 1, zero, one, named ? "f0" : nullptr), 0);
    }
    if (named) {
      // Names of every kind, the second row ranged (x0 - x2 in [-5, 5]), a
      // lazy constraint x0 + x2 <= 12 and a user cut x1 + x2 >= 0.
      const char *cn[] = {"x0", "x1", "x2"}, *rn[] = {"r0", "r1"}, *ln[] = {"lz0"}, *un[] = {"uc0"};
      const int cols[] = {0, 1, 2}, r1[] = {1}, beg[] = {0}, lind[] = {0, 2}, uind[] = {1, 2};
      const double rng[] = {-10}, lval[] = {1, 1}, lrhs[] = {12}, urhs[] = {0};
      ASSERT_EQ(VNTchgcolname(env, lp, 3, cols, const_cast<char **>(cn)), 0);
      ASSERT_EQ(VNTchgrowname(env, lp, 2, cols, const_cast<char **>(rn)), 0);
      ASSERT_EQ(VNTchgsense(env, lp, 1, r1, "R"), 0);
      ASSERT_EQ(VNTchgrngval(env, lp, 1, r1, rng), 0);
      ASSERT_EQ(VNTaddlazyconstraints(env, lp, 1, 2, lrhs, "L", beg, lind, lval, const_cast<char **>(ln)), 0);
      ASSERT_EQ(VNTaddusercuts(env, lp, 1, 2, urhs, "G", beg, uind, lval, const_cast<char **>(un)), 0);
    }
    if (s == Shape::LP_PRESOLVED) {
      // min -x0 - x1 - x2 on three dense rows and the singleton x0 <= 1:
      // presolve turns the singleton into a bound and keeps the rest.
      const double pobj[] = {-1, -1, -1}, prhs[] = {6, 6, 6, 1}, pval[] = {1, 3, 2, 1, 2, 1, 3, 3, 2, 1};
      const int pbeg[] = {0, 4, 7}, pcnt[] = {4, 3, 3}, pind[] = {0, 1, 2, 3, 0, 1, 2, 0, 1, 2};
      ASSERT_EQ(VNTcopylp(env, lp, 3, 4, VNT_MIN, pobj, prhs, "LLLL", pbeg, pcnt, pind, pval, lb, ub, nullptr), 0);
      ASSERT_EQ(VNTpresolve(env, lp, VNT_ALG_NONE), 0);
    }
    if (s == Shape::LP_SOLVED) {
      ASSERT_EQ(VNTprimopt(env, lp), 0);
    }
    if (s == Shape::MIP_SOLVED || s == Shape::NAMED_SOLVED) {
      ASSERT_EQ(VNTmipopt(env, lp), 0);
    }
    net = VNTNETcreateprob(env, &st, "net");
    ASSERT_EQ(st, 0);
    const double supply[] = {1, 0, -1}, low[] = {0, 0}, up[] = {5, 5}, cost[] = {1, 1};
    const int from[] = {0, 1}, to[] = {1, 2};
    const char *nn[] = {"n0", "n1", "n2"}, *an[] = {"a0", "a1"};
    ASSERT_EQ(VNTNETcopynet(env, net, VNT_MIN, 3, supply, named ? const_cast<char **>(nn) : nullptr, 2, from, to, low,
                            up, cost, named ? const_cast<char **>(an) : nullptr),
              0);
    // The network is solved beside a solved problem.
    if (s == Shape::LP_SOLVED || s == Shape::MIP_SOLVED || s == Shape::NAMED_SOLVED) {
      ASSERT_EQ(VNTNETprimopt(env, net), 0);
    }
  }
  Ctx ctx() {
    Ctx c;
    c.env = env;
    c.lp = lp;
    c.bounds[0] = bounds[0];
    c.bounds[1] = bounds[1];
    c.sift = sift;
    c.names = names;
    c.net = net;
    c.dir = dir;
    return c;
  }

  static void collect(void *handle, const char *msg) { static_cast<std::vector<std::string> *>(handle)->push_back(msg); }
  // A refusal that is reported (the VNTE extensions and a strong-branching
  // run return theirs unreported) names its code on the error channel, and
  // no line shows a text with its conversions unfilled.
  // A bad index is named: the text of its code or, for 1200, the range
  // line before it holds the index as a number of its own.
  std::string report_fault(int code, const Bad &b) const {
    // (Only indices are named; the other bad values may be NaN or infinite.)
    const std::string value = b.named ? std::to_string(static_cast<long long>(b.value)) : std::string();
    if (errors.empty()) return b.named ? "nothing names " + value : "";
    auto line_of = [](int c) {
      char prefix[64];
      std::snprintf(prefix, sizeof prefix, "VANTO Error %5d: ", c);
      return std::string(prefix);
    };
    bool coded = false, named = !b.named;
    for (const std::string &line : errors) {
      if (line.find('%') != std::string::npos) return "unfilled text: " + line;
      coded = coded || line.rfind(line_of(code), 0) == 0 ||
              (code == VNTERR_INDEX_RANGE &&
               (line.rfind(line_of(VNTERR_INDEX_RANGE_LOW), 0) == 0 || line.rfind(line_of(VNTERR_INDEX_RANGE_HIGH), 0) == 0));
      for (size_t at = line.find(value); !named && at != std::string::npos; at = line.find(value, at + 1)) {
        const size_t end = at + value.size();
        named = (at == 0 || (!std::isdigit(static_cast<unsigned char>(line[at - 1])) && line[at - 1] != '-')) &&
                (end == line.size() || !std::isdigit(static_cast<unsigned char>(line[end])));
      }
    }
    if (!coded) return "no \"" + line_of(code) + "\" line: " + errors[0];
    return named ? "" : "no line names " + value + ": " + errors[0];
  }

  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  VNTNETptr net = nullptr;
  VNTLPptr bounds[2] = {nullptr, nullptr};
  VNTSIFTptr sift = nullptr;
  nameset *names = nullptr;
  std::string dir;
  std::vector<std::string> errors;
};

std::string describe(const Entry &e, const Param &p, const Bad &b) {
  std::ostringstream o;
  o << "VNT" << e.name << " " << p.name << " = " << b.value;
  return o.str();
}

// The list names every entry with a parameter list this test can read, and
// each kind row names parameters that exist.
TEST_F(ArgSweep, TheListIsReadable) {
  std::set<std::string> seen, params;
  for (const Entry &e : api()) {
    EXPECT_TRUE(seen.insert(e.name).second) << e.name << " listed twice";
    if (e.invoke) {
      EXPECT_EQ(e.params.size(), e.arity) << e.name;
    }
    for (const Param &p : e.params) params.insert(p.name);
  }
  static const KindTable table;
  for (const auto &[name, kind] : table.by_name) EXPECT_TRUE(params.count(name)) << name << " names no parameter";
  for (const auto &[key, kind] : table.by_entry) {
    bool found = false;
    for (const Entry &e : api())
      if (e.name == key.first)
        for (const Param &p : e.params) found = found || p.name == key.second;
    EXPECT_TRUE(found) << key.first << " has no parameter " << key.second;
  }
}

// A bad value is judged on the problems where the valid call succeeds: it
// must get its code on one of them (an array sized by quadratic constraints,
// say, is read only where there are some) and may get no other success.
TEST_F(ArgSweep, BadArgumentsAreRefusedWhateverTheDataCheck) {
  std::vector<std::string> untried;
  std::string untried_why;
  int judged_calls = 0;
  for (int check : {0, 1}) {
    SCOPED_TRACE(check ? "data check on" : "data check off");
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DATACHECK, check), 0);
    for (const Entry &e : api()) {
      if (!e.invoke || !judged(e) || callback_only(e)) continue;
      std::vector<Shape> shapes;
      std::string why;  // the valid call's status on each problem
      const auto only = ArgSweep::prepared_on().find(e.name);
      for (Shape s : kShapes) {
        if (only != ArgSweep::prepared_on().end() && only->second != s) continue;
        build(s);
        prepare(e.name, s);
        Ctx c = ctx();
        const int st = e.invoke(e.fn, e.params, c, Spoil{});
        if (st == 0) shapes.push_back(s);
        why += " " + std::to_string(st);
      }
      if (shapes.empty()) {
        if (check == 0) {
          untried.push_back(e.name);
          untried_why += "VNT" + e.name + ":" + why + "\n";
        }
        continue;
      }
      for (size_t k = 0; k < e.params.size(); ++k) {
        const Param &p = e.params[k];
        if (p.kind == ArgKind::NONE) continue;
        for (const Bad &b : rules().at(p.kind).bad) {
          std::string got;
          bool refused = false;
          for (Shape s : shapes) {
            build(s);
            prepare(e.name, s);
            Ctx c = ctx();
            errors.clear();
            const int st = e.invoke(e.fn, e.params, c, Spoil{k, b.value});
            if (st == b.code) {
              EXPECT_EQ(report_fault(st, b), "") << describe(e, p, b);
            }
            refused = refused || st == b.code;
            got += std::string(" ") + shape_name(s) + ": " + std::to_string(st);
          }
          EXPECT_TRUE(refused) << describe(e, p, b) << " should give " << b.code << ";" << got;
          ++judged_calls;
        }
      }
    }
  }
  EXPECT_GT(judged_calls, 100);
  // Every judged entry has a valid call on one of the problems (with what
  // prepare() adds for it).
  EXPECT_EQ(untried, std::vector<std::string>{}) << "statuses of the valid calls on each problem:\n" << untried_why;
}

// The entries that only a running search takes (cbdata): each is swept from
// the first call of the callback kind its name says, with that call's data.
struct CallbackSweep {
  const char *prefix = "";  // the entries of this callback kind
  // and the callback queries of this prefix, all in the first call where
  // their valid forms succeed
  const char *queries = nullptr;
  std::set<std::string> done;
  std::vector<std::string> faults;
  int judged = 0;
};

void sweep_here(VNTCENVptr env, void *cbdata, int wherefrom, CallbackSweep *s) {
  for (const Entry &e : api()) {
    // The branch callback asks about its own children; the cut callback
    // sweeps the other queries.
    const bool query = s->queries && e.name.rfind(s->queries, 0) == 0 &&
                       (std::strcmp(s->queries, "getcallback") != 0 || e.name.rfind("getcallbackbranch", 0) != 0);
    if (!e.invoke || !judged(e) || !callback_only(e) || (e.name.rfind(s->prefix, 0) != 0 && !query) ||
        s->done.count(e.name))
      continue;
    Ctx c;
    c.env = const_cast<VNTENVptr>(env);
    c.cbdata = cbdata;
    c.wherefrom = wherefrom;
    // A query waits for a call where its valid form answers (an incumbent
    // exists, say).
    if (query && e.invoke(e.fn, e.params, c, Spoil{}) != 0) continue;
    for (size_t k = 0; k < e.params.size(); ++k) {
      const Param &p = e.params[k];
      if (p.kind == ArgKind::NONE) continue;
      for (const Bad &b : rules().at(p.kind).bad) {
        const int st = e.invoke(e.fn, e.params, c, Spoil{k, b.value});
        ++s->judged;
        if (st != b.code) s->faults.push_back(describe(e, p, b) + " gave " + std::to_string(st));
      }
    }
    // The valid call last: it adds its cut or child, and shows the calls
    // above were judged where the entry works.
    if (const int st = e.invoke(e.fn, e.params, c, Spoil{}))
      s->faults.push_back("VNT" + e.name + " valid call gave " + std::to_string(st));
    s->done.insert(e.name);
    if (!query) return;  // one entry a call: a node takes a few children only
  }
}

int VNTAPI sweep_cut_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *h, int *useraction) {
  *useraction = VNT_CALLBACK_DEFAULT;
  sweep_here(env, cbdata, wherefrom, static_cast<CallbackSweep *>(h));
  return 0;
}
int VNTAPI sweep_branch_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *h, int, int, int nodecnt, int,
                           const double *, const int *, const int *, const char *, const int *, int *useraction) {
  *useraction = VNT_CALLBACK_DEFAULT;
  if (nodecnt > 0) sweep_here(env, cbdata, wherefrom, static_cast<CallbackSweep *>(h));
  return 0;
}

TEST_F(ArgSweep, CallbackEntriesRefuseBadArgumentsWhateverTheDataCheck) {
  for (int check : {0, 1}) {
    SCOPED_TRACE(check ? "data check on" : "data check off");
    for (auto [p, v] : {std::pair{VNT_PARAM_DATACHECK, check}, {VNT_PARAM_PREIND, 0}, {VNT_PARAM_HEURFREQ, -1},
                        {VNT_PARAM_MIPSEARCH, VNT_MIPSEARCH_TRADITIONAL}})
      ASSERT_EQ(VNTsetintparam(env, p, v), 0);
    // max sum p_j x_j, sum w_j x_j <= 18.5, x binary: a fractional root.
    drop();
    int st = 0;
    lp = VNTcreateprob(env, &st, "knap");
    ASSERT_EQ(st, 0);
    const double p[] = {12, 11, 9, 8, 7, 6, 5, 4, 3, 2}, w[] = {7, 6, 5, 5, 4, 4, 3, 3, 2, 2}, rhs = 18.5;
    const double lb[10] = {}, ub[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const int beg[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, ind[10] = {};
    ASSERT_EQ(VNTnewrows(env, lp, 1, &rhs, "L", nullptr, nullptr), 0);
    ASSERT_EQ(VNTaddcols(env, lp, 10, 10, p, beg, ind, w, lb, ub, nullptr), 0);
    ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
    ASSERT_EQ(VNTchgctype(env, lp, 10, beg, "BBBBBBBBBB"), 0);
    // A continuous column with a cost (fixed at 0) takes away the step of
    // the objective values, which would close the tree before a callback
    // call sees an incumbent.
    const double c = 0.5, zero = 0.0;
    const int none = 0;
    ASSERT_EQ(VNTaddcols(env, lp, 1, 0, &c, &none, nullptr, nullptr, &zero, &zero, nullptr), 0);
    CallbackSweep cut, branch;
    cut.prefix = "cutcallback";
    cut.queries = "getcallback";
    branch.queries = "getcallbackbranch";
    branch.prefix = "branchcallback";
    ASSERT_EQ(VNTsetusercutcallbackfunc(env, sweep_cut_cb, &cut), 0);
    ASSERT_EQ(VNTsetbranchcallbackfunc(env, sweep_branch_cb, &branch), 0);
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    VNTsetusercutcallbackfunc(env, nullptr, nullptr);
    VNTsetbranchcallbackfunc(env, nullptr, nullptr);
    std::set<std::string> expected;
    for (const Entry &e : api())
      if (e.invoke && judged(e) && callback_only(e)) expected.insert(e.name);
    std::set<std::string> done = cut.done;
    done.insert(branch.done.begin(), branch.done.end());
    EXPECT_EQ(done, expected);
    for (const CallbackSweep *s : {&cut, &branch}) {
      EXPECT_GT(s->judged, 0) << s->prefix;
      for (const std::string &f : s->faults) ADD_FAILURE() << f;
    }
  }
}

}  // namespace argsweep
