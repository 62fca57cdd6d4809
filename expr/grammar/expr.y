/* The formula grammar. Only its automaton is used: packtables.py reads bison's XML
   report of it and packs the states into the library's parse-table resource.
   Rules keep the library's numbering: bison's rule k is the library's rule k + 2
   (0 accept stays 0; 1 and 2 are never reduced). Run: ./packtables.py */
%token NUMBER 257 TEXT 258 NAME 259 AND 260 OR 261 LE 262 GE 263 NE 264 NOT 267
%left AND
%left OR
%left '<' '>' LE GE '=' NE
%left '+' '-'
%left '*' '/'
%right NOT UNARY
%%
E : E '<' E
  | E '>' E
  | E LE E
  | E GE E
  | E AND E
  | E OR E
  | E '=' E
  | E NE E
  | E '+' E
  | E '-' E
  ;
A : %empty
  | E
  | A ',' E
  ;
L : P
  ;
P : NAME
  | NOT
  | OR
  | AND
  ;
L : P '.' P
  ;
E : TEXT
  | NUMBER
  | L
  | NAME '(' A ')'
  | '+' E %prec UNARY
  | '-' E %prec UNARY
  | '(' E ')'
  | E '/' E
  | E '*' E
  | NOT E
  ;
