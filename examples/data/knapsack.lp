\ Which items to pack into a bag of capacity 16 so that their value is
\ largest. Best: the stove, the lamp, the rope and the mat (weight 15 of 16,
\ value 22).
Maximize
 value: 8 tent + 6 stove + 5 lamp + 7 rope + 4 mat
Subject To
 capacity: 9 tent + 5 stove + 3 lamp + 4 rope + 3 mat <= 16
Binary
 tent stove lamp rope mat
End
