{1:}program polovina;
{:1} 
{$asmmode intel}
function half(n: longint): longint; assembler; 
asm 
 mov eax, n 
 sar eax, 2
end; 
{3:}begin writeln(half(168))end.{:3}
