// The separators of the MIP search's cut rounds (cut_separate.h of cuts/
// describes a round and the interface of a separator).
#pragma once
#include <cstdint>

#include "cuts/cut_separate.h"

constexpr int CUT_NUM_SEPARATORS = 17;
extern const cutseparator k_cut_separators[CUT_NUM_SEPARATORS];

// One separation round with flag word `flags`. *rowbudget and *nzbudget are
// lowered by what the separators added. Returns 0, the workspace's error or
// the first separator error (the separators after it are not called).
// `calls`, when given, receives per table row how often it was called
// (CUT_NUM_SEPARATORS entries, added to).
int mip_separate_round(const cutroundargs &a, uint32_t flags, int32_t *rowbudget, int64_t *nzbudget,
                       int32_t *calls = nullptr);
