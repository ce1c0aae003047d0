;x
*DOTS,dots
0,0,0,0,.1,0,-.1
