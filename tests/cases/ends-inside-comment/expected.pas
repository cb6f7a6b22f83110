{1:}begin x:=1{this comment[and this one]are never closed end.[:1]
