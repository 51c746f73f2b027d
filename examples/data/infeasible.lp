\ No point satisfies both rows: x + y is at most 4 and at least 5.
Minimize
 cost: x + y
Subject To
 most:  x + y <= 4
 least: x + y >= 5
End
