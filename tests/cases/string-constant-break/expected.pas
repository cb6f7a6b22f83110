{1:}program strbreak;var s:string;procedure show;
begin writeln(length(s),' ',ord(s[length(s)]))end;
begin
s:='aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'+
#13#10;show;
s:='aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'#13+
#10;show;
s:='aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'+
^M^J;show;
s:='x'+
#33#34#35#36#37#38#39#40#41#42#43#44#45#46#47#48#49#50#51#52#53#54#55+
#56#57#58#59#60#61#62#63#64#65#66#67#68#69#70#71#72;show end.{:1}
