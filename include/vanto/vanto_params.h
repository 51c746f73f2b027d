/* Parameter numbers of the vanto library. Included by vanto.h. */
#ifndef VANTO_PARAMS_H
#define VANTO_PARAMS_H

/* Parameter types (VNTgetparamtype). */
#define VNT_PARAMTYPE_NONE 0
/* The codes are not grouped by kind of number. INT is 1 and LONG is 4, with DOUBLE and STRING
   between them, so a test for whole-number types must name both codes. A range such as 1 to 2
   takes in DOUBLE and leaves out LONG. */
#define VNT_PARAMTYPE_INT 1
#define VNT_PARAMTYPE_DOUBLE 2
#define VNT_PARAMTYPE_STRING 3
#define VNT_PARAMTYPE_LONG 4

/* Parameter numbers lie strictly between these two. */
#define VNT_PARAM_ALL_MIN 1000
/* Both bounds are exclusive: 1000 and 6000 are not parameter numbers themselves, while 1001 and
   5005, the lowest and highest defined below, pass. Passing the range test does not mean a number
   has a name here: 1011 lies inside the bounds and no macro carries it. */
#define VNT_PARAM_ALL_MAX 6000

/* General and LP parameters. */
#define VNT_PARAM_ADVIND                   1001
/* Nothing in a number or its section tells the value type of the parameter. Code that handles
   parameters generically has to obtain one of the type codes above separately. */
#define VNT_PARAM_AGGFILL                  1002
#define VNT_PARAM_AGGIND                   1003
#define VNT_PARAM_BASINTERVAL              1004
#define VNT_PARAM_CFILEMUL                 1005
#define VNT_PARAM_CLOCKTYPE                1006
#define VNT_PARAM_CRAIND                   1007
#define VNT_PARAM_DEPIND                   1008
#define VNT_PARAM_DPRIIND                  1009
#define VNT_PARAM_PRICELIM                 1010
/* The numbers jump from 1010 to 1013. Each value is written out and not counted up, so adding or
   removing a line leaves the others unchanged. A loop over consecutive numbers must expect gaps
   like this one. */
#define VNT_PARAM_EPMRK                    1013
#define VNT_PARAM_EPOPT                    1014
#define VNT_PARAM_EPPER                    1015
#define VNT_PARAM_EPRHS                    1016
#define VNT_PARAM_FASTMIP                  1017
#define VNT_PARAM_SIMDISPLAY               1019
#define VNT_PARAM_ITLIM                    1020
#define VNT_PARAM_ROWREADLIM               1021
#define VNT_PARAM_NETFIND                  1022
#define VNT_PARAM_COLREADLIM               1023
#define VNT_PARAM_NZREADLIM                1024
#define VNT_PARAM_OBJLLIM                  1025
/* This name differs from its neighbour by one letter and its number by one (1025 and 1026), so a
   mix-up still compiles and stays within the bounds. */
#define VNT_PARAM_OBJULIM                  1026
#define VNT_PARAM_PERIND                   1027
#define VNT_PARAM_PERLIM                   1028
#define VNT_PARAM_PPRIIND                  1029
#define VNT_PARAM_PREIND                   1030
#define VNT_PARAM_REINV                    1031
#define VNT_PARAM_REVERSEIND               1032
#define VNT_PARAM_RFILEMUL                 1033
#define VNT_PARAM_SCAIND                   1034
#define VNT_PARAM_SCRIND                   1035
#define VNT_PARAM_SINGLIM                  1037
#define VNT_PARAM_SINGTOL                  1038
#define VNT_PARAM_TILIM                    1039
#define VNT_PARAM_XXXIND                   1041
#define VNT_PARAM_PREDUAL                  1044
/* The _H names have numbers of their own that no fixed offset yields: EPOPT goes from 1014 to
   1049, a step of 35, but EPRHS from 1016 to 1050, a step of 34. */
#define VNT_PARAM_EPOPT_H                  1049
#define VNT_PARAM_EPRHS_H                  1050
#define VNT_PARAM_PREPASS                  1052
#define VNT_PARAM_DATACHECK                1056
#define VNT_PARAM_REDUCE                   1057
#define VNT_PARAM_PRELINEAR                1058
#define VNT_PARAM_LPMETHOD                 1062
/* The thousands digit follows the section of this header, not the words in a name: QPMETHOD is
   1063, while QPNZREADLIM is 4001 in the QP section. */
