// The heuristics' part of the thread copies of the solver state.
#pragma once

// Installs the copy hooks of the solver state (once, with the heuristic
// hooks).
void heur_install_copy_hooks();
