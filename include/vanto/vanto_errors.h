/* Error codes of the vanto library. Included by vanto.h.
 * The text of each code is returned by VNTgeterrorstring. Every value here is
 * checked against the library's error table by the test suite. */
#ifndef VANTO_ERRORS_H
#define VANTO_ERRORS_H

/* environment, arguments and parameters */
#define VNTERR_NO_MEMORY                   1001
#define VNTERR_NO_ENVIRONMENT              1002
#define VNTERR_BAD_ARGUMENT                1003
#define VNTERR_NULL_POINTER                1004
#define VNTERR_CALLBACK                    1006
#define VNTERR_NO_PROBLEM                  1009
#define VNTERR_LIMITS_TOO_BIG              1012
#define VNTERR_BAD_PARAM_NUM               1013
#define VNTERR_PARAM_TOO_SMALL             1014
#define VNTERR_PARAM_TOO_BIG               1015
#define VNTERR_NOT_FOR_MIP                 1017
#define VNTERR_NOT_FOR_QP                  1018
#define VNTERR_CHILD_OF_CHILD              1019
#define VNTERR_TOO_MANY_THREADS            1020
#define VNTERR_CANT_CLOSE_CHILD            1021
#define VNTERR_BAD_PROB_TYPE               1022
#define VNTERR_NOT_ONE_PROBLEM             1023
#define VNTERR_NOT_MILPCLASS               1024
#define VNTERR_STR_PARAM_TOO_LONG          1026
#define VNTERR_DECOMPRESSION               1027
#define VNTERR_BAD_PARAM_NAME              1028
#define VNTERR_NOT_MIQPCLASS               1029
#define VNTERR_NOT_FOR_QCP                 1031
#define VNTERR_MSG_NO_CHANNEL              1051
#define VNTERR_MSG_NO_FILEPTR              1052
#define VNTERR_MSG_NO_FUNCTION             1053

/* presolve */
#define VNTERR_PRESLV_INForUNBD            1101
#define VNTERR_PRESLV_NO_PROB              1103
#define VNTERR_PRESLV_ABORT                1106
#define VNTERR_PRESLV_BASIS_MEM            1107
#define VNTERR_PRESLV_COPYSOS              1108
#define VNTERR_PRESLV_COPYORDER            1109
#define VNTERR_PRESLV_SOLN_MIP             1110
#define VNTERR_PRESLV_SOLN_QP              1111
#define VNTERR_PRESLV_START_LP             1112
#define VNTERR_PRESLV_FAIL_BASIS           1114
#define VNTERR_PRESLV_NO_BASIS             1115
#define VNTERR_PRESLV_INF                  1117
#define VNTERR_PRESLV_UNBD                 1118
#define VNTERR_PRESLV_DUAL                 1119
#define VNTERR_PRESLV_UNCRUSHFORM          1120
#define VNTERR_PRESLV_CRUSHFORM            1121
#define VNTERR_PRESLV_BAD_PARAM            1122
#define VNTERR_PRESLV_TIME_LIM             1123
#define VNTERR_PRESLV_DETTIME_LIM          1124

/* problem data and indices */
#define VNTERR_INDEX_RANGE                 1200
#define VNTERR_COL_INDEX_RANGE             1201
#define VNTERR_ROW_INDEX_RANGE             1203
#define VNTERR_INDEX_RANGE_LOW             1205
#define VNTERR_INDEX_RANGE_HIGH            1206
#define VNTERR_NEGATIVE_SURPLUS            1207
#define VNTERR_ARRAY_TOO_LONG              1208
#define VNTERR_NAME_CREATION               1209
#define VNTERR_NAME_NOT_FOUND              1210
#define VNTERR_NO_RHS_IN_OBJ               1211
#define VNTERR_UNSUPPORTED_CONSTRAINT_TYPE 1212
#define VNTERR_ILL_DEFINED_PWL             1213
#define VNTERR_BAD_SENSE                   1215
#define VNTERR_NO_RNGVAL                   1216
#define VNTERR_NO_SOLN                     1217
#define VNTERR_NO_NAMES                    1219
#define VNTERR_NOT_FIXED                   1221
#define VNTERR_DUP_ENTRY                   1222
#define VNTERR_NO_BARRIER_SOLN             1223
#define VNTERR_NULL_NAME                   1224
#define VNTERR_NAN                         1225
#define VNTERR_ARRAY_NOT_ASCENDING         1226
#define VNTERR_COUNT_RANGE                 1227
#define VNTERR_COUNT_OVERLAP               1228
#define VNTERR_BAD_LUB                     1229
#define VNTERR_NODE_INDEX_RANGE            1230
#define VNTERR_ARC_INDEX_RANGE             1231
#define VNTERR_NO_DUAL_SOLN                1232
#define VNTERR_DBL_MAX                     1233
#define VNTERR_THREAD_FAILED               1234
#define VNTERR_ENCODING_CONVERSION         1235

