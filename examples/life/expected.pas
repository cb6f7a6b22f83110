{2:}{ Программа создана из prog.zaq: исправляйте её там. }
program life;type polje=array[0..7,0..11]of boolean;
var{3:}tjekuxjeje,sljedujuxjeje:polje;pokoljenije,y,x:integer;
{:3}{9:}n:integer;qivyh:integer;{:9}{10:}uzor:array[1..3]of string[12];
{:10}
{:2} 
{$asmmode intel}
function po_krugu(k, n: longint): longint; assembler; 
asm 
 mov eax, k 
 cdq 
 idiv n 
 mov eax, edx 
 test eax, eax 
 jge @gotovo 
 add eax, n 
@gotovo: 
end; 
{5:}{7:}function sosjedjej(y,x:integer):integer;
var dy,dx,sosjedi:integer;begin sosjedi:=0;
for dy:=-1 to 1 do for dx:=-1 to 1 do if(dy<>0)or(dx<>0)then if
tjekuxjeje[po_krugu(y+dy,8),po_krugu(x+dx,12)]then sosjedi:=sosjedi+1;
sosjedjej:=sosjedi end;
{:7}{15:}procedure linija(ljevyj,pravyj:char);var i:integer;
begin write(ljevyj);for i:=1 to 12 do write('─');writeln(pravyj)end;
{:15}
begin{11:}uzor[1]:='.O..........';uzor[2]:='..O.....OOO.';
uzor[3]:='OOO.........';
for y:=0 to 7 do for x:=0 to 11 do tjekuxjeje[y,x]:=false;
for y:=1 to 3 do for x:=1 to length(uzor[y])do tjekuxjeje[y-1,x-1]:=uzor
[y][x]='O'{:11};
for pokoljenije:=0 to 6 do begin{12:}writeln('Поколение ',pokoljenije,
':');linija('┌','┐');for y:=0 to 7 do begin write('│');
for x:=0 to 11 do if tjekuxjeje[y,x]then write('O')else write(' ');
writeln('│')end;linija('└','┘');{13:}qivyh:=0;
for y:=0 to 7 do for x:=0 to 11 do if tjekuxjeje[y,x]then qivyh:=qivyh+1
;writeln('Живых клеток: ',qivyh){:13}{:12};
{8:}for y:=0 to 7 do for x:=0 to 11 do begin n:=sosjedjej(y,x);
sljedujuxjeje[y,x]:=(n=3)or(tjekuxjeje[y,x]and(n=2))end;
tjekuxjeje:=sljedujuxjeje{:8}end end.{:5}
