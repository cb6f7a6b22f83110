{1:}program big;begin writeln(2000000000+2000000000);
writeln(2147483601+50);writeln(-2000000000-1999999999)end.{:1}
