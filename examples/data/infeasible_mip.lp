\ Integral x and y cannot meet 2 x + 2 y = 3 (the left side is even).
Minimize
 cost: x + y
Subject To
 odd: 2 x + 2 y = 3
Bounds
 x <= 5
 y <= 5
General
 x y
End
