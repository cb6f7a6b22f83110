{1:}program probely;begin writeln(1)end.{:1}
