{1:}{$asmmode intel}
program propis;const imja_pula='prog.pool';
{8:}const jedinicy:array[0..19]of integer=(256,257,258,259,260,261,262,
263,264,265,266,267,268,269,270,271,272,273,274,275);
qjenskije:array[1..2]of integer=(276,277);
{:8}{9:}djesjatki:array[2..9]of integer=(278,279,280,281,282,283,284,285
);sotni:array[1..9]of integer=(286,287,288,289,290,291,292,293,294);
{:9}{10:}formy:array[0..3,1..3]of integer=((295,296,297),(298,299,300),(
301,302,303),(304,305,306));
{:10}{19:}summy:array[1..14]of longint=(0,4,101,202,511,2122,11100,
100001,121412,200430,1501255,100000000,2134299904,maxlongint);
{:19}
var{2:}pul:array[1..80]of string[99];strok_v_pulje:integer;
fajl_pula:text;bufjer:string;dlina,pozicija,kod:integer;
{:2}{3:}kontrol_,zapisano:longint;{:3}{12:}pjervoje:boolean;
{:12}
{4:}procedure podmjewat_(v:longint);begin kontrol_:=2*kontrol_+v;
while kontrol_>999999937 do kontrol_:=kontrol_-999999937 end;
{:4}{11:}function forma(n:longint):integer;
begin if((((n)mod 100)>=11)and(((n)mod 100)<=14))then forma:=3 else case
((n)mod 10)of 1:forma:=1;2,3,4:forma:=2;else forma:=3 end end;
{:11}{13:}function zaglavnaja(c:char):char;
begin case ord(c)of 160..175:zaglavnaja:=chr(ord(c)-32);
224..239:zaglavnaja:=chr(ord(c)-80);241:zaglavnaja:=chr(240);
else zaglavnaja:=upcase(c)end end;
{:13}{14:}procedure slovo(nomjer:integer);var t:string[99];
begin if nomjer<256 then t:=chr(nomjer)else t:=pul[nomjer-255];
if pjervoje then begin t[1]:=zaglavnaja(t[1]);
pjervoje:=false end else write(' ');write(t)end;
{:14}{15:}procedure trojka(n:integer;qjenskaja:boolean);
var s,d,je:integer;begin s:=n div 100;d:=n div 10 mod 10;
je:=((n)mod 10);if s>0 then slovo(sotni[s]);
if d=1 then slovo(jedinicy[10+je])else begin if d>1 then slovo(djesjatki
[d]);
if je>0 then if qjenskaja and(je<=2)then slovo(qjenskije[je])else slovo(
jedinicy[je])end end;
{:15}{16:}procedure otdjelit__trojku(var chislo:longint;
var ostatok:integer);var djelimoje,chastnoje,ost:longint;
begin djelimoje:=chislo;
asm 
 mov eax, djelimoje 
 cdq 
 mov ecx, 1000 
 idiv ecx 
 mov chastnoje, eax 
 mov ost, edx 
end['eax','ecx','edx'];chislo:=chastnoje;ostatok:=ost end;
{:16}{17:}procedure propis_ju(summa:longint);var rubli:longint;
kopjejki,razrjadov,r:integer;trojki:array[0..3]of integer;
begin pjervoje:=true;kopjejki:=((summa)mod 100);rubli:=summa div 100;
razrjadov:=0;repeat otdjelit__trojku(rubli,trojki[razrjadov]);
razrjadov:=razrjadov+1 until rubli=0;
{18:}if(razrjadov=1)and(trojki[0]=0)then slovo(jedinicy[0])else for r:=
razrjadov-1 downto 0 do if trojki[r]>0 then begin trojka(trojki[r],r=1);
if r>0 then slovo(formy[r,forma(trojki[r])]);end;
slovo(formy[0,forma(trojki[0])]){:18};
write(' ',kopjejki div 10,((kopjejki)mod 10));
slovo(formy[3,forma(kopjejki)])end;
{:17}
begin{5:}assign(fajl_pula,imja_pula);{$I-}reset(fajl_pula);
{$I+}if ioresult<>0 then begin writeln('Не найден файл строкового пула '
,imja_pula);halt(1)end;strok_v_pulje:=0;kontrol_:=314159;zapisano:=-1;
while not eof(fajl_pula)do begin readln(fajl_pula,bufjer);
if bufjer[1]='*'then val(copy(bufjer,2,9),zapisano,kod)else{6:}begin
strok_v_pulje:=strok_v_pulje+1;
dlina:=10*(ord(bufjer[1])-48)+ord(bufjer[2])-48;
pul[strok_v_pulje]:=copy(bufjer,3,dlina);podmjewat_(dlina);
for pozicija:=1 to dlina do podmjewat_(ord(pul[strok_v_pulje][pozicija])
);end{:6};end;close(fajl_pula);
{7:}if(kontrol_<>zapisano)or(kontrol_<>764844956)then begin writeln(
'Файл пула испорчен или взят от другой программы');halt(1)end{:7}{:5};
{20:}pjervoje:=true;slovo(307);writeln;
for pozicija:=1 to 14 do begin write(summy[pozicija]div 100:9,'.',((
summy[pozicija])mod 100)div 10,((summy[pozicija])mod 10),'  ');
propis_ju(summy[pozicija]);writeln end{:20}end.{:1}
