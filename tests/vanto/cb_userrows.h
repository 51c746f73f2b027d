// Rows of the user's columns from a cut or lazy-constraint callback, in
// whatever space the callback answers in. With MIPCBREDLP 1 and a presolved
// problem the callback works in the presolved problem's columns: it does
// what a user does there, maps the node point back to the user's columns
// (VNTuncrushx) and crushes each row it adds (VNTcrushform, the offset moved
// to the right-hand side). Otherwise the answer space has the user's
// columns (or a worker's copy of them) and the rows go in as they are.
#pragma once
#include <vector>

#include "vanto/vanto.h"

class cb_userrows {
 public:
  // Reads the node point into x (the n columns of `user`, the problem the
  // search was started on; without it the answer space is taken for the
  // user's). 0 or the failing entry's status.
  int begin(VNTCENVptr env, void *cbdata, int wherefrom, VNTCLPptr user, int n, std::vector<double> &x) {
    env_ = env, cbdata_ = cbdata, wherefrom_ = wherefrom, user_ = user;
    int redlp = 0;
    if (int st = VNTgetintparam(env, VNT_PARAM_MIPCBREDLP, &redlp)) return st;
    VNTCLPptr red = nullptr, work = nullptr;
    if (redlp == 1 && user) {
      if (int st = VNTgetredlp(env, user, &red)) return st;
      if (red)
        if (int st = VNTgetcallbacklp(env, cbdata, wherefrom, &work)) return st;
    }
    crush_ = red != nullptr;
    const int nw = crush_ ? VNTgetnumcols(env, work) : n;
    x.assign(static_cast<size_t>(n), 0.0);
    w_.assign(static_cast<size_t>(nw), 0.0);
    ind_.resize(static_cast<size_t>(nw));
    val_.resize(static_cast<size_t>(nw));
    if (nw > 0)
      if (int st = VNTgetcallbacknodex(env, cbdata, wherefrom, crush_ ? w_.data() : x.data(), 0, nw - 1)) return st;
    return crush_ ? VNTuncrushx(env, user, x.data(), w_.data()) : 0;
  }
  // Adds the row (user's columns) by VNTcutcallbackadd; -1 when it crushes
  // to no entry (the presolve fixed its columns against a row the point
  // violates).
  int add(int len, const int *ind, const double *val, double rhs, char sense, int purgeable) {
    if (crush_) {
      double offset = 0;
      if (int st = VNTcrushform(env_, user_, len, ind, val, &len, &offset, ind_.data(), val_.data())) return st;
      if (len == 0) return -1;
      rhs -= offset;
      ind = ind_.data();
      val = val_.data();
      ++crushed;
    }
    return VNTcutcallbackadd(env_, cbdata_, wherefrom_, len, rhs, sense, ind, val, purgeable);
  }
  bool crushing() const { return crush_; }

  int crushed = 0;  // rows added through VNTcrushform

 private:
  VNTCENVptr env_ = nullptr;
  void *cbdata_ = nullptr;
  int wherefrom_ = 0;
  VNTCLPptr user_ = nullptr;
  bool crush_ = false;
  std::vector<double> w_, val_;
  std::vector<int> ind_;
};
