# Rows of the test build of the module (py1013_vanto124_peer): wrappers of the
# C entries of probe.c, one per argument conversion of the wrapper frame.
EXTRA_INCLUDE = "probe.h"

WRAPPERS = [
    ("probe_text", "probe_text", "OO:probe_text",
     [("cstring", "1", "char const *"), ("out_fixed_string 64", "2", "char *")], "status", "release"),
    ("probe_chars", "probe_text", "OO:probe_chars",
     [("string", "1", "char const *"), ("out_fixed_string 64", "2", "char *")], "status", "hold"),
    ("probe_names", "probe_names", "OO:probe_names",
     [("string_list", "1", "char **"), ("out_fixed_string 256", "2", "char *")], "status", "release"),
    ("probe_long", "probe_long", "O:probe_long", [("long", "1", "long long")], "count64", "release"),
    ("probe_size", "probe_size", "OO:probe_size",
     [("size", "1", "size_t"), ("handle _p_long_long", "2", "long long *")], "status", "release"),
    ("probe_double", "probe_double", "OO:probe_double",
     [("double", "1", "double"), ("handle _p_double", "2", "double *")], "status", "release"),
    ("probe_ints", "probe_ints", "OO:probe_ints",
     [("address i n=2", "1", "int const *"), ("int", "2", "int")], "status", "release"),
    ("probe_doubles", "probe_doubles", "OOO:probe_doubles",
     [("address d n=2", "1", "double const *"), ("int", "2", "int"), ("handle _p_double", "3", "double *")],
     "status", "release"),
    ("probe_chars_counted", "probe_text_n", "OOO:probe_chars_counted",
     [("string n=3", "1", "char const *"), ("out_fixed_string 64", "2", "char *"), ("int", "3", "int")],
     "status", "release"),
    ("probe_names_counted", "probe_names_n", "OOO:probe_names_counted",
     [("string_list n=3", "1", "char **"), ("out_fixed_string 256", "2", "char *"), ("int", "3", "int")],
     "status", "release"),
    ("probe_object", "probe_object", "O:probe_object", [("object", "1", "void *")], "handle _p_void", "release"),
    ("probe_none", "probe_none", ":probe_none", [], "none", "release"),
]
