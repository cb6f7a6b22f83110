{1:}program greet;var k:integer;{5:}procedure print_ln(s:integer);
begin writeln(s)end;procedure w(s:integer);begin print_ln(s)end;
{:5}{7:}{:7}begin{2:}w(256);w(257);w(258);w(259){:2}{3:};w(260);w(261);
w(262);w(263){:3}{4:};w(264);w(265);w(266);w(267){:4};
for k:=256 to 267 do print_ln(k)end.{:1}
