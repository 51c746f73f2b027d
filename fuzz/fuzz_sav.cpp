// libFuzzer target of the SAV reader. Each input is
//   1. walked with the element layer from a memory stream: every element is
//      read with the reader its tag calls for (texts, composite items, name
//      lists and sets, typed values and arrays), application elements are
//      entered and left, until the first failure;
//   2. read as a SAV file into a problem through VNTreadcopyprob.
// Seeds: when VANTO_FUZZ_SAV_SEEDS names a directory, the initialisation
// writes SAV files of a few small problems there (fuzz/run.sh passes its
// corpus directory), among them files with a general and a diagonal Q and
// with named quadratic constraints.
// Oracle: no crash, no undefined behaviour, no leak, no allocation larger
// than the input allows; a failed item reader hands nothing out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/mem.h"
#include "base/util_nameset.h"
#include "fuzz_env.h"
#include "sav/sav_ber.h"
#include "sav/sav_codec.h"
#include "vanto/vanto.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

int read_entry(savcodec *c, int64_t, void *) {
  double x = 0;
  return sav_read_double(c, &x);
}

// Reads the elements of the innermost open element one by one.
int walk(savcodec *c, int depth) {
  for (int steps = 0; steps < 10000; ++steps) {
    int cls = 0;
    uint32_t tag = 0;
    int64_t end = c->depth > 0 ? c->stack[c->depth - 1].offset : -1;
    if (ber_peek_tag(c->reader, end, &cls, &tag)) return 1;
    if (cls == 0 && tag == 0) return 0;
    int st = 0;
    if (cls == BER_APPLICATION) {
      switch (tag) {
        case 24: {
          char *t = nullptr;
          st = sav_read_string(c, &t);
          if (st) check(!t);
          mem_free(&t);
          break;
        }
        case 8: {
          int32_t n = 0, *i = nullptr;
          double *v = nullptr;
          st = sav_read_sparse_vector(c, &n, &i, &v);
          if (st) check(n == 0 && !i && !v);
          mem_free(&i);
          mem_free(&v);
          break;
        }
        case 9: {
          int64_t n = 0;
          int32_t *r = nullptr, *k = nullptr;
          double *v = nullptr;
          st = sav_read_triplets(c, &n, &r, &k, &v);
          if (st) check(n == 0 && !r && !k && !v);
          mem_free(&r);
          mem_free(&k);
          mem_free(&v);
          break;
        }
        case 10: {
          int32_t n = 0, m = 0, *a = nullptr, *b = nullptr;
          st = sav_read_int_lists(c, &n, &a, &m, &b);
          if (st) check(n == 0 && m == 0 && !a && !b);
          mem_free(&a);
          mem_free(&b);
          break;
        }
        case 11: {
          int32_t m = 0, *i = nullptr;
          int64_t nz = 0, *b = nullptr;
          double *v = nullptr, *r = nullptr;
          char *s = nullptr;
          st = sav_read_row_block(c, &m, &nz, &b, &i, &v, &s, &r);
          if (st) check(!b && !i && !v && !s && !r);
          for (void *p : {(void *)b, (void *)i, (void *)v, (void *)s, (void *)r}) mem_free(&p);
          break;
        }
        case 19:
        case 22:
        case 23: {
          int32_t n = 0;
          char **names = nullptr, *block = nullptr;
          int64_t bytes = 0;
          st = util_names_read_list(c, &n, &names, &bytes, &block, int(tag));
          if (st) check(n == 0 && !names && !block);
          for (int32_t k = 0; !st && k < n; ++k) check(names[k] != nullptr);
          mem_free(&names);
          mem_free(&block);
          break;
        }
        case 20: {
          nameset *s = nullptr;
          st = util_names_read_sav(c, &s);
          if (st) check(!s);
          util_names_free(&s);
          break;
        }
        default:
          if (depth >= 8 || tag > 64) return 1;
          st = sav_read_begin_element(c, int(tag));
          if (!st) st = walk(c, depth + 1);
          if (!st) st = sav_read_end_element(c, int(tag));
      }
    } else if (cls == BER_UNIVERSAL) {
      switch (tag) {
        case BER_TAG_BOOLEAN: {
          int b = 0;
          st = sav_read_bool(c, &b);
          break;
        }
        case BER_TAG_INTEGER: {
          int64_t v = 0;
          st = sav_read_long(c, &v);
          break;
        }
        case BER_TAG_REAL: {
          double x = 0;
          st = sav_read_double(c, &x);
          break;
        }
        case BER_TAG_UTF8STRING: {
          char ch = 0;
          st = sav_read_char(c, &ch);
          break;
        }
        case BER_TAG_SEQUENCE:
          st = sav_read_sequence(c, 3, read_entry, nullptr);
          break;
        default:
          return 1;
      }
    } else {
      return 1;
    }
    if (st) return st;
  }
  return 1;
}

