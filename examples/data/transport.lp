\ A network: ship 5 units from plant a and 4 from plant b to the depots c
\ (needs 6) and d (needs 3) at least cost. One row per node (flow out minus
\ flow in = supply), one column per arc; the arc a_c carries at most 4.
\ The depot c needs 2 from b, so b sends 2 to d and a the other 1:
\ a_c = 4, a_d = 1, b_c = 2, b_d = 2, cost 16 + 6 + 10 + 6 = 38.
Minimize
 cost: 4 a_c + 6 a_d + 5 b_c + 3 b_d
Subject To
 a:  a_c + a_d =  5
 b:  b_c + b_d =  4
 c: -a_c - b_c = -6
 d: -a_d - b_d = -3
Bounds
 a_c <= 4
End
