{1:}program itogi;begin{2:}writeln(1);{:2}end.{:1}{3:}writeln(2);{:3}
