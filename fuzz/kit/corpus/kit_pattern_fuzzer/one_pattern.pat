*ANSI31, diagonal
45, 0,0, 0,.125