void write_seeds(const char *dir) {
  VNTENVptr env = fuzz_env();
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "seed");
  if (!lp) return;
  const char *cols[] = {"x", "y", "z"}, *rows[] = {"c1", "c2"};
  double obj[] = {1, -2, 0.5}, rhs[] = {4, 1}, val[] = {1, 1, 1, -1}, lb[] = {0, -1e20, 1}, ub[] = {10, 1e20, 3};
  double rng[] = {0, 2.5};
  int beg[] = {0, 2, 3}, cnt[] = {2, 1, 1}, ind[] = {0, 1, 0, 1};
  char sense[] = "LR";
  VNTcopylpwnames(env, lp, 3, 2, -1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, rng, const_cast<char **>(cols),
                  const_cast<char **>(rows));
  std::string base = std::string(dir) + "/seed";
  VNTsavwrite(env, lp, (base + "1.sav").c_str());
  const char *more[] = {"w"};
  double o = 1, l = 0, u = 5;
  VNTnewcols(env, lp, 1, &o, &l, &u, "I", const_cast<char **>(more));
  const int cstat[] = {1, 0, 0, 0}, rstat[] = {0, 1};
  VNTcopybase(env, lp, cstat, rstat);
  VNTsavwrite(env, lp, (base + "2.sav").c_str());
  // The QP-data section: a general Q (range column included), then a
  // diagonal Q with named quadratic constraints, then the constraints alone.
  const int qb[] = {0, 2, 3, 4}, qc[] = {2, 1, 1, 1}, qi[] = {0, 1, 0, 2, 3};
  const double qv[] = {2, 1, 1, 4, 0.5};
  VNTcopyquad(env, lp, qb, qc, qi, qv);
  VNTsavwrite(env, lp, (base + "4.sav").c_str());
  const double qd[] = {1, 0, 3, 2};
  VNTcopyqpsep(env, lp, qd);
  const int li[] = {0, 2}, ti[] = {0, 1, 1}, tj[] = {0, 1, 2};
  const double lv[] = {1, -1}, tv[] = {1, 2, -0.5};
  VNTaddqconstr(env, lp, 2, 3, 6, 'L', li, lv, ti, tj, tv, "qa");
  VNTaddqconstr(env, lp, 1, 1, -1, 'G', li, lv, ti, ti, tv, "qb");
  VNTsavwrite(env, lp, (base + "5.sav").c_str());
  VNTfreeprob(env, &lp);
  lp = VNTcreateprob(env, &st, "seedq");
  if (!lp) return;
  VNTcopylpwnames(env, lp, 3, 2, -1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, rng, const_cast<char **>(cols),
                  const_cast<char **>(rows));
  VNTaddqconstr(env, lp, 2, 3, 6, 'L', li, lv, ti, tj, tv, nullptr);
  VNTsavwrite(env, lp, (base + "6.sav").c_str());
  VNTfreeprob(env, &lp);
  // A MIP: column types, an SOS set, a priority order, MIP starts, an
  // indicator constraint, user cuts and lazy constraints.
  lp = VNTcreateprob(env, &st, "seedmip");
  if (!lp) return;
  VNTcopylpwnames(env, lp, 3, 2, -1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, rng, const_cast<char **>(cols),
                  const_cast<char **>(rows));
  VNTcopyctype(env, lp, "BIS");
  const int sb[] = {0}, si[] = {0, 1}, pr[] = {3, 1}, dr[] = {1, -1}, mb[] = {0, 2}, mi[] = {0, 1, 2};
  const int eff[] = {VNT_MIPSTART_CHECKFEAS, VNT_MIPSTART_REPAIR};
  const double sw[] = {1, 2}, mv[] = {1, 2, 1.5}, cr[] = {3};
  VNTaddsos(env, lp, 1, 2, "1", sb, si, sw, nullptr);
  VNTcopyorder(env, lp, 2, si, pr, dr);
  VNTaddmipstarts(env, lp, 2, 3, mb, mi, mv, eff, nullptr);
  VNTaddindconstr(env, lp, 0, 1, 2, 2, 'L', si, sw, "ind");
  VNTaddusercuts(env, lp, 1, 2, cr, "L", sb, si, sw, nullptr);
  VNTaddlazyconstraints(env, lp, 1, 2, cr, "G", sb, si, sw, nullptr);
  VNTsavwrite(env, lp, (base + "7.sav").c_str());
  VNTfreeprob(env, &lp);
  // Items no section of a model file holds yet.
  savcodec c{};
  if (sav_open_write(env, (base + "3.sav").c_str(), &c)) return;
  const int32_t idx[] = {0, 2};
  const double v[] = {1.5, -2};
  const int64_t rb[] = {0};
  sav_begin_element(&c, SAV_TAG_FILE);
  sav_write_header(&c);
  sav_write_sparse_vector(&c, 2, idx, v);
  sav_write_triplets(&c, 2, idx, idx, v);
  sav_write_row_block(&c, 1, 2, rb, idx, v, "G", v);
  int sst = 0;
  if (nameset *s = util_names_create(2, 16, 'R', 0, &sst)) {
    util_names_add(s, 2, rows, nullptr);
    util_names_write_sav(&c, s);
    util_names_free(&s);
  }
  sav_write_bool(&c, 1);
  sav_end_element(&c, SAV_TAG_FILE);
  sav_close_write(&c);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (const char *dir = std::getenv("VANTO_FUZZ_SAV_SEEDS")) write_seeds(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VNTENVptr env = fuzz_env();
  if (!env || size == 0) return 0;
  savcodec c{};
  c.env = env;
  c.reader = ber_reader_open_memory(data, int64_t(size));
  if (c.reader) {
    walk(&c, 0);
    ber_reader_close(c.reader);
  }
  std::string path = fuzz_scratch(".sav");
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  static VNTLPptr lp = [env] {
    int st = 0;
    return VNTcreateprob(env, &st, "fuzz");
  }();
  if (lp) VNTreadcopyprob(env, lp, path.c_str(), "SAV");
  std::remove(path.c_str());
  return 0;
}
