{1:}program slozhenie;{$asmmode intel}var x:longint;begin x:=1;
asm 
 mov eax, x 
 add eax, 20
 mov x, eax 
end;
asm 
 mov eax, x 
 add eax, 21
 mov x, eax 
end;writeln(x)end.{:1}
