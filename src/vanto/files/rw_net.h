// Network files: the NET and DIMACS readers and writers and the network
// basis files (the VNTNET file entries).
#pragma once

struct vntenv;
struct vntnet;

// Reads a NET or DIMACS file into the network (emptied first). 0 or an
// error code (negative when already printed); the caller empties the network
// on failure and reports.
int rw_net_read(vntenv *env, vntnet *net, const char *filename);

// True when a NET file can carry the name: the NET reader reads it back as
// one name token of the same text (not a keyword, a number or a comment).
bool rw_net_name_readable(const char *name);
