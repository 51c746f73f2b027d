# Declaration table of the Python module.
#
# One table declares what the module offers; gen_wrappers.py writes the
# module's wrapper source (autosrc/) from it at build time, and the Python
# tests read it to check the built module against it. Every later wrapper is
# one row of WRAPPERS.
#
# The file is plain data, readable by Python 2.7 and 3.

# ---------------------------------------------------------------------------
# The method table, in order. Names without a row below (in CLASSES, NATIVE or
# WRAPPERS) are skipped until their row is added; a row whose name is not
# listed here is an error of the generator.
METHOD_ORDER = """
SWIG_PyInstanceMethod_New
lpcallbackfuncwrap
netcallbackfuncwrap
tuningcallbackfuncwrap
infocallbackfuncwrap
mipcallbackfuncwrap
branchcallbackfuncwrap
branchnosolncallbackfuncwrap
lazyconcallbackfuncwrap
usercutcallbackfuncwrap
nodecallbackfuncwrap
heuristiccallbackfuncwrap
incumbentcallbackfuncwrap
solvecallbackfuncwrap
deletenodecallbackfuncwrap
setpydel
messagewrap
VNTEsetterminatefunc
setpyterminate
pyterminatefunc
unset_py_terminator
set_py_terminator
sigint_swap
set_status_checker
py_sigint_handler
intArraytoList
doubleArraytoList
safe_GetAttr
fast_getcallbackinfo
processbasiccallback
processbranchcallback
cb_geterrorstring
cb_getcolindex
cb_getrowindex
cb_getqconstrindex
cb_getsosindex
cb_getnumcols
cb_getnumrows
cb_getnumqconstrs
cb_getnumsos
cb_gettime
cb_getstat
cb_solninfo
cb_primopt
cb_dualopt
cb_hybbaropt
cb_hybnetopt
cb_copystart
cb_chgbds
cb_slackfromx
cb_qconstrslackfromx
cb_crushx
cb_crushpi
cb_getobj
cb_getprestat_c
init_callback_lock
finit_callback_lock
cb_struct_env_set
cb_struct_env_get
cb_struct_cbdata_set
cb_struct_cbdata_get
cb_struct_wherefrom_set
cb_struct_wherefrom_get
new_cb_struct
delete_cb_struct
cb_struct_swigregister
get_wherefrom
convert_to_vntsize
pack_env_lp_ptr
Pylolmat_to_CHBmat
free_CHBmat
int_list_to_C_array
double_list_to_C_array
free_int_C_array
free_double_C_array
new_intPtr
delete_intPtr
intPtr_assign
intPtr_value
intPtr_cast
intPtr_frompointer
intPtr_swigregister
new_vntlongPtr
delete_vntlongPtr
vntlongPtr_assign
vntlongPtr_value
vntlongPtr_cast
vntlongPtr_frompointer
vntlongPtr_swigregister
new_doublePtr
delete_doublePtr
doublePtr_assign
doublePtr_value
doublePtr_cast
doublePtr_frompointer
doublePtr_swigregister
new_VNTLPptrPtr
delete_VNTLPptrPtr
VNTLPptrPtr_assign
VNTLPptrPtr_value
VNTLPptrPtr_cast
VNTLPptrPtr_frompointer
VNTLPptrPtr_swigregister
new_VNTENVptrPtr
delete_VNTENVptrPtr
VNTENVptrPtr_assign
VNTENVptrPtr_value
VNTENVptrPtr_cast
VNTENVptrPtr_frompointer
VNTENVptrPtr_swigregister
new_VNTCHANNELptrPtr
delete_VNTCHANNELptrPtr
VNTCHANNELptrPtr_assign
VNTCHANNELptrPtr_value
VNTCHANNELptrPtr_cast
VNTCHANNELptrPtr_frompointer
VNTCHANNELptrPtr_swigregister
new_intArray
delete_intArray
intArray___getitem__
intArray___setitem__
intArray_cast
intArray_frompointer
intArray_swigregister
new_doubleArray
delete_doubleArray
doubleArray___getitem__
doubleArray___setitem__
doubleArray_cast
doubleArray_frompointer
doubleArray_swigregister
VNTXcreateprob
VNTXcloneprob
VNTXcopylpwnames
VNTXcopyobjname
VNTXcopybase
VNTXcleanup
VNTXcopystart
VNTXfreeprob
VNTXcopynettolp
VNTNETextract
VNTXlpopt
VNTXprimopt
VNTXdualopt
VNTXhybnetopt
VNTXsiftopt
VNTXpivot
VNTXsolution
VNTXsolninfo
VNTXgetstat
VNTXgetstatstring
VNTXgetmethod
VNTXgetobjval
VNTXgetx
VNTXgetax
VNTXgetpi
VNTXgetslack
VNTXgetrowinfeas
VNTXgetcolinfeas
VNTXgetdj
VNTXgetgrad
VNTXgetijdiv
VNTXgetbase
VNTXgetitcnt
VNTXgetphase1cnt
VNTXgetsiftitcnt
VNTXgetsiftphase1cnt
VNTXgetbaritcnt
VNTXgetcrossppushcnt
VNTXgetcrosspexchcnt
VNTXgetcrossdpushcnt
VNTXgetcrossdexchcnt
VNTXgetpsbcnt
VNTXgetdsbcnt
VNTXgetdblquality
VNTXgetsolnpooldblquality
VNTXgetintquality
VNTXgetsolnpoolintquality
VNTXrhssa
VNTXboundsa
VNTXobjsa
VNTXrefineconflict
VNTXgetconflict
VNTXrefineconflictext
VNTXgetconflictext
VNTXclpwrite
VNTXfeasopt
VNTXfeasoptext
VNTXnewrows
VNTXaddrows
VNTXnewcols
VNTXaddcols
VNTXdelrows
VNTXdelsetrows
VNTXdelcols
VNTXdelsetcols
VNTXchgrowname
VNTXchgcolname
VNTXdelnames
VNTXchgprobname
VNTXchgcoef
VNTXchgcoeflist
VNTXchgbds
VNTXchgobj
VNTXchgrhs
VNTXchgrngval
VNTXchgsense
VNTXchgobjsen
VNTXchgprobtype
VNTXchgprobtypesolnpool
VNTXcompletelp
VNTXpreaddrows
VNTXprechgobj
VNTXgetnumcols
VNTXgetnumrows
VNTXgetnumnz
VNTXgetobjsen
VNTXgetobj
VNTXgetrhs
VNTXgetsense
VNTXgetcols
VNTXgetrows
VNTXgetlb
VNTXgetub
VNTXgetrngval
VNTXgetprobname
VNTXgetobjname
VNTXgetcolname
VNTXgetrowname
VNTXgetcoef
VNTXgetrowindex
VNTXgetcolindex
VNTXgetprobtype
VNTXreadcopyprob
VNTXreadcopybase
VNTXreadcopysol
VNTXwriteprob
VNTXmbasewrite
VNTXsolwrite
VNTXsolwritesolnpool
VNTXsolwritesolnpoolall
VNTXembwrite
VNTXdperwrite
VNTXpperwrite
VNTXpreslvwrite
VNTXdualwrite
VNTXsetintparam
VNTXsetlongparam
VNTXsetdblparam
VNTXsetstrparam
VNTXgetintparam
VNTXgetlongparam
VNTXgetdblparam
VNTXgetstrparam
VNTXinfointparam
VNTXinfolongparam
VNTXinfodblparam
VNTXinfostrparam
VNTXgetparamname
VNTXgetparamnum
VNTXgetparamtype
VNTXreadcopyparam
VNTXwriteparam
VNTXgetchgparam
VNTXtuneparam
VNTXtuneparamprobset
VNTXversion
VNTXopenVANTO
VNTXcloseVANTO
VNTXgetchannels
VNTXaddfuncdest
VNTXdelfuncdest
VNTXgeterrorstring
VNTXsetlpcallbackfunc
VNTXsetnetcallbackfunc
VNTXsettuningcallbackfunc
VNTXgetcallbackinfo
VNTXsetterminate
VNTXgetbhead
VNTXbinvcol
VNTXbinvrow
VNTXbinvacol
VNTXbinvarow
VNTXftran
VNTXbtran
VNTXgetijrow
VNTXgetray
VNTXdualfarkas
VNTXgetobjoffset
VNTXmdleave
VNTXstrongbranch
VNTXpivotin
VNTXpivotout
VNTXtightenbds
VNTXgetbasednorms
VNTXcopybasednorms
VNTXgetdnorms
VNTXcopydnorms
VNTXkilldnorms
VNTXgetpnorms
VNTXcopypnorms
VNTXkillpnorms
VNTXpresolve
VNTXbasicpresolve
VNTXfreepresolve
VNTXgetredlp
VNTXgetprestat
VNTXcopyprotected
VNTXgetprotected
VNTXcrushx
VNTXuncrushx
VNTXcrushpi
VNTXuncrushpi
VNTXqpuncrushpi
VNTXcrushform
VNTXuncrushform
VNTXslackfromx
VNTXdjfrompi
VNTXqpdjfrompi
VNTXgettime
VNTXhybbaropt
VNTXbaropt
VNTXcopyorder
VNTXcopysos
VNTXchgmipstarts
VNTXaddmipstarts
VNTXdelmipstarts
VNTXdelsetmipstarts
VNTXrefinemipstartconflictext
VNTXmipopt
VNTXgetmipitcnt
VNTXgetbestobjval
VNTXgetmiprelgap
VNTXgetcutoff
VNTXgetnodecnt
VNTXgetnodeleftcnt
VNTXgetnodeint
VNTXgetnumcuts
VNTXgetnummipstarts
VNTXgetmipstarts
VNTXgetmipstartname
VNTXgetmipstartindex
VNTXgetsubstat
VNTXgetsubmethod
VNTXchgctype
VNTXaddsos
VNTXdelsetsos
VNTXgetctype
VNTXgetnumsos
VNTXgetsos
VNTXgetsosname
VNTXgetsosindex
VNTXgetsosinfeas
VNTXgetnumindconstrs
VNTXgetindconstr
VNTXgetindconstrindex
VNTXgetindconstrname
VNTXgetindconstrslack
VNTXindconstrslackfromx
VNTXgetindconstrinfeas
VNTXdelindconstrs
VNTXgetnumint
VNTXgetnumbin
VNTXgetnumsemicont
VNTXgetnumsemiint
VNTXgetorder
VNTXpopulate
VNTXgetsolnpoolnumfilters
VNTXaddsolnpooldivfilter
VNTXaddsolnpoolrngfilter
VNTXgetsolnpoolfiltertype
VNTXgetsolnpooldivfilter
VNTXgetsolnpoolfilter
VNTXgetsolnpoolrngfilter
VNTXgetsolnpoolfiltername
VNTXgetsolnpoolfilterindex
VNTXdelsolnpoolfilters
VNTXdelsetsolnpoolfilters
VNTXgetsolnpoolnumsolns
VNTXgetsolnpoolnumreplaced
VNTXgetsolnpoolmeanobjval
VNTXgetsolnpoolobjval
VNTXgetsolnpoolx
VNTXgetsolnpoolslack
VNTXgetsolnpoolqconstrslack
VNTXgetsolnpoolsolnname
VNTXgetsolnpoolsolnindex
VNTXdelsolnpoolsolns
VNTXdelsetsolnpoolsolns
VNTXreadcopyorder
VNTXreadcopysolnpoolfilters
VNTXreadcopymipstarts
VNTXordwrite
VNTXwritemipstarts
VNTXfltwrite
VNTXsetinfocallbackfunc
VNTXsetmipcallbackfunc
VNTXsetbranchcallbackfunc
VNTXsetbranchnosolncallbackfunc
VNTXsetlazyconstraintcallbackfunc
VNTXsetusercutcallbackfunc
VNTXsetnodecallbackfunc
VNTXsetheuristiccallbackfunc
VNTXsetincumbentcallbackfunc
VNTXsetsolvecallbackfunc
delpydel
VNTXgetcallbacknodelp
VNTXgetcallbacknodeinfo
VNTXgetcallbackseqinfo
VNTXgetcallbacksosinfo
VNTXgetcallbackindicatorinfo
VNTXcutcallbackadd
VNTXcutcallbackaddlocal
VNTXbranchcallbackbranchgeneral
VNTXgetcallbacknodex
VNTXgetcallbacknodeobjval
VNTXgetcallbackctype
VNTXgetcallbackorder
VNTXgetcallbackpseudocosts
VNTXgetcallbackincumbent
VNTXgetcallbacknodeintfeas
VNTXgetcallbackgloballb
VNTXgetcallbackglobalub
VNTXgetcallbacknodelb
VNTXgetcallbacknodeub
VNTXgetcallbacklp
VNTXgetcallbacknodestat
VNTXgetcallbackbranchconstraints
VNTXaddusercuts
VNTXaddlazyconstraints
VNTXfreeusercuts
VNTXfreelazyconstraints
VNTXaddindconstr
VNTXcopyquad
VNTXcopyqpsep
VNTXchgqpcoef
VNTXgetnumqpnz
VNTXgetnumquad
VNTXgetqpcoef
VNTXgetquad
VNTXqpindefcertificate
VNTXqpopt
VNTXaddqconstr
VNTXdelqconstrs
VNTXgetnumqconstrs
VNTXgetqconstrindex
VNTXgetqconstr
VNTXgetqconstrname
VNTXgetqconstrslack
VNTXqconstrslackfromx
VNTXgetqconstrinfeas
VNTXgetxqxax
VNTEgetnumlazyconstraints
VNTEgetnumusercuts
VNTPgetusercutname
VNTPgetlazyconstraintname
VNTEgetnumgconstrs
VNTEgetprobstats
VNTEgethist
VNTEgetqualitymetrics
""".split()

# ---------------------------------------------------------------------------
# Type records: name, C spellings joined by "|" (the last one is shown), the
# other types whose pointer objects this type accepts. The generator sorts the
# records by name (byte order) so that other modules can binary-search them.
TYPES = [
    ('_p_vntenv', 'VNTCENVptr|struct vntenv *|VNTENVptr', ()),
    ('_p_vntlp', 'VNTCLPptr|VNTLPptr|struct vntlp *', ()),
    ('_p_vntnet', 'VNTNETptr|VNTCNETptr|struct vntnet *', ()),
    ('_p_vntchannel', 'struct vntchannel *|VNTCHANNELptr', ()),
    ('_p_p_vntenv', 'struct vntenv **|VNTENVptr *', ()),
    ('_p_p_vntlp', 'VNTLPptr *|VNTCLPptr *|struct vntlp **', ()),
    ('_p_p_vntchannel', 'VNTCHANNELptr *|struct vntchannel **', ()),
    ('_p_int', 'int *', ('_p_intPtr', '_p_intArray')),
    ('_p_double', 'double *', ('_p_doublePtr', '_p_doubleArray')),
    ('_p_long_long', 'VNTLONG *|long long *', ('_p_vntlongPtr',)),
    ('_p_VNTDIM', 'VNTDIM *', ()),
    ('_p_VNTCNT', 'VNTCNT *', ()),
    ('_p_VNTSIZE', 'VNTSIZE *', ()),
    ('_p_char', 'char *', ()),
    ('_p_p_char', 'char **', ()),
    ('_p_void', 'void *', ()),
    ('_p_PyObject', 'PyObject *', ()),
    ('_p_p_PyObject', 'PyObject **', ()),
    ('_p_intPtr', 'intPtr *', ()),
    ('_p_vntlongPtr', 'vntlongPtr *', ()),
    ('_p_doublePtr', 'doublePtr *', ()),
    ('_p_VNTLPptrPtr', 'VNTLPptrPtr *', ()),
    ('_p_VNTENVptrPtr', 'VNTENVptrPtr *', ()),
    ('_p_VNTCHANNELptrPtr', 'VNTCHANNELptrPtr *', ()),
    ('_p_intArray', 'struct intArray *|intArray *', ()),
    ('_p_doubleArray', 'struct doubleArray *|doubleArray *', ()),
    ('_p_cb_struct', 'CB_STRUCT *|struct cb_struct *|cb_struct *', ()),
    ('_p_f_p_q_const__struct_vntenv_int_p_void_VNTCNT_p_void__void', 'VNTX_CALLBACK_DELETENODE *|void (*)(struct vntenv const *,int,void *,VNTCNT,void *)', ()),
    ('_p_f_p_void_long_long_p_char__p_char', 'char *(*)(void *,long long,char *)|VNTNAMEFUNCTION *', ()),
    ('_p_f_p_void_p_q_const__char__void', 'void (*)(void *,char const *)', ()),
]

# Base types with two companions each, named by appending "Ptr" and "Array";
# a companion has no C spelling and accepts nothing, the base accepts both.
COMPANION_BASES = [
    ('_p_f_p_q_const__struct_vntenv__int',
     'int (*)(struct vntenv const *)|int (*)(VNTCENVptr)'),
    ('_p_f_p_q_const__struct_vntenv_int_p_void__int',
     'VNTX_CALLBACK_PROF *|int (*)(struct vntenv const *,int,void *)'),
    ('_p_f_p_q_const__struct_vntenv_p_void_int_p_void__int',
     'VNTX_CALLBACK *|int (*)(struct vntenv const *,void *,int,void *)|int (*)(VNTCENVptr,void *,int,void *)'),
    ('_p_f_p_q_const__struct_vntenv_p_void_int_p_void_double_p_double_p_int_p_int__int',
     'int (*)(struct vntenv const *,void *,int,void *,double,double *,int *,int *)|int (*)(VNTCENVptr,void *,int,void *,double,double *,int *,int *)|VNTX_CALLBACK_INCUMBENT *'),
    ('_p_f_p_q_const__struct_vntenv_p_void_int_p_void_int_VNTDIM_int_VNTDIM_p_q_const__double_p_q_const__VNTDIM_p_q_const__VNTDIM_p_q_const__char_p_q_const__int_p_int__int',
     'int (*)(VNTCENVptr,void *,int,void *,int,VNTDIM,int,VNTDIM,double const *,VNTDIM const *,VNTDIM const *,char const *,int const *,int *)|VNTX_CALLBACK_BRANCH *|int (*)(struct vntenv const *,void *,int,void *,int,VNTDIM,int,VNTDIM,double const *,VNTDIM const *,VNTDIM const *,char const *,int const *,int *)'),
    ('_p_f_p_q_const__struct_vntenv_p_void_int_p_void_p_VNTCNT_p_int__int',
     'VNTX_CALLBACK_NODE *|int (*)(VNTCENVptr,void *,int,void *,VNTCNT *,int *)|int (*)(struct vntenv const *,void *,int,void *,VNTCNT *,int *)'),
    ('_p_f_p_q_const__struct_vntenv_p_void_int_p_void_p_double_p_double_p_int_p_int__int',
     'int (*)(struct vntenv const *,void *,int,void *,double *,double *,int *,int *)|int (*)(VNTCENVptr,void *,int,void *,double *,double *,int *,int *)|VNTX_CALLBACK_HEURISTIC *'),
    ('_p_f_p_q_const__struct_vntenv_p_void_int_p_void_p_int__int',
     'VNTX_CALLBACK_SOLVE *|int (*)(VNTCENVptr,void *,int,void *,int *)|int (*)(struct vntenv const *,void *,int,void *,int *)'),
    ('_p_a_1__int__sizeof_VNTSHORT__2__int',
     'VNTSHORT_TEST1 *|int (*)[1+(int) sizeof(VNTSHORT)-2]'),
    ('_p_a_1_2__int__sizeof_VNTSHORT___int',
     'int (*)[1+2-(int) sizeof(VNTSHORT)]|VNTSHORT_TEST2 *'),
    ('_p_a_1__int__sizeof_VNTINT__4__int',
     'VNTINT_TEST1 *|int (*)[1+(int) sizeof(VNTINT)-4]'),
    ('_p_a_1_4__int__sizeof_VNTINT___int',
     'int (*)[1+4-(int) sizeof(VNTINT)]|VNTINT_TEST2 *'),
    ('_p_a_1__int__sizeof_VNTLONG__8__int',
     'VNTLONG_TEST1 *|int (*)[1+(int) sizeof(VNTLONG)-8]'),
    ('_p_a_1_8__int__sizeof_VNTLONG___int',
     'VNTLONG_TEST2 *|int (*)[1+8-(int) sizeof(VNTLONG)]'),
]

# ---------------------------------------------------------------------------
# Pointer and array classes. Each gets the functions new_C, delete_C,
# C_assign/C_value (pointer classes) or C___getitem__/C___setitem__ (array
# classes), C_cast, C_frompointer and C_swigregister.
#   class, "ptr" or "array", element kind (int, long, double, handle),
#   element C type (messages), handle type held (handle classes),
#   type of cast results, frompointer: (label, C type in its message,
#   accepted types).
# The frompointer of the environment and channel holders accepts only
# holder types: a handle written into another block would overrun it.
CLASSES = [
    ("intPtr", "ptr", "int", "int", None, "_p_int", ("1", "int *", ("_p_int",))),
    ("vntlongPtr", "ptr", "long", "long long", None, "_p_long_long",
     ("1", "long long *", ("_p_long_long",))),
    ("doublePtr", "ptr", "double", "double", None, "_p_double", ("1", "double *", ("_p_double",))),
    ("VNTLPptrPtr", "ptr", "handle", "VNTLPptr", "_p_vntlp", "_p_p_vntlp",
     ("1", "VNTLPptr *", ("_p_p_vntlp",))),
    ("VNTENVptrPtr", "ptr", "handle", "VNTENVptr", "_p_vntenv", "_p_p_vntenv",
     ("result_p", "void *", ("_p_p_vntenv", "_p_VNTENVptrPtr"))),
    ("VNTCHANNELptrPtr", "ptr", "handle", "VNTCHANNELptr", "_p_vntchannel", "_p_p_vntchannel",
     ("result_p", "void *", ("_p_p_vntchannel", "_p_VNTCHANNELptrPtr"))),
    ("intArray", "array", "int", "int", None, "_p_int", ("1", "int *", ("_p_int",))),
    ("doubleArray", "array", "double", "double", None, "_p_double", ("1", "double *", ("_p_double",))),
]