#define VNT_PARAM_QPMETHOD                 1063
#define VNT_PARAM_WORKDIR                  1064
#define VNT_PARAM_WORKMEM                  1065
#define VNT_PARAM_THREADS                  1067
#define VNT_PARAM_CONFLICTDISPLAY          1074
#define VNT_PARAM_SIFTDISPLAY              1076
#define VNT_PARAM_SIFTALG                  1077
#define VNT_PARAM_SIFTITLIM                1078
#define VNT_PARAM_MPSLONGNUM               1081
#define VNT_PARAM_MEMORYEMPHASIS           1082
#define VNT_PARAM_NUMERICALEMPHASIS        1083
#define VNT_PARAM_FEASOPTMODE              1084
#define VNT_PARAM_PARALLELMODE             1109
#define VNT_PARAM_TUNINGMEASURE            1110
#define VNT_PARAM_TUNINGREPEAT             1111
#define VNT_PARAM_TUNINGTILIM              1112
#define VNT_PARAM_TUNINGDISPLAY            1113
#define VNT_PARAM_WRITELEVEL               1114
#define VNT_PARAM_PERFVAR_RUNS             1121
#define VNT_PARAM_PERFVAR_DISPLAY          1122
#define VNT_PARAM_PERFVAR_MEASURE          1123
/* DETTILIM (1127), TILIM (1039) and TUNINGTILIM (1112) are three separate parameters despite the
   shared ending. */
#define VNT_PARAM_DETTILIM                 1127
#define VNT_PARAM_FILEENCODING             1129
#define VNT_PARAM_APIENCODING              1130
#define VNT_PARAM_SOLUTIONTARGET           1131
#define VNT_PARAM_CLONELOG                 1132

/* MIP parameters. */
#define VNT_PARAM_BRDIR                    2001
#define VNT_PARAM_BTTOL                    2002
#define VNT_PARAM_CLIQUES                  2003
#define VNT_PARAM_COEREDIND                2004
#define VNT_PARAM_COVERS                   2005
#define VNT_PARAM_CUTLO                    2006
#define VNT_PARAM_CUTUP                    2007
#define VNT_PARAM_EPAGAP                   2008
/* Here the EPAGAP form comes first (2008, then 2009), as it does for the POLISHAFTER pair (2126,
   then 2127). The SOLNPOOL pair is the other way round: GAP is 2105 and AGAP is 2106. */
#define VNT_PARAM_EPGAP                    2009
#define VNT_PARAM_EPINT                    2010
#define VNT_PARAM_MIPDISPLAY               2012
#define VNT_PARAM_MIPINTERVAL              2013
#define VNT_PARAM_INTSOLLIM                2015
#define VNT_PARAM_NODEFILEIND              2016
#define VNT_PARAM_NODELIM                  2017
#define VNT_PARAM_NODESEL                  2018
#define VNT_PARAM_OBJDIF                   2019
#define VNT_PARAM_MIPORDIND                2020
#define VNT_PARAM_RELOBJDIF                2022
#define VNT_PARAM_STARTALG                 2025
#define VNT_PARAM_SUBALG                   2026
#define VNT_PARAM_TRELIM                   2027
#define VNT_PARAM_VARSEL                   2028
#define VNT_PARAM_BNDSTRENIND              2029
#define VNT_PARAM_HEURFREQ                 2031
#define VNT_PARAM_MIPORDTYPE               2032
#define VNT_PARAM_CUTSFACTOR               2033
#define VNT_PARAM_RELAXPREIND              2034
#define VNT_PARAM_PRESLVND                 2037
#define VNT_PARAM_BBINTERVAL               2039
#define VNT_PARAM_FLOWCOVERS               2040
#define VNT_PARAM_IMPLBD                   2041
#define VNT_PARAM_PROBE                    2042
#define VNT_PARAM_GUBCOVERS                2044
#define VNT_PARAM_STRONGCANDLIM            2045
#define VNT_PARAM_STRONGITLIM              2046
#define VNT_PARAM_FRACCAND                 2048
/* Names ending in CUTS are not consecutive: 2049, 2052, 2053, 2111 and 2134. A loop from 2049 to
   2053 would also touch FRACPASS (2050) and FLOWPATHS (2051), so code that sets them together
   needs an explicit list. */
