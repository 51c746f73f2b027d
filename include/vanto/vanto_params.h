/* Parameter numbers of the vanto library. Included by vanto.h. */
#ifndef VANTO_PARAMS_H
#define VANTO_PARAMS_H

#define VNT_PARAMTYPE_NONE 0
#define VNT_PARAMTYPE_INT 1
#define VNT_PARAMTYPE_DOUBLE 2
#define VNT_PARAMTYPE_STRING 3
#define VNT_PARAMTYPE_LONG 4

#define VNT_PARAM_SCRIND 1035
#define VNT_PARAM_FILEENCODING 1129
#define VNT_PARAM_APIENCODING 1130

#endif
