{1:}program signs;var x:longint;begin x:=10-(-5)and 3;writeln(x);
x:=10-(-5)shr 1;writeln(x);x:=10-(-5)and 3;writeln(x);x:=10+5*3;
writeln(x)end.{:1}