# ---------------------------------------------------------------------------
# Hand-written functions of the method table: Python name, C function,
# calling convention ("O": one object, "VARARGS": an argument tuple).
NATIVE = [
    ("SWIG_PyInstanceMethod_New", "SWIG_PyInstanceMethod_New", "O"),
    ("convert_to_vntsize", "py_fn_convert_to_vntsize", "VARARGS"),
    ("pack_env_lp_ptr", "py_fn_pack_env_lp_ptr", "VARARGS"),
    ("Pylolmat_to_CHBmat", "py_fn_Pylolmat_to_CHBmat", "VARARGS"),
    ("free_CHBmat", "py_fn_free_CHBmat", "VARARGS"),
    ("int_list_to_C_array", "py_fn_int_list_to_C_array", "VARARGS"),
    ("double_list_to_C_array", "py_fn_double_list_to_C_array", "VARARGS"),
    ("free_int_C_array", "py_fn_free_int_C_array", "VARARGS"),
    ("free_double_C_array", "py_fn_free_double_C_array", "VARARGS"),
    # Bridges of messages, stop requests, interrupts and callbacks.
    ("lpcallbackfuncwrap", "py_fn_lpcallbackfuncwrap", "VARARGS"),
    ("netcallbackfuncwrap", "py_fn_netcallbackfuncwrap", "VARARGS"),
    ("tuningcallbackfuncwrap", "py_fn_tuningcallbackfuncwrap", "VARARGS"),
    ("infocallbackfuncwrap", "py_fn_infocallbackfuncwrap", "VARARGS"),
    ("mipcallbackfuncwrap", "py_fn_mipcallbackfuncwrap", "VARARGS"),
    ("lazyconcallbackfuncwrap", "py_fn_lazyconcallbackfuncwrap", "VARARGS"),
    ("usercutcallbackfuncwrap", "py_fn_usercutcallbackfuncwrap", "VARARGS"),
    ("solvecallbackfuncwrap", "py_fn_solvecallbackfuncwrap", "VARARGS"),
    # The delete-node hook that releases the Python objects the branch
    # callbacks attach to nodes (pybridge.c, not library entries).
    ("setpydel", "py_fn_setpydel", "VARARGS"),
    ("delpydel", "py_fn_delpydel", "VARARGS"),
    ("messagewrap", "py_fn_messagewrap", "VARARGS"),
    ("VNTEsetterminatefunc", "py_fn_VNTEsetterminatefunc", "VARARGS"),
    ("setpyterminate", "py_fn_setpyterminate", "VARARGS"),
    ("pyterminatefunc", "py_fn_pyterminatefunc", "VARARGS"),
    ("unset_py_terminator", "py_fn_unset_py_terminator", "VARARGS"),
    ("set_py_terminator", "py_fn_set_py_terminator", "VARARGS"),
    ("sigint_swap", "py_fn_sigint_swap", "VARARGS"),
    ("set_status_checker", "py_fn_set_status_checker", "VARARGS"),
    ("py_sigint_handler", "py_fn_py_sigint_handler", "VARARGS"),
    ("intArraytoList", "py_fn_intArraytoList", "VARARGS"),
    ("doubleArraytoList", "py_fn_doubleArraytoList", "VARARGS"),
    ("safe_GetAttr", "py_fn_safe_GetAttr", "VARARGS"),
    ("fast_getcallbackinfo", "py_fn_fast_getcallbackinfo", "VARARGS"),
    ("cb_geterrorstring", "py_fn_cb_geterrorstring", "VARARGS"),
    ("init_callback_lock", "py_fn_init_callback_lock", "VARARGS"),
    ("finit_callback_lock", "py_fn_finit_callback_lock", "VARARGS"),
    ("get_wherefrom", "py_fn_get_wherefrom", "VARARGS"),
    ("cb_getcolindex", "py_fn_cb_getcolindex", "VARARGS"),
    ("cb_getrowindex", "py_fn_cb_getrowindex", "VARARGS"),
    ("cb_getnumcols", "py_fn_cb_getnumcols", "VARARGS"),
    ("cb_getnumrows", "py_fn_cb_getnumrows", "VARARGS"),
    ("cb_gettime", "py_fn_cb_gettime", "VARARGS"),
    ("cb_getobj", "py_fn_cb_getobj", "VARARGS"),
    ("cb_slackfromx", "py_fn_cb_slackfromx", "VARARGS"),
    ("cb_crushx", "py_fn_cb_crushx", "VARARGS"),
    ("cb_crushpi", "py_fn_cb_crushpi", "VARARGS"),
    ("cb_getprestat_c", "py_fn_cb_getprestat_c", "VARARGS"),
    ("new_cb_struct", "py_fn_new_cb_struct", "VARARGS"),
    ("delete_cb_struct", "py_fn_delete_cb_struct", "VARARGS"),
    ("cb_struct_env_set", "py_fn_cb_struct_env_set", "VARARGS"),
    ("cb_struct_env_get", "py_fn_cb_struct_env_get", "VARARGS"),
    ("cb_struct_cbdata_set", "py_fn_cb_struct_cbdata_set", "VARARGS"),
    ("cb_struct_cbdata_get", "py_fn_cb_struct_cbdata_get", "VARARGS"),
    ("cb_struct_wherefrom_set", "py_fn_cb_struct_wherefrom_set", "VARARGS"),
    ("cb_struct_wherefrom_get", "py_fn_cb_struct_wherefrom_get", "VARARGS"),
    ("cb_struct_swigregister", "py_fn_cb_struct_swigregister", "VARARGS"),
    ("branchcallbackfuncwrap", "py_fn_branchcallbackfuncwrap", "VARARGS"),
    ("branchnosolncallbackfuncwrap", "py_fn_branchnosolncallbackfuncwrap", "VARARGS"),
    ("nodecallbackfuncwrap", "py_fn_nodecallbackfuncwrap", "VARARGS"),
    ("heuristiccallbackfuncwrap", "py_fn_heuristiccallbackfuncwrap", "VARARGS"),
    ("incumbentcallbackfuncwrap", "py_fn_incumbentcallbackfuncwrap", "VARARGS"),
    ("deletenodecallbackfuncwrap", "py_fn_deletenodecallbackfuncwrap", "VARARGS"),
    ("processbasiccallback", "py_fn_processbasiccallback", "VARARGS"),
    ("processbranchcallback", "py_fn_processbranchcallback", "VARARGS"),
    ("cb_getqconstrindex", "py_fn_cb_getqconstrindex", "VARARGS"),
    ("cb_getsosindex", "py_fn_cb_getsosindex", "VARARGS"),
    ("cb_getnumqconstrs", "py_fn_cb_getnumqconstrs", "VARARGS"),
    ("cb_getnumsos", "py_fn_cb_getnumsos", "VARARGS"),
    ("cb_qconstrslackfromx", "py_fn_cb_qconstrslackfromx", "VARARGS"),
    ("cb_getstat", "py_fn_cb_getstat", "VARARGS"),
    ("cb_solninfo", "py_fn_cb_solninfo", "VARARGS"),
    ("cb_primopt", "py_fn_cb_primopt", "VARARGS"),
    ("cb_dualopt", "py_fn_cb_dualopt", "VARARGS"),
    ("cb_hybbaropt", "py_fn_cb_hybbaropt", "VARARGS"),
    ("cb_hybnetopt", "py_fn_cb_hybnetopt", "VARARGS"),
    ("cb_copystart", "py_fn_cb_copystart", "VARARGS"),
    ("cb_chgbds", "py_fn_cb_chgbds", "VARARGS"),
]

# ---------------------------------------------------------------------------
# Wrappers. Each row: Python name, C entry, parse format, arguments, result,
# interpreter lock during the call ("release" or "hold").
#
# An argument is (conversion, message label, C type in the message):
#   "handle T"        pointer object of type T (or one T accepts), or None
#   "slot T1 T2 ..."  a holder of one of the types T1, T2, ... or None; the
#                     library writes a handle into it, so nothing else passes
#   "int", "long", "size", "double"
#   "cstring"         text, a "_p_char" pointer object, or None
#   "string"          text; "" passes a null pointer
#   "char"            one character: the first byte of a text ("" gives 0),
#                     passed as int
#   "string_list"     list of text; [] passes a null pointer
#   "byte_list n=K"   list of at least m integers, m the value of the earlier
#                     int argument K: an array of m bytes, byte k the low 8
#                     bits of item k; a shorter list is refused (IndexError)
#   "chars_out"       characters the library writes: a writable buffer of
#                     bytes (a bytearray) or None; immutable text is refused,
#                     so no interpreter string is written into ("n=..."
#                     checks its length against the characters written)
#   "char_out"        one character the library writes: a bytearray of at
#                     least one byte, or None
#   "object"          any Python object, passed as its own address
#   "address i|d"     an int or double block of int_list_to_C_array or
#                     double_list_to_C_array, or 0
#   "out_fixed_string B"  output list receiving the text of a B-byte buffer
#   "out_string"      [bufspace] or []: (buffer, bufspace, surplus); receives
#                     the text, or the space needed when bufspace is 0
#   "out_char_range"  [begin, end]: (buffer, begin, end); receives the
#                     characters of begin..end
#   "out_string_list" [storespace, begin, end]: (names, store, storespace,
#                     surplus, begin, end); receives the names, or the store
#                     size needed when storespace is 0
#   "out_sparse"      [matspace, begin, end]: (count, beg, ind, val,
#                     matspace, surplus, begin, end); receives [beg, ind, val]
#                     or the space needed when matspace is 0
#
# The descriptions of the MIP, pool, callback and quadratic wrappers name the
# same conversions differently; their rows use the names above:
#   arg_handle -> handle        arg_pointer -> handle (slot for result_p)
#   arg_int -> int              arg_double -> double
#   arg_string -> cstring       arg_chars -> string
#   arg_char -> char (one character of a str, 0 for an empty one)
#   arg_string_list -> string_list
#   arg_byte_list -> byte_list n=K (K the count argument)
#   arg_char_out -> char_out    arg_string as a char * output -> chars_out
#   out_name -> out_string      out_names -> out_string_list
#   ret_status -> status        ret_count -> count64
#   out_qconstr -> out_qconstr: [linspace, quadspace] for (linind, linval,
#                     linspace, linsurplus, quadrow, quadcol, quadval,
#                     quadspace, quadsurplus); receives [nlin, nquad] when
#                     both spaces are 0, else five lists (indices, values,
#                     rows, columns, values) of the two spaces' lengths, from
#                     zero-filled blocks; a negative space gives an empty list
#                     for its part and reaches the entry (which answers 1004)
#   arg_callback -> callback T (T the trampoline; None passes a null
#                     function with None as the handle; "pin=1" holds the
#                     object per slot, "kept=S" also when the entry answers S)
#   arg_cbstruct -> cbstruct (the LP queries) or "cbstruct live" (the MIP
#                     queries and actions: only the context of a call that
#                     runs on the calling thread; ValueError for another
#                     integer, TypeError for another object)
#   arg_userhandle -> userhandle (a reference taken once all arguments have
#                     converted, given back when the entry answers nonzero)
#   io_nodeinfo -> nodeinfo: [index, whichinfo, result] for (64-bit index,
#                     code, result cell); a list of length 3 with integers
#                     first (TypeError otherwise); the cell must be of the
#                     code's value type (int, double, 64-bit, or a bytearray
#                     for a character; TypeError with label result_p); for
#                     code 210 a list that receives the node's handle (None
#                     without one) after status 0
#   a VNTLONG * cell for a number the entry writes as int -> seqnum_out
#   result_p of the SOS and indicator queries -> cbresult K (K the code)
# A name list or kind list shorter than its count, and a character buffer
# shorter than the characters written, are refused before the call
# (IndexError with the standard message), as the "n=" option says.
# After a nonzero status, out_string and out_string_list append nothing
# (unless the space was 0) and out_char_range an empty text. The range lists
# (out_char_range, out_string_list, out_sparse) refuse end < begin - 1 with
# TypeError before sizing a buffer; end = begin - 1 is the empty range.
# Options after the conversion:
#   "n=K"     (address, handle, string, string_list, cstring, chars_out,
#             byte_list, matrix) must
#             hold at least the value of int argument K; a shorter one is
#             refused with IndexError (a handle counts the elements of its
#             block; a cstring given as a pointer object is not measured)
#   "n=E-B"   the same for the range of int arguments B..E: E - B + 1 values
#   "n=#C"    (address, handle) must hold at least C values (arrays of a
#             fixed size)
#   "n=cols", "n=rows", "n=dnorms", "n=pnorms"  (handle) a block the module
#             made must hold one value per column or row of the problem, or
#             per steepest-edge norm stored with its basis; the length is
#             measured before the call (arguments 1 and 2 are the environment
#             and the problem), and handles the measure refuses give its
#             status without the call
#   "n=hist"  (handle, after a char key) a histogram: one value more than the
#             rows for key 'c', the columns for key 'r'; handles the measure
#             refuses, and other keys, are left to the entry
#   "pin=K"   (handle) the library keeps this address for the handle of
#             argument K: the module holds the block until the registration
#             is replaced or the owner closes
#   "unpins"  (slot) on success the owner held in the slot is closed: what
#             the module held for it is let go
# The label is the C parameter position (or "result_p"), as the messages
# "in method 'F', argument LABEL of type 'C TYPE'" show it.
#
# Results: "status" (int), "count64" (64-bit int), "text" (str or None),
# "handle T" (non-owning pointer object of type T, or None), "none".
#
# Further conversion:
#   "matrix"          [begin, index, value, nnz] as Pylolmat_to_CHBmat returns
#                     it: the three blocks (int, int, double); "n=K" checks the
#                     begin block against int argument K, "nz=J" the index and
#                     value blocks against int argument J. Its label is the C
#                     position of the begin array; the two that follow it
#                     shift the labels of later arguments.
# Arguments after "|" in the format may be left out; they convert as None.

# The arguments most rows begin with.
CBCTX = ("cbstruct live", "1", "struct cb_struct *")
ENV = ("handle _p_vntenv", "1", "VNTENVptr")
ENV_C = ("handle _p_vntenv", "1", "VNTCENVptr")
LP = ("handle _p_vntlp", "2", "VNTLPptr")
LP_C = ("handle _p_vntlp", "2", "VNTCLPptr")

# A range query: (array, begin, end); the array must hold end - begin + 1.
RANGE_D = [ENV_C, LP_C, ("handle _p_double n=5-4", "3", "double *"), ("int", "4", "int"), ("int", "5", "int")]
INFEAS = [ENV_C, LP_C, ("handle _p_double", "3", "double const *"), ("handle _p_double n=6-5", "4", "double *"),
          ("int", "5", "int"), ("int", "6", "int")]

# Rows of user cuts or lazy constraints: counts, right-hand sides, senses,
# the row-wise matrix and the names, each checked against its count.
CUT_ROWS = [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int"), ("handle _p_double n=3", "5", "double const *"),
            ("string n=3", "6", "char const *"), ("handle _p_int n=3", "7", "int const *"),
            ("handle _p_int n=4", "8", "int const *"), ("handle _p_double n=4", "9", "double const *"),
            ("string_list n=3", "10", "char **")]

# The 82 outputs of the problem statistics: 33 int, 30 double, 19 int cells.
PROBSTATS = [ENV_C, ("handle _p_vntlp", "2", "VNTLPptr")] + [
    ("handle _p_int", str(k), "int *") if (k < 36 or k > 65) else ("handle _p_double", str(k), "double *")
    for k in range(3, 85)]

