# Solve time against arc count for each family of the network benchmark:
# the network simplex and LEMON's NetworkSimplex, log-log, one panel per
# family. Called by bench/run_net_bench.sh with the variables tsv (the
# benchmark's --tsv output), png (the picture to write) and fams (the
# families in the file, separated by blanks).
set terminal pngcairo size 1200,900 font ",11"
set output png
set datafile separator "\t"
set logscale xy
set format x "10^{%L}"
set format y "%g"
set grid
set key top left
set xlabel "arcs"
set ylabel "solve time (s)"
set multiplot layout 2,2
do for [f in fams] {
  set title f
  plot tsv using (strcol(1) eq f ? $2 : NaN):4 every ::1 with linespoints lw 2 pt 7 title "VNTNETprimopt", \
       tsv using (strcol(1) eq f ? $2 : NaN):6 every ::1 with linespoints lw 2 pt 5 title "LEMON NetworkSimplex"
}
unset multiplot
