{1:}program hello;var{2:}chislo:integer;
{:2}begin writeln('Привет, мир!');
{3:}for chislo:=1 to 5 do writeln(chislo:2,((chislo)*(chislo)):4){:3}end
.{:1}
