{1:}program owibki;begin{2:}{:2}x:=;;y:=8;z:=999999999 end.{:1}
