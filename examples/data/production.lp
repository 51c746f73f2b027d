\ A week's production plan: how many desks, tables and chairs to make from
\ the wood, labour and finishing hours at hand so that the profit is largest.
\ The best plan makes 2 desks and 1 chair for a profit of 13.
Maximize
 profit: 5 desks + 4 tables + 3 chairs
Subject To
 wood:      2 desks + 3 tables +   chairs <= 5
 labour:    4 desks +   tables + 2 chairs <= 11
 finishing: 3 desks + 4 tables + 2 chairs <= 8
End
