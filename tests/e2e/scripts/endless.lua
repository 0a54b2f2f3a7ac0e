-- Runs until it is stopped.
while true do
    send("HELP")
    expect("48 45 4C 50", 2000)
    sleep(20)
end
