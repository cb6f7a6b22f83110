{1:}program dvazhdy;
begin asm 
 nop 
 nop 
end;writeln(2)end.{:1}
