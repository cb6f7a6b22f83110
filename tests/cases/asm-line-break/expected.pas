{1:}{$asmmode intel}
program asmline;var x,y:longint;
begin asm 
 mov eax, 1234567; add eax, 1000000; mov ecx, 2000000; sub eax, ecx;
mov x, eax 
end;x:=x+1;
asm mov eax, 7654321; mov ecx, 1000000; sub eax, ecx; sub eax, ecx;
mov y, eax 
end;writeln(x,' ',y)end.{:1}