#define VNT_PARAM_FRACCUTS                 2049
#define VNT_PARAM_FRACPASS                 2050
#define VNT_PARAM_FLOWPATHS                2051
#define VNT_PARAM_MIRCUTS                  2052
#define VNT_PARAM_DISJCUTS                 2053
#define VNT_PARAM_AGGCUTLIM                2054
#define VNT_PARAM_MIPCBREDLP               2055
#define VNT_PARAM_CUTPASS                  2056
#define VNT_PARAM_MIPEMPHASIS              2058
#define VNT_PARAM_SYMMETRY                 2059
#define VNT_PARAM_DIVETYPE                 2060
#define VNT_PARAM_RINSHEUR                 2061
#define VNT_PARAM_SUBMIPNODELIM            2062
#define VNT_PARAM_LBHEUR                   2063
#define VNT_PARAM_REPEATPRESOLVE           2064
#define VNT_PARAM_PROBETIME                2065
#define VNT_PARAM_POLISHTIME               2066
#define VNT_PARAM_REPAIRTRIES              2067
#define VNT_PARAM_EPLIN                    2068
#define VNT_PARAM_EPRELAX                  2073
#define VNT_PARAM_FPHEUR                   2098
#define VNT_PARAM_EACHCUTLIM               2102
#define VNT_PARAM_SOLNPOOLCAPACITY         2103
#define VNT_PARAM_SOLNPOOLREPLACE          2104
#define VNT_PARAM_SOLNPOOLGAP              2105
#define VNT_PARAM_SOLNPOOLAGAP             2106
#define VNT_PARAM_SOLNPOOLINTENSITY        2107
#define VNT_PARAM_POPULATELIM              2108
#define VNT_PARAM_MIPSEARCH                2109
#define VNT_PARAM_MIQCPSTRAT               2110
#define VNT_PARAM_ZEROHALFCUTS             2111
#define VNT_PARAM_POLISHAFTEREPAGAP        2126
#define VNT_PARAM_POLISHAFTEREPGAP         2127
#define VNT_PARAM_POLISHAFTERNODE          2128
#define VNT_PARAM_POLISHAFTERINTSOL        2129
/* Not to be confused with POLISHTIME, which is 2066. The POLISHAFTER names fill 2126 to 2130
   without a gap. */
#define VNT_PARAM_POLISHAFTERTIME          2130
#define VNT_PARAM_MCFCUTS                  2134
#define VNT_PARAM_MIPKAPPASTATS            2137
#define VNT_PARAM_AUXROOTTHREADS           2139
#define VNT_PARAM_INTSOLFILEPREFIX         2143

/* Barrier parameters. */
#define VNT_PARAM_BARDSTART                3001
#define VNT_PARAM_BAREPCOMP                3002
#define VNT_PARAM_BARGROWTH                3003
#define VNT_PARAM_BAROBJRNG                3004
#define VNT_PARAM_BARPSTART                3005
#define VNT_PARAM_BARALG                   3007
#define VNT_PARAM_BARCOLNZ                 3009
#define VNT_PARAM_BARDISPLAY               3010
#define VNT_PARAM_BARITLIM                 3012
#define VNT_PARAM_BARMAXCOR                3013
#define VNT_PARAM_BARORDER                 3014
#define VNT_PARAM_BARSTARTALG              3017
#define VNT_PARAM_BARCROSSALG              3018
/* 3020 and the 3002 of BAREPCOMP are the same digits in another order. Both are defined, so a
   swapped digit in a literal selects the other parameter and no range test notices; use the macro
   names. */
#define VNT_PARAM_BARQCPEPCOMP             3020

/* Network parameters. */
#define VNT_PARAM_NETITLIM                 5001
#define VNT_PARAM_NETEPOPT                 5002
#define VNT_PARAM_NETEPRHS                 5003
#define VNT_PARAM_NETPPRIIND               5004
#define VNT_PARAM_NETDISPLAY               5005

/* QP parameters. */
#define VNT_PARAM_QPNZREADLIM              4001
/* This section follows the network one although its numbers are lower (4001 after 5005). The
   header is therefore not in ascending order, and a table copied from it must be sorted before a
   binary search. */
#define VNT_PARAM_QPMAKEPSDIND             4010

#endif
