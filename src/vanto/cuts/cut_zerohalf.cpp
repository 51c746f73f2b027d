#include "cuts/cut_separate.h"
int cut_sep_zerohalf(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  return cut_sep_none(c, cap, nzcap, added, addednz);
}
