// The check and propagation services of the MIP-start evaluation
// (mip/mip_start.h), installed while the library loads. A program linked
// against the static archive calls the installer itself, since the linker
// keeps only the objects it references.
#pragma once

void mippre_start_hooks_install();
