// The heuristics' part of the thread copies of the solver state.
#pragma once

struct mipheurops;

// The functions of the heuristics' records in a solver state
// (mipstate::heurops): their release and their steps in thread copies.
extern const mipheurops heur_state_ops;
