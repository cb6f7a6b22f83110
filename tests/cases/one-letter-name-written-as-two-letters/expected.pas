{1:}program p;var ja:integer;procedure q;var ja:integer;begin ja:=5;
ja:=7 end;begin q;writeln(ja)end.{:1}
