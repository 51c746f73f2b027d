\ The cheapest mix of two assets by risk 2 x^2 + y^2 - x y (shown as the
\ quadratic part with its factor 1/2) with at least 6 units and 2 of asset x.
\ Best: x = 2.25, y = 3.75 (on x + y = 6 the risk is 4 x^2 - 18 x + 36), risk 15.75.
Minimize
 risk: [ 4 x ^ 2 - 2 x * y + 2 y ^ 2 ] / 2
Subject To
 total: x + y >= 6
 least: x >= 2
End