/* bases and solutions */
#define VNTERR_INDEX_NOT_BASIC             1251
#define VNTERR_NEED_OPT_SOLN               1252
#define VNTERR_BAD_STATUS                  1253
#define VNTERR_NOT_UNBOUNDED               1254
#define VNTERR_SBASE_INCOMPAT              1255
#define VNTERR_SINGULAR                    1256
#define VNTERR_PRIIND                      1257
#define VNTERR_NO_LU_FACTOR                1258
#define VNTERR_NO_SENSIT                   1260
#define VNTERR_NO_BASIC_SOLN               1261
#define VNTERR_NO_BASIS                    1262
#define VNTERR_ABORT_STRONGBRANCH          1263
#define VNTERR_NO_NORMS                    1264
#define VNTERR_NOT_DUAL_UNBOUNDED          1265
#define VNTERR_TILIM_STRONGBRANCH          1266
#define VNTERR_BAD_PIVOT                   1267
#define VNTERR_TILIM_CONDITION_NO          1268
#define VNTERR_NO_KAPPASTATS               1269
#define VNTERR_DETTILIM_STRONGBRANCH       1270
#define VNTERR_BAD_METHOD                  1292

/* files and model readers */
#define VNTERR_NO_FILENAME                 1421
#define VNTERR_FAIL_OPEN_WRITE             1422
#define VNTERR_FAIL_OPEN_READ              1423
#define VNTERR_BAD_FILETYPE                1424
#define VNTERR_XMLPARSE                    1425
#define VNTERR_FILE_IO                     1426
#define VNTERR_TOO_MANY_ROWS               1431
#define VNTERR_TOO_MANY_COLS               1432
#define VNTERR_TOO_MANY_COEFFS             1433
#define VNTERR_BAD_NUMBER                  1434
#define VNTERR_BAD_EXPO_RANGE              1435
#define VNTERR_NO_OBJ_SENSE                1436
#define VNTERR_QCP_SENSE_FILE              1437
#define VNTERR_BAD_LAZY_UCUT               1438
#define VNTERR_BAD_INDCONSTR               1439
#define VNTERR_NO_NAME_SECTION             1441
#define VNTERR_BAD_SOS_TYPE                1442
#define VNTERR_COL_ROW_REPEATS             1443
#define VNTERR_RIM_ROW_REPEATS             1444
#define VNTERR_ROW_REPEATS                 1445
#define VNTERR_COL_REPEATS                 1446
#define VNTERR_RIM_REPEATS                 1447
#define VNTERR_ROW_UNKNOWN                 1448
#define VNTERR_COL_UNKNOWN                 1449
#define VNTERR_NO_ROW_SENSE                1453
#define VNTERR_EXTRA_FX_BOUND              1454
#define VNTERR_EXTRA_FR_BOUND              1455
#define VNTERR_EXTRA_BV_BOUND              1456
#define VNTERR_BAD_BOUND_TYPE              1457
#define VNTERR_UP_BOUND_REPEATS            1458
#define VNTERR_LO_BOUND_REPEATS            1459
#define VNTERR_NO_BOUND_TYPE               1460
#define VNTERR_BAD_SECTION_ENDATA          1462
#define VNTERR_INT_TOO_BIG_INPUT           1463
#define VNTERR_NAME_TOO_LONG               1464
#define VNTERR_LINE_TOO_LONG               1465
#define VNTERR_NO_ROWS_SECTION             1471
#define VNTERR_NO_COLUMNS_SECTION          1472
#define VNTERR_BAD_SECTION_BOUNDS          1473
#define VNTERR_RANGE_SECTION_ORDER         1474
#define VNTERR_BAD_SECTION_QMATRIX         1475
#define VNTERR_NO_OBJECTIVE                1476
#define VNTERR_ROW_REPEAT_PRINT            1477
#define VNTERR_COL_REPEAT_PRINT            1478
#define VNTERR_RIMNZ_REPEATS               1479
#define VNTERR_EXTRA_INTORG                1480
#define VNTERR_EXTRA_INTEND                1481
#define VNTERR_EXTRA_SOSORG                1482
#define VNTERR_EXTRA_SOSEND                1483
#define VNTERR_TOO_MANY_RIMS               1484
#define VNTERR_TOO_MANY_RIMNZ              1485
#define VNTERR_NO_ROW_NAME                 1486
#define VNTERR_BAD_OBJ_SENSE               1487

/* network, basis and SAV files */
#define VNTERR_NET_DATA                    1530
#define VNTERR_NOT_MIN_COST_FLOW           1531
#define VNTERR_BAD_ROW_ID                  1532
#define VNTERR_BAD_CHAR                    1537
#define VNTERR_NET_FILE_SHORT              1538
#define VNTERR_BAS_FILE_SHORT              1550
#define VNTERR_BAD_INDICATOR               1551
#define VNTERR_NO_ENDATA                   1552
#define VNTERR_FILE_ENTRIES                1553
#define VNTERR_SBASE_ILLEGAL               1554
#define VNTERR_BAS_FILE_SIZE               1555
#define VNTERR_NO_VECTOR_SOLN              1556
#define VNTERR_NOT_SAV_FILE                1560
#define VNTERR_SAV_FILE_DATA               1561
#define VNTERR_SAV_FILE_WRITE              1562
#define VNTERR_FILE_FORMAT                 1563
#define VNTERR_SAV_FILE_VALUE              1564

