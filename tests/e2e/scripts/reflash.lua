-- A command that makes the board restart, then the same exchange again on the new node.
send("HELP")
expect("48 45 4C 50", 2000)
log("reflash now")
wait_for_device(20000)
log("back as " .. device.name)
send("HELP")
expect("48 45 4C 50", 2000)
