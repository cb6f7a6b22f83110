{1:}program p;begin writeln(256)end.{:1}