/* LP file reader and parameter files */
#define VNTERR_ADJ_SIGNS                   1602
#define VNTERR_RHS_IN_OBJ                  1603
#define VNTERR_ADJ_SIGN_SENSE              1604
#define VNTERR_QUAD_IN_ROW                 1605
#define VNTERR_ADJ_SIGN_QUAD               1606
#define VNTERR_NO_OPERATOR                 1607
#define VNTERR_NO_OP_OR_SENSE              1608
#define VNTERR_NO_ID_FIRST                 1609
#define VNTERR_NO_RHS_COEFF                1610
#define VNTERR_NO_NUMBER_FIRST             1611
#define VNTERR_NO_QUAD_EXP                 1612
#define VNTERR_QUAD_EXP_NOT_2              1613
#define VNTERR_NO_QP_OPERATOR              1614
#define VNTERR_NO_NUMBER                   1615
#define VNTERR_NO_ID                       1616
#define VNTERR_BAD_ID                      1617
#define VNTERR_BAD_EXPONENT                1618
#define VNTERR_Q_DIVISOR                   1619
#define VNTERR_NO_BOUND_SENSE              1621
#define VNTERR_BAD_BOUND_SENSE             1622
#define VNTERR_NO_NUMBER_BOUND             1623
#define VNTERR_INVALID_NUMBER              1650
#define VNTERR_PRM_DATA                    1660
#define VNTERR_PRM_HEADER                  1661

/* infeasibility analysis, conflicts and tuning */
#define VNTERR_IIS_NO_INFO                 1701
#define VNTERR_IIS_NO_SOLN                 1702
#define VNTERR_IIS_FEAS                    1703
#define VNTERR_IIS_NOT_INFEAS              1704
#define VNTERR_IIS_OPT_INFEAS              1705
#define VNTERR_IIS_DEFAULT                 1706
#define VNTERR_IIS_NO_BASIC                1707
#define VNTERR_IIS_NO_LOAD                 1709
#define VNTERR_IIS_SUB_OBJ_LIM             1710
#define VNTERR_IIS_SUB_IT_LIM              1711
#define VNTERR_IIS_SUB_TIME_LIM            1712
#define VNTERR_IIS_NUM_BEST                1713
#define VNTERR_IIS_SUB_ABORT               1714
#define VNTERR_IIS_SUB_DETTIME_LIM         1715
#define VNTERR_NO_CONFLICT                 1719
#define VNTERR_CONFLICT_UNSTABLE           1720
#define VNTERR_TUNE_MIXED                  1730

/* work files, callbacks, locks and overflow */
#define VNTERR_WORK_FILE_OPEN              1801
#define VNTERR_WORK_FILE_READ              1802
#define VNTERR_WORK_FILE_WRITE             1803
#define VNTERR_IN_INFOCALLBACK             1804
#define VNTERR_MIPSEARCH_WITH_CALLBACKS    1805
#define VNTERR_LP_NOT_IN_ENVIRONMENT       1806
#define VNTERR_PARAM_INCOMPATIBLE          1807
#define VNTERR_LOCK_CREATE                 1808
#define VNTERR_SYNCPRIM_CREATE             1809
#define VNTERR_OVERFLOW                    1810

/* mixed-integer programs */
#define VNTERR_NOT_MIP                     3003
#define VNTERR_BAD_PRIORITY                3006
#define VNTERR_ORDER_BAD_DIRECTION         3007
#define VNTERR_ARRAY_BAD_SOS_TYPE          3009
#define VNTERR_UNIQUE_WEIGHTS              3010
#define VNTERR_BAD_DIRECTION               3012
#define VNTERR_NO_SOS                      3015
#define VNTERR_NO_ORDER                    3016
#define VNTERR_INT_TOO_BIG                 3018
#define VNTERR_SUBPROB_SOLVE               3019
#define VNTERR_NO_MIPSTART                 3020
#define VNTERR_BAD_CTYPE                   3021
#define VNTERR_NO_INT_X                    3023
#define VNTERR_NO_SOLNPOOL                 3024
#define VNTERR_MISS_SOS_TYPE               3301
#define VNTERR_NO_TREE                     3412
#define VNTERR_TREE_MEMORY_LIMIT           3413
#define VNTERR_FILTER_VARIABLE_TYPE        3414
#define VNTERR_NODE_ON_DISK                3504
#define VNTERR_PTHREAD_MUTEX_INIT          3601
#define VNTERR_PTHREAD_CREATE              3603

/* quadratic programs and constraints */
#define VNTERR_Q_NOT_POS_DEF               5002
#define VNTERR_NOT_QP                      5004
#define VNTERR_Q_DUP_ENTRY                 5011
#define VNTERR_Q_NOT_SYMMETRIC             5012
#define VNTERR_Q_NOT_INDEF                 5014
#define VNTERR_QCP_SENSE                   6002

#endif
