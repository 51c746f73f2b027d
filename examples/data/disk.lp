\ A QCP: the largest x + y on the disk x^2 + y^2 <= 2 (x, y not negative).
\ On the circle, x + y is largest where x = y: x = y = 1, objective 2.
Maximize
 obj: x + y
Subject To
 disk: [ x ^ 2 + y ^ 2 ] <= 2
End
