-- One exchange, then a script error: the error's message goes to standard error.
send("BOOM")
expect("42 4F 4F 4D")
error("boom")
