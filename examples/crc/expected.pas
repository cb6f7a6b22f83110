{1:}{$asmmode intel}
{$R-}
program crc16;
const{12:}obrazcy:array[1..5]of string[50]=('123456789','',
'The quick brown fox jumps over the lazy dog',
'Литературное программирование','Don''t panic');
{:12}
var{2:}tabl_ark,tabl_kkitt:array[0..255]of word;
{:2}{6:}bajt,wag:integer;rjeg:word;{:6}{14:}nomjer:integer;
vsje_sovpali:boolean;
{:14}
{7:}function crc_ark(const s:string):word;var i:integer;crc:word;
begin crc:=0;
for i:=1 to length(s)do crc:=(crc shr 8)xor tabl_ark[((crc xor ord(s[i])
)and 255)];crc_ark:=crc end;
function crc_kkitt(const s:string):word;var i:integer;crc:word;
begin crc:=65535;
for i:=1 to length(s)do crc:=((crc shl 8)and 65535)xor tabl_kkitt[(((((
crc)shr 8)and 255)xor ord(s[i]))and 255)];crc_kkitt:=crc end;
{:7}{8:}function wag_ark(crc,b:longint):longint;assembler;
asm 
 
 mov eax, crc 
 xor eax, b 
 and eax, 65535 
 mov ecx, 8 
@cikl: 
 shr eax, 1
 jnc @dal_wje 
 xor eax, 40961 
@dal_wje: 
 dec ecx 
 jnz @cikl 
 
end;
{:8}{10:}function crc_ark_pobitno(const s:string):word;var i:integer;
crc:longint;begin crc:=0;
for i:=1 to length(s)do crc:=wag_ark(crc,ord(s[i]));
crc_ark_pobitno:=crc end;
{:10}{11:}procedure wjestn(w:word);var i,cifra:integer;
begin for i:=3 downto 0 do begin cifra:=(w shr(4*i))and 15;
if cifra<10 then write(chr(48+cifra))else write(chr(55+cifra))end end;
{:11}
begin{5:}for bajt:=0 to 255 do begin rjeg:=bajt;
for wag:=1 to 8 do if odd(rjeg)then rjeg:=(rjeg shr 1)xor 40961 else
rjeg:=rjeg shr 1;tabl_ark[bajt]:=rjeg;rjeg:=bajt shl 8;
for wag:=1 to 8 do if rjeg and 32768<>0 then rjeg:=((rjeg shl 1)xor 4129
)and 65535 else rjeg:=(rjeg shl 1)and 65535;
tabl_kkitt[bajt]:=rjeg end{:5};{13:}vsje_sovpali:=true;
writeln('Образец','':41,'ARC','':3,'CCITT');
for nomjer:=1 to 5 do begin write('"',obrazcy[nomjer],'"','':46-length(
obrazcy[nomjer]));wjestn(crc_ark(obrazcy[nomjer]));write('':2);
wjestn(crc_kkitt(obrazcy[nomjer]));
{15:}if crc_ark(obrazcy[nomjer])<>crc_ark_pobitno(obrazcy[nomjer])then
begin write('  расхождение!');vsje_sovpali:=false end{:15};writeln end;
if vsje_sovpali then writeln('Табличный и побитовый расчёт совпали.')
else writeln('Табличный и побитовый расчёт разошлись!'){:13}end.{:1}
