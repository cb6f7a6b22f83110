{1:}program under;var _:integer;
begin for _:=1 to 3 do writeln(_)end.{:1}
