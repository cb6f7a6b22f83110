{1:}program rerun;begin writeln(256);writeln(257)end.{:1}
