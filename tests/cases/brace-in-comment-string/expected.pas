{1:}program brace;begin{writeln(']');}writeln('}')end.{:1}
