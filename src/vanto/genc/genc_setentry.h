// The frame of the set-variable entries: handle check of a problem that may
// be modified, the name converted to UTF-8, the problem's derived data
// invalidated, the body run, the thread cache released. The status is
// returned without being printed (the callers of these entries decide).
#pragma once

#include "base/env_apiframe.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "problem/prob_inval.h"

template <class F> int genc_set_entry(VNTCENVptr env, VNTLPptr lp, const char *name, F &&body) {
  api_frame f(env, api_frame::QUIET);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  return f.run([&] {
    const char *utf = nullptr;
    char *tofree = nullptr;
    if (name)
      if (int st = util_to_utf8(e, name, &utf, &tofree)) return st;
    prob_invalidate(e, lp, CHANGE_SPECIAL_CONSTRS);
    const int st = body(e, utf);
    mem_free(&tofree);
    return st;
  });
}
