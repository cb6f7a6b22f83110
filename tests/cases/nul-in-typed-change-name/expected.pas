{1:}program typed;begin x:=1 end.{:1}
