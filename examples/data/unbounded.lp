\ The profit grows without limit: nothing bounds x from above.
Maximize
 profit: x + y
Subject To
 mix: x - y >= 1
 cap: y <= 3
End