WRAPPERS = [
    ("VNTXsetintparam", "VNTSsetintparam", "OOO:VNTXsetintparam",
     [("handle _p_vntenv", "1", "VNTENVptr"), ("int", "2", "int"), ("int", "3", "int")], "status", "release"),
    ("VNTXsetlongparam", "VNTSsetlongparam", "OOO:VNTXsetlongparam",
     [("handle _p_vntenv", "1", "VNTENVptr"), ("int", "2", "int"), ("long", "3", "VNTLONG")], "status", "release"),
    ("VNTXsetdblparam", "VNTSsetdblparam", "OOO:VNTXsetdblparam",
     [("handle _p_vntenv", "1", "VNTENVptr"), ("int", "2", "int"), ("double", "3", "double")], "status", "release"),
    ("VNTXsetstrparam", "VNTSsetstrparam", "OOO:VNTXsetstrparam",
     [("handle _p_vntenv", "1", "VNTENVptr"), ("int", "2", "int"), ("cstring", "3", "char const *")], "status", "release"),
    ("VNTXgetintparam", "VNTSgetintparam", "OOO:VNTXgetintparam",
     [("handle _p_vntenv", "1", "VNTCENVptr"), ("int", "2", "int"), ("handle _p_int", "3", "int *")], "status", "release"),
    ("VNTXgetlongparam", "VNTSgetlongparam", "OOO:VNTXgetlongparam",
     [("handle _p_vntenv", "1", "VNTCENVptr"), ("int", "2", "int"), ("handle _p_long_long", "3", "VNTLONG *")], "status", "release"),
    ("VNTXgetdblparam", "VNTSgetdblparam", "OOO:VNTXgetdblparam",
     [("handle _p_vntenv", "1", "VNTCENVptr"), ("int", "2", "int"), ("handle _p_double", "3", "double *")], "status", "release"),
    ("VNTXgetstrparam", "VNTSgetstrparam", "OOO:VNTXgetstrparam",
     [("handle _p_vntenv", "1", "VNTCENVptr"), ("int", "2", "int"), ("out_fixed_string 512", "3", "char *")], "status", "release"),
    ("VNTXinfointparam", "VNTSinfointparam", "OOOOO:VNTXinfointparam",
     [("handle _p_vntenv", "1", "VNTCENVptr"), ("int", "2", "int"), ("handle _p_int", "3", "int *"), ("handle _p_int", "4", "int *"),
      ("handle _p_int", "5", "int *")], "status", "release"),
    ("VNTXinfolongparam", "VNTSinfolongparam", "OOOOO:VNTXinfolongparam",
     [("handle _p_vntenv", "1", "VNTCENVptr"), ("int", "2", "int"), ("handle _p_long_long", "3", "VNTLONG *"), ("handle _p_long_long", "4", "VNTLONG *"),
      ("handle _p_long_long", "5", "VNTLONG *")], "status", "release"),
    ("VNTXinfodblparam", "VNTSinfodblparam", "OOOOO:VNTXinfodblparam",
     [("handle _p_vntenv", "1", "VNTCENVptr"), ("int", "2", "int"), ("handle _p_double", "3", "double *"), ("handle _p_double", "4", "double *"),
      ("handle _p_double", "5", "double *")], "status", "release"),
    ("VNTXinfostrparam", "VNTSinfostrparam", "OOO:VNTXinfostrparam",
     [("handle _p_vntenv", "1", "VNTCENVptr"), ("int", "2", "int"), ("out_fixed_string 512", "3", "char *")], "status", "release"),
    ("VNTXgetparamname", "VNTSgetparamname", "OOO:VNTXgetparamname",
     [("handle _p_vntenv", "1", "VNTCENVptr"), ("int", "2", "int"), ("out_fixed_string 512", "3", "char *")], "status", "release"),
    ("VNTXgetparamnum", "VNTSgetparamnum", "OOO:VNTXgetparamnum",
     [("handle _p_vntenv", "1", "VNTCENVptr"), ("cstring", "2", "char const *"), ("handle _p_int", "3", "int *")], "status", "release"),
    ("VNTXgetparamtype", "VNTSgetparamtype", "OOO:VNTXgetparamtype",
     [("handle _p_vntenv", "1", "VNTCENVptr"), ("int", "2", "int"), ("handle _p_int", "3", "int *")], "status", "release"),
    ("VNTXreadcopyparam", "VNTSreadcopyparam", "OO:VNTXreadcopyparam",
     [("handle _p_vntenv", "1", "VNTENVptr"), ("cstring", "2", "char const *")], "status", "release"),
    ("VNTXwriteparam", "VNTSwriteparam", "OO:VNTXwriteparam",
     [("handle _p_vntenv", "1", "VNTCENVptr"), ("cstring", "2", "char const *")], "status", "release"),
    ("VNTXgetchgparam", "VNTSgetchgparam", "OOOOO:VNTXgetchgparam",
     [("handle _p_vntenv", "1", "VNTCENVptr"), ("handle _p_int", "2", "int *"), ("handle _p_int n=4", "3", "int *"), ("int", "4", "int"),
      ("handle _p_int", "5", "int *")], "status", "release"),
    ("VNTXgettime", "VNTSgettime", "OO:VNTXgettime",
     [("handle _p_vntenv", "1", "VNTCENVptr"), ("handle _p_double", "2", "double *")], "status", "release"),
    ("VNTXversion", "VNTSversion", "O:VNTXversion",
     [("handle _p_vntenv", "1", "VNTCENVptr")],
     "text", "release"),
    ("VNTXopenVANTO", "VNTSopenVANTO", "O:VNTXopenVANTO",
     [("handle _p_int", "1", "int *")],
     "handle _p_vntenv", "release"),
    ("VNTXcloseVANTO", "VNTScloseVANTO", "O:VNTXcloseVANTO",
     [("slot _p_p_vntenv _p_VNTENVptrPtr unpins", "result_p", "void *")],
     "status", "release"),
    ("VNTXgetchannels", "VNTSgetchannels", "OOOOO:VNTXgetchannels",
     [("handle _p_vntenv", "1", "VNTCENVptr"),
      ("slot _p_p_vntchannel _p_VNTCHANNELptrPtr", "result_p", "void *"),
      ("slot _p_p_vntchannel _p_VNTCHANNELptrPtr", "result_p", "void *"),
      ("slot _p_p_vntchannel _p_VNTCHANNELptrPtr", "result_p", "void *"),
      ("slot _p_p_vntchannel _p_VNTCHANNELptrPtr", "result_p", "void *")],
     "status", "release"),
    ("VNTXgeterrorstring", "VNTSgeterrorstring", "OOO:VNTXgeterrorstring",
     [("handle _p_vntenv", "1", "VNTCENVptr"),
      ("int", "2", "int"),
      ("out_fixed_string 4096", "3", "char *")],
     "text", "release"),
    # Message destinations and callbacks: the module holds the Python object
    # for as long as the library keeps it.
    ("VNTXaddfuncdest", "VNTSaddfuncdest", "OOO:VNTXaddfuncdest",
     [ENV_C, ("handle _p_vntchannel", "2", "VNTCHANNELptr"), ("funcdest add pin=1", "3", "void *")],
     "status", "release"),
    ("VNTXdelfuncdest", "VNTSdelfuncdest", "OOO:VNTXdelfuncdest",
     [ENV_C, ("handle _p_vntchannel", "2", "VNTCHANNELptr"), ("funcdest del pin=1", "3", "void *")],
     "status", "release"),
    ("VNTXsetlpcallbackfunc", "VNTSsetlpcallbackfunc", "OO:VNTXsetlpcallbackfunc",
     [ENV, ("callback lpcallbackfuncwrap pin=1", "3", "void *")], "status", "release"),
    ("VNTXsetnetcallbackfunc", "VNTSsetnetcallbackfunc", "OO:VNTXsetnetcallbackfunc",
     [ENV, ("callback netcallbackfuncwrap pin=1", "3", "void *")], "status", "release"),
    ("VNTXsettuningcallbackfunc", "VNTSsettuningcallbackfunc", "OO:VNTXsettuningcallbackfunc",
     [ENV, ("callback tuningcallbackfuncwrap pin=1", "3", "void *")], "status", "release"),
    ("VNTXgetcallbackinfo", "VNTSgetcallbackinfo", "OOO:VNTXgetcallbackinfo",
     [("cbstruct", "1", "struct cb_struct *"), ("int", "4", "int"), ("cbresult 2", "result_p", "void *")],
     "status", "release"),
    # The MIP callback setters: the module holds the object of each slot for
    # as long as the library keeps it (the lazy-constraint and user-cut
    # setters store it also when they answer 1006 for an installed cut
    # callback). The branch callback without a node solution runs the same
    # "_branch_callback" as the branch callback.
    ("VNTXsetinfocallbackfunc", "VNTSsetinfocallbackfunc", "OO:VNTXsetinfocallbackfunc",
     [ENV, ("callback infocallbackfuncwrap pin=1", "2", "void *")], "status", "release"),
    ("VNTXsetmipcallbackfunc", "VNTSsetmipcallbackfunc", "OO:VNTXsetmipcallbackfunc",
     [ENV, ("callback mipcallbackfuncwrap pin=1", "2", "void *")], "status", "release"),
    ("VNTXsetbranchcallbackfunc", "VNTSsetbranchcallbackfunc", "OO:VNTXsetbranchcallbackfunc",
     [ENV, ("callback branchcallbackfuncwrap pin=1", "2", "void *")], "status", "release"),
    ("VNTXsetbranchnosolncallbackfunc", "VNTSsetbranchnosolncallbackfunc", "OO:VNTXsetbranchnosolncallbackfunc",
     [ENV, ("callback branchcallbackfuncwrap pin=1", "2", "void *")], "status", "release"),
    ("VNTXsetlazyconstraintcallbackfunc", "VNTSsetlazyconstraintcallbackfunc", "OO:VNTXsetlazyconstraintcallbackfunc",
     [ENV, ("callback lazyconcallbackfuncwrap pin=1 kept=1006", "2", "void *")], "status", "release"),
    ("VNTXsetusercutcallbackfunc", "VNTSsetusercutcallbackfunc", "OO:VNTXsetusercutcallbackfunc",
     [ENV, ("callback usercutcallbackfuncwrap pin=1 kept=1006", "2", "void *")], "status", "release"),
    ("VNTXsetnodecallbackfunc", "VNTSsetnodecallbackfunc", "OO:VNTXsetnodecallbackfunc",
     [ENV, ("callback nodecallbackfuncwrap pin=1", "2", "void *")], "status", "release"),
    ("VNTXsetheuristiccallbackfunc", "VNTSsetheuristiccallbackfunc", "OO:VNTXsetheuristiccallbackfunc",
     [ENV, ("callback heuristiccallbackfuncwrap pin=1", "2", "void *")], "status", "release"),
    ("VNTXsetincumbentcallbackfunc", "VNTSsetincumbentcallbackfunc", "OO:VNTXsetincumbentcallbackfunc",
     [ENV, ("callback incumbentcallbackfuncwrap pin=1", "2", "void *")], "status", "release"),
    ("VNTXsetsolvecallbackfunc", "VNTSsetsolvecallbackfunc", "OO:VNTXsetsolvecallbackfunc",
     [ENV, ("callback solvecallbackfuncwrap pin=1", "2", "void *")], "status", "release"),
    # Queries from inside a MIP callback: the context argument stands for
    # (env, cbdata, wherefrom), C parameters 1 to 3.
    ("VNTXgetcallbacknodelp", "VNTSgetcallbacknodelp", "OO:VNTXgetcallbacknodelp",
     [CBCTX, ("slot _p_p_vntlp _p_VNTLPptrPtr", "result_p", "void *")], "status", "release"),
    ("VNTXgetcallbacknodeinfo", "VNTSgetcallbacknodeinfo", "OO:VNTXgetcallbacknodeinfo",
     [CBCTX, ("nodeinfo", "result_p", "void *")], "status", "release"),
    ("VNTXgetcallbackseqinfo", "VNTSgetcallbackseqinfo", "OO:VNTXgetcallbackseqinfo",
     [CBCTX, ("nodeinfo", "result_p", "void *")], "status", "release"),
    ("VNTXgetcallbacksosinfo", "VNTSgetcallbacksosinfo", "OOOOO:VNTXgetcallbacksosinfo",
     [CBCTX, ("int", "4", "int"), ("int", "5", "int"), ("int", "6", "int"), ("cbresult 4", "result_p", "void *")],
     "status", "release"),
    ("VNTXgetcallbackindicatorinfo", "VNTSgetcallbackindicatorinfo", "OOOO:VNTXgetcallbackindicatorinfo",
     [CBCTX, ("int", "4", "int"), ("int", "5", "int"), ("cbresult 3", "result_p", "void *")], "status", "release"),
    ("VNTXgetcallbacknodex", "VNTSgetcallbacknodex", "OOOO:VNTXgetcallbacknodex",
     [CBCTX, ("handle _p_double n=4-3", "4", "double *"), ("int", "5", "int"), ("int", "6", "int")], "status", "release"),
    ("VNTXgetcallbackincumbent", "VNTSgetcallbackincumbent", "OOOO:VNTXgetcallbackincumbent",
     [CBCTX, ("handle _p_double n=4-3", "4", "double *"), ("int", "5", "int"), ("int", "6", "int")], "status", "release"),
    ("VNTXgetcallbacknodeintfeas", "VNTSgetcallbacknodeintfeas", "OOOO:VNTXgetcallbacknodeintfeas",
     [CBCTX, ("handle _p_int n=4-3", "4", "int *"), ("int", "5", "int"), ("int", "6", "int")], "status", "release"),
    ("VNTXgetcallbackgloballb", "VNTSgetcallbackgloballb", "OOOO:VNTXgetcallbackgloballb",
     [CBCTX, ("handle _p_double n=4-3", "4", "double *"), ("int", "5", "int"), ("int", "6", "int")], "status", "release"),
    ("VNTXgetcallbackglobalub", "VNTSgetcallbackglobalub", "OOOO:VNTXgetcallbackglobalub",
     [CBCTX, ("handle _p_double n=4-3", "4", "double *"), ("int", "5", "int"), ("int", "6", "int")], "status", "release"),
    ("VNTXgetcallbacknodelb", "VNTSgetcallbacknodelb", "OOOO:VNTXgetcallbacknodelb",
     [CBCTX, ("handle _p_double n=4-3", "4", "double *"), ("int", "5", "int"), ("int", "6", "int")], "status", "release"),
    ("VNTXgetcallbacknodeub", "VNTSgetcallbacknodeub", "OOOO:VNTXgetcallbacknodeub",
     [CBCTX, ("handle _p_double n=4-3", "4", "double *"), ("int", "5", "int"), ("int", "6", "int")], "status", "release"),
    ("VNTXgetcallbacknodeobjval", "VNTSgetcallbacknodeobjval", "OO:VNTXgetcallbacknodeobjval",
     [CBCTX, ("handle _p_double n=#1", "4", "double *")], "status", "release"),
    ("VNTXgetcallbackctype", "VNTSgetcallbackctype", "OOOO:VNTXgetcallbackctype",
     [CBCTX, ("chars_out n=4-3", "4", "char *"), ("int", "5", "int"), ("int", "6", "int")], "status", "release"),
    ("VNTXgetcallbackorder", "VNTSgetcallbackorder", "OOOOO:VNTXgetcallbackorder",
     [CBCTX, ("handle _p_int n=5-4", "4", "int *"), ("handle _p_int n=5-4", "5", "int *"), ("int", "6", "int"),
      ("int", "7", "int")], "status", "release"),
    ("VNTXgetcallbackpseudocosts", "VNTSgetcallbackpseudocosts", "OOOOO:VNTXgetcallbackpseudocosts",
     [CBCTX, ("handle _p_double n=5-4", "4", "double *"), ("handle _p_double n=5-4", "5", "double *"),
      ("int", "6", "int"), ("int", "7", "int")], "status", "release"),
    ("VNTXgetcallbacklp", "VNTSgetcallbacklp", "OO:VNTXgetcallbacklp",
     [CBCTX, ("slot _p_p_vntlp _p_VNTLPptrPtr", "result_p", "void *")], "status", "release"),
    ("VNTXgetcallbacknodestat", "VNTSgetcallbacknodestat", "OO:VNTXgetcallbacknodestat",
     [CBCTX, ("handle _p_int n=#1", "4", "int *")], "status", "release"),
    # The rows of a proposed child: the index and value arrays hold `space`
    # entries; the right-hand sides, senses and row begins one per row (ask
    # the count first with space 0 and None arrays).
    ("VNTXgetcallbackbranchconstraints", "VNTSgetcallbackbranchconstraints",
     "OOOOOOOOOOO:VNTXgetcallbackbranchconstraints",
     [CBCTX, ("int", "4", "int"), ("handle _p_int n=#1", "5", "int *"), ("handle _p_int n=#1", "6", "int *"),
      ("handle _p_double", "7", "double *"), ("chars_out", "8", "char *"), ("handle _p_int", "9", "int *"),
      ("handle _p_int n=10", "10", "int *"), ("handle _p_double n=10", "11", "double *"), ("int", "12", "int"),
      ("handle _p_int n=#1", "13", "int *")],
     "status", "release"),
    # Actions from inside a MIP callback: cuts and lazy constraints, and the
    # children of a branch callback with a Python object as user handle (one
    # reference for the child, dropped by the delete-node hook of setpydel);
    # the child's number is widened into a vntlongPtr.
    ("VNTXcutcallbackadd", "VNTScutcallbackadd", "OOOOOOO:VNTXcutcallbackadd",
     [CBCTX, ("int", "4", "int"), ("double", "5", "double"), ("char", "6", "int"),
      ("handle _p_int n=2", "7", "int const *"), ("handle _p_double n=2", "8", "double const *"), ("int", "9", "int")],
     "status", "release"),
    ("VNTXcutcallbackaddlocal", "VNTScutcallbackaddlocal", "OOOOOO:VNTXcutcallbackaddlocal",
     [CBCTX, ("int", "4", "int"), ("double", "5", "double"), ("char", "6", "int"),
      ("handle _p_int n=2", "7", "int const *"), ("handle _p_double n=2", "8", "double const *")],
     "status", "release"),
    ("VNTXbranchcallbackbranchgeneral", "VNTSbranchcallbackbranchgeneral",
     "OOOOOOOOOOOOOOO:VNTXbranchcallbackbranchgeneral",
     [CBCTX, ("double", "4", "double"), ("int", "5", "int"), ("handle _p_int n=3", "6", "int const *"),
      ("cstring n=3", "7", "char const *"), ("handle _p_int n=3", "8", "int const *"), ("int", "9", "int"),
      ("int", "10", "int"), ("handle _p_double n=7", "11", "double const *"), ("string n=7", "12", "char const *"),
      ("handle _p_int n=7", "13", "int const *"), ("handle _p_int n=8", "14", "int const *"),
      ("handle _p_double n=8", "15", "double const *"), ("userhandle", "16", "void *"),
      ("seqnum_out", "17", "VNTLONG *")],
     "status", "release"),
    ("VNTXsetterminate", "VNTSsetterminate", "OO:VNTXsetterminate",
     [("handle _p_vntenv", "1", "VNTENVptr"),
      ("handle _p_int pin=1", "2", "int volatile *")],
     "status", "release"),

    # Problems: creation, copying, freeing.
    ("VNTXcreateprob", "VNTScreateprob", "OOO:VNTXcreateprob",
     [ENV_C, ("handle _p_int", "2", "int *"), ("cstring", "3", "char const *")], "handle _p_vntlp", "release"),
    ("VNTXcloneprob", "VNTScloneprob", "OOO:VNTXcloneprob",
     [ENV_C, LP_C, ("handle _p_int", "3", "int *")], "handle _p_vntlp", "release"),
    ("VNTXcopylpwnames", "VNTScopylpwnames", "OOOOOOOOOOOOOOOOO:VNTXcopylpwnames",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int"), ("int", "5", "int"),
      ("handle _p_double n=3", "6", "double const *"), ("handle _p_double n=4", "7", "double const *"),
      ("string n=4", "8", "char const *"),
      ("handle _p_int n=3", "9", "int const *"), ("handle _p_int n=3", "10", "int const *"),
      ("handle _p_int", "11", "int const *"), ("handle _p_double", "12", "double const *"),
      ("handle _p_double n=3", "13", "double const *"), ("handle _p_double n=3", "14", "double const *"),
      ("handle _p_double n=4", "15", "double const *"),
      ("string_list n=3", "16", "char **"), ("string_list n=4", "17", "char **")], "status", "release"),
    ("VNTXcopyobjname", "VNTScopyobjname", "OOO:VNTXcopyobjname",
     [ENV_C, LP, ("cstring", "3", "char const *")], "status", "release"),
    ("VNTXcleanup", "VNTScleanup", "OOO:VNTXcleanup", [ENV_C, LP, ("double", "3", "double")], "status", "release"),
    ("VNTXfreeprob", "VNTSfreeprob", "OO:VNTXfreeprob",
     [ENV_C, ("slot _p_p_vntlp _p_VNTLPptrPtr", "result_p", "void *")], "status", "release"),
    # Networks: the network problem copied into the LP, and a network found
    # in the LP extracted into a network problem, with the maps from the
    # LP's columns to arcs and rows to nodes (-1: not in the network).
    ("VNTXcopynettolp", "VNTScopynettolp", "OOO:VNTXcopynettolp",
     [ENV_C, LP, ("handle _p_vntnet", "3", "VNTCNETptr")], "status", "release"),
    ("VNTNETextract", "VNTNETextract", "OOOOO:VNTNETextract",
     [ENV_C, ("handle _p_vntnet", "2", "VNTNETptr"), ("handle _p_vntlp", "3", "VNTCLPptr"),
      ("handle _p_int n=cols lp=3", "4", "int *"), ("handle _p_int n=rows lp=3", "5", "int *")], "status", "release"),

    # Rows and columns: additions, deletions, names.
    ("VNTXnewrows", "VNTSnewrows", "OOOOOOO:VNTXnewrows",
     [ENV_C, LP, ("int", "3", "int"), ("address d n=3", "4", "double const *"), ("string n=3", "5", "char const *"),
      ("address d n=3", "6", "double const *"), ("string_list n=3", "7", "char **")], "status", "release"),
    ("VNTXaddrows", "VNTSaddrows", "OOOOOOOOOO:VNTXaddrows",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int"), ("int", "5", "int"),
      ("address d n=4", "6", "double const *"), ("string n=4", "7", "char const *"),
      ("matrix n=4 nz=5", "8", "int const *"), ("string_list n=3", "11", "char **"),
      ("string_list n=4", "12", "char **")], "status", "release"),
    ("VNTXnewcols", "VNTSnewcols", "OOOOOOOO:VNTXnewcols",
     [ENV_C, LP, ("int", "3", "int"), ("address d n=3", "4", "double const *"),
      ("address d n=3", "5", "double const *"), ("address d n=3", "6", "double const *"),
      ("string n=3", "7", "char const *"), ("string_list n=3", "8", "char **")], "status", "release"),
    ("VNTXaddcols", "VNTSaddcols", "OOOOOOOOO:VNTXaddcols",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int"), ("address d n=3", "5", "double const *"),
      ("matrix n=3 nz=4", "6", "int const *"), ("address d n=3", "9", "double const *"),
      ("address d n=3", "10", "double const *"), ("string_list n=3", "11", "char **")], "status", "release"),
    ("VNTXdelrows", "VNTSdelrows", "OOOO:VNTXdelrows",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int")], "status", "release"),
    ("VNTXdelsetrows", "VNTSdelsetrows", "OOO:VNTXdelsetrows",
     [ENV_C, LP, ("handle _p_int", "3", "int *")], "status", "release"),
    ("VNTXdelcols", "VNTSdelcols", "OOOO:VNTXdelcols",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int")], "status", "release"),
    ("VNTXdelsetcols", "VNTSdelsetcols", "OOO:VNTXdelsetcols",
     [ENV_C, LP, ("handle _p_int", "3", "int *")], "status", "release"),
    ("VNTXchgrowname", "VNTSchgrowname", "OOOOO:VNTXchgrowname",
     [ENV_C, LP, ("int", "3", "int"), ("handle _p_int n=3", "4", "int const *"),
      ("string_list n=3", "5", "char **")], "status", "release"),
    ("VNTXchgcolname", "VNTSchgcolname", "OOOOO:VNTXchgcolname",
     [ENV_C, LP, ("int", "3", "int"), ("handle _p_int n=3", "4", "int const *"),
      ("string_list n=3", "5", "char **")], "status", "release"),
    ("VNTXdelnames", "VNTSdelnames", "OO:VNTXdelnames", [ENV_C, LP], "status", "release"),
    ("VNTXchgprobname", "VNTSchgprobname", "OOO:VNTXchgprobname",
     [ENV_C, LP, ("cstring", "3", "char const *")], "status", "release"),

    # Coefficients, bounds, senses, types.
    ("VNTXchgcoef", "VNTSchgcoef", "OOOOO:VNTXchgcoef",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int"), ("double", "5", "double")], "status", "release"),
    ("VNTXchgcoeflist", "VNTSchgcoeflist", "OOOOOO:VNTXchgcoeflist",
     [ENV_C, LP, ("int", "3", "int"), ("handle _p_int n=3", "4", "int const *"),
      ("handle _p_int n=3", "5", "int const *"), ("handle _p_double n=3", "6", "double const *")],
     "status", "release"),
    ("VNTXchgbds", "VNTSchgbds", "OOOOOO:VNTXchgbds",
     [ENV_C, LP, ("int", "3", "int"), ("handle _p_int n=3", "4", "int const *"),
      ("cstring n=3", "5", "char const *"), ("handle _p_double n=3", "6", "double const *")], "status", "release"),
    ("VNTXchgobj", "VNTSchgobj", "OOOOO:VNTXchgobj",
     [ENV_C, LP, ("int", "3", "int"), ("handle _p_int n=3", "4", "int const *"),
      ("handle _p_double n=3", "5", "double const *")], "status", "release"),
    ("VNTXchgrhs", "VNTSchgrhs", "OOOOO:VNTXchgrhs",
     [ENV_C, LP, ("int", "3", "int"), ("handle _p_int n=3", "4", "int const *"),
      ("handle _p_double n=3", "5", "double const *")], "status", "release"),
    ("VNTXchgrngval", "VNTSchgrngval", "OOOOO:VNTXchgrngval",
     [ENV_C, LP, ("int", "3", "int"), ("address i n=3", "4", "int const *"),
      ("address d n=3", "5", "double const *")], "status", "release"),
    ("VNTXchgsense", "VNTSchgsense", "OOOOO:VNTXchgsense",
     [ENV_C, LP, ("int", "3", "int"), ("handle _p_int n=3", "4", "int const *"),
      ("string n=3", "5", "char const *")], "status", "release"),
    ("VNTXchgobjsen", "VNTSchgobjsen", "OOO:VNTXchgobjsen", [ENV_C, LP, ("int", "3", "int")], "status", "release"),
    ("VNTXchgprobtype", "VNTSchgprobtype", "OOO:VNTXchgprobtype",
     [ENV_C, LP, ("int", "3", "int")], "status", "release"),
    ("VNTXchgprobtypesolnpool", "VNTSchgprobtypesolnpool", "OOOO:VNTXchgprobtypesolnpool",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int")], "status", "release"),
    ("VNTXcompletelp", "VNTScompletelp", "OO:VNTXcompletelp", [ENV_C, LP], "status", "release"),
    ("VNTXpreaddrows", "VNTSpreaddrows", "OOOOOOOOOO:VNTXpreaddrows",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int"), ("handle _p_double n=3", "5", "double const *"),
      ("string n=3", "6", "char const *"), ("handle _p_int n=3", "7", "int const *"),
      ("handle _p_int n=4", "8", "int const *"), ("handle _p_double n=4", "9", "double const *"),
      ("string_list n=3", "10", "char **")], "status", "release"),
    ("VNTXprechgobj", "VNTSprechgobj", "OOOOO:VNTXprechgobj",
     [ENV_C, LP, ("int", "3", "int"), ("handle _p_int n=3", "4", "int const *"),
      ("handle _p_double n=3", "5", "double const *")], "status", "release"),

    # Problem data queries.
    ("VNTXgetprobtype", "VNTSgetprobtype", "OO:VNTXgetprobtype", [ENV_C, LP_C], "status", "release"),

    # Files.
    ("VNTXreadcopyprob", "VNTSreadcopyprob", "OOO|O:VNTXreadcopyprob",
     [ENV_C, LP, ("cstring", "3", "char const *"), ("cstring", "4", "char const *")], "status", "release"),
    ("VNTXwriteprob", "VNTSwriteprob", "OOO|O:VNTXwriteprob",
     [ENV_C, LP_C, ("cstring", "3", "char const *"), ("cstring", "4", "char const *")], "status", "release"),
    ("VNTXreadcopybase", "VNTSreadcopybase", "OOO:VNTXreadcopybase",
     [ENV_C, LP, ("cstring", "3", "char const *")], "status", "release"),
    ("VNTXreadcopysol", "VNTSreadcopysol", "OOO:VNTXreadcopysol",
     [ENV_C, LP, ("cstring", "3", "char const *")], "status", "release"),
    ("VNTXmbasewrite", "VNTSmbasewrite", "OOO:VNTXmbasewrite",
     [ENV_C, LP_C, ("cstring", "3", "char const *")], "status", "release"),
    ("VNTXsolwrite", "VNTSsolwrite", "OOO:VNTXsolwrite",
     [ENV_C, LP_C, ("cstring", "3", "char const *")], "status", "release"),
    ("VNTXembwrite", "VNTSembwrite", "OOO:VNTXembwrite",
     [ENV, LP, ("cstring", "3", "char const *")], "status", "release"),
    ("VNTXsolwritesolnpool", "VNTSsolwritesolnpool", "OOOO:VNTXsolwritesolnpool",
     [ENV_C, LP_C, ("int", "3", "int"), ("cstring", "4", "char const *")], "status", "release"),
    ("VNTXsolwritesolnpoolall", "VNTSsolwritesolnpoolall", "OOO:VNTXsolwritesolnpoolall",
     [ENV_C, LP_C, ("cstring", "3", "char const *")], "status", "release"),
    ("VNTXdperwrite", "VNTSdperwrite", "OOOO:VNTXdperwrite",
     [ENV_C, LP, ("cstring", "3", "char const *"), ("double", "4", "double")], "status", "release"),
    ("VNTXpperwrite", "VNTSpperwrite", "OOOO:VNTXpperwrite",
     [ENV_C, LP, ("cstring", "3", "char const *"), ("double", "4", "double")], "status", "release"),
    ("VNTXdualwrite", "VNTSdualwrite", "OOOO:VNTXdualwrite",
     [ENV_C, LP_C, ("cstring", "3", "char const *"), ("handle _p_double", "4", "double *")], "status", "release"),

    # Advanced basis: pivots of slacks in and of fixed columns out, bound
    # tightening that keeps the factor.
    # Estimates of the objective change when basic columns leave the basis.
    ("VNTXmdleave", "VNTSmdleave", "OOOOOO:VNTXmdleave",
     [ENV_C, LP, ("handle _p_int n=4", "3", "int const *"), ("int", "4", "int"),
      ("handle _p_double n=4", "5", "double *"), ("handle _p_double n=4", "6", "double *")], "status", "release"),
    ("VNTXpivotin", "VNTSpivotin", "OOOO:VNTXpivotin",
     [ENV_C, LP, ("handle _p_int n=4", "3", "int const *"), ("int", "4", "int")], "status", "release"),
    ("VNTXpivotout", "VNTSpivotout", "OOOO:VNTXpivotout",
     [ENV_C, LP, ("handle _p_int n=4", "3", "int const *"), ("int", "4", "int")], "status", "release"),
    ("VNTXtightenbds", "VNTStightenbds", "OOOOOO:VNTXtightenbds",
     [ENV_C, LP, ("int", "3", "int"), ("handle _p_int n=3", "4", "int const *"),
      ("cstring n=3", "5", "char const *"), ("handle _p_double n=3", "6", "double const *")], "status", "release"),

    # LP optimizers: the interpreter lock is released for the whole solve.
    ("VNTXlpopt", "VNTSlpopt", "OO:VNTXlpopt", [ENV_C, LP], "status", "release"),
    ("VNTXprimopt", "VNTSprimopt", "OO:VNTXprimopt", [ENV_C, LP], "status", "release"),
    ("VNTXdualopt", "VNTSdualopt", "OO:VNTXdualopt", [ENV_C, LP], "status", "release"),
    ("VNTXsiftopt", "VNTSsiftopt", "OO:VNTXsiftopt", [ENV_C, LP], "status", "release"),
    ("VNTXhybnetopt", "VNTShybnetopt", "OOO:VNTXhybnetopt", [ENV_C, LP, ("int", "3", "int")], "status", "release"),
    # Barrier and MIP optimizers and the MIP progress queries.
    ("VNTXhybbaropt", "VNTShybbaropt", "OOO:VNTXhybbaropt", [ENV_C, LP, ("int", "3", "int")], "status", "release"),
    ("VNTXbaropt", "VNTSbaropt", "OO:VNTXbaropt", [ENV_C, LP], "status", "release"),
    ("VNTXmipopt", "VNTSmipopt", "OO:VNTXmipopt", [ENV_C, LP], "status", "release"),
    ("VNTXgetmipitcnt", "VNTSgetmipitcnt", "OO:VNTXgetmipitcnt", [ENV_C, LP_C], "count64", "release"),
    ("VNTXgetnodecnt", "VNTSgetnodecnt", "OO:VNTXgetnodecnt", [ENV_C, LP_C], "count64", "release"),
    ("VNTXgetnodeleftcnt", "VNTSgetnodeleftcnt", "OO:VNTXgetnodeleftcnt", [ENV_C, LP_C], "count64", "release"),
    ("VNTXgetnodeint", "VNTSgetnodeint", "OO:VNTXgetnodeint", [ENV_C, LP_C], "count64", "release"),
    # The status and method of the last node subproblem: numbers, not statuses.
    ("VNTXgetsubstat", "VNTSgetsubstat", "OO:VNTXgetsubstat", [ENV_C, LP_C], "status", "release"),
    ("VNTXgetsubmethod", "VNTSgetsubmethod", "OO:VNTXgetsubmethod", [ENV_C, LP_C], "status", "release"),
    ("VNTXgetnumcuts", "VNTSgetnumcuts", "OOOO:VNTXgetnumcuts",
     [ENV_C, LP_C, ("int", "3", "int"), ("handle _p_int", "4", "int *")], "status", "release"),
    ("VNTXgetbestobjval", "VNTSgetbestobjval", "OOO:VNTXgetbestobjval",
     [ENV_C, LP_C, ("handle _p_double", "3", "double *")], "status", "release"),
    ("VNTXgetmiprelgap", "VNTSgetmiprelgap", "OOO:VNTXgetmiprelgap",
     [ENV_C, LP_C, ("handle _p_double", "3", "double *")], "status", "release"),
    ("VNTXgetcutoff", "VNTSgetcutoff", "OOO:VNTXgetcutoff",
     [ENV_C, LP_C, ("handle _p_double", "3", "double *")], "status", "release"),
    # Solution pool: counts, values, names, deletion.
    ("VNTXpopulate", "VNTSpopulate", "OO:VNTXpopulate", [ENV_C, LP], "status", "release"),
    ("VNTXgetsolnpoolnumsolns", "VNTSgetsolnpoolnumsolns", "OO:VNTXgetsolnpoolnumsolns", [ENV_C, LP_C],
     "status", "release"),
    ("VNTXgetsolnpoolnumreplaced", "VNTSgetsolnpoolnumreplaced", "OO:VNTXgetsolnpoolnumreplaced", [ENV_C, LP_C],
     "status", "release"),
    ("VNTXgetsolnpoolmeanobjval", "VNTSgetsolnpoolmeanobjval", "OOO:VNTXgetsolnpoolmeanobjval",
     [ENV_C, LP_C, ("handle _p_double", "3", "double *")], "status", "release"),
    ("VNTXgetsolnpoolobjval", "VNTSgetsolnpoolobjval", "OOOO:VNTXgetsolnpoolobjval",
     [ENV_C, LP_C, ("int", "3", "int"), ("handle _p_double", "4", "double *")], "status", "release"),
    ("VNTXgetsolnpoolx", "VNTSgetsolnpoolx", "OOOOOO:VNTXgetsolnpoolx",
     [ENV_C, LP_C, ("int", "3", "int"), ("handle _p_double n=6-5", "4", "double *"), ("int", "5", "int"),
      ("int", "6", "int")], "status", "release"),
    ("VNTXgetsolnpoolslack", "VNTSgetsolnpoolslack", "OOOOOO:VNTXgetsolnpoolslack",
     [ENV_C, LP_C, ("int", "3", "int"), ("handle _p_double n=6-5", "4", "double *"), ("int", "5", "int"),
      ("int", "6", "int")], "status", "release"),
    ("VNTXgetsolnpoolqconstrslack", "VNTSgetsolnpoolqconstrslack", "OOOOOO:VNTXgetsolnpoolqconstrslack",
     [ENV_C, LP_C, ("int", "3", "int"), ("handle _p_double n=6-5", "4", "double *"), ("int", "5", "int"),
      ("int", "6", "int")], "status", "release"),
    ("VNTXgetsolnpoolsolnname", "VNTLgetsolnpoolsolnname", "OOOO:VNTXgetsolnpoolsolnname",
     [ENV_C, LP_C, ("out_string", "3", "char *"), ("int", "6", "int")], "status", "release"),
    ("VNTXgetsolnpoolsolnindex", "VNTSgetsolnpoolsolnindex", "OOOO:VNTXgetsolnpoolsolnindex",
     [ENV_C, LP_C, ("cstring", "3", "char const *"), ("handle _p_int", "4", "int *")], "status", "release"),
    ("VNTXdelsolnpoolsolns", "VNTSdelsolnpoolsolns", "OOOO:VNTXdelsolnpoolsolns",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int")], "status", "release"),
    ("VNTXdelsetsolnpoolsolns", "VNTSdelsetsolnpoolsolns", "OOO:VNTXdelsetsolnpoolsolns",
     [ENV_C, LP, ("handle _p_int", "3", "int *")], "status", "release"),
    # Solution pool filters and filter files.
    ("VNTXgetsolnpoolnumfilters", "VNTSgetsolnpoolnumfilters", "OO:VNTXgetsolnpoolnumfilters", [ENV_C, LP_C],
     "status", "release"),
    ("VNTXaddsolnpooldivfilter", "VNTSaddsolnpooldivfilter", "OOOOOOOOO:VNTXaddsolnpooldivfilter",
     [ENV_C, LP, ("double", "3", "double"), ("double", "4", "double"), ("int", "5", "int"),
      ("handle _p_int n=5", "6", "int const *"), ("handle _p_double n=5", "7", "double const *"),
      ("handle _p_double n=5", "8", "double const *"), ("cstring", "9", "char const *")], "status", "release"),
    ("VNTXaddsolnpoolrngfilter", "VNTSaddsolnpoolrngfilter", "OOOOOOOO:VNTXaddsolnpoolrngfilter",
     [ENV_C, LP, ("double", "3", "double"), ("double", "4", "double"), ("int", "5", "int"),
      ("handle _p_int n=5", "6", "int const *"), ("handle _p_double n=5", "7", "double const *"),
      ("cstring", "8", "char const *")], "status", "release"),
    ("VNTXgetsolnpoolfiltertype", "VNTSgetsolnpoolfiltertype", "OOOO:VNTXgetsolnpoolfiltertype",
     [ENV_C, LP_C, ("handle _p_int", "3", "int *"), ("int", "4", "int")], "status", "release"),
    # Filter readers: bounds, count and surplus, and up to space entries.
    ("VNTXgetsolnpooldivfilter", "VNTSgetsolnpooldivfilter", "OOOOOOOOOOO:VNTXgetsolnpooldivfilter",
     [ENV_C, LP_C, ("handle _p_double", "3", "double *"), ("handle _p_double", "4", "double *"),
      ("handle _p_int", "5", "int *"), ("handle _p_int n=9", "6", "int *"), ("handle _p_double n=9", "7", "double *"),
      ("handle _p_double n=9", "8", "double *"), ("int", "9", "int"), ("handle _p_int", "10", "int *"),
      ("int", "11", "int")], "status", "release"),
    ("VNTXgetsolnpoolfilter", "VNTSgetsolnpoolfilter", "OOOOOOOOOOOO:VNTXgetsolnpoolfilter",
     [ENV_C, LP_C, ("handle _p_int", "3", "int *"), ("handle _p_double", "4", "double *"),
      ("handle _p_double", "5", "double *"), ("handle _p_int", "6", "int *"), ("handle _p_int n=10", "7", "int *"),
      ("handle _p_double n=10", "8", "double *"), ("handle _p_double n=10", "9", "double *"), ("int", "10", "int"),
      ("handle _p_int", "11", "int *"), ("int", "12", "int")], "status", "release"),
    ("VNTXgetsolnpoolrngfilter", "VNTSgetsolnpoolrngfilter", "OOOOOOOOOO:VNTXgetsolnpoolrngfilter",
     [ENV_C, LP_C, ("handle _p_double", "3", "double *"), ("handle _p_double", "4", "double *"),
      ("handle _p_int", "5", "int *"), ("handle _p_int n=8", "6", "int *"), ("handle _p_double n=8", "7", "double *"),
      ("int", "8", "int"), ("handle _p_int", "9", "int *"), ("int", "10", "int")], "status", "release"),
    ("VNTXgetsolnpoolfiltername", "VNTLgetsolnpoolfiltername", "OOOO:VNTXgetsolnpoolfiltername",
     [ENV_C, LP_C, ("out_string", "3", "char *"), ("int", "6", "int")], "status", "release"),
    ("VNTXgetsolnpoolfilterindex", "VNTSgetsolnpoolfilterindex", "OOOO:VNTXgetsolnpoolfilterindex",
     [ENV_C, LP_C, ("cstring", "3", "char const *"), ("handle _p_int", "4", "int *")], "status", "release"),
    ("VNTXdelsolnpoolfilters", "VNTSdelsolnpoolfilters", "OOOO:VNTXdelsolnpoolfilters",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int")], "status", "release"),
    ("VNTXdelsetsolnpoolfilters", "VNTSdelsetsolnpoolfilters", "OOO:VNTXdelsetsolnpoolfilters",
     [ENV_C, LP, ("handle _p_int", "3", "int *")], "status", "release"),
    ("VNTXreadcopyorder", "VNTSreadcopyorder", "OOO:VNTXreadcopyorder",
     [ENV_C, LP, ("cstring", "3", "char const *")], "status", "release"),
    ("VNTXreadcopymipstarts", "VNTSreadcopymipstarts", "OOO:VNTXreadcopymipstarts",
     [ENV_C, LP, ("cstring", "3", "char const *")], "status", "release"),
    ("VNTXordwrite", "VNTSordwrite", "OOO:VNTXordwrite",
     [ENV_C, LP, ("cstring", "3", "char const *")], "status", "release"),
    ("VNTXwritemipstarts", "VNTSwritemipstarts", "OOOOO:VNTXwritemipstarts",
     [ENV_C, LP_C, ("cstring", "3", "char const *"), ("int", "4", "int"), ("int", "5", "int")], "status",
     "release"),
    ("VNTXreadcopysolnpoolfilters", "VNTSreadcopysolnpoolfilters", "OOO:VNTXreadcopysolnpoolfilters",
     [ENV_C, LP, ("cstring", "3", "char const *")], "status", "release"),
    ("VNTXfltwrite", "VNTSfltwrite", "OOO:VNTXfltwrite",
     [ENV_C, LP_C, ("cstring", "3", "char const *")], "status", "release"),
    # Quadratic objective: the whole Q column-wise, its diagonal, one
    # coefficient, counts, and a range of its columns.
    ("VNTXcopyquad", "VNTScopyquad", "OOOOOO:VNTXcopyquad",
     [ENV_C, LP, ("handle _p_int n=cols", "3", "int const *"), ("handle _p_int n=cols", "4", "int const *"),
      ("handle _p_int", "5", "int const *"), ("handle _p_double", "6", "double const *")], "status", "release"),
    ("VNTXcopyqpsep", "VNTScopyqpsep", "OOO:VNTXcopyqpsep",
     [ENV_C, LP, ("handle _p_double n=cols", "3", "double const *")], "status", "release"),
    ("VNTXchgqpcoef", "VNTSchgqpcoef", "OOOOO:VNTXchgqpcoef",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int"), ("double", "5", "double")], "status", "release"),
    ("VNTXgetnumqpnz", "VNTSgetnumqpnz", "OO:VNTXgetnumqpnz", [ENV_C, LP_C], "status", "release"),
    ("VNTXgetnumquad", "VNTSgetnumquad", "OO:VNTXgetnumquad", [ENV_C, LP_C], "status", "release"),
    ("VNTXgetqpcoef", "VNTSgetqpcoef", "OOOOO:VNTXgetqpcoef",
     [ENV_C, LP_C, ("int", "3", "int"), ("int", "4", "int"), ("handle _p_double", "5", "double *")],
     "status", "release"),
    ("VNTXgetquad", "VNTSgetquad", "OOOOOOOOOO:VNTXgetquad",
     [ENV_C, LP_C, ("handle _p_int", "3", "int *"), ("handle _p_int n=10-9", "4", "int *"),
      ("handle _p_int n=7", "5", "int *"), ("handle _p_double n=7", "6", "double *"), ("int", "7", "int"),
      ("handle _p_int", "8", "int *"), ("int", "9", "int"), ("int", "10", "int")], "status", "release"),
    ("VNTXqpopt", "VNTSqpopt", "OO:VNTXqpopt", [ENV_C, LP], "status", "release"),
    ("VNTXstrongbranch", "VNTSstrongbranch", "OOOOOOO:VNTXstrongbranch",
     [ENV_C, LP, ("handle _p_int n=4", "3", "int const *"), ("int", "4", "int"),
      ("handle _p_double n=4", "5", "double *"), ("handle _p_double n=4", "6", "double *"),
      ("long", "7", "VNTLONG")], "status", "release"),

    # Starts and bases.
    ("VNTXcopybase", "VNTScopybase", "OOOO:VNTXcopybase",
     [ENV_C, LP, ("handle _p_int n=cols", "3", "int const *"), ("handle _p_int n=rows", "4", "int const *")],
     "status", "release"),
    ("VNTXcopystart", "VNTScopystart", "OOOOOOOO:VNTXcopystart",
     [ENV_C, LP, ("handle _p_int n=cols", "3", "int const *"), ("handle _p_int n=rows", "4", "int const *"),
      ("handle _p_double n=cols", "5", "double const *"), ("handle _p_double n=rows", "6", "double const *"),
      ("handle _p_double n=cols", "7", "double const *"), ("handle _p_double n=rows", "8", "double const *")],
     "status", "release"),

    # Steepest-edge norms. The entries read and write as many values as the
    # problem's dimensions or its stored norms say: those lengths are measured.
    ("VNTXgetbasednorms", "VNTSgetbasednorms", "OOOOO:VNTXgetbasednorms",
     [ENV_C, LP_C, ("handle _p_int n=cols", "3", "int *"), ("handle _p_int n=rows", "4", "int *"),
      ("handle _p_double n=rows", "5", "double *")], "status", "release"),
    ("VNTXcopybasednorms", "VNTScopybasednorms", "OOOOO:VNTXcopybasednorms",
     [ENV_C, LP, ("handle _p_int n=cols", "3", "int const *"), ("handle _p_int n=rows", "4", "int const *"),
      ("handle _p_double n=rows", "5", "double const *")], "status", "release"),
    ("VNTXgetdnorms", "VNTSgetdnorms", "OOOOO:VNTXgetdnorms",
     [ENV_C, LP_C, ("handle _p_double n=dnorms", "3", "double *"), ("handle _p_int n=dnorms", "4", "int *"),
      ("handle _p_int", "5", "int *")], "status", "release"),
    ("VNTXcopydnorms", "VNTScopydnorms", "OOOOO:VNTXcopydnorms",
     [ENV_C, LP, ("handle _p_double n=5", "3", "double const *"), ("handle _p_int n=5", "4", "int const *"),
      ("int", "5", "int")], "status", "release"),
    ("VNTXkilldnorms", "VNTSkilldnorms", "O:VNTXkilldnorms",
     [("handle _p_vntlp", "1", "VNTLPptr")], "none", "release"),
    ("VNTXgetpnorms", "VNTSgetpnorms", "OOOOO:VNTXgetpnorms",
     [ENV_C, LP_C, ("handle _p_double n=pnorms", "3", "double *"), ("handle _p_double n=rows", "4", "double *"),
      ("handle _p_int", "5", "int *")], "status", "release"),
    ("VNTXcopypnorms", "VNTScopypnorms", "OOOOO:VNTXcopypnorms",
     [ENV_C, LP, ("handle _p_double n=5", "3", "double const *"), ("handle _p_double n=rows", "4", "double const *"),
      ("int", "5", "int")], "status", "release"),
    ("VNTXkillpnorms", "VNTSkillpnorms", "O:VNTXkillpnorms",
     [("handle _p_vntlp", "1", "VNTLPptr")], "none", "release"),

    # Basis header, basis inverse, solves, rays and single pivots.
    ("VNTXgetbhead", "VNTSgetbhead", "OOOO:VNTXgetbhead",
     [ENV_C, LP_C, ("handle _p_int n=rows", "3", "int *"), ("handle _p_double n=rows", "4", "double *")],
     "status", "release"),
    ("VNTXbinvcol", "VNTSbinvcol", "OOOO:VNTXbinvcol",
     [ENV_C, LP_C, ("int", "3", "int"), ("handle _p_double n=rows", "4", "double *")], "status", "release"),
    ("VNTXbinvrow", "VNTSbinvrow", "OOOO:VNTXbinvrow",
     [ENV_C, LP_C, ("int", "3", "int"), ("handle _p_double n=rows", "4", "double *")], "status", "release"),
    ("VNTXbinvacol", "VNTSbinvacol", "OOOO:VNTXbinvacol",
     [ENV_C, LP_C, ("int", "3", "int"), ("handle _p_double n=rows", "4", "double *")], "status", "release"),
    ("VNTXbinvarow", "VNTSbinvarow", "OOOO:VNTXbinvarow",
     [ENV_C, LP_C, ("int", "3", "int"), ("handle _p_double n=cols", "4", "double *")], "status", "release"),
    ("VNTXftran", "VNTSftran", "OOO:VNTXftran",
     [ENV_C, LP_C, ("handle _p_double n=rows", "3", "double *")], "status", "release"),
    ("VNTXbtran", "VNTSbtran", "OOO:VNTXbtran",
     [ENV_C, LP_C, ("handle _p_double n=rows", "3", "double *")], "status", "release"),
    ("VNTXgetijrow", "VNTSgetijrow", "OOOOO:VNTXgetijrow",
     [ENV_C, LP_C, ("int", "3", "int"), ("int", "4", "int"), ("handle _p_int", "5", "int *")], "status", "release"),
    ("VNTXgetray", "VNTSgetray", "OOO:VNTXgetray",
     [ENV_C, LP_C, ("handle _p_double n=cols", "3", "double *")], "status", "release"),
    ("VNTXdualfarkas", "VNTSdualfarkas", "OOOO:VNTXdualfarkas",
     [ENV_C, LP_C, ("handle _p_double n=rows", "3", "double *"), ("handle _p_double", "4", "double *")],
     "status", "release"),
    # Sensitivity ranging over the final basis: arrays of end - begin + 1.
    ("VNTXrhssa", "VNTSrhssa", "OOOOOO:VNTXrhssa",
     [ENV_C, LP_C, ("int", "3", "int"), ("int", "4", "int"), ("handle _p_double n=4-3", "5", "double *"),
      ("handle _p_double n=4-3", "6", "double *")], "status", "release"),
    ("VNTXboundsa", "VNTSboundsa", "OOOOOOOO:VNTXboundsa",
     [ENV_C, LP_C, ("int", "3", "int"), ("int", "4", "int"), ("handle _p_double n=4-3", "5", "double *"),
      ("handle _p_double n=4-3", "6", "double *"), ("handle _p_double n=4-3", "7", "double *"),
      ("handle _p_double n=4-3", "8", "double *")], "status", "release"),
    ("VNTXobjsa", "VNTSobjsa", "OOOOOO:VNTXobjsa",
     [ENV_C, LP_C, ("int", "3", "int"), ("int", "4", "int"), ("handle _p_double n=4-3", "5", "double *"),
      ("handle _p_double n=4-3", "6", "double *")], "status", "release"),
    # Conflict refiner: the default groups or the caller's groups; the
    # conflict by rows and columns, and the statuses of a range of groups.
    ("VNTXrefineconflict", "VNTSrefineconflict", "OOOO:VNTXrefineconflict",
     [ENV, LP, ("handle _p_int", "3", "int *"), ("handle _p_int", "4", "int *")], "status", "release"),
    ("VNTXrefineconflictext", "VNTSrefineconflictext", "OOOOOOOO:VNTXrefineconflictext",
     [ENV, LP, ("int", "3", "int"), ("int", "4", "int"), ("handle _p_double n=3", "5", "double const *"),
      ("handle _p_int n=3", "6", "int const *"), ("handle _p_int n=4", "7", "int const *"),
      ("byte_list n=4", "8", "char const *")], "status", "release"),
    ("VNTXgetconflict", "VNTSgetconflict", "OOOOOOOOO:VNTXgetconflict",
     [ENV_C, LP_C, ("handle _p_int", "3", "int *"), ("handle _p_int", "4", "int *"), ("handle _p_int", "5", "int *"),
      ("handle _p_int", "6", "int *"), ("handle _p_int", "7", "int *"), ("handle _p_int", "8", "int *"),
      ("handle _p_int", "9", "int *")], "status", "release"),
    ("VNTXgetconflictext", "VNTSgetconflictext", "OOOOO:VNTXgetconflictext",
     [ENV_C, LP_C, ("handle _p_int n=5-4", "3", "int *"), ("int", "4", "int"), ("int", "5", "int")], "status",
     "release"),
    ("VNTXclpwrite", "VNTSclpwrite", "OOO:VNTXclpwrite", [ENV_C, LP_C, ("cstring", "3", "char const *")], "status",
     "release"),
    # FeasOpt: preference blocks per row and per column (None: nothing of
    # that kind relaxable); the group form with its begins, members and kinds.
    ("VNTXfeasopt", "VNTSfeasopt", "OOOOOO:VNTXfeasopt",
     [ENV, LP, ("handle _p_double n=rows", "3", "double const *"), ("handle _p_double n=rows", "4", "double const *"),
      ("handle _p_double n=cols", "5", "double const *"), ("handle _p_double n=cols", "6", "double const *")],
     "status", "release"),
    ("VNTXfeasoptext", "VNTSfeasoptext", "OOOOOOOO:VNTXfeasoptext",
     [ENV, LP, ("int", "3", "int"), ("int", "4", "int"), ("handle _p_double n=3", "5", "double const *"),
      ("handle _p_int n=3", "6", "int const *"), ("handle _p_int n=4", "7", "int const *"),
      ("byte_list n=4", "8", "char const *")], "status", "release"),
    # Parameter tuning: the fixed parameters as three (count, numbers,
    # values) lists; the tuning status comes back through the last pointer.
    ("VNTXtuneparam", "VNTStuneparam", "OOOOOOOOOOOO:VNTXtuneparam",
     [ENV, LP, ("int", "3", "int"), ("handle _p_int n=3", "4", "int const *"),
      ("handle _p_int n=3", "5", "int const *"), ("int", "6", "int"), ("handle _p_int n=6", "7", "int const *"),
      ("handle _p_double n=6", "8", "double const *"), ("int", "9", "int"),
      ("handle _p_int n=9", "10", "int const *"), ("string_list n=9", "11", "char **"),
      ("handle _p_int", "12", "int *")], "status", "release"),
    ("VNTXtuneparamprobset", "VNTStuneparamprobset", "OOOOOOOOOOOOOO:VNTXtuneparamprobset",
     [ENV, ("int", "2", "int"), ("string_list n=2", "3", "char **"), ("string_list", "4", "char **"),
      ("int", "5", "int"), ("handle _p_int n=5", "6", "int const *"), ("handle _p_int n=5", "7", "int const *"),
      ("int", "8", "int"), ("handle _p_int n=8", "9", "int const *"), ("handle _p_double n=8", "10", "double const *"),
      ("int", "11", "int"), ("handle _p_int n=11", "12", "int const *"), ("string_list n=11", "13", "char **"),
      ("handle _p_int", "14", "int *")], "status", "release"),
    ("VNTXgetobjoffset", "VNTSgetobjoffset", "OOO:VNTXgetobjoffset",
     [ENV_C, LP_C, ("handle _p_double", "3", "double *")], "status", "release"),
    ("VNTXpivot", "VNTSpivot", "OOOOO:VNTXpivot",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int"), ("int", "5", "int")], "status", "release"),
    # Presolve, its record and the maps between the problem and its presolved
    # problem.
    ("VNTXpresolve", "VNTSpresolve", "OOO:VNTXpresolve", [ENV_C, LP, ("int", "3", "int")], "status", "release"),
    ("VNTXfreepresolve", "VNTSfreepresolve", "OO:VNTXfreepresolve", [ENV_C, LP], "status", "release"),
    ("VNTXgetredlp", "VNTSgetredlp", "OOO:VNTXgetredlp",
     [ENV_C, LP_C, ("slot _p_p_vntlp _p_VNTLPptrPtr", "result_p", "void *")], "status", "release"),
    ("VNTXgetprestat", "VNTSgetprestat", "OOOOOOO:VNTXgetprestat",
     [ENV_C, LP_C, ("handle _p_int", "3", "int *"), ("handle _p_int n=cols", "4", "int *"),
      ("handle _p_int n=rows", "5", "int *"), ("handle _p_int", "6", "int *"),
      ("handle _p_int", "7", "int *")], "status", "release"),
    ("VNTXpreslvwrite", "VNTSpreslvwrite", "OOOO:VNTXpreslvwrite",
     [ENV, LP, ("cstring", "3", "char const *"), ("handle _p_double", "4", "double *")], "status", "release"),
    ("VNTXbasicpresolve", "VNTSbasicpresolve", "OOOOO:VNTXbasicpresolve",
     [ENV, LP, ("handle _p_double n=cols", "3", "double *"), ("handle _p_double n=cols", "4", "double *"),
      ("handle _p_int n=rows", "5", "int *")], "status", "release"),
    ("VNTXcopyprotected", "VNTScopyprotected", "OOOO:VNTXcopyprotected",
     [ENV_C, LP, ("int", "3", "int"), ("handle _p_int n=3", "4", "int const *")], "status", "release"),
    ("VNTXgetprotected", "VNTSgetprotected", "OOOOOO:VNTXgetprotected",
     [ENV_C, LP_C, ("handle _p_int", "3", "int *"), ("handle _p_int n=5", "4", "int *"), ("int", "5", "int"),
      ("handle _p_int", "6", "int *")], "status", "release"),
    ("VNTXcrushx", "VNTScrushx", "OOOO:VNTXcrushx",
     [ENV_C, LP_C, ("handle _p_double n=cols", "3", "double const *"),
      ("handle _p_double", "4", "double *")], "status", "release"),
    ("VNTXuncrushx", "VNTSuncrushx", "OOOO:VNTXuncrushx",
     [ENV_C, LP_C, ("handle _p_double n=cols", "3", "double *"),
      ("handle _p_double", "4", "double const *")], "status", "release"),
    ("VNTXcrushpi", "VNTScrushpi", "OOOO:VNTXcrushpi",
     [ENV_C, LP_C, ("handle _p_double n=rows", "3", "double const *"),
      ("handle _p_double", "4", "double *")], "status", "release"),
    ("VNTXuncrushpi", "VNTSuncrushpi", "OOOO:VNTXuncrushpi",
     [ENV_C, LP_C, ("handle _p_double n=rows", "3", "double *"),
      ("handle _p_double", "4", "double const *")], "status", "release"),
    ("VNTXqpuncrushpi", "VNTSqpuncrushpi", "OOOOO:VNTXqpuncrushpi",
     [ENV_C, LP_C, ("handle _p_double n=rows", "3", "double *"),
      ("handle _p_double", "4", "double const *"), ("handle _p_double n=cols", "5", "double const *")],
     "status", "release"),
    ("VNTXcrushform", "VNTScrushform", "OOOOOOOOO:VNTXcrushform",
     [ENV_C, LP_C, ("int", "3", "int"), ("handle _p_int n=3", "4", "int const *"),
      ("handle _p_double n=3", "5", "double const *"), ("handle _p_int", "6", "int *"),
      ("handle _p_double", "7", "double *"), ("handle _p_int", "8", "int *"),
      ("handle _p_double", "9", "double *")], "status", "release"),
    ("VNTXuncrushform", "VNTSuncrushform", "OOOOOOOOO:VNTXuncrushform",
     [ENV_C, LP_C, ("int", "3", "int"), ("handle _p_int n=3", "4", "int const *"),
      ("handle _p_double n=3", "5", "double const *"), ("handle _p_int", "6", "int *"),
      ("handle _p_double", "7", "double *"), ("handle _p_int n=cols", "8", "int *"),
      ("handle _p_double n=cols", "9", "double *")], "status", "release"),
    # Slacks and reduced costs of given vectors.
    ("VNTXslackfromx", "VNTSslackfromx", "OOOO:VNTXslackfromx",
     [ENV_C, LP_C, ("handle _p_double n=cols", "3", "double const *"), ("handle _p_double n=rows", "4", "double *")],
     "status", "release"),
    ("VNTXdjfrompi", "VNTSdjfrompi", "OOOO:VNTXdjfrompi",
     [ENV_C, LP_C, ("handle _p_double n=rows", "3", "double const *"), ("handle _p_double n=cols", "4", "double *")],
     "status", "release"),
    ("VNTXqpdjfrompi", "VNTSqpdjfrompi", "OOOOO:VNTXqpdjfrompi",
     [ENV_C, LP_C, ("handle _p_double n=rows", "3", "double const *"), ("handle _p_double n=cols", "4", "double const *"),
      ("handle _p_double n=cols", "5", "double *")], "status", "release"),

    # Solution queries. Range queries check the array against end - begin + 1.
    ("VNTXsolution", "VNTSsolution", "OOOOOOOO:VNTXsolution",
     [ENV_C, LP_C, ("handle _p_int", "3", "int *"), ("handle _p_double", "4", "double *"),
      ("handle _p_double", "5", "double *"), ("handle _p_double", "6", "double *"),
      ("handle _p_double", "7", "double *"), ("handle _p_double", "8", "double *")], "status", "release"),
    ("VNTXsolninfo", "VNTSsolninfo", "OOOOOO:VNTXsolninfo",
     [ENV_C, LP_C, ("handle _p_int", "3", "int *"), ("handle _p_int", "4", "int *"),
      ("handle _p_int", "5", "int *"), ("handle _p_int", "6", "int *")], "status", "release"),
    ("VNTXgetstat", "VNTSgetstat", "OO:VNTXgetstat", [ENV_C, LP_C], "status", "release"),
    ("VNTXgetstatstring", "VNTSgetstatstring", "OOO:VNTXgetstatstring",
     [ENV_C, ("int", "2", "int"), ("out_fixed_string 56", "3", "char *")], "text", "release"),
    ("VNTXgetmethod", "VNTSgetmethod", "OO:VNTXgetmethod", [ENV_C, LP_C], "status", "release"),
    ("VNTXgetobjval", "VNTSgetobjval", "OOO:VNTXgetobjval",
     [ENV_C, LP_C, ("handle _p_double", "3", "double *")], "status", "release"),
    ("VNTXgetx", "VNTSgetx", "OOOOO:VNTXgetx", RANGE_D, "status", "release"),
    ("VNTXqpindefcertificate", "VNTSqpindefcertificate", "OOO:VNTXqpindefcertificate",
     [ENV_C, LP_C, ("handle _p_double n=cols", "3", "double *")], "status", "release"),
    ("VNTXgetax", "VNTSgetax", "OOOOO:VNTXgetax", RANGE_D, "status", "release"),
    ("VNTXgetpi", "VNTSgetpi", "OOOOO:VNTXgetpi", RANGE_D, "status", "release"),
    ("VNTXgetslack", "VNTSgetslack", "OOOOO:VNTXgetslack", RANGE_D, "status", "release"),
    ("VNTXgetdj", "VNTSgetdj", "OOOOO:VNTXgetdj", RANGE_D, "status", "release"),
    # Quality measures of the solution by quality id.
    ("VNTXgetdblquality", "VNTSgetdblquality", "OOOO:VNTXgetdblquality",
     [ENV_C, LP_C, ("handle _p_double", "3", "double *"), ("int", "4", "int")], "status", "release"),
    ("VNTXgetintquality", "VNTSgetintquality", "OOOO:VNTXgetintquality",
     [ENV_C, LP_C, ("handle _p_int", "3", "int *"), ("int", "4", "int")], "status", "release"),
    ("VNTXgetsolnpooldblquality", "VNTSgetsolnpooldblquality", "OOOOO:VNTXgetsolnpooldblquality",
     [ENV_C, LP_C, ("int", "3", "int"), ("handle _p_double", "4", "double *"), ("int", "5", "int")],
     "status", "release"),
    ("VNTXgetsolnpoolintquality", "VNTSgetsolnpoolintquality", "OOOOO:VNTXgetsolnpoolintquality",
     [ENV_C, LP_C, ("int", "3", "int"), ("handle _p_int", "4", "int *"), ("int", "5", "int")],
     "status", "release"),
    ("VNTXgetrowinfeas", "VNTSgetrowinfeas", "OOOOOO:VNTXgetrowinfeas", INFEAS, "status", "release"),
    ("VNTXgetcolinfeas", "VNTSgetcolinfeas", "OOOOOO:VNTXgetcolinfeas", INFEAS, "status", "release"),
    ("VNTXgetgrad", "VNTSgetgrad", "OOOOO:VNTXgetgrad",
     [ENV_C, LP_C, ("int", "3", "int"), ("handle _p_int", "4", "int *"), ("handle _p_double", "5", "double *")],
     "status", "release"),
    ("VNTXgetijdiv", "VNTSgetijdiv", "OOOO:VNTXgetijdiv",
     [ENV_C, LP_C, ("handle _p_int", "3", "int *"), ("handle _p_int", "4", "int *")], "status", "release"),
    ("VNTXgetbase", "VNTSgetbase", "OOOO:VNTXgetbase",
     [ENV_C, LP_C, ("handle _p_int n=cols", "3", "int *"), ("handle _p_int n=rows", "4", "int *")],
     "status", "release"),
    ("VNTXgetitcnt", "VNTSgetitcnt", "OO:VNTXgetitcnt", [ENV_C, LP_C], "count64", "release"),
    ("VNTXgetphase1cnt", "VNTSgetphase1cnt", "OO:VNTXgetphase1cnt", [ENV_C, LP_C], "count64", "release"),
    ("VNTXgetsiftitcnt", "VNTSgetsiftitcnt", "OO:VNTXgetsiftitcnt", [ENV_C, LP_C], "count64", "release"),
    ("VNTXgetsiftphase1cnt", "VNTSgetsiftphase1cnt", "OO:VNTXgetsiftphase1cnt", [ENV_C, LP_C], "count64",
     "release"),
    ("VNTXgetbaritcnt", "VNTSgetbaritcnt", "OO:VNTXgetbaritcnt", [ENV_C, LP_C], "count64", "release"),
    ("VNTXgetcrossppushcnt", "VNTSgetcrossppushcnt", "OO:VNTXgetcrossppushcnt", [ENV_C, LP_C], "count64", "release"),
    ("VNTXgetcrosspexchcnt", "VNTSgetcrosspexchcnt", "OO:VNTXgetcrosspexchcnt", [ENV_C, LP_C], "count64", "release"),
    ("VNTXgetcrossdpushcnt", "VNTSgetcrossdpushcnt", "OO:VNTXgetcrossdpushcnt", [ENV_C, LP_C], "count64", "release"),
    ("VNTXgetcrossdexchcnt", "VNTSgetcrossdexchcnt", "OO:VNTXgetcrossdexchcnt", [ENV_C, LP_C], "count64", "release"),
    ("VNTXgetpsbcnt", "VNTSgetpsbcnt", "OO:VNTXgetpsbcnt", [ENV_C, LP_C], "status", "release"),
    ("VNTXgetdsbcnt", "VNTSgetdsbcnt", "OO:VNTXgetdsbcnt", [ENV_C, LP_C], "status", "release"),

    # Problem data queries.
    ("VNTXgetnumcols", "VNTSgetnumcols", "OO:VNTXgetnumcols", [ENV_C, LP_C], "status", "release"),
    ("VNTXgetnumrows", "VNTSgetnumrows", "OO:VNTXgetnumrows", [ENV_C, LP_C], "status", "release"),
    ("VNTXgetnumnz", "VNTSgetnumnz", "OO:VNTXgetnumnz", [ENV_C, LP_C], "status", "release"),
    ("VNTXgetobjsen", "VNTSgetobjsen", "OO:VNTXgetobjsen", [ENV_C, LP_C], "status", "release"),
    ("VNTXgetobj", "VNTSgetobj", "OOOOO:VNTXgetobj", RANGE_D, "status", "release"),
    ("VNTXgetrhs", "VNTSgetrhs", "OOOOO:VNTXgetrhs", RANGE_D, "status", "release"),
    ("VNTXgetsense", "VNTSgetsense", "OOO:VNTXgetsense",
     [ENV_C, LP_C, ("out_char_range", "3", "char *")], "status", "release"),
    ("VNTXgetcols", "VNTSgetcols", "OOO:VNTXgetcols",
     [ENV_C, LP_C, ("out_sparse", "3", "int *")], "status", "release"),
    ("VNTXgetrows", "VNTSgetrows", "OOO:VNTXgetrows",
     [ENV_C, LP_C, ("out_sparse", "3", "int *")], "status", "release"),
    ("VNTXgetlb", "VNTSgetlb", "OOOOO:VNTXgetlb", RANGE_D, "status", "release"),
    ("VNTXgetub", "VNTSgetub", "OOOOO:VNTXgetub", RANGE_D, "status", "release"),
    ("VNTXgetrngval", "VNTSgetrngval", "OOOOO:VNTXgetrngval", RANGE_D, "status", "release"),
    # The name queries keep 64-bit spaces and surpluses: the 64-bit members.
    ("VNTXgetprobname", "VNTLgetprobname", "OOO:VNTXgetprobname",
     [ENV_C, LP_C, ("out_string", "3", "char *")], "status", "release"),
    ("VNTXgetobjname", "VNTLgetobjname", "OOO:VNTXgetobjname",
     [ENV_C, LP_C, ("out_string", "3", "char *")], "status", "release"),
    ("VNTXgetcolname", "VNTLgetcolname", "OOO:VNTXgetcolname",
     [ENV_C, LP_C, ("out_string_list", "3", "char **")], "status", "release"),
    ("VNTXgetrowname", "VNTLgetrowname", "OOO:VNTXgetrowname",
     [ENV_C, LP_C, ("out_string_list", "3", "char **")], "status", "release"),
    ("VNTXgetcoef", "VNTSgetcoef", "OOOOO:VNTXgetcoef",
     [ENV_C, LP_C, ("int", "3", "int"), ("int", "4", "int"), ("handle _p_double", "5", "double *")],
     "status", "release"),
    ("VNTXgetrowindex", "VNTSgetrowindex", "OOOO:VNTXgetrowindex",
     [ENV_C, LP_C, ("cstring", "3", "char const *"), ("handle _p_int", "4", "int *")], "status", "release"),
    ("VNTXgetcolindex", "VNTSgetcolindex", "OOOO:VNTXgetcolindex",
     [ENV_C, LP_C, ("cstring", "3", "char const *"), ("handle _p_int", "4", "int *")], "status", "release"),

    # MIP model: column types, SOS sets, priority orders.
    ("VNTXchgctype", "VNTSchgctype", "OOOOO:VNTXchgctype",
     [ENV_C, LP, ("int", "3", "int"), ("handle _p_int n=3", "4", "int const *"),
      ("string n=3", "5", "char const *")], "status", "release"),
    # The type characters are written into the caller's bytearray, which
    # must hold one byte per column of begin..end.
    ("VNTXgetctype", "VNTSgetctype", "OOOOO:VNTXgetctype",
     [ENV_C, LP_C, ("chars_out n=5-4", "3", "char *"), ("int", "4", "int"), ("int", "5", "int")],
     "status", "release"),
    ("VNTXgetnumint", "VNTSgetnumint", "OO:VNTXgetnumint", [ENV_C, LP_C], "status", "release"),
    ("VNTXgetnumbin", "VNTSgetnumbin", "OO:VNTXgetnumbin", [ENV_C, LP_C], "status", "release"),
    ("VNTXgetnumsemicont", "VNTSgetnumsemicont", "OO:VNTXgetnumsemicont", [ENV_C, LP_C], "status", "release"),
    ("VNTXgetnumsemiint", "VNTSgetnumsemiint", "OO:VNTXgetnumsemiint", [ENV_C, LP_C], "status", "release"),
    ("VNTXcopysos", "VNTScopysos", "OOOOOOOOO:VNTXcopysos",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int"), ("cstring n=3", "5", "char const *"),
      ("handle _p_int n=3", "6", "int const *"), ("handle _p_int n=4", "7", "int const *"),
      ("handle _p_double n=4", "8", "double const *"), ("string_list n=3", "9", "char **")], "status", "release"),
    ("VNTXaddsos", "VNTSaddsos", "OOOOOOOOO:VNTXaddsos",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int"), ("cstring n=3", "5", "char const *"),
      ("handle _p_int n=3", "6", "int const *"), ("handle _p_int n=4", "7", "int const *"),
      ("handle _p_double n=4", "8", "double const *"), ("string_list n=3", "9", "char **")], "status", "release"),
    ("VNTXdelsetsos", "VNTSdelsetsos", "OOO:VNTXdelsetsos",
     [ENV_C, LP, ("handle _p_int", "3", "int *")], "status", "release"),
    ("VNTXgetnumsos", "VNTSgetnumsos", "OO:VNTXgetnumsos", [ENV_C, LP_C], "status", "release"),
    ("VNTXgetsosname", "VNTLgetsosname", "OOO:VNTXgetsosname",
     [ENV_C, LP_C, ("out_string_list", "3", "char **")], "status", "release"),
    ("VNTXgetsosindex", "VNTSgetsosindex", "OOOO:VNTXgetsosindex",
     [ENV_C, LP_C, ("cstring", "3", "char const *"), ("handle _p_int", "4", "int *")], "status", "release"),
    # One type character (into the caller's bytearray) and one beginning per
    # set of begin..end, up to space members.
    ("VNTXgetsos", "VNTSgetsos", "OOOOOOOOOOO:VNTXgetsos",
     [ENV_C, LP_C, ("handle _p_int", "3", "int *"), ("chars_out n=11-10", "4", "char *"),
      ("handle _p_int n=11-10", "5", "int *"), ("handle _p_int n=8", "6", "int *"),
      ("handle _p_double n=8", "7", "double *"), ("int", "8", "int"), ("handle _p_int", "9", "int *"),
      ("int", "10", "int"), ("int", "11", "int")], "status", "release"),
    ("VNTXgetsosinfeas", "VNTSgetsosinfeas", "OOOOOO:VNTXgetsosinfeas", INFEAS, "status", "release"),
    # MIP starts.
    ("VNTXaddmipstarts", "VNTSaddmipstarts", "OOOOOOOOO:VNTXaddmipstarts",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int"), ("handle _p_int n=3", "5", "int const *"),
      ("handle _p_int n=4", "6", "int const *"), ("handle _p_double n=4", "7", "double const *"),
      ("handle _p_int n=3", "8", "int const *"), ("string_list n=3", "9", "char **")], "status", "release"),
    ("VNTXchgmipstarts", "VNTSchgmipstarts", "OOOOOOOOO:VNTXchgmipstarts",
     [ENV_C, LP, ("int", "3", "int"), ("handle _p_int n=3", "4", "int const *"), ("int", "5", "int"),
      ("handle _p_int n=3", "6", "int const *"), ("handle _p_int n=5", "7", "int const *"),
      ("handle _p_double n=5", "8", "double const *"), ("handle _p_int n=3", "9", "int const *")],
     "status", "release"),
    ("VNTXdelmipstarts", "VNTSdelmipstarts", "OOOO:VNTXdelmipstarts",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int")], "status", "release"),
    ("VNTXdelsetmipstarts", "VNTSdelsetmipstarts", "OOO:VNTXdelsetmipstarts",
     [ENV_C, LP, ("handle _p_int", "3", "int *")], "status", "release"),
    ("VNTXgetnummipstarts", "VNTSgetnummipstarts", "OO:VNTXgetnummipstarts", [ENV_C, LP_C], "status", "release"),
    # Counts, beginnings and effort levels per start of begin..end, up to
    # space values.
    ("VNTXgetmipstarts", "VNTSgetmipstarts", "OOOOOOOOOOO:VNTXgetmipstarts",
     [ENV_C, LP_C, ("handle _p_int", "3", "int *"), ("handle _p_int n=11-10", "4", "int *"),
      ("handle _p_int n=8", "5", "int *"), ("handle _p_double n=8", "6", "double *"),
      ("handle _p_int n=11-10", "7", "int *"), ("int", "8", "int"), ("handle _p_int", "9", "int *"),
      ("int", "10", "int"), ("int", "11", "int")], "status", "release"),
    ("VNTXgetmipstartname", "VNTLgetmipstartname", "OOO:VNTXgetmipstartname",
     [ENV_C, LP_C, ("out_string_list", "3", "char **")], "status", "release"),
    ("VNTXgetmipstartindex", "VNTSgetmipstartindex", "OOOO:VNTXgetmipstartindex",
     [ENV_C, LP_C, ("cstring", "3", "char const *"), ("handle _p_int", "4", "int *")], "status", "release"),
    # The conflict refiner on the problem restricted to one start; the member
    # kinds are a list of VNT_CON_* values.
    ("VNTXrefinemipstartconflictext", "VNTSrefinemipstartconflictext", "OOOOOOOOO:VNTXrefinemipstartconflictext",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int"), ("int", "5", "int"),
      ("handle _p_double n=4", "6", "double const *"), ("handle _p_int n=4", "7", "int const *"),
      ("handle _p_int n=5", "8", "int const *"), ("byte_list n=5", "9", "char const *")], "status", "release"),
    # Indicator constraints.
    ("VNTXaddindconstr", "VNTSaddindconstr", "OOOOOOOOOO:VNTXaddindconstr",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int"), ("int", "5", "int"), ("double", "6", "double"),
      ("char", "7", "int"), ("handle _p_int n=5", "8", "int const *"), ("handle _p_double n=5", "9", "double const *"),
      ("cstring", "10", "char const *")], "status", "release"),
    # User cuts and lazy constraints.
    ("VNTXaddusercuts", "VNTSaddusercuts", "OOOOOOOOOO:VNTXaddusercuts", CUT_ROWS, "status", "release"),
    ("VNTXaddlazyconstraints", "VNTSaddlazyconstraints", "OOOOOOOOOO:VNTXaddlazyconstraints", CUT_ROWS, "status", "release"),
    ("VNTXfreeusercuts", "VNTSfreeusercuts", "OO:VNTXfreeusercuts", [ENV_C, LP], "status", "release"),
    ("VNTXfreelazyconstraints", "VNTSfreelazyconstraints", "OO:VNTXfreelazyconstraints", [ENV_C, LP], "status",
     "release"),
    ("VNTEgetnumusercuts", "VNTEgetnumusercuts", "OO:VNTEgetnumusercuts", [ENV_C, LP_C], "status", "release"),
    ("VNTEgetnumlazyconstraints", "VNTEgetnumlazyconstraints", "OO:VNTEgetnumlazyconstraints", [ENV_C, LP_C],
     "status", "release"),
    ("VNTPgetusercutname", "VNTPgetusercutname", "OOO:VNTPgetusercutname",
     [ENV_C, LP_C, ("out_string_list", "3", "char **")], "status", "release"),
    ("VNTPgetlazyconstraintname", "VNTPgetlazyconstraintname", "OOO:VNTPgetlazyconstraintname",
     [ENV_C, LP_C, ("out_string_list", "3", "char **")], "status", "release"),
    ("VNTXgetnumindconstrs", "VNTSgetnumindconstrs", "OO:VNTXgetnumindconstrs", [ENV_C, LP_C], "status", "release"),
    # One indicator constraint into the caller's cells and arrays (space
    # entries); the sense into a bytearray of at least one byte.
    ("VNTXgetindconstr", "VNTSgetindconstr", "OOOOOOOOOOOO:VNTXgetindconstr",
     [ENV_C, LP_C, ("handle _p_int", "3", "int *"), ("handle _p_int", "4", "int *"), ("handle _p_int", "5", "int *"),
      ("handle _p_double", "6", "double *"), ("char_out", "7", "char *"), ("handle _p_int n=10", "8", "int *"),
      ("handle _p_double n=10", "9", "double *"), ("int", "10", "int"), ("handle _p_int", "11", "int *"),
      ("int", "12", "int")], "status", "release"),
    ("VNTXgetindconstrindex", "VNTSgetindconstrindex", "OOOO:VNTXgetindconstrindex",
     [ENV_C, LP_C, ("cstring", "3", "char const *"), ("handle _p_int", "4", "int *")], "status", "release"),
    ("VNTXgetindconstrname", "VNTSgetindconstrname", "OOOO:VNTXgetindconstrname",
     [ENV_C, LP_C, ("out_string", "3", "char *"), ("int", "6", "int")], "status", "release"),
    ("VNTXgetindconstrslack", "VNTSgetindconstrslack", "OOOOO:VNTXgetindconstrslack", RANGE_D, "status", "release"),
    ("VNTXindconstrslackfromx", "VNTSindconstrslackfromx", "OOOO:VNTXindconstrslackfromx",
     [ENV_C, LP_C, ("handle _p_double n=cols", "3", "double const *"), ("handle _p_double", "4", "double *")],
     "status", "release"),
    ("VNTXgetindconstrinfeas", "VNTSgetindconstrinfeas", "OOOOOO:VNTXgetindconstrinfeas", INFEAS, "status",
     "release"),
    ("VNTXdelindconstrs", "VNTSdelindconstrs", "OOOO:VNTXdelindconstrs",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int")], "status", "release"),
    ("VNTXcopyorder", "VNTScopyorder", "OOOOOO:VNTXcopyorder",
     [ENV_C, LP, ("int", "3", "int"), ("handle _p_int n=3", "4", "int const *"),
      ("handle _p_int n=3", "5", "int const *"), ("handle _p_int n=3", "6", "int const *")], "status", "release"),
    ("VNTXgetorder", "VNTSgetorder", "OOOOOOOO:VNTXgetorder",
     [ENV_C, LP_C, ("handle _p_int", "3", "int *"), ("handle _p_int n=7", "4", "int *"),
      ("handle _p_int n=7", "5", "int *"), ("handle _p_int n=7", "6", "int *"), ("int", "7", "int"),
      ("handle _p_int", "8", "int *")], "status", "release"),

    # Quadratic constraints: add, delete, count, names, evaluations. (The
    # read of one constraint needs its list and one-character outputs.)
    ("VNTXaddqconstr", "VNTSaddqconstr", "OOOOOOOOOOOO:VNTXaddqconstr",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int"), ("double", "5", "double"), ("char", "6", "int"),
      ("handle _p_int n=3", "7", "int const *"), ("handle _p_double n=3", "8", "double const *"),
      ("handle _p_int n=4", "9", "int const *"), ("handle _p_int n=4", "10", "int const *"),
      ("handle _p_double n=4", "11", "double const *"), ("cstring", "12", "char const *")], "status", "release"),
    # One constraint: counts, right-hand side, sense (a bytearray of at least
    # one byte) and the two parts as five lists, or [nlin, nquad] for [0, 0].
    ("VNTXgetqconstr", "VNTSgetqconstr", "OOOOOOOO:VNTXgetqconstr",
     [ENV_C, LP_C, ("handle _p_int", "3", "int *"), ("handle _p_int", "4", "int *"),
      ("handle _p_double", "5", "double *"), ("char_out", "6", "char *"), ("out_qconstr", "7", "int *"),
      ("int", "16", "int")], "status", "release"),
    ("VNTXdelqconstrs", "VNTSdelqconstrs", "OOOO:VNTXdelqconstrs",
     [ENV_C, LP, ("int", "3", "int"), ("int", "4", "int")], "status", "release"),
    ("VNTXgetnumqconstrs", "VNTSgetnumqconstrs", "OO:VNTXgetnumqconstrs", [ENV_C, LP_C], "status", "release"),
    ("VNTXgetqconstrindex", "VNTSgetqconstrindex", "OOOO:VNTXgetqconstrindex",
     [ENV_C, LP_C, ("cstring", "3", "char const *"), ("handle _p_int", "4", "int *")], "status", "release"),
    ("VNTXgetqconstrname", "VNTLgetqconstrname", "OOOO:VNTXgetqconstrname",
     [ENV_C, LP_C, ("out_string", "3", "char *"), ("int", "6", "int")], "status", "release"),
    ("VNTXgetqconstrslack", "VNTSgetqconstrslack", "OOOOO:VNTXgetqconstrslack", RANGE_D, "status", "release"),
    ("VNTXqconstrslackfromx", "VNTSqconstrslackfromx", "OOOO:VNTXqconstrslackfromx",
     [ENV_C, LP_C, ("handle _p_double n=cols", "3", "double const *"), ("handle _p_double", "4", "double *")],
     "status", "release"),
    ("VNTXgetqconstrinfeas", "VNTSgetqconstrinfeas", "OOOOOO:VNTXgetqconstrinfeas", INFEAS, "status", "release"),
    ("VNTXgetxqxax", "VNTSgetxqxax", "OOOOO:VNTXgetxqxax", RANGE_D, "status", "release"),
    ("VNTEgetnumgconstrs", "VNTEgetnumgconstrs", "OOO:VNTEgetnumgconstrs", [ENV_C, LP_C, ("int", "3", "int")],
     "status", "release"),
    ("VNTEgetprobstats", "VNTEgetprobstats", "O" * 84 + ":VNTEgetprobstats", PROBSTATS, "status", "release"),
    # Entries of the row ('r') or column ('c') histogram: one more than the
    # columns or the rows.
    ("VNTEgethist", "VNTEgethist", "OOOO:VNTEgethist",
     [ENV_C, ("handle _p_vntlp", "2", "VNTLPptr"), ("char", "3", "int"), ("handle _p_int n=hist", "4", "int *")],
     "status", "release"),
    # The quality figures of a solution: 26 doubles and 10 ints.
    ("VNTEgetqualitymetrics", "VNTEgetqualitymetrics", "OOOOO:VNTEgetqualitymetrics",
     [ENV_C, LP_C, ("int", "3", "int"), ("handle _p_double n=#26", "4", "double *"),
      ("handle _p_int n=#10", "5", "int *")], "status", "release"),
]

# The wrappers that run an optimizer (and so the Python callbacks): a Ctrl-C
# during the call stops it, and an exception that a Python callback raised
# during it is raised from it.
OPTIMIZERS = """
VNTXlpopt VNTXprimopt VNTXdualopt VNTXsiftopt VNTXhybnetopt VNTXhybbaropt VNTXbaropt VNTXmipopt VNTXpopulate
VNTXqpopt VNTXstrongbranch VNTXrefineconflict VNTXrefineconflictext VNTXrefinemipstartconflictext VNTXfeasopt
VNTXfeasoptext VNTXtuneparam VNTXtuneparamprobset VNTXpresolve VNTXbasicpresolve
""".split()

# ---------------------------------------------------------------------------
# Module constants: name and kind (int, str: one character, float). The
# values are never written here: the generated code takes each from the
# library's public headers, and a name the headers do not (yet) define is
# left out of the module.
CONSTANTS = """
VNT_BIGINT int
VNT_BIGLONG int
VNT_INFBOUND float
VNT_STR_PARAM_MAX int
VNTMESSAGEBUFSIZE int
VNT_NO_VARIABLE int
VNTSHORT_DEFINED int
VNTINT_DEFINED int
VNTLONG_DEFINED int
VNT_VERSION int
VNT_VERSION_VERSION int
VNT_VERSION_RELEASE int
VNT_VERSION_MODIFICATION int
VNT_VERSION_FIX int
VNT_APIMODEL_SMALL int
VNT_APIMODEL_LARGE int
VNT_APIMODEL int
VNT_PARAM_ALL_MIN int
VNT_PARAM_ADVIND int
VNT_PARAM_AGGFILL int
VNT_PARAM_AGGIND int
VNT_PARAM_BASINTERVAL int
VNT_PARAM_CFILEMUL int
VNT_PARAM_CLOCKTYPE int
VNT_PARAM_CRAIND int
VNT_PARAM_DEPIND int
VNT_PARAM_DPRIIND int
VNT_PARAM_PRICELIM int
VNT_PARAM_EPMRK int
VNT_PARAM_EPOPT int
VNT_PARAM_EPPER int
VNT_PARAM_EPRHS int
VNT_PARAM_FASTMIP int
VNT_PARAM_SIMDISPLAY int
VNT_PARAM_ITLIM int
VNT_PARAM_ROWREADLIM int
VNT_PARAM_NETFIND int
VNT_PARAM_COLREADLIM int
VNT_PARAM_NZREADLIM int
VNT_PARAM_OBJLLIM int
VNT_PARAM_OBJULIM int
VNT_PARAM_PERIND int
VNT_PARAM_PERLIM int
VNT_PARAM_PPRIIND int
VNT_PARAM_PREIND int
VNT_PARAM_REINV int
VNT_PARAM_REVERSEIND int
VNT_PARAM_RFILEMUL int
VNT_PARAM_SCAIND int
VNT_PARAM_SCRIND int
VNT_PARAM_SINGLIM int
VNT_PARAM_SINGTOL int
VNT_PARAM_TILIM int
VNT_PARAM_XXXIND int
VNT_PARAM_PREDUAL int
VNT_PARAM_EPOPT_H int
VNT_PARAM_EPRHS_H int
VNT_PARAM_PREPASS int
VNT_PARAM_DATACHECK int
VNT_PARAM_REDUCE int
VNT_PARAM_PRELINEAR int
VNT_PARAM_LPMETHOD int
VNT_PARAM_QPMETHOD int
VNT_PARAM_WORKDIR int
VNT_PARAM_WORKMEM int
VNT_PARAM_THREADS int
VNT_PARAM_CONFLICTDISPLAY int
VNT_PARAM_SIFTDISPLAY int
VNT_PARAM_SIFTALG int
VNT_PARAM_SIFTITLIM int
VNT_PARAM_MPSLONGNUM int
VNT_PARAM_MEMORYEMPHASIS int
VNT_PARAM_NUMERICALEMPHASIS int
VNT_PARAM_FEASOPTMODE int
VNT_PARAM_PARALLELMODE int
VNT_PARAM_TUNINGMEASURE int
VNT_PARAM_TUNINGREPEAT int
VNT_PARAM_TUNINGTILIM int
VNT_PARAM_TUNINGDISPLAY int
VNT_PARAM_WRITELEVEL int
VNT_PARAM_DETTILIM int
VNT_PARAM_FILEENCODING int
VNT_PARAM_APIENCODING int
VNT_PARAM_SOLUTIONTARGET int
VNT_PARAM_CLONELOG int
VNT_PARAM_PERFVAR_RUNS int
VNT_PARAM_PERFVAR_DISPLAY int
VNT_PARAM_PERFVAR_MEASURE int
VNT_PARAM_BRDIR int
VNT_PARAM_BTTOL int
VNT_PARAM_CLIQUES int
VNT_PARAM_COEREDIND int
VNT_PARAM_COVERS int
VNT_PARAM_CUTLO int
VNT_PARAM_CUTUP int
VNT_PARAM_EPAGAP int
VNT_PARAM_EPGAP int
VNT_PARAM_EPINT int
VNT_PARAM_MIPDISPLAY int
VNT_PARAM_MIPINTERVAL int
VNT_PARAM_INTSOLLIM int
VNT_PARAM_NODEFILEIND int
VNT_PARAM_NODELIM int
VNT_PARAM_NODESEL int
VNT_PARAM_OBJDIF int
VNT_PARAM_MIPORDIND int
VNT_PARAM_RELOBJDIF int
VNT_PARAM_STARTALG int
VNT_PARAM_SUBALG int
VNT_PARAM_TRELIM int
VNT_PARAM_VARSEL int
VNT_PARAM_BNDSTRENIND int
VNT_PARAM_HEURFREQ int
VNT_PARAM_MIPORDTYPE int
VNT_PARAM_CUTSFACTOR int
VNT_PARAM_RELAXPREIND int
VNT_PARAM_PRESLVND int
VNT_PARAM_BBINTERVAL int
VNT_PARAM_FLOWCOVERS int
VNT_PARAM_IMPLBD int
VNT_PARAM_PROBE int
VNT_PARAM_GUBCOVERS int
VNT_PARAM_STRONGCANDLIM int
VNT_PARAM_STRONGITLIM int
VNT_PARAM_FRACCAND int
VNT_PARAM_FRACCUTS int
VNT_PARAM_FRACPASS int
VNT_PARAM_FLOWPATHS int
VNT_PARAM_MIRCUTS int
VNT_PARAM_DISJCUTS int
VNT_PARAM_AGGCUTLIM int
VNT_PARAM_MIPCBREDLP int
VNT_PARAM_CUTPASS int
VNT_PARAM_MIPEMPHASIS int
VNT_PARAM_SYMMETRY int
VNT_PARAM_DIVETYPE int
VNT_PARAM_RINSHEUR int
VNT_PARAM_SUBMIPNODELIM int
VNT_PARAM_LBHEUR int
VNT_PARAM_REPEATPRESOLVE int
VNT_PARAM_PROBETIME int
VNT_PARAM_POLISHTIME int
VNT_PARAM_REPAIRTRIES int
VNT_PARAM_EPLIN int
VNT_PARAM_EPRELAX int
VNT_PARAM_FPHEUR int
VNT_PARAM_EACHCUTLIM int
VNT_PARAM_SOLNPOOLCAPACITY int
VNT_PARAM_SOLNPOOLREPLACE int
VNT_PARAM_SOLNPOOLGAP int
VNT_PARAM_SOLNPOOLAGAP int
VNT_PARAM_SOLNPOOLINTENSITY int
VNT_PARAM_POPULATELIM int
VNT_PARAM_MIPSEARCH int
VNT_PARAM_MIQCPSTRAT int
VNT_PARAM_ZEROHALFCUTS int
VNT_PARAM_POLISHAFTEREPAGAP int
VNT_PARAM_POLISHAFTEREPGAP int
VNT_PARAM_POLISHAFTERNODE int
VNT_PARAM_POLISHAFTERINTSOL int
VNT_PARAM_POLISHAFTERTIME int
VNT_PARAM_MCFCUTS int
VNT_PARAM_MIPKAPPASTATS int
VNT_PARAM_AUXROOTTHREADS int
VNT_PARAM_INTSOLFILEPREFIX int
VNT_PARAM_BARDSTART int
VNT_PARAM_BAREPCOMP int
VNT_PARAM_BARGROWTH int
VNT_PARAM_BAROBJRNG int
VNT_PARAM_BARPSTART int
VNT_PARAM_BARALG int
VNT_PARAM_BARCOLNZ int
VNT_PARAM_BARDISPLAY int
VNT_PARAM_BARITLIM int
VNT_PARAM_BARMAXCOR int
VNT_PARAM_BARORDER int
VNT_PARAM_BARSTARTALG int
VNT_PARAM_BARCROSSALG int
VNT_PARAM_BARQCPEPCOMP int
VNT_PARAM_QPNZREADLIM int
VNT_PARAM_QPMAKEPSDIND int
VNT_PARAM_NETITLIM int
VNT_PARAM_NETEPOPT int
VNT_PARAM_NETEPRHS int
VNT_PARAM_NETPPRIIND int
VNT_PARAM_NETDISPLAY int
VNT_PARAM_ALL_MAX int
VNT_PARAMTYPE_NONE int
VNT_PARAMTYPE_INT int
VNT_PARAMTYPE_DOUBLE int
VNT_PARAMTYPE_STRING int
VNT_PARAMTYPE_LONG int
VNT_ON int
VNT_OFF int
VNT_ALG_NONE int
VNT_ALG_AUTOMATIC int
VNT_ALG_PRIMAL int
VNT_ALG_DUAL int
VNT_ALG_NET int
VNT_ALG_BARRIER int
VNT_ALG_SIFTING int
VNT_ALG_CONCURRENT int
VNT_ALG_BAROPT int
VNT_ALG_PIVOTIN int
VNT_ALG_PIVOTOUT int
VNT_ALG_PIVOT int
VNT_ALG_FEASOPT int
VNT_ALG_MIP int
VNT_ALG_ROBUST int
VNT_PPRIIND_PARTIAL int
VNT_PPRIIND_AUTO int
VNT_PPRIIND_DEVEX int
VNT_PPRIIND_STEEP int
VNT_PPRIIND_STEEPQSTART int
VNT_PPRIIND_FULL int
VNT_DPRIIND_AUTO int
VNT_DPRIIND_FULL int
VNT_DPRIIND_STEEP int
VNT_DPRIIND_FULLSTEEP int
VNT_DPRIIND_STEEPQSTART int
VNT_DPRIIND_DEVEX int
VNT_PARALLEL_DETERMINISTIC int
VNT_PARALLEL_AUTO int
VNT_PARALLEL_OPPORTUNISTIC int
VNT_WRITELEVEL_AUTO int
VNT_WRITELEVEL_ALLVARS int
VNT_WRITELEVEL_DISCRETEVARS int
VNT_WRITELEVEL_NONZEROVARS int
VNT_WRITELEVEL_NONZERODISCRETEVARS int
VNT_SOLUTIONTARGET_AUTO int
VNT_SOLUTIONTARGET_OPTIMALCONVEX int
VNT_SOLUTIONTARGET_FIRSTORDER int
VNT_PREREDUCE_PRIMALANDDUAL int
VNT_PREREDUCE_DUALONLY int
VNT_PREREDUCE_PRIMALONLY int
VNT_PREREDUCE_NOPRIMALORDUAL int
VNT_BARORDER_AUTO int
VNT_BARORDER_AMD int
VNT_BARORDER_AMF int
VNT_BARORDER_ND int
VNT_MIPEMPHASIS_BALANCED int
VNT_MIPEMPHASIS_FEASIBILITY int
VNT_MIPEMPHASIS_OPTIMALITY int
VNT_MIPEMPHASIS_BESTBOUND int
VNT_MIPEMPHASIS_HIDDENFEAS int
VNT_VARSEL_MININFEAS int
VNT_VARSEL_DEFAULT int
VNT_VARSEL_MAXINFEAS int
VNT_VARSEL_PSEUDO int
VNT_VARSEL_STRONG int
VNT_VARSEL_PSEUDOREDUCED int
VNT_NODESEL_DFS int
VNT_NODESEL_BESTBOUND int
VNT_NODESEL_BESTEST int
VNT_NODESEL_BESTEST_ALT int
VNT_MIPORDER_COST int
VNT_MIPORDER_BOUNDS int
VNT_MIPORDER_SCALEDCOST int
VNT_BRDIR_DOWN int
VNT_BRDIR_AUTO int
VNT_BRDIR_UP int
VNT_MIPSEARCH_AUTO int
VNT_MIPSEARCH_TRADITIONAL int
VNT_MIPSEARCH_DYNAMIC int
VNT_MIPKAPPA_OFF int
VNT_MIPKAPPA_AUTO int
VNT_MIPKAPPA_SAMPLE int
VNT_MIPKAPPA_FULL int
VNT_MIPSTART_AUTO int
VNT_MIPSTART_CHECKFEAS int
VNT_MIPSTART_SOLVEFIXED int
VNT_MIPSTART_SOLVEMIP int
VNT_MIPSTART_REPAIR int
VNT_SOLNPOOL_FIFO int
VNT_SOLNPOOL_OBJ int
VNT_SOLNPOOL_DIV int
VNT_SOLNPOOL_FILTER_DIVERSITY int
VNT_SOLNPOOL_FILTER_RANGE int
VNT_TUNE_AVERAGE int
VNT_TUNE_MINMAX int
VNT_TUNE_ABORT int
VNT_TUNE_TILIM int
VNT_TUNE_DETTILIM int
VNT_FEASOPT_MIN_SUM int
VNT_FEASOPT_OPT_SUM int
VNT_FEASOPT_MIN_INF int
VNT_FEASOPT_OPT_INF int
VNT_FEASOPT_MIN_QUAD int
VNT_FEASOPT_OPT_QUAD int
VNTNET_NO_DISPLAY_OBJECTIVE int
VNTNET_TRUE_OBJECTIVE int
VNTNET_PENALIZED_OBJECTIVE int
VNTNET_PRICE_AUTO int
VNTNET_PRICE_PARTIAL int
VNTNET_PRICE_MULT_PART int
VNTNET_PRICE_SORT_MULT_PART int
VNTERR_NO_MEMORY int
VNTERR_NO_ENVIRONMENT int
VNTERR_BAD_ARGUMENT int
VNTERR_NULL_POINTER int
VNTERR_CALLBACK int
VNTERR_NO_PROBLEM int
VNTERR_LIMITS_TOO_BIG int
VNTERR_BAD_PARAM_NUM int
VNTERR_PARAM_TOO_SMALL int
VNTERR_PARAM_TOO_BIG int
VNTERR_NOT_FOR_MIP int
VNTERR_NOT_FOR_QP int
VNTERR_CHILD_OF_CHILD int
VNTERR_TOO_MANY_THREADS int
VNTERR_CANT_CLOSE_CHILD int
VNTERR_BAD_PROB_TYPE int
VNTERR_NOT_ONE_PROBLEM int
VNTERR_NOT_MILPCLASS int
VNTERR_STR_PARAM_TOO_LONG int
VNTERR_DECOMPRESSION int
VNTERR_BAD_PARAM_NAME int
VNTERR_NOT_MIQPCLASS int
VNTERR_NOT_FOR_QCP int
VNTERR_MSG_NO_CHANNEL int
VNTERR_MSG_NO_FILEPTR int
VNTERR_MSG_NO_FUNCTION int
VNTERR_PRESLV_INForUNBD int
VNTERR_PRESLV_NO_PROB int
VNTERR_PRESLV_ABORT int
VNTERR_PRESLV_BASIS_MEM int
VNTERR_PRESLV_COPYSOS int
VNTERR_PRESLV_COPYORDER int
VNTERR_PRESLV_SOLN_MIP int
VNTERR_PRESLV_SOLN_QP int
VNTERR_PRESLV_START_LP int
VNTERR_PRESLV_FAIL_BASIS int
VNTERR_PRESLV_NO_BASIS int
VNTERR_PRESLV_INF int
VNTERR_PRESLV_UNBD int
VNTERR_PRESLV_DUAL int
VNTERR_PRESLV_UNCRUSHFORM int
VNTERR_PRESLV_CRUSHFORM int
VNTERR_PRESLV_BAD_PARAM int
VNTERR_PRESLV_TIME_LIM int
VNTERR_PRESLV_DETTIME_LIM int
VNTERR_INDEX_RANGE int
VNTERR_COL_INDEX_RANGE int
VNTERR_ROW_INDEX_RANGE int
VNTERR_INDEX_RANGE_LOW int
VNTERR_INDEX_RANGE_HIGH int
VNTERR_NEGATIVE_SURPLUS int
VNTERR_ARRAY_TOO_LONG int
VNTERR_NAME_CREATION int
VNTERR_NAME_NOT_FOUND int
VNTERR_NO_RHS_IN_OBJ int
VNTERR_UNSUPPORTED_CONSTRAINT_TYPE int
VNTERR_ILL_DEFINED_PWL int
VNTERR_BAD_SENSE int
VNTERR_NO_RNGVAL int
VNTERR_NO_SOLN int
VNTERR_NO_NAMES int
VNTERR_NOT_FIXED int
VNTERR_DUP_ENTRY int
VNTERR_NO_BARRIER_SOLN int
VNTERR_NULL_NAME int
VNTERR_NAN int
VNTERR_ARRAY_NOT_ASCENDING int
VNTERR_COUNT_RANGE int
VNTERR_COUNT_OVERLAP int
VNTERR_BAD_LUB int
VNTERR_NODE_INDEX_RANGE int
VNTERR_ARC_INDEX_RANGE int
VNTERR_NO_DUAL_SOLN int
VNTERR_DBL_MAX int
VNTERR_THREAD_FAILED int
VNTERR_ENCODING_CONVERSION int
VNTERR_INDEX_NOT_BASIC int
VNTERR_NEED_OPT_SOLN int
VNTERR_BAD_STATUS int
VNTERR_NOT_UNBOUNDED int
VNTERR_SBASE_INCOMPAT int
VNTERR_SINGULAR int
VNTERR_PRIIND int
VNTERR_NO_LU_FACTOR int
VNTERR_NO_SENSIT int
VNTERR_NO_BASIC_SOLN int
VNTERR_NO_BASIS int
VNTERR_ABORT_STRONGBRANCH int
VNTERR_NO_NORMS int
VNTERR_NOT_DUAL_UNBOUNDED int
VNTERR_TILIM_STRONGBRANCH int
VNTERR_BAD_PIVOT int
VNTERR_TILIM_CONDITION_NO int
VNTERR_NO_KAPPASTATS int
VNTERR_DETTILIM_STRONGBRANCH int
VNTERR_BAD_METHOD int
VNTERR_NO_FILENAME int
VNTERR_FAIL_OPEN_WRITE int
VNTERR_FAIL_OPEN_READ int
VNTERR_BAD_FILETYPE int
VNTERR_XMLPARSE int
VNTERR_FILE_IO int
VNTERR_TOO_MANY_ROWS int
VNTERR_TOO_MANY_COLS int
VNTERR_TOO_MANY_COEFFS int
VNTERR_BAD_NUMBER int
VNTERR_BAD_EXPO_RANGE int
VNTERR_NO_OBJ_SENSE int
VNTERR_QCP_SENSE_FILE int
VNTERR_BAD_LAZY_UCUT int
VNTERR_BAD_INDCONSTR int
VNTERR_NO_NAME_SECTION int
VNTERR_BAD_SOS_TYPE int
VNTERR_COL_ROW_REPEATS int
VNTERR_RIM_ROW_REPEATS int
VNTERR_ROW_REPEATS int
VNTERR_COL_REPEATS int
VNTERR_RIM_REPEATS int
VNTERR_ROW_UNKNOWN int
VNTERR_COL_UNKNOWN int
VNTERR_NO_ROW_SENSE int
VNTERR_EXTRA_FX_BOUND int
VNTERR_EXTRA_FR_BOUND int
VNTERR_EXTRA_BV_BOUND int
VNTERR_BAD_BOUND_TYPE int
VNTERR_UP_BOUND_REPEATS int
VNTERR_LO_BOUND_REPEATS int
VNTERR_NO_BOUND_TYPE int
VNTERR_BAD_SECTION_ENDATA int
VNTERR_INT_TOO_BIG_INPUT int
VNTERR_NAME_TOO_LONG int
VNTERR_LINE_TOO_LONG int
VNTERR_NO_ROWS_SECTION int
VNTERR_NO_COLUMNS_SECTION int
VNTERR_BAD_SECTION_BOUNDS int
VNTERR_RANGE_SECTION_ORDER int
VNTERR_BAD_SECTION_QMATRIX int
VNTERR_NO_OBJECTIVE int
VNTERR_ROW_REPEAT_PRINT int
VNTERR_COL_REPEAT_PRINT int
VNTERR_RIMNZ_REPEATS int
VNTERR_EXTRA_INTORG int
VNTERR_EXTRA_INTEND int
VNTERR_EXTRA_SOSORG int
VNTERR_EXTRA_SOSEND int
VNTERR_TOO_MANY_RIMS int
VNTERR_TOO_MANY_RIMNZ int
VNTERR_NO_ROW_NAME int
VNTERR_BAD_OBJ_SENSE int
VNTERR_NET_DATA int
VNTERR_NOT_MIN_COST_FLOW int
VNTERR_BAD_ROW_ID int
VNTERR_BAD_CHAR int
VNTERR_NET_FILE_SHORT int
VNTERR_BAS_FILE_SHORT int
VNTERR_BAD_INDICATOR int
VNTERR_NO_ENDATA int
VNTERR_FILE_ENTRIES int
VNTERR_SBASE_ILLEGAL int
VNTERR_BAS_FILE_SIZE int
VNTERR_NO_VECTOR_SOLN int
VNTERR_NOT_SAV_FILE int
VNTERR_SAV_FILE_DATA int
VNTERR_SAV_FILE_WRITE int
VNTERR_FILE_FORMAT int
VNTERR_SAV_FILE_VALUE int
VNTERR_ADJ_SIGNS int
VNTERR_RHS_IN_OBJ int
VNTERR_ADJ_SIGN_SENSE int
VNTERR_QUAD_IN_ROW int
VNTERR_ADJ_SIGN_QUAD int
VNTERR_NO_OPERATOR int
VNTERR_NO_OP_OR_SENSE int
VNTERR_NO_ID_FIRST int
VNTERR_NO_RHS_COEFF int
VNTERR_NO_NUMBER_FIRST int
VNTERR_NO_QUAD_EXP int
VNTERR_QUAD_EXP_NOT_2 int
VNTERR_NO_QP_OPERATOR int
VNTERR_NO_NUMBER int
VNTERR_NO_ID int
VNTERR_BAD_ID int
VNTERR_BAD_EXPONENT int
VNTERR_Q_DIVISOR int
VNTERR_NO_BOUND_SENSE int
VNTERR_BAD_BOUND_SENSE int
VNTERR_NO_NUMBER_BOUND int
VNTERR_INVALID_NUMBER int
VNTERR_PRM_DATA int
VNTERR_PRM_HEADER int
VNTERR_IIS_NO_INFO int
VNTERR_IIS_NO_SOLN int
VNTERR_IIS_FEAS int
VNTERR_IIS_NOT_INFEAS int
VNTERR_IIS_OPT_INFEAS int
VNTERR_IIS_DEFAULT int
VNTERR_IIS_NO_BASIC int
VNTERR_IIS_NO_LOAD int
VNTERR_IIS_SUB_OBJ_LIM int
VNTERR_IIS_SUB_IT_LIM int
VNTERR_IIS_SUB_TIME_LIM int
VNTERR_IIS_NUM_BEST int
VNTERR_IIS_SUB_ABORT int
VNTERR_IIS_SUB_DETTIME_LIM int
VNTERR_NO_CONFLICT int
VNTERR_CONFLICT_UNSTABLE int
VNTERR_TUNE_MIXED int
VNTERR_WORK_FILE_OPEN int
VNTERR_WORK_FILE_READ int
VNTERR_WORK_FILE_WRITE int
VNTERR_IN_INFOCALLBACK int
VNTERR_MIPSEARCH_WITH_CALLBACKS int
VNTERR_LP_NOT_IN_ENVIRONMENT int
VNTERR_PARAM_INCOMPATIBLE int
VNTERR_LOCK_CREATE int
VNTERR_SYNCPRIM_CREATE int
VNTERR_OVERFLOW int
VNTERR_NOT_MIP int
VNTERR_BAD_PRIORITY int
VNTERR_ORDER_BAD_DIRECTION int
VNTERR_ARRAY_BAD_SOS_TYPE int
VNTERR_UNIQUE_WEIGHTS int
VNTERR_BAD_DIRECTION int
VNTERR_NO_SOS int
VNTERR_NO_ORDER int
VNTERR_INT_TOO_BIG int
VNTERR_SUBPROB_SOLVE int
VNTERR_NO_MIPSTART int
VNTERR_BAD_CTYPE int
VNTERR_NO_INT_X int
VNTERR_NO_SOLNPOOL int
VNTERR_MISS_SOS_TYPE int
VNTERR_NO_TREE int
VNTERR_TREE_MEMORY_LIMIT int
VNTERR_FILTER_VARIABLE_TYPE int
VNTERR_NODE_ON_DISK int
VNTERR_PTHREAD_MUTEX_INIT int
VNTERR_PTHREAD_CREATE int
VNTERR_Q_NOT_POS_DEF int
VNTERR_NOT_QP int
VNTERR_Q_DUP_ENTRY int
VNTERR_Q_NOT_SYMMETRIC int
VNTERR_Q_NOT_INDEF int
VNTERR_QCP_SENSE int
VNT_STAT_OPTIMAL int
VNT_STAT_UNBOUNDED int
VNT_STAT_INFEASIBLE int
VNT_STAT_INForUNBD int
VNT_STAT_OPTIMAL_INFEAS int
VNT_STAT_NUM_BEST int
VNT_STAT_ABORT_IT_LIM int
VNT_STAT_ABORT_TIME_LIM int
VNT_STAT_ABORT_OBJ_LIM int
VNT_STAT_ABORT_USER int
VNT_STAT_FEASIBLE_RELAXED_SUM int
VNT_STAT_OPTIMAL_RELAXED_SUM int
VNT_STAT_FEASIBLE_RELAXED_INF int
VNT_STAT_OPTIMAL_RELAXED_INF int
VNT_STAT_FEASIBLE_RELAXED_QUAD int
VNT_STAT_OPTIMAL_RELAXED_QUAD int
VNT_STAT_OPTIMAL_FACE_UNBOUNDED int
VNT_STAT_ABORT_PRIM_OBJ_LIM int
VNT_STAT_ABORT_DUAL_OBJ_LIM int
VNT_STAT_FEASIBLE int
VNT_STAT_FIRSTORDER int
VNT_STAT_ABORT_DETTIME_LIM int
VNT_STAT_CONFLICT_FEASIBLE int
VNT_STAT_CONFLICT_MINIMAL int
VNT_STAT_CONFLICT_ABORT_CONTRADICTION int
VNT_STAT_CONFLICT_ABORT_TIME_LIM int
VNT_STAT_CONFLICT_ABORT_IT_LIM int
VNT_STAT_CONFLICT_ABORT_NODE_LIM int
VNT_STAT_CONFLICT_ABORT_OBJ_LIM int
VNT_STAT_CONFLICT_ABORT_MEM_LIM int
VNT_STAT_CONFLICT_ABORT_USER int
VNT_STAT_CONFLICT_ABORT_DETTIME_LIM int
VNTMIP_OPTIMAL int
VNTMIP_OPTIMAL_TOL int
VNTMIP_INFEASIBLE int
VNTMIP_SOL_LIM int
VNTMIP_NODE_LIM_FEAS int
VNTMIP_NODE_LIM_INFEAS int
VNTMIP_TIME_LIM_FEAS int
VNTMIP_TIME_LIM_INFEAS int
VNTMIP_FAIL_FEAS int
VNTMIP_FAIL_INFEAS int
VNTMIP_MEM_LIM_FEAS int
VNTMIP_MEM_LIM_INFEAS int
VNTMIP_ABORT_FEAS int
VNTMIP_ABORT_INFEAS int
VNTMIP_OPTIMAL_INFEAS int
VNTMIP_FAIL_FEAS_NO_TREE int
VNTMIP_FAIL_INFEAS_NO_TREE int
VNTMIP_UNBOUNDED int
VNTMIP_INForUNBD int
VNTMIP_FEASIBLE_RELAXED_SUM int
VNTMIP_OPTIMAL_RELAXED_SUM int
VNTMIP_FEASIBLE_RELAXED_INF int
VNTMIP_OPTIMAL_RELAXED_INF int
VNTMIP_FEASIBLE_RELAXED_QUAD int
VNTMIP_OPTIMAL_RELAXED_QUAD int
VNTMIP_ABORT_RELAXED int
VNTMIP_FEASIBLE int
VNTMIP_POPULATESOL_LIM int
VNTMIP_OPTIMAL_POPULATED int
VNTMIP_OPTIMAL_POPULATED_TOL int
VNTMIP_DETTIME_LIM_FEAS int
VNTMIP_DETTIME_LIM_INFEAS int
VNTPROB_LP int
VNTPROB_MILP int
VNTPROB_FIXEDMILP int
VNTPROB_NODELP int
VNTPROB_QP int
VNTPROB_MIQP int
VNTPROB_FIXEDMIQP int
VNTPROB_NODEQP int
VNTPROB_QCP int
VNTPROB_MIQCP int
VNTPROB_NODEQCP int
VNT_MIN int
VNT_MAX int
VNT_CONTINUOUS str
VNT_BINARY str
VNT_INTEGER str
VNT_SEMICONT str
VNT_SEMIINT str
VNT_TYPE_VAR str
VNT_TYPE_SOS1 str
VNT_TYPE_SOS2 str
VNT_TYPE_USER str
VNT_TYPE_ANY str
VNT_NO_SOLN int
VNT_BASIC_SOLN int
VNT_NONBASIC_SOLN int
VNT_PRIMAL_SOLN int
VNT_AT_LOWER int
VNT_BASIC int
VNT_AT_UPPER int
VNT_FREE_SUPER int
VNT_PRECOL_LOW int
VNT_PRECOL_UP int
VNT_PRECOL_FIX int
VNT_PRECOL_AGG int
VNT_PRECOL_OTHER int
VNT_PREROW_RED int
VNT_PREROW_AGG int
VNT_PREROW_OTHER int
VNT_INDICATOR_IF int
VNT_INDICATOR_ONLYIF int
VNT_INDICATOR_IFANDONLYIF int
VNT_CON_LOWER_BOUND int
VNT_CON_UPPER_BOUND int
VNT_CON_LINEAR int
VNT_CON_QUADRATIC int
VNT_CON_SOS int
VNT_CON_INDICATOR int
VNT_CON_MINEXPR int
VNT_CON_MAXEXPR int
VNT_CON_PWL int
VNT_CON_ABS int
VNT_CON_DISJCST int
VNT_CON_INDDISJCST int
VNT_CON_SETVAR int
VNT_CON_SETVARMEMBER int
VNT_CON_SETVARCARD int
VNT_CON_SETVARSUM int
VNT_CON_SETVARMIN int
VNT_CON_SETVARMAX int
VNT_CON_SETVARSUBSET int
VNT_CON_SETVARDOMAIN int
VNT_CON_SETVARUNION int
VNT_CON_SETVARINTERSECTION int
VNT_CON_SETVARNULLINTERSECT int
VNT_CON_SETVARINTERSECT int
VNT_CON_SETVAREQ int
VNT_CON_SETVARNEQ int
VNT_CON_SETVARNEQCST int
VNT_CON_LAST_CONTYPE int
VNT_CONFLICT_EXCLUDED int
VNT_CONFLICT_POSSIBLE_MEMBER int
VNT_CONFLICT_POSSIBLE_LB int
VNT_CONFLICT_POSSIBLE_UB int
VNT_CONFLICT_MEMBER int
VNT_CONFLICT_LB int
VNT_CONFLICT_UB int
VNTIIS_COMPLETE int
VNTIIS_PARTIAL int
VNTIIS_TERSE int
VNTIIS_VERBOSE int
VNTIIS_AT_LOWER int
VNTIIS_FIXED int
VNTIIS_AT_UPPER int
VNT_CALLBACK_PRIMAL int
VNT_CALLBACK_DUAL int
VNT_CALLBACK_NETWORK int
VNT_CALLBACK_PRIMAL_CROSSOVER int
VNT_CALLBACK_DUAL_CROSSOVER int
VNT_CALLBACK_BARRIER int
VNT_CALLBACK_PRESOLVE int
VNT_CALLBACK_QPBARRIER int
VNT_CALLBACK_QPSIMPLEX int
VNT_CALLBACK_TUNING int
VNT_CALLBACK_MIP int
VNT_CALLBACK_MIP_BRANCH int
VNT_CALLBACK_MIP_NODE int
VNT_CALLBACK_MIP_HEURISTIC int
VNT_CALLBACK_MIP_SOLVE int
VNT_CALLBACK_MIP_CUT_LOOP int
VNT_CALLBACK_MIP_PROBE int
VNT_CALLBACK_MIP_FRACCUT int
VNT_CALLBACK_MIP_DISJCUT int
VNT_CALLBACK_MIP_FLOWMIR int
VNT_CALLBACK_MIP_INCUMBENT_NODESOLN int
VNT_CALLBACK_MIP_DELETENODE int
VNT_CALLBACK_MIP_BRANCH_NOSOLN int
VNT_CALLBACK_MIP_CUT_LAST int
VNT_CALLBACK_MIP_CUT_FEAS int
VNT_CALLBACK_MIP_CUT_UNBD int
VNT_CALLBACK_MIP_INCUMBENT_HEURSOLN int
VNT_CALLBACK_MIP_INCUMBENT_USERSOLN int
VNT_CALLBACK_INFO_PRIMAL_OBJ int
VNT_CALLBACK_INFO_DUAL_OBJ int
VNT_CALLBACK_INFO_PRIMAL_INFMEAS int
VNT_CALLBACK_INFO_DUAL_INFMEAS int
VNT_CALLBACK_INFO_PRIMAL_FEAS int
VNT_CALLBACK_INFO_DUAL_FEAS int
VNT_CALLBACK_INFO_ITCOUNT int
VNT_CALLBACK_INFO_CROSSOVER_PPUSH int
VNT_CALLBACK_INFO_CROSSOVER_PEXCH int
VNT_CALLBACK_INFO_CROSSOVER_DPUSH int
VNT_CALLBACK_INFO_CROSSOVER_DEXCH int
VNT_CALLBACK_INFO_CROSSOVER_SBCNT int
VNT_CALLBACK_INFO_PRESOLVE_ROWSGONE int
VNT_CALLBACK_INFO_PRESOLVE_COLSGONE int
VNT_CALLBACK_INFO_PRESOLVE_AGGSUBST int
VNT_CALLBACK_INFO_PRESOLVE_COEFFS int
VNT_CALLBACK_INFO_USER_PROBLEM int
VNT_CALLBACK_INFO_TUNING_PROGRESS int
VNT_CALLBACK_INFO_ENDTIME int
VNT_CALLBACK_INFO_ITCOUNT_LONG int
VNT_CALLBACK_INFO_CROSSOVER_PPUSH_LONG int
VNT_CALLBACK_INFO_CROSSOVER_PEXCH_LONG int
VNT_CALLBACK_INFO_CROSSOVER_DPUSH_LONG int
VNT_CALLBACK_INFO_CROSSOVER_DEXCH_LONG int
VNT_CALLBACK_INFO_PRESOLVE_AGGSUBST_LONG int
VNT_CALLBACK_INFO_PRESOLVE_COEFFS_LONG int
VNT_CALLBACK_INFO_BEST_INTEGER int
VNT_CALLBACK_INFO_BEST_REMAINING int
VNT_CALLBACK_INFO_NODE_COUNT int
VNT_CALLBACK_INFO_NODES_LEFT int
VNT_CALLBACK_INFO_MIP_ITERATIONS int
VNT_CALLBACK_INFO_CUTOFF int
VNT_CALLBACK_INFO_CLIQUE_COUNT int
VNT_CALLBACK_INFO_COVER_COUNT int
VNT_CALLBACK_INFO_MIP_FEAS int
VNT_CALLBACK_INFO_FLOWCOVER_COUNT int
VNT_CALLBACK_INFO_GUBCOVER_COUNT int
VNT_CALLBACK_INFO_IMPLBD_COUNT int
VNT_CALLBACK_INFO_PROBE_PHASE int
VNT_CALLBACK_INFO_PROBE_PROGRESS int
VNT_CALLBACK_INFO_FRACCUT_COUNT int
VNT_CALLBACK_INFO_FRACCUT_PROGRESS int
VNT_CALLBACK_INFO_DISJCUT_COUNT int
VNT_CALLBACK_INFO_DISJCUT_PROGRESS int
VNT_CALLBACK_INFO_FLOWPATH_COUNT int
VNT_CALLBACK_INFO_MIRCUT_COUNT int
VNT_CALLBACK_INFO_FLOWMIR_PROGRESS int
VNT_CALLBACK_INFO_ZEROHALFCUT_COUNT int
VNT_CALLBACK_INFO_MY_THREAD_NUM int
VNT_CALLBACK_INFO_USER_THREADS int
VNT_CALLBACK_INFO_MIP_REL_GAP int
VNT_CALLBACK_INFO_MCFCUT_COUNT int
VNT_CALLBACK_INFO_KAPPA_STABLE int
VNT_CALLBACK_INFO_KAPPA_SUSPICIOUS int
VNT_CALLBACK_INFO_KAPPA_UNSTABLE int
VNT_CALLBACK_INFO_KAPPA_ILLPOSED int
VNT_CALLBACK_INFO_KAPPA_MAX int
VNT_CALLBACK_INFO_KAPPA_ATTENTION int
VNT_CALLBACK_INFO_NODE_COUNT_LONG int
VNT_CALLBACK_INFO_NODES_LEFT_LONG int
VNT_CALLBACK_INFO_MIP_ITERATIONS_LONG int
VNT_CALLBACK_INFO_NODE_SIINF int
VNT_CALLBACK_INFO_NODE_NIINF int
VNT_CALLBACK_INFO_NODE_ESTIMATE int
VNT_CALLBACK_INFO_NODE_DEPTH int
VNT_CALLBACK_INFO_NODE_OBJVAL int
VNT_CALLBACK_INFO_NODE_TYPE int
VNT_CALLBACK_INFO_NODE_VAR int
VNT_CALLBACK_INFO_NODE_SOS int
VNT_CALLBACK_INFO_NODE_SEQNUM int
VNT_CALLBACK_INFO_NODE_USERHANDLE int
VNT_CALLBACK_INFO_NODE_NODENUM int
VNT_CALLBACK_INFO_NODE_SEQNUM_LONG int
VNT_CALLBACK_INFO_NODE_NODENUM_LONG int
VNT_CALLBACK_INFO_NODE_DEPTH_LONG int
VNT_CALLBACK_INFO_SOS_TYPE int
VNT_CALLBACK_INFO_SOS_SIZE int
VNT_CALLBACK_INFO_SOS_IS_FEASIBLE int
VNT_CALLBACK_INFO_SOS_MEMBER_INDEX int
VNT_CALLBACK_INFO_SOS_MEMBER_REFVAL int
VNT_CALLBACK_INFO_SOS_NUM int
VNT_CALLBACK_INFO_IC_NUM int
VNT_CALLBACK_INFO_IC_IMPLYING_VAR int
VNT_CALLBACK_INFO_IC_IMPLIED_VAR int
VNT_CALLBACK_INFO_IC_SENSE int
VNT_CALLBACK_INFO_IC_COMPL int
VNT_CALLBACK_INFO_IC_RHS int
VNT_CALLBACK_INFO_IC_IS_FEASIBLE int
VNT_CALLBACK_DEFAULT int
VNT_CALLBACK_FAIL int
VNT_CALLBACK_SET int
VNT_CALLBACK_ABORT_CUT_LOOP int
VNT_BRANCH_GLOBAL int
VNT_BRANCH_DOWN int
VNT_BRANCH_UP int
VNT_CUT_COVER int
VNT_CUT_GUBCOVER int
VNT_CUT_FLOWCOVER int
VNT_CUT_CLIQUE int
VNT_CUT_FRAC int
VNT_CUT_MIR int
VNT_CUT_FLOWPATH int
VNT_CUT_DISJ int
VNT_CUT_IMPLBD int
VNT_CUT_ZEROHALF int
VNT_CUT_MCF int
VNT_CUT_LOCALCOVER int
VNT_CUT_TIGHTEN int
VNT_CUT_OBJDISJ int
VNT_CUT_USER int
VNT_CUT_TABLE int
VNT_CUT_SOLNPOOL int
VNT_CUT_NUM_TYPES int
VNT_USECUT_FORCE int
VNT_USECUT_PURGE int
VNT_USECUT_FILTER int
VNT_INCUMBENT_ID int
VNT_INTEGER_FEASIBLE int
VNT_INTEGER_INFEASIBLE int
VNT_IMPLIED_INTEGER_FEASIBLE int
VNT_MAX_PRIMAL_INFEAS int
VNT_MAX_SCALED_PRIMAL_INFEAS int
VNT_SUM_PRIMAL_INFEAS int
VNT_SUM_SCALED_PRIMAL_INFEAS int
VNT_MAX_DUAL_INFEAS int
VNT_MAX_SCALED_DUAL_INFEAS int
VNT_SUM_DUAL_INFEAS int
VNT_SUM_SCALED_DUAL_INFEAS int
VNT_MAX_INT_INFEAS int
VNT_SUM_INT_INFEAS int
VNT_MAX_PRIMAL_RESIDUAL int
VNT_MAX_SCALED_PRIMAL_RESIDUAL int
VNT_SUM_PRIMAL_RESIDUAL int
VNT_SUM_SCALED_PRIMAL_RESIDUAL int
VNT_MAX_DUAL_RESIDUAL int
VNT_MAX_SCALED_DUAL_RESIDUAL int
VNT_SUM_DUAL_RESIDUAL int
VNT_SUM_SCALED_DUAL_RESIDUAL int
VNT_MAX_COMP_SLACK int
VNT_SUM_COMP_SLACK int
VNT_MAX_X int
VNT_MAX_SCALED_X int
VNT_MAX_PI int
VNT_MAX_SCALED_PI int
VNT_MAX_SLACK int
VNT_MAX_SCALED_SLACK int
VNT_MAX_RED_COST int
VNT_MAX_SCALED_RED_COST int
VNT_SUM_X int
VNT_SUM_SCALED_X int
VNT_SUM_PI int
VNT_SUM_SCALED_PI int
VNT_SUM_SLACK int
VNT_SUM_SCALED_SLACK int
VNT_SUM_RED_COST int
VNT_SUM_SCALED_RED_COST int
VNT_KAPPA int
VNT_OBJ_GAP int
VNT_DUAL_OBJ int
VNT_PRIMAL_OBJ int
VNT_MAX_QCPRIMAL_RESIDUAL int
VNT_SUM_QCPRIMAL_RESIDUAL int
VNT_MAX_QCSLACK_INFEAS int
VNT_SUM_QCSLACK_INFEAS int
VNT_MAX_QCSLACK int
VNT_SUM_QCSLACK int
VNT_MAX_INDSLACK_INFEAS int
VNT_SUM_INDSLACK_INFEAS int
VNT_EXACT_KAPPA int
VNT_KAPPA_STABLE int
VNT_KAPPA_SUSPICIOUS int
VNT_KAPPA_UNSTABLE int
VNT_KAPPA_ILLPOSED int
VNT_KAPPA_MAX int
VNT_KAPPA_ATTENTION int
""".split()

# ---------------------------------------------------------------------------
# Docstrings of the functions written by hand (NATIVE); the generator writes
# those of the wrappers and classes from their rows. First line: the call and
# what it gives back.
_TRAMP = """%s(env, cbdata, wherefrom, handle%s) -> int

The %s trampoline as a Python function: runs what the library's call would
run, with handle the environment object (its %s attribute is the callback
object called). cbdata: a pointer object or None; wherefrom: int.
Returns: the callback's "_status" (0 goes on), or 1006 when the callback is
absent (where that is a failure), raised, or an answer does not convert; the
exception is parked on the environment object, never raised here.
Errors: TypeError "in method '%s', argument N of type 'T'"."""

_CB = """%s

Called from inside a Python callback: cbstruct is the callback object's
_cbstruct integer during its call%s.
Errors: a cbstruct that names no running call raises TypeError."""

DOCS = {
    "SWIG_PyInstanceMethod_New": "SWIG_PyInstanceMethod_New(obj) -> None\n\nKept for the wrapper conventions; does nothing.",
    "convert_to_vntsize": "convert_to_vntsize(value, target) -> int\n\nStores value as a 64-bit size (VNTSIZE) in target, a vntlongPtr (None: stored nowhere); 1 when it converted, 0 for -1.\nErrors: TypeError for a non-integer value or a target that is no vntlongPtr (\"in method 'convert_to_vntsize', argument 2 of type 'void *'\"), OverflowError beyond 64 bits.",
    "pack_env_lp_ptr": "pack_env_lp_ptr(env, lp) -> list\n\nThe handle pair [env, lp] as address integers, for the cb_* queries on the user's problem.\nErrors: TypeError for arguments that are no environment and problem pointer objects.",
    "Pylolmat_to_CHBmat": "Pylolmat_to_CHBmat(matrix, handles, rowflag, encoding) -> list\n\nThe coefficients of rows or columns to add, as VNTXaddrows and VNTXaddcols take them: matrix is a list of [indices, values] pairs, one per row (or column) to add; an index is a number or a name; handles is pack_env_lp_ptr(env, lp), the problem whose names are looked up; rowflag is 1 when the names are of rows (the indices of columns added by VNTXaddcols) and 0 when they are of columns (VNTXaddrows); encoding is the text encoding of names given as bytes (\"latin-1\"). Returns [begin, index, value, nnz]: three C blocks as address integers and the nonzero count; free it with free_CHBmat after the call.\nReturns instead [item] for an index or value of another type, [status, name] for a name the lookup refuses (1210: no such name), None when encoding is no str or memory runs out.\nErrors: TypeError or IndexError for a malformed matrix; TypeError \"in method 'Pylolmat_to_CHBmat', argument 3 of type 'int'\" for a rowflag that is no int.",
    "free_CHBmat": "free_CHBmat(mat) -> None\n\nFrees the blocks of a matrix made by Pylolmat_to_CHBmat; a second free is refused (TypeError).",
    "int_list_to_C_array": "int_list_to_C_array(values) -> int\n\nA C block of the ints of the list, as an address integer (0 for []); free it with free_int_C_array.\nErrors: TypeError for an item that is no int.",
    "double_list_to_C_array": "double_list_to_C_array(values) -> int\n\nA C block of the floats of the list, as an address integer (0 for []); free it with free_double_C_array.\nErrors: TypeError for an item that is no number.",
    "free_int_C_array": "free_int_C_array(address) -> None\n\nFrees a block of int_list_to_C_array; an address that names no live block is refused (TypeError).",
    "free_double_C_array": "free_double_C_array(address) -> None\n\nFrees a block of double_list_to_C_array; an address that names no live block is refused (TypeError).",
    "lpcallbackfuncwrap": _TRAMP % ("lpcallbackfuncwrap", "", "LP optimizer", "_simplex_callback (by wherefrom: _barrier_callback, ...; then _continuous_callback)", "lpcallbackfuncwrap"),
    "netcallbackfuncwrap": _TRAMP % ("netcallbackfuncwrap", "", "network optimizer", "_network_callback", "netcallbackfuncwrap"),
    "tuningcallbackfuncwrap": _TRAMP % ("tuningcallbackfuncwrap", "", "tuning", "_tuning_callback", "tuningcallbackfuncwrap"),
    "infocallbackfuncwrap": "infocallbackfuncwrap(env, cbdata, wherefrom, callback) -> int\n\nThe informational trampoline: for wherefrom VNT_CALLBACK_MIP it calls the callback object itself, else it returns 0.\nReturns: the callback's \"_status\", or 1006 when it raised (parked on its _env).\nErrors: TypeError \"in method 'infocallbackfuncwrap', argument N of type 'T'\".",
    "mipcallbackfuncwrap": _TRAMP % ("mipcallbackfuncwrap", "", "MIP", "_MIP_callback (by wherefrom: _probing_callback, ...)", "mipcallbackfuncwrap"),
    "lazyconcallbackfuncwrap": _TRAMP % ("lazyconcallbackfuncwrap", ", useraction", "lazy-constraint", "_lazycon_callback", "lazyconcallbackfuncwrap") + "\nuseraction: intPtr or None, receives \"_useraction\".",
    "usercutcallbackfuncwrap": _TRAMP % ("usercutcallbackfuncwrap", ", useraction", "user-cut", "_usercut_callback", "usercutcallbackfuncwrap") + "\nuseraction: intPtr or None, receives \"_useraction\".",
    "solvecallbackfuncwrap": _TRAMP % ("solvecallbackfuncwrap", ", useraction", "solve", "_solve_callback", "solvecallbackfuncwrap") + "\nuseraction: intPtr or None, receives \"_useraction\".",
    "branchcallbackfuncwrap": _TRAMP % ("branchcallbackfuncwrap", ", type, sos, nodecnt, bdcnt, nodeest, nodebeg, indices, lu, bd, useraction", "branch", "_branch_callback", "branchcallbackfuncwrap") + "\nsos, bdcnt: int (or a pointer object of their type); nodeest: doubleArray of nodecnt; nodebeg: intArray of nodecnt; indices, bd: intArray of bdcnt; lu: str of bdcnt letters; useraction: intPtr or None. Without a branch callback the result is 0 and useraction is kept.",
    "branchnosolncallbackfuncwrap": _TRAMP % ("branchnosolncallbackfuncwrap", ", type, sos, nodecnt, bdcnt, nodeest, nodebeg, indices, lu, bd, useraction", "branch (no node solution)", "_branch_callback", "branchnosolncallbackfuncwrap") + "\nThe arguments as for branchcallbackfuncwrap.",
    "nodecallbackfuncwrap": _TRAMP % ("nodecallbackfuncwrap", ", nodeindex, useraction", "node-selection", "_node_callback", "nodecallbackfuncwrap") + "\nnodeindex: vntlongPtr or None, receives \"_node_number\" (-1 gives 1006); useraction: intPtr or None.",
    "heuristiccallbackfuncwrap": _TRAMP % ("heuristiccallbackfuncwrap", ", objval, x, checkfeas, useraction", "heuristic", "_heuristic_callback", "heuristiccallbackfuncwrap") + "\nobjval: doublePtr; x: doubleArray of one value per column of the callback's problem (1006 without that problem); checkfeas, useraction: intPtr or None.",
    "incumbentcallbackfuncwrap": _TRAMP % ("incumbentcallbackfuncwrap", ", objval, x, isfeasible, useraction", "incumbent", "_incumbent_callback", "incumbentcallbackfuncwrap") + "\nobjval: float; x: doubleArray of one value per column of the callback's problem (1006 without that problem); isfeasible, useraction: intPtr or None.",
    "deletenodecallbackfuncwrap": "deletenodecallbackfuncwrap(env, wherefrom, handle, seqnum, nodehandle) -> None\n\nThe delete-node hook as a Python function. seqnum: int (or a vntlongPtr). Only None passes as nodehandle: releasing a node's object from Python would free it while in use.\nErrors: TypeError, ValueError for a null seqnum.",
    "processbasiccallback": "processbasiccallback(callback, cbdata, wherefrom, env) -> int\n\nOne call of a callback object with _cbstruct and _status set for the call; callback is the object (or None: result 0).\nReturns: its \"_status\", or 1006 when it raised (parked on its _env).",
    "processbranchcallback": "processbranchcallback(callback, cbdata, wherefrom, type, sos, nodecnt, bdcnt, nodeest, nodebeg, indices, lu, bd, useraction, env) -> int\n\nOne call of a branch callback object with the branch attributes set (see branchcallbackfuncwrap); useraction receives \"_useraction\".",
    "setpydel": "setpydel(env) -> int\n\nInstalls the delete-node hook that releases the Python objects attached to nodes; the library's status.",
    "delpydel": "delpydel(env) -> int\n\nRemoves the delete-node hook; the library's status.",
    "messagewrap": "messagewrap(dest, text) -> None\n\nSends text to a message destination object as the library would (its _write_wrap(text)).",
    "VNTEsetterminatefunc": "VNTEsetterminatefunc(env, None) -> None\n\nRemoves env's terminate function (only None passes: Python cannot name a C function).",
    "setpyterminate": "setpyterminate(env) -> None\n\nMakes the module's stop flag (set_py_terminator) and SIGINT flag stop env's optimizers.",
    "pyterminatefunc": "pyterminatefunc(env) -> int\n\nThe module's terminate function: 13 when a stop was asked for, else 0.",
    "unset_py_terminator": "unset_py_terminator() -> None\n\nClears the module's stop and interrupt flags.",
    "set_py_terminator": "set_py_terminator() -> None\n\nAsks the optimizers of environments set up by setpyterminate to stop.",
    "sigint_swap": "sigint_swap() -> None\n\nInstalls the module's SIGINT handler, or puts the previous one back when it is installed; clears the flags. Not needed for Ctrl-C: the optimizer calls install it for their run.",
    "set_status_checker": "set_status_checker(obj) -> None\n\nThe object whose _pyenv attribute receives the environment object of a callback that raised.",
    "py_sigint_handler": "py_sigint_handler(signo) -> None\n\nThe module's SIGINT handler: for signal 2 sets the interrupt flag.",
    "intArraytoList": "intArraytoList(array, count) -> list\n\nThe first count ints of an intArray (or intPtr) as a list.",
    "doubleArraytoList": "doubleArraytoList(array, count) -> list\n\nThe first count floats of a doubleArray (or doublePtr) as a list.",
    "safe_GetAttr": "safe_GetAttr(obj, name) -> object\n\nThe attribute, or None when obj has none of that name.",
    "init_callback_lock": "init_callback_lock(env) -> int\n\nA new callback lock as an address integer: store it as the environment object's _Environment__lock; free it with finit_callback_lock.\nErrors: MemoryError, OSError.",
    "finit_callback_lock": "finit_callback_lock(env, lock) -> None\n\nFrees a lock of init_callback_lock that no callback is using.\nErrors: TypeError for an integer that names no live lock.",
    "get_wherefrom": _CB % ("get_wherefrom(cbstruct) -> int\n\nThe VNT_CALLBACK_* code of where the running callback was called from.", ""),
    "fast_getcallbackinfo": _CB % ("fast_getcallbackinfo(cbstruct, whichinfo, exception) -> float or int\n\nOne VNT_CALLBACK_INFO_* value of the running optimization; a failing query raises the exception class given with the library's text; a code of no known kind raises MemoryError.", ""),
    "cb_geterrorstring": _CB % ("cb_geterrorstring(cbstruct, status) -> str\n\nThe library's text of a status.", ""),
    "cb_getcolindex": _CB % ("cb_getcolindex(cbstruct, handles, name, encoding) -> [status, index]\n\nThe index of a column by name.", "; handles: pack_env_lp_ptr(env, lp)"),
    "cb_getrowindex": _CB % ("cb_getrowindex(cbstruct, handles, name, encoding) -> [status, index]\n\nThe index of a row by name.", "; handles: pack_env_lp_ptr(env, lp)"),
    "cb_getqconstrindex": _CB % ("cb_getqconstrindex(cbstruct, handles, name, encoding) -> [status, index]\n\nThe index of a quadratic constraint by name ([1, 0] for a name that is no text).", "; handles: pack_env_lp_ptr(env, lp)"),
    "cb_getsosindex": _CB % ("cb_getsosindex(cbstruct, handles, name, encoding) -> [status, index]\n\nThe index of an SOS by name.", "; handles: pack_env_lp_ptr(env, lp)"),
    "cb_getnumcols": _CB % ("cb_getnumcols(cbstruct, handles) -> int\n\nThe column count of lp.", "; handles: pack_env_lp_ptr(env, lp)"),
    "cb_getnumrows": _CB % ("cb_getnumrows(cbstruct, handles) -> int\n\nThe row count of lp.", "; handles: pack_env_lp_ptr(env, lp)"),
    "cb_getnumqconstrs": _CB % ("cb_getnumqconstrs(cbstruct, handles) -> int\n\nThe quadratic-constraint count of lp.", "; handles: pack_env_lp_ptr(env, lp)"),
    "cb_getnumsos": _CB % ("cb_getnumsos(cbstruct, handles) -> int\n\nThe SOS count of lp.", "; handles: pack_env_lp_ptr(env, lp)"),
    "cb_gettime": _CB % ("cb_gettime(cbstruct) -> [status, seconds]\n\nThe environment's clock.", ""),
    "cb_getobj": _CB % ("cb_getobj(cbstruct, handles, begin, end) -> [0, list]\n\nThe objective coefficients begin..end of lp.", "; handles: pack_env_lp_ptr(env, lp)"),
    "cb_slackfromx": _CB % ("cb_slackfromx(cbstruct, handles, x) -> [0, list]\n\nThe row slacks of lp at the list x (one value per column).", "; handles: pack_env_lp_ptr(env, lp)"),
    "cb_qconstrslackfromx": _CB % ("cb_qconstrslackfromx(cbstruct, handles, x) -> [0, list]\n\nThe quadratic-constraint slacks of lp at the list x (one value per column); a failure raises MemoryError.", "; handles: pack_env_lp_ptr(env, lp)"),
    "cb_crushx": _CB % ("cb_crushx(cbstruct, handles, x) -> [status, list] or None\n\nx mapped into the presolved problem; None when lp has none.", "; handles: pack_env_lp_ptr(env, lp)"),
    "cb_crushpi": _CB % ("cb_crushpi(cbstruct, handles, pi) -> int or None\n\nNone when lp has no presolved problem, else the status of the query for it.", "; handles: pack_env_lp_ptr(env, lp)"),
    "cb_getprestat_c": _CB % ("cb_getprestat_c(cbstruct, handles) -> [0, list] or None\n\nThe presolve status of each column of lp; None without a presolved problem.", "; handles: pack_env_lp_ptr(env, lp)"),
    "cb_getstat": _CB % ("cb_getstat(cbstruct) -> [0, status]\n\nThe solution status of the current node LP; [fetch status, 0] when the callback has no node LP.", ""),
    "cb_solninfo": _CB % ("cb_solninfo(cbstruct) -> [0, primal feasible, dual feasible]\n\nOf the current node LP; [status, 0, 0] when it cannot be had.", ""),
    "cb_primopt": _CB % ("cb_primopt(cbstruct) -> int\n\nSolves the current node LP with the primal simplex; the status.", ""),
    "cb_dualopt": _CB % ("cb_dualopt(cbstruct) -> int\n\nSolves the current node LP with the dual simplex; the status.", ""),
    "cb_hybbaropt": _CB % ("cb_hybbaropt(cbstruct) -> int\n\nSolves the current node LP with the barrier and crossover; the status.", ""),
    "cb_hybnetopt": _CB % ("cb_hybnetopt(cbstruct) -> int\n\nSolves the current node LP with the network simplex, then the dual simplex; the status.", ""),
    "cb_copystart": _CB % ("cb_copystart(cbstruct, x, pi) -> int\n\nInstalls the lists x (column values, missing ones 0.0) and pi (row duals) as the node LP's start; [] passes none. The status.", ""),
    "cb_chgbds": _CB % ("cb_chgbds(cbstruct, indices, lu, bd) -> int\n\nChanges the bounds of the node LP: columns indices (list), letters lu (str, 'L', 'U' or 'B' each), values bd (list). The status; 0 for empty lists.", ""),
    "new_cb_struct": "new_cb_struct() -> pointer object\n\nA zero-filled callback context record, owned by the pointer object; None when it cannot be had.",
    "delete_cb_struct": "delete_cb_struct(rec) -> None\n\nFrees a record of new_cb_struct.",
    "cb_struct_env_set": "cb_struct_env_set(rec, env) -> None\n\nStores the environment of a record.",
    "cb_struct_env_get": "cb_struct_env_get(rec) -> pointer object or None\n\nThe environment of a record.",
    "cb_struct_cbdata_set": "cb_struct_cbdata_set(rec, cbdata) -> None\n\nStores the callback data pointer of a record.",
    "cb_struct_cbdata_get": "cb_struct_cbdata_get(rec) -> pointer object or None\n\nThe callback data pointer of a record.",
    "cb_struct_wherefrom_set": "cb_struct_wherefrom_set(rec, wherefrom) -> None\n\nStores the wherefrom code of a record.",
    "cb_struct_wherefrom_get": "cb_struct_wherefrom_get(rec) -> int\n\nThe wherefrom code of a record.",
    "cb_struct_swigregister": "cb_struct_swigregister(cls) -> None\n\nRegisters the Python class cls for callback context records.",
}

# Notes added to the generated docstrings of wrappers.
WRAPPER_NOTES = {
    "VNTXgeterrorstring": "The text is the general one of the code: \"VANTO Error \" with the code right-aligned "
                          "in five places, the error table's text with its placeholders unfilled (\"Could not open "
                          "file '%s' for reading\") and \".\\n\". The message of a failing call with its details "
                          "filled in goes to the error channel: a destination object there (VNTXaddfuncdest) "
                          "receives it.",
    "VNTXaddfuncdest": "A destination object is any object with a method _write_wrap(text); the library calls it "
                       "with each message of the channel (this is how messages reach sys.stdout or a file; screen "
                       "output, VNT_PARAM_SCRIND, writes to the process's standard output past sys.stdout).",
}
