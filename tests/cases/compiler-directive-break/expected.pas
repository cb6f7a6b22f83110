{1:}program dirbreak;var f:text;b,c,cc:boolean;begin b:=true;c:=true;
cc:=true;
if b and b and b and b and b and b and b and b and b and b and cc then
{$I-}assign(f,'no-such-file');
reset(f);writeln(ioresult<>0);
if b and b and b and b and b and b and b and b and b and b and c then
{$I+}
writeln('done')
end.{:1}
