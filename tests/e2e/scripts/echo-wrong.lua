-- The board must answer PING with PONG; an echo board answers PING.
send("HELP")
expect{text = "^HELP$", within = 2000}
send("PING")
expect{text = "^PONG", within = 2000}
send("never sent")
